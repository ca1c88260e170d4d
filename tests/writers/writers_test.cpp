// Scans as real scanners and image tools write them go in, and broken ones do
// not: make-scans.sh makes the files with Debian's own programs (and damaged
// copies of some), libtiff's own reader `tiffinfo -D` judges each, and
// `oplever check --deep` must agree with it.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <vector>

using namespace oplever;
using namespace oplever::test;

namespace {

const QString kMakeScans = QStringLiteral(OPLEVER_MAKE_SCANS);

struct Made {
    QString file; // below the scans folder: sound/101_0001.TIF, damaged/902_0019_4.TIF
    QString producer;
    QString kind;
    bool damagedCopy() const { return file.startsWith(QLatin1String("damaged/")); }
};

// What libtiff's own tool makes of a file.
struct LibtiffVerdict {
    bool readsWhole = false;
    QString firstError;   // the first line that is no warning
    QString firstWarning; // the first of libtiff's "...: Warning, ..." lines
    // A codec's warning that its data ended before a row (a row without any
    // pixels): libtiff made up the rest, so the scan does not decode to its
    // last row, although tiffinfo goes on.
    QString rowsLost;
};

struct OurVerdict {
    QString verdict; // new, invalid, unsettled, ...; empty where check did not list the file
    QString detail;
};

// Runs `program` in the C locale, so that tools speak as the test reads them.
ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
    QProcessEnvironment c;
    c.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return runProgram(program, arguments, c, timeoutMs);
}

QStringList linesOf(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::vector<Made> readManifest(const QString& path) {
    std::vector<Made> made;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return made;
    }
    const QStringList lines = linesOf(file.readAll());
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        if (fields.size() == 3) {
            made.push_back({fields[0], fields[1], fields[2]});
        }
    }
    return made;
}

// The first strip or tile that `tiffinfo -s` lists beyond the end of the
// file, as "tile 11 of page 1", or nothing.
QString blockPastEnd(const QByteArray& listing, qint64 fileSize) {
    static const QRegularExpression blocks(QStringLiteral(R"(^\s+\d+ (Strips|Tiles):$)"));
    static const QRegularExpression block(QStringLiteral(R"(^\s+(\d+): \[\s*(\d+),\s*(\d+)\]$)"));
    QString kind;
    int page = 0;
    for (const QString& line : linesOf(listing)) {
        if (line.startsWith(QLatin1String("=== TIFF directory"))) {
            ++page;
            kind.clear();
        } else if (const auto match = blocks.match(line); match.hasMatch()) {
            kind = match.captured(1) == QLatin1String("Tiles") ? QStringLiteral("tile")
                                                               : QStringLiteral("strip");
        } else if (const auto entry = block.match(line); entry.hasMatch() && !kind.isEmpty()) {
            if (entry.captured(2).toULongLong() + entry.captured(3).toULongLong() >
                quint64(fileSize)) {
                return QStringLiteral("%1 %2 of page %3 lies past the end of the file")
                    .arg(kind, entry.captured(1))
                    .arg(page);
            }
        } else if (!line.startsWith(QLatin1Char(' '))) {
            kind.clear();
        }
    }
    return {};
}

// tiffinfo -D reads every page and decodes every strip and tile. It reads
// the file whole when it exits with 0 and writes no error line: libtiff's
// warnings ("<module>: Warning, ...") are not errors. One blind spot is made
// up for: a tile whose data lies past the end of the file is refused by
// libtiff without a word and tiffinfo goes on, so the blocks it lists (-s)
// are held against the file's size too.
LibtiffVerdict tiffinfoVerdict(const QString& path) {
    const ProcessResult tiffinfo = run(QStringLiteral("tiffinfo"), {"-D", "-s", path});
    LibtiffVerdict verdict;
    for (const QString& line : linesOf(tiffinfo.err)) {
        if (line.contains(QLatin1String(": Warning, "))) {
            if (verdict.firstWarning.isEmpty()) {
                verdict.firstWarning = line;
            }
            const bool ended = line.contains(QLatin1String("Premature EOF")) ||
                               line.contains(QLatin1String("Premature end of JPEG file")) ||
                               (line.contains(QLatin1String("Premature EOL")) &&
                                line.contains(QLatin1String("(got 0,")));
            if (ended && verdict.rowsLost.isEmpty()) {
                verdict.rowsLost = line;
            }
        } else if (verdict.firstError.isEmpty()) {
            verdict.firstError = line;
        }
    }
    if (verdict.firstError.isEmpty()) {
        verdict.firstError = blockPastEnd(tiffinfo.out, QFileInfo(path).size());
    }
    if (verdict.firstError.isEmpty() && tiffinfo.exitCode != 0) {
        verdict.firstError = QStringLiteral("exit status %1").arg(tiffinfo.exitCode);
    }
    verdict.readsWhole = verdict.firstError.isEmpty();
    // Messages name the file by its path: keep the part below the scans folder.
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    verdict.firstError.replace(folder, QString());
    verdict.firstWarning.replace(folder, QString());
    return verdict;
}

// `check` prints one line per file: verdict, path, detail.
std::map<QString, OurVerdict> checkVerdicts(const QByteArray& out) {
    std::map<QString, OurVerdict> verdicts;
    for (const QString& line : linesOf(out)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 2) {
            verdicts[QFileInfo(fields[1]).absoluteFilePath()] = {
                fields[0], fields.size() > 2 ? fields[2] : QString()};
        }
    }
    return verdicts;
}

// What check must say: every file of the sound set is new; a damaged copy is
// invalid where libtiff cannot read it whole, and new where it can (garbage
// that happens to decode is no damage).
QString expected(const Made& made, const LibtiffVerdict& libtiff) {
    const bool broken = !libtiff.readsWhole || !libtiff.rowsLost.isEmpty();
    return made.damagedCopy() && broken ? QStringLiteral("invalid") : QStringLiteral("new");
}

QString cell(QString text) {
    return text.replace(QLatin1Char('|'), QLatin1String("\\|"));
}

QString libtiffCell(const LibtiffVerdict& libtiff) {
    if (!libtiff.readsWhole) {
        return QStringLiteral("rejects: ") + libtiff.firstError;
    }
    if (!libtiff.rowsLost.isEmpty()) {
        return QStringLiteral("reads on, rows lost: ") + libtiff.rowsLost;
    }
    if (!libtiff.firstWarning.isEmpty()) {
        return QStringLiteral("reads whole; warns: ") + libtiff.firstWarning;
    }
    return QStringLiteral("reads whole");
}

QString ourCell(const OurVerdict& ours) {
    if (ours.verdict.isEmpty()) {
        return QStringLiteral("(not listed)");
    }
    return ours.verdict == QLatin1String("new") ? ours.verdict : ours.verdict + ": " + ours.detail;
}

// One file's line of the table.
struct Row {
    Made made;
    LibtiffVerdict libtiff;
    OurVerdict ours;
    bool right = false;
};

// The damage done to a copy: the first word of its kind ("garbage of ...").
QString damageOf(const Made& made) {
    return made.kind.section(QLatin1Char(' '), 0, 0);
}

// Per producer (producers.tsv: name, Debian package, version): its files and
// what check said of them.
QString producersTable(const QString& path, const std::vector<Row>& rows) {
    QString table = QStringLiteral("| Producer | Debian package | Version | Files | new | wrong |\n"
                                   "|---|---|---|---|---|---|\n");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = linesOf(file.readAll());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        if (fields.size() != 3) {
            continue;
        }
        int files = 0;
        int taken = 0;
        int wrong = 0;
        for (const Row& row : rows) {
            if (!row.made.damagedCopy() && row.made.producer == fields[0]) {
                ++files;
                taken += row.ours.verdict == QLatin1String("new") ? 1 : 0;
                wrong += row.right ? 0 : 1;
            }
        }
        table += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                     .arg(cell(fields[0]), fields[1],
                          fields[2].isEmpty() ? QStringLiteral("not installed") : fields[2])
                     .arg(files)
                     .arg(taken)
                     .arg(wrong);
    }
    return table;
}

// Per kind of damage: the copies, how many libtiff rejects, what check said.
QString damageTable(const std::vector<Row>& rows) {
    std::map<QString, std::array<int, 4>> counts; // copies, rejected, invalid, wrong
    for (const Row& row : rows) {
        if (row.made.damagedCopy()) {
            auto& c = counts[damageOf(row.made)];
            ++c[0];
            c[1] += row.libtiff.readsWhole ? 0 : 1;
            c[2] += row.ours.verdict == QLatin1String("invalid") ? 1 : 0;
            c[3] += row.right ? 0 : 1;
        }
    }
    QString table = QStringLiteral("| Damage | Copies | tiffinfo -D rejects | invalid | wrong |\n"
                                   "|---|---|---|---|---|\n");
    for (const auto& [damage, c] : counts) {
        table += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                     .arg(damage)
                     .arg(c[0])
                     .arg(c[1])
                     .arg(c[2])
                     .arg(c[3]);
    }
    return table;
}

// The whole report, in Markdown: the producers, the damage, what the
// generator skipped, and one line per file.
QString report(const QString& scans, const std::vector<Row>& rows, const QStringList& said) {
    const auto copies =
        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.made.damagedCopy(); });
    const auto wrong =
        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return !r.right; });
    QString text = QStringLiteral("%1 files from the producers and %2 damaged copies; "
                                  "`check` is wrong on %3.\n\n")
                       .arg(qsizetype(rows.size()) - copies)
                       .arg(copies)
                       .arg(wrong);
    text += producersTable(scans + QStringLiteral("/producers.tsv"), rows) + QLatin1Char('\n');
    text += damageTable(rows) + QLatin1Char('\n');
    for (const QString& line : said) {
        if (line.startsWith(QLatin1String("skipped: ")) ||
            line.startsWith(QLatin1String("not made: "))) {
            text += QStringLiteral("- ") + cell(line) + QLatin1Char('\n');
        }
    }
    text += QStringLiteral("\n| File | Producer and kind | tiffinfo -D | Ours | |\n"
                           "|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        text +=
            QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                .arg(row.made.file, cell(row.made.producer + QStringLiteral(", ") + row.made.kind),
                     cell(libtiffCell(row.libtiff)), cell(ourCell(row.ours)),
                     row.right ? QString() : QStringLiteral("**wrong**"));
    }
    return text;
}

// Writes `fragment` to the file OPLEVER_WRITERS_TABLE names: between its
// markers where it has them (the docs page), otherwise as the whole file.
void writeTableWhereAsked(const QString& fragment) {
    const QString path = qEnvironmentVariable("OPLEVER_WRITERS_TABLE");
    if (path.isEmpty()) {
        return;
    }
    static const QString begin = QStringLiteral("<!-- table from tests/writers: begin -->\n");
    static const QString end = QStringLiteral("<!-- table from tests/writers: end -->");
    QString text = fragment;
    QFile old(path);
    if (old.open(QIODevice::ReadOnly)) {
        const QString page = QString::fromUtf8(old.readAll());
        const qsizetype from = page.indexOf(begin);
        const qsizetype to = page.indexOf(end);
        if (from >= 0 && to > from) {
            text = page.left(from + begin.size()) + fragment + page.mid(to);
        }
        old.close();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

TEST(ScanWritersTest, EverySoundScanOfARealProducerGoesInAndNoBrokenOneDoes) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("tiffinfo")).isEmpty())
        << "tiffinfo (libtiff-tools) judges the files: install it (scripts/install-deps.sh)";
    TempFolder work;
    const QString scans = work / QStringLiteral("scans");
    const ProcessResult made = run(QStringLiteral("bash"), {kMakeScans, scans}, 300000);
    std::cout << made.out.toStdString();
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QStringList said = linesOf(made.out);
    if (!qEnvironmentVariableIsEmpty("CI")) { // CI installs every producer (install-deps.sh)
        for (const QString& line : said) {
            EXPECT_FALSE(line.startsWith(QLatin1String("skipped: "))) << line.toStdString();
        }
    }
    const std::vector<Made> files = readManifest(scans + QStringLiteral("/manifest.tsv"));
    const auto damagedCopies =
        std::count_if(files.begin(), files.end(), [](const Made& m) { return m.damagedCopy(); });
    // A run that made nothing proves nothing.
    ASSERT_GT(qsizetype(files.size()) - damagedCopies, 0) << "no sound file was made";
    ASSERT_GT(damagedCopies, 0) << "no damaged copy was made";

    ScratchRegister scratch(Engine::Sqlite);
    ASSERT_TRUE(QDir().mkpath(work / QStringLiteral("data")));
    const ProcessResult check = runOplever(
        {"--register", scratch.locationText(), "--data-dir", work / QStringLiteral("data"),
         "--export-root", work / QStringLiteral("export"), "check", "--settle", "0", scans});
    ASSERT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.err.toStdString();
    const std::map<QString, OurVerdict> ours = checkVerdicts(check.out);

    std::vector<Row> rows;
    for (const Made& m : files) {
        const QString path = scans + QLatin1Char('/') + m.file;
        Row row{m, tiffinfoVerdict(path), {}, false};
        const auto found = ours.find(QFileInfo(path).absoluteFilePath());
        if (found != ours.end()) {
            row.ours = found->second;
        }
        const QString want = expected(m, row.libtiff);
        row.right = row.ours.verdict == want;
        if (!row.right) {
            ADD_FAILURE() << m.file.toStdString() << " (" << m.producer.toStdString() << ", "
                          << m.kind.toStdString() << "): expected " << want.toStdString()
                          << ", check says " << ourCell(row.ours).toStdString()
                          << "; tiffinfo -D: " << libtiffCell(row.libtiff).toStdString();
        }
        rows.push_back(row);
    }
    const QString fragment = report(scans, rows, said);
    std::cout << '\n' << fragment.toStdString() << std::flush;
    writeTableWhereAsked(fragment);
}

} // namespace
