// Fingerprints of the scans, end to end through the command line on both
// engines: stored with each record, duplicates left and listed, a checksum
// file beside each delivery list that sha256sum accepts, verification, filling
// in older records, and a register made before fingerprints existed.
#include "support/lasting_thread.h"
#include "support/test_support.h"
#include "support/tiff_fixtures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <future>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// Joins with one slash, for folders held as plain QString, such as exportRoot and dataDir.
QString inside(const QString& folder, const QString& relative) {
    return folder + QLatin1Char('/') + relative;
}

// Lower-case hex of SHA-256, 64 characters: the form compared against the SHA256 column and
// against sha256sum lines.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The built program on a register of its own, with its data folder and export root.
class CommandLine : public testing::Test {
  protected:
    // Opens a scratch register on `engine`; create is false only where the test then makes the
    // tables by hand. exportRoot and dataDir lie inside work, and only dataDir is made here.
    void setUpOn(Engine engine, bool create = true) {
        scratch.emplace(engine, create);
        exportRoot = work / QStringLiteral("export");
        dataDir = work / QStringLiteral("data");
        // An ASSERT in a void helper returns only from this helper, not from the calling SetUp.
        ASSERT_TRUE(QDir().mkpath(dataDir));
    }

    // A sound scan of its own content (`content` tells contents apart) at `relative`.
    QByteArray putScan(const QString& relative, const QString& content) {
        const QString path = work / relative;
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        // The content text goes into the scan, so equal texts give byte-equal files; the duplicate
        // tests depend on that.
        const QByteArray bytes = makeScan(ScanKind::GreyLzw, content);
        writeScan(path, bytes);
        // Returned so that a test can compare stored hashes or moved files against the exact bytes
        // written.
        return bytes;
    }

    ProcessResult oplever(const QStringList& arguments) const {
        // Every run names this register, data folder and export root first, then the test's own
        // words.
        return runOplever(QStringList{"--register", scratch->locationText(), "--data-dir", dataDir,
                                      "--export-root", exportRoot} +
                          arguments);
    }

    // TIFFNUMMER, SHA256, BYTES, EXPORTPAD, INGENOMEN, WERKSTATION of every row, by name.
    std::vector<QVariantList> scanRows() const {
        // Column indexes used below: 0 name, 1 hash, 2 size, 3 path, 4 time taken in, 5 host.
        return scratch->rows(QStringLiteral("SELECT TIFFNUMMER, SHA256, BYTES, EXPORTPAD, "
                                            "INGENOMEN, WERKSTATION FROM SCANBESTAND "
                                            "ORDER BY TIFFNUMMER"));
    }

    bool hasScanTable() const {
        // Looks the name up case-blind in each engine's catalog: SQLite keeps the name as written,
        // while PostgreSQL folds unquoted names to lower case.
        return scratch
                   ->scalar(scratch->engine() == Engine::Sqlite
                                ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                                 "lower(name) = 'scanbestand'")
                                : QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                                 "WHERE lower(table_name) = 'scanbestand'"))
                   .toInt() > 0;
    }

    QStringList drawingNames() const {
        QStringList names;
        for (const auto& row : scratch->rows(
                 QStringLiteral("SELECT TIFFNUMMER FROM TEKENINGANALOOG ORDER BY TIFFNUMMER"))) {
            names << row[0].toString();
        }
        return names;
    }

    TempFolder work;
    std::optional<ScratchRegister> scratch;
    QString exportRoot;
    QString dataDir;
};

// The receiver's own check runs where GNU sha256sum does: not inside Wine.
// The checksum file's bytes are compared on every system.
#ifdef _WIN32
constexpr bool kReceiversCheckRuns = false;
#else
constexpr bool kReceiversCheckRuns = true;
#endif

// GNU sha256sum -c FILE run in `folder`, as a receiver checks a delivery.
ProcessResult sha256sumCheck(const QString& folder, const QString& file) {
    QProcess check;
    check.setWorkingDirectory(folder);
    check.start(QStringLiteral("sha256sum"), QStringList{QStringLiteral("-c"), file});
    // A run that takes longer than 30 seconds, or never starts, gives an empty ProcessResult.
    if (!check.waitForFinished(30000)) {
        return {};
    }
    return {check.exitCode(), check.readAllStandardOutput(), check.readAllStandardError()};
}

// Runs once per engine, through the instantiation at the end.
class FingerprintCommandsTest : public CommandLine, public testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        setUpOn(GetParam());
    }
};

TEST_P(FingerprintCommandsTest, EachScanTakenInGetsItsFingerprintBesideItsRecord) {
    const QByteArray first = putScan("scans/100_0001.TIF", "first");
    const QByteArray second = putScan("scans/100_0002.TIF", "second");
    // One second of slack on each side, so a time stored to the whole second still falls inside
    // the window.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const ProcessResult run = oplever({"intake", work / QStringLiteral("scans")});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The fingerprint advice appears only on a register without SCANBESTAND, as the upgrade test
    // shows.
    EXPECT_FALSE(run.out.contains("fingerprints")) << run.out.toStdString();
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    const auto rows = scanRows();
    ASSERT_EQ(rows.size(), 2u);
    const QByteArray* bytes[] = {&first, &second};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows come back in TIFFNUMMER order, so row 0 is 100_0001.TIF with `first` and row 1 is
        // 100_0002.TIF with `second`.
        const QString name = QStringLiteral("100_000%1.TIF").arg(i + 1);
        EXPECT_EQ(rows[i][0].toString(), name);
        EXPECT_EQ(rows[i][1].toString(), sha256Of(*bytes[i]));
        EXPECT_EQ(rows[i][2].toLongLong(), bytes[i]->size());
        // A fresh register's first batch is 00, so each scan is moved to exportRoot/00 under its
        // own name.
        EXPECT_EQ(rows[i][3].toString(), exportRoot + QStringLiteral("/00/") + name);
        EXPECT_EQ(readFile(rows[i][3].toString()), *bytes[i]);
        const QDateTime takenIn = QDateTime::fromString(rows[i][4].toString(), Qt::ISODate);
        // INGENOMEN is UTC in ISO form, so it ends in Z.
        EXPECT_TRUE(rows[i][4].toString().endsWith(QLatin1Char('Z')))
            << rows[i][4].toString().toStdString();
        EXPECT_TRUE(takenIn >= before && takenIn <= after) << rows[i][4].toString().toStdString();
        EXPECT_EQ(rows[i][5].toString(), QSysInfo::machineHostName());
    }
}

// The fingerprint catches both a copy of a registered scan and a second copy within one run. check
// plans this, and intake then leaves the copies where they lie; both end with exit code 3.
TEST_P(FingerprintCommandsTest, TheSameContentUnderAnotherNameIsLeftAndListed) {
    putScan("old/100_0001.TIF", "drawing A");
    // Batch 00 receives 100_0001.TIF, which is what the later copy of it will name.
    ASSERT_EQ(oplever({"intake", work / QStringLiteral("old")}).exitCode, 0);
    // One copy of a scan in the register, and one content twice in this run.
    const QByteArray copy = putScan("scans/200_0001.TIF", "drawing A");
    putScan("scans/200_0002.TIF", "drawing B");
    const QByteArray twice = putScan("scans/200_0003.TIF", "drawing B");
    putScan("scans/200_0004.TIF", "drawing C");

    // check changes nothing, so the intake below still finds all four files.
    const ProcessResult dry = oplever({"check", work / QStringLiteral("scans")});
    EXPECT_EQ(dry.exitCode, 3);
    const QString planned = QString::fromUtf8(dry.out);
    // The first expected line is matched through the batch; the second only up to the earlier
    // file's name.
    EXPECT_TRUE(planned.contains(QStringLiteral("duplicate\t") +
                                 work / QStringLiteral("scans/200_0001.TIF\tsame content as "
                                                       "100_0001.TIF, batch 00\n")))
        << planned.toStdString();
    EXPECT_TRUE(
        planned.contains(QStringLiteral("duplicate\t") +
                         work / QStringLiteral("scans/200_0003.TIF\tsame content as 200_0002.TIF")))
        << planned.toStdString();
    // The counts go to standard error; the listed lines go to standard output.
    EXPECT_TRUE(dry.err.contains("duplicate 2")) << dry.err.toStdString();

    const ProcessResult run = oplever({"intake", work / QStringLiteral("scans")});

    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    const QString summary = QString::fromUtf8(run.out);
    // 200_0002 and 200_0004 are moved; the copy of 200_0002 names batch 01, the batch that this
    // intake gave.
    EXPECT_TRUE(summary.contains(QStringLiteral("Registered and moved: 2\n")))
        << summary.toStdString();
    EXPECT_TRUE(
        summary.contains(QStringLiteral("Left in their folders: 2\n  ") +
                         work / QStringLiteral("scans/200_0001.TIF: same content as 100_0001.TIF, "
                                               "batch 00\n  ") +
                         work / QStringLiteral("scans/200_0003.TIF: same content as 200_0002.TIF, "
                                               "batch 01\n")))
        << summary.toStdString();
    // 100_0001 from batch 00 and the two new drawings; neither copy gets a drawing record.
    EXPECT_EQ(drawingNames(), (QStringList{"100_0001.TIF", "200_0002.TIF", "200_0004.TIF"}));
    EXPECT_EQ(scanRows().size(), 3u);
    // The copies left behind are untouched, byte for byte.
    EXPECT_EQ(readFile(work / QStringLiteral("scans/200_0001.TIF")), copy);
    EXPECT_EQ(readFile(work / QStringLiteral("scans/200_0003.TIF")), twice);
}

// A register without SCANBESTAND still takes scans in but cannot catch duplicates. Intake advises
// upgrade-register once per run. Only that command adds the table, leaving the drawings as they
// are, and a second run of it changes nothing.
TEST_P(FingerprintCommandsTest, ARegisterMadeBeforeFingerprintsWorksAndIsUpgradedOnRequest) {
    // Dropping the table makes the fresh register like one from before fingerprints.
    scratch->exec(QStringLiteral("DROP TABLE SCANBESTAND"));
    putScan("scans/100_0001.TIF", "drawing A");
    putScan("scans/100_0002.TIF", "drawing A"); // not caught without fingerprints

    const ProcessResult old = oplever({"intake", work / QStringLiteral("scans")});
    EXPECT_EQ(old.exitCode, 0) << old.err.toStdString();
    EXPECT_TRUE(old.out.contains("Registered and moved: 2\n")) << old.out.toStdString();
    // Once per run, not once per scan.
    EXPECT_EQ(old.out.count("oplever upgrade-register"), 1) << old.out.toStdString();
    // Opening it never added the table.
    EXPECT_FALSE(oplever({"check", work / QStringLiteral("scans")}).out.contains("duplicate"));
    EXPECT_FALSE(hasScanTable());

    const ProcessResult upgrade = oplever({"upgrade-register"});
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_TRUE(upgrade.out.contains("SCANBESTAND")) << upgrade.out.toStdString();
    // Taken after the first upgrade, so that the second one can be shown to leave every drawing
    // row as it was.
    const auto drawingsBefore = scratch->rows(QStringLiteral("SELECT * FROM TEKENINGANALOOG"));
    const ProcessResult again = oplever({"upgrade-register"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains("nothing was changed")) << again.out.toStdString();
    EXPECT_EQ(scratch->rows(QStringLiteral("SELECT * FROM TEKENINGANALOOG")), drawingsBefore);

    putScan("more/300_0001.TIF", "drawing C");
    const ProcessResult upgraded = oplever({"intake", work / QStringLiteral("more")});
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.err.toStdString();
    // After the upgrade the advice is gone and new scans get rows; the two taken in before it have
    // none.
    EXPECT_FALSE(upgraded.out.contains("upgrade-register")) << upgraded.out.toStdString();
    const auto rows = scanRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("300_0001.TIF"));
}

// The checksum file lists each drawing of the batch that has a fingerprint, in the delivery list's
// order, as 64 hex digits, two spaces and the file name, with LF line ends only. A drawing without
// one is counted in the output and left out.
TEST_P(FingerprintCommandsTest, TheChecksumFileFollowsTheListAndSha256sumAcceptsIt) {
    // The names are put in out of order, so the checksum lines must follow the list rather than
    // the order of the files.
    for (const char* name : {"100_0003.TIF", "100_0001.TIF", "B100_0002.TIF"}) {
        putScan(QStringLiteral("scans/") + name, name);
    }
    ASSERT_EQ(oplever({"intake", work / QStringLiteral("scans")}).exitCode, 0);
    // A drawing taken in before fingerprints were kept, in the same batch.
    scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER, "
                                 "TEKENINGNAAM) VALUES ('099_0001.TIF', '00', '099.0001')"));

    const ProcessResult deliver = oplever({"deliver", "00"});

    ASSERT_EQ(deliver.exitCode, 0) << deliver.err.toStdString();
    EXPECT_TRUE(deliver.out.contains("inn00.sha256: 3 checksums")) << deliver.out.toStdString();
    EXPECT_TRUE(deliver.out.contains("1 drawing of the batch has no fingerprint"))
        << deliver.out.toStdString();
    // The list's drawings with a fingerprint, in the list's order.
    QStringList listed;
    // The list's first line is skipped, and field 6 holds the quoted TIFF name; the drawing
    // without a fingerprint is left out of the expectation.
    for (const QByteArray& line :
         readFile(inside(dataDir, QStringLiteral("inn00.txt"))).split('\n').mid(1)) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() > 6 && fields[6] != "\"099_0001.TIF\"") {
            listed << QString::fromLatin1(fields[6]).remove(QLatin1Char('"'));
        }
    }
    QStringList summed;
    const QByteArray sums = readFile(inside(dataDir, QStringLiteral("inn00.sha256")));
    for (const QByteArray& line : sums.split('\n')) {
        if (!line.isEmpty()) {
            // sha256sum's text form puts the hash, then two spaces, so the name starts at byte 66.
            EXPECT_EQ(line.indexOf("  "), 64) << line.toStdString();
            summed << QString::fromUtf8(line.mid(66));
        }
    }
    EXPECT_EQ(summed, listed);
    EXPECT_TRUE(sums.endsWith('\n'));
    EXPECT_FALSE(sums.contains('\r'));

    if (kReceiversCheckRuns) {
        // Run from batch 00's export folder, where the scans lie, with the checksum file given by
        // its path.
        const ProcessResult check = sha256sumCheck(inside(exportRoot, QStringLiteral("00")),
                                                   inside(dataDir, QStringLiteral("inn00.sha256")));
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
        // Three OK lines; the drawing without a fingerprint has no line to check.
        EXPECT_EQ(check.out.count(": OK\n"), 3);
    }
}

// A batch in which no drawing has a fingerprint gets no checksum file at all. An earlier one, here
// empty, is removed so that no stale file stands beside the new list, and a second delivery has
// nothing left to remove.
TEST_P(FingerprintCommandsTest, ABatchWithoutFingerprintsGetsNoChecksumFileAndLosesAnEarlierOne) {
    putScan("scans/100_0001.TIF", "fingerprinted");
    ASSERT_EQ(oplever({"intake", work / QStringLiteral("scans")}).exitCode, 0);
    // Batch 05: two drawings taken in before fingerprints were kept, and the
    // empty checksum file an earlier delivery of it left.
    for (const char* name : {"050_0001.TIF", "050_0002.TIF"}) {
        scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) "
                                     "VALUES (?, '05')"),
                      {QString::fromLatin1(name)});
    }
    const QString earlier = inside(dataDir, QStringLiteral("inn05.sha256"));
    // An empty file is enough to count as the earlier checksum file.
    writeFile(earlier, QByteArray());

    const ProcessResult deliver = oplever({"deliver", "05"});

    ASSERT_EQ(deliver.exitCode, 0) << deliver.err.toStdString();
    // The whole output, word for word, with both paths in the form shown() gives.
    EXPECT_EQ(QString::fromUtf8(deliver.out),
              QStringLiteral("Wrote %1: 2 drawing lines\n"
                             "No checksum file was written: no drawing of the batch has a "
                             "fingerprint.\n"
                             "Removed the earlier checksum file %2: it does not match the new "
                             "list.\n"
                             "2 drawings of the batch have no fingerprint: they were taken in "
                             "before fingerprints were kept.\n")
                  .arg(shown(inside(dataDir, QStringLiteral("inn05.txt"))), shown(earlier)));
    EXPECT_FALSE(QFileInfo::exists(earlier));
    // QDir::Hidden is included so that no hidden file left beside the list escapes the check.
    EXPECT_EQ(QDir(dataDir).entryList(QDir::Files | QDir::Hidden), QStringList{"inn05.txt"});
    // Nothing stands where a receiver could take it for the batch's checksums.
    const ProcessResult again = oplever({"deliver", "05"});
    // The earlier file is already gone, so the second delivery reports no removal.
    EXPECT_FALSE(again.out.contains("Removed")) << again.out.toStdString();
    EXPECT_EQ(QDir(dataDir).entryList(QDir::Files | QDir::Hidden), QStringList{"inn05.txt"});
}

// Registers whose TIFFNUMMER is fixed-width text, or whose index compares
// names in other ways, with an older drawing whose scan file is named in
// other letter case than its record where the index lets that be the same.
struct RegisterKind {
    // The instance's name, used both by PrintTo and by the test names.
    const char* name;
    Engine engine;
    QString tiffType;  // the field's type on a register made by hand; empty: init-register
    QString tiffIndex; // the index TIFFNUMMER on a register made by hand
    // Whether the register matches OLD_0001.TIF with old_0001.tif; where true, the older scan's
    // file is given the lower-case name.
    bool ignoresCase;
    QString olderRecord; // the older drawing's TIFFNUMMER as the register holds it
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const RegisterKind& kind, std::ostream* out) {
    *out << kind.name;
}

std::vector<RegisterKind> registerKinds() {
    const QString older = QStringLiteral("OLD_0001.TIF");
    const QString lower =
        QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))");
    // The first two rows use init-register's own tables; the others make TIFFNUMMER CHAR(20) or
    // TEXT under an index that decides how names compare.
    return {
        {"Sqlite", Engine::Sqlite, {}, {}, true, older},
        {"Postgres", Engine::Postgres, {}, {}, true, older},
        {"SqliteFixedWidth", Engine::Sqlite, QStringLiteral("CHAR(20)"),
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER COLLATE "
                        "NOCASE)"),
         true, older},
        {"PostgresFixedWidth", Engine::Postgres, QStringLiteral("CHAR(20)"),
         QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), false, older},
        {"PostgresFixedWidthWithoutCase", Engine::Postgres, QStringLiteral("CHAR(20)"), lower, true,
         older},
        // An import that kept the padding of fixed-width text, under an index that ignores it.
        {"SqlitePaddedByAnImport", Engine::Sqlite, QStringLiteral("TEXT"),
         QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER COLLATE RTRIM)"),
         false, older.leftJustified(20, QLatin1Char(' '))},
    };
}

class FingerprintsOnRegisterKinds : public CommandLine,
                                    public testing::WithParamInterface<RegisterKind> {
  protected:
    void SetUp() override {
        const RegisterKind& kind = GetParam();
        OPLEVER_REQUIRE_ENGINE(kind.engine);
        // init-register's tables only where no tiffType is given; otherwise the tables are made
        // here.
        setUpOn(kind.engine, kind.tiffType.isEmpty());
        if (kind.tiffType.isEmpty()) {
            return;
        }
        // The reserve1 default is written per engine: 0 on SQLite, false on PostgreSQL.
        scratch->exec(
            QStringLiteral("CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER TEXT, BATCHNUMMER TEXT, "
                           "DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, TYPETEKENING TEXT, "
                           "DOCUMENTSOORT TEXT, TEKENINGNAAM TEXT, TEK_TOEV TEXT, TIFFNUMMER %1, "
                           "STATUSAANW TEXT, DATUM TEXT, reserve1 BOOLEAN DEFAULT %2)")
                .arg(kind.tiffType, kind.engine == Engine::Sqlite ? QStringLiteral("0")
                                                                  : QStringLiteral("false")));
        scratch->exec(QStringLiteral(
            "CREATE TABLE batch (batchnummer TEXT, districtsnaam_kort TEXT, "
            "Organisatie_ontvangst TEXT, adres_ontvangst TEXT, plaats_ontvangst TEXT, "
            "postcodeontvangst TEXT)"));
        scratch->exec(kind.tiffIndex);
        // upgrade-register then adds what fingerprints need to the hand-made register.
        const ProcessResult upgrade = oplever({"upgrade-register"});
        ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    }
};

// On each kind of register, fingerprint fills in the older drawing from its file. deliver,
// sha256sum and verify then all find that file under its name on disk, even where the record
// differs from it in case or padding.
TEST_P(FingerprintsOnRegisterKinds, DeliverAndVerifyFindEveryFingerprintAndSha256sumChecksIt) {
    const RegisterKind& kind = GetParam();
    putScan("scans/100_0001.TIF", "first");
    putScan("scans/100_0002.TIF", "second");
    ASSERT_EQ(oplever({"intake", work / QStringLiteral("scans")}).exitCode, 0);
    const QString exported = inside(exportRoot, QStringLiteral("00"));
    // A drawing of the batch taken in before fingerprints were kept; its scan
    // lies beside the others, under the name the file system shows.
    scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) VALUES "
                                 "(?, '00')"),
                  {kind.olderRecord});
    const QString olderFile =
        kind.ignoresCase ? QStringLiteral("old_0001.tif") : QStringLiteral("OLD_0001.TIF");
    putScan(QStringLiteral("export/00/") + olderFile, "older");
    // Run on the export folder: the two intake scans are found already done, and the older one is
    // stored.
    const ProcessResult filled = oplever({"fingerprint", exported});
    ASSERT_EQ(filled.exitCode, 0) << filled.err.toStdString();
    ASSERT_TRUE(filled.out.contains("Fingerprints stored: 1\n")) << filled.out.toStdString();
    ASSERT_TRUE(filled.out.contains("Fingerprinted already: 2\n")) << filled.out.toStdString();

    const ProcessResult deliver = oplever({"deliver", "00"});
    ASSERT_EQ(deliver.exitCode, 0) << deliver.err.toStdString();
    EXPECT_TRUE(deliver.out.contains("inn00.sha256: 3 checksums")) << deliver.out.toStdString();
    EXPECT_FALSE(deliver.out.contains("no fingerprint")) << deliver.out.toStdString();
    // Each line names the scan file as it lies, so that sha256sum finds it.
    const QString sums = inside(dataDir, QStringLiteral("inn00.sha256"));
    // The expected checksum line for one file in the export folder.
    const auto line = [&](const QString& name) {
        return sha256Of(readFile(inside(exported, name))) + QStringLiteral("  ") + name +
               QLatin1Char('\n');
    };
    // The two intake scans first, then the older file, each under the name it has on disk.
    EXPECT_EQ(readFile(sums).toStdString(), (line(QStringLiteral("100_0001.TIF")) +
                                             line(QStringLiteral("100_0002.TIF")) + line(olderFile))
                                                .toStdString());
    // Where the receiver checks: in the folder holding the scans, with the
    // checksum file given by its path or copied in beside them.
    if (kReceiversCheckRuns) {
        const ProcessResult checked = sha256sumCheck(exported, sums);
        EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString() << checked.err.toStdString();
        EXPECT_EQ(checked.out.count(": OK\n"), 3) << checked.out.toStdString();
        // Copied in beside the scans and named without a path, it must still pass.
        ASSERT_TRUE(QFile::copy(sums, inside(exported, QStringLiteral("inn00.sha256"))));
        EXPECT_EQ(sha256sumCheck(exported, QStringLiteral("inn00.sha256")).exitCode, 0);
    }
    const ProcessResult verified = oplever({"verify", "00"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString() << verified.err.toStdString();
    // verify prints its counts on standard error; all three scans match.
    EXPECT_EQ(verified.err.toStdString(), "ok 3, changed 0, missing 0, unverified 0\n");

    // A scan changed and one gone: both checks say so.
    writeFile(inside(exported, QStringLiteral("100_0001.TIF")),
              readFile(inside(exported, QStringLiteral("100_0001.TIF"))) + "x");
    ASSERT_TRUE(QFile::remove(inside(exported, QStringLiteral("100_0002.TIF"))));
    if (kReceiversCheckRuns) {
        const ProcessResult failed = sha256sumCheck(exported, sums);
        // sha256sum exits with 1 on any failure and names each file: FAILED for changed content,
        // "FAILED open or read" for a missing one.
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_TRUE(failed.out.contains("100_0001.TIF: FAILED\n")) << failed.out.toStdString();
        EXPECT_TRUE(failed.out.contains("100_0002.TIF: FAILED open or read\n"))
            << failed.out.toStdString();
        EXPECT_TRUE(failed.out.contains(olderFile.toLatin1() + ": OK\n"))
            << failed.out.toStdString();
    }
    const ProcessResult found = oplever({"verify", "00"});
    EXPECT_EQ(found.exitCode, 3);
    // The older file is still ok; the other two are counted as changed and missing.
    EXPECT_EQ(found.err.toStdString(), "ok 1, changed 1, missing 1, unverified 0\n");
}

// Each test name ends in the kind's name.
INSTANTIATE_TEST_SUITE_P(Kinds, FingerprintsOnRegisterKinds, testing::ValuesIn(registerKinds()),
                         [](const testing::TestParamInfo<RegisterKind>& info) {
                             return std::string(info.param.name);
                         });

// verify prints one tab-separated line per drawing: ok, changed with the new hash, or missing with
// "not there". It exits with 3 when any drawing is not ok.
TEST_P(FingerprintCommandsTest, VerifyFindsTheChangedAndTheMissingFile) {
    for (const char* name : {"100_0001.TIF", "100_0002.TIF", "100_0003.TIF"}) {
        putScan(QStringLiteral("scans/") + name, name);
    }
    ASSERT_EQ(oplever({"intake", work / QStringLiteral("scans")}).exitCode, 0);
    const QString exported = inside(exportRoot, QStringLiteral("00"));
    // With every file intact, verify exits with 0.
    EXPECT_EQ(oplever({"verify", "00"}).exitCode, 0);

    const QByteArray altered = readFile(inside(exported, QStringLiteral("100_0002.TIF"))) + "x";
    writeFile(inside(exported, QStringLiteral("100_0002.TIF")), altered);
    ASSERT_TRUE(QFile::remove(inside(exported, QStringLiteral("100_0003.TIF"))));

    const ProcessResult verify = oplever({"verify", "00"});

    EXPECT_EQ(verify.exitCode, 3);
    const QStringList lines =
        QString::fromUtf8(verify.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("ok\t") + inside(exported, QStringLiteral("100_0001.TIF")),
                         QStringLiteral("changed\t") +
                             inside(exported, QStringLiteral("100_0002.TIF\t")) + sha256Of(altered),
                         QStringLiteral("missing\t") +
                             inside(exported, QStringLiteral("100_0003.TIF\tnot there")),
                     }));
    EXPECT_TRUE(verify.err.contains("ok 1, changed 1, missing 1")) << verify.err.toStdString();
}

// A drawing without a fingerprint also makes verify fail: it cannot be checked, and its line tells
// how to store a fingerprint.
TEST_P(FingerprintCommandsTest, VerifyNamesEachDrawingWithoutAFingerprintAndFails) {
    putScan("scans/100_0001.TIF", "first");
    ASSERT_EQ(oplever({"intake", work / QStringLiteral("scans")}).exitCode, 0);
    // Taken in before fingerprints were kept, in the same batch.
    scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) VALUES "
                                 "('099_0001.TIF', '00')"));

    const ProcessResult verify = oplever({"verify", "00"});

    EXPECT_EQ(verify.exitCode, 3);
    EXPECT_EQ(QString::fromUtf8(verify.out),
              QStringLiteral("ok\t") + inside(exportRoot, QStringLiteral("00/100_0001.TIF\n")) +
                  QStringLiteral("unverified\t099_0001.TIF\tno fingerprint in the register; "
                                 "oplever fingerprint FOLDER stores one from the scan's file\n"));
    EXPECT_EQ(verify.err.toStdString(), "ok 1, changed 0, missing 0, unverified 1\n");
}

// A batch without drawings is an error rather than a zero count: nothing goes to standard output,
// and the reason goes to standard error.
TEST_P(FingerprintCommandsTest, VerifyOfABatchWithoutDrawingsSaysSoAndFails) {
    putScan("scans/100_0001.TIF", "first");
    ASSERT_EQ(oplever({"intake", work / QStringLiteral("scans")}).exitCode, 0);
    // A mistyped batch, one that only looks like 00, and the empty batch text.
    for (const QString& batch : {QStringLiteral("01"), QStringLiteral(" 00"), QString()}) {
        SCOPED_TRACE(batch.toStdString());
        const ProcessResult verify = oplever({"verify", batch});
        EXPECT_EQ(verify.exitCode, 3);
        EXPECT_TRUE(verify.out.isEmpty()) << verify.out.toStdString();
        EXPECT_EQ(QString::fromUtf8(verify.err),
                  QStringLiteral("Batch %1 has no drawings in the register: nothing was "
                                 "verified.\n")
                      .arg(batch.isEmpty() ? QStringLiteral("\"\"") : batch));
    }
}

// fingerprint stores a row only for a drawing record that has none, with the file's own path as
// EXPORTPAD. Content already fingerprinted is listed as a duplicate, files without a record are
// counted, no drawing record changes and no file moves.
TEST_P(FingerprintCommandsTest, FingerprintFillsInOlderRecordsFromTheirFiles) {
    // Two drawings taken in before fingerprints, one with a fingerprint, and
    // in the folder also a copy of that one's content and a file without a record.
    putScan("scans/100_0001.TIF", "fingerprinted");
    ASSERT_EQ(oplever({"intake", work / QStringLiteral("scans")}).exitCode, 0);
    const QString folder = work / QStringLiteral("archive");
    const QByteArray older = putScan("archive/050_0001.TIF", "older one");
    putScan("archive/sub/050_0002.TIF", "older two");
    putScan("archive/050_0003.TIF", "fingerprinted");
    putScan("archive/060_0001.TIF", "no record");
    for (const char* name : {"050_0001.TIF", "050_0002.TIF", "050_0003.TIF"}) {
        scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) "
                                     "VALUES (?, '01')"),
                      {QString::fromLatin1(name)});
    }
    const auto drawings = scratch->rows(QStringLiteral("SELECT * FROM TEKENINGANALOOG ORDER BY 1"));

    const ProcessResult run = oplever({"fingerprint", folder});

    // Exit 3, with a duplicate and a file without a record among the files.
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.contains(
        QStringLiteral("duplicate\t") +
        inside(folder, QStringLiteral("050_0003.TIF\tsame content as 100_0001.TIF, batch 00"))))
        << out.toStdString();
    // 050_0001 and 050_0002 are stored; 050_0003 is the duplicate and gets no row.
    EXPECT_TRUE(out.contains(QStringLiteral("Fingerprints stored: 2\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Without a drawing record: 1\n"))) << out.toStdString();
    const auto rows = scanRows();
    // Three rows in TIFFNUMMER order: 050_0001, 050_0002, then 100_0001 from the intake.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("050_0001.TIF"));
    EXPECT_EQ(rows[0][1].toString(), sha256Of(older));
    EXPECT_EQ(rows[0][3].toString(), inside(folder, QStringLiteral("050_0001.TIF")));
    // A file found in a subfolder keeps that subfolder in its stored path.
    EXPECT_EQ(rows[1][3].toString(), inside(folder, QStringLiteral("sub/050_0002.TIF")));
    // No drawing record changed, no file moved.
    EXPECT_EQ(scratch->rows(QStringLiteral("SELECT * FROM TEKENINGANALOOG ORDER BY 1")), drawings);
    EXPECT_TRUE(QFileInfo::exists(inside(folder, QStringLiteral("050_0001.TIF"))));
    EXPECT_TRUE(QFileInfo::exists(inside(folder, QStringLiteral("060_0001.TIF"))));
    // A second run finds them fingerprinted.
    const ProcessResult again = oplever({"fingerprint", folder});
    // The same two records are found done; the duplicate is again not counted.
    EXPECT_TRUE(again.out.contains("Fingerprinted already: 2\n")) << again.out.toStdString();
}

// Two intakes at once, each holding one copy of the same content under a different name. In each
// of four rounds exactly one registers it, and the other leaves its file in place as a duplicate.
TEST_P(FingerprintCommandsTest, TwoWorkstationsTakingInOneContentUnderTwoNamesTakeItInOnce) {
    // Four rounds, each with fresh content and names, since the race may go either way.
    for (int round = 0; round < 4; ++round) {
        const QString content = QStringLiteral("race %1").arg(round);
        const QString a = QStringLiteral("a%1/%2_0001.TIF").arg(round).arg(400 + round);
        const QString b = QStringLiteral("b%1/%2_0002.TIF").arg(round).arg(400 + round);
        putScan(a, content);
        putScan(b, content);
        // Settle time 0 seconds for both runs.
        const QStringList common{"--register",    scratch->locationText(),
                                 "--data-dir",    dataDir,
                                 "--export-root", exportRoot,
                                 "--settle",      "0",
                                 "intake"};
        ProcessResult one;
        ProcessResult other;
        // Each run is in its own thread, and both are joined before one and other are read.
        test::LastingThread first(
            [&] { one = runOplever(common + QStringList{work / QFileInfo(a).path()}); });
        test::LastingThread second(
            [&] { other = runOplever(common + QStringList{work / QFileInfo(b).path()}); });
        first.join();
        second.join();
        // One took it in (0), the other left it as a duplicate (3).
        EXPECT_EQ(one.exitCode + other.exitCode, 3)
            << one.err.toStdString() << other.err.toStdString();
        EXPECT_EQ(std::min(one.exitCode, other.exitCode), 0);
        // makeScan gives the same bytes for the same content, so their hash is the one the single
        // stored row must have.
        const QString sha = sha256Of(makeScan(ScanKind::GreyLzw, content));
        const auto held = scratch->rows(
            QStringLiteral("SELECT TIFFNUMMER FROM SCANBESTAND WHERE SHA256 = ?"), {sha});
        ASSERT_EQ(held.size(), 1u) << "round " << round;
        const QString takenIn = held[0][0].toString();
        // Whichever file was not taken in must still lie where it was put.
        const QString left = takenIn == QFileInfo(a).fileName() ? b : a;
        EXPECT_EQ(drawingNames().count(takenIn), 1);
        EXPECT_FALSE(drawingNames().contains(QFileInfo(left).fileName()));
        EXPECT_TRUE(QFileInfo::exists(work / left)) << left.toStdString();
    }
}

// kBothEngines and engineName give one instance per engine, named after it.
INSTANTIATE_TEST_SUITE_P(Engines, FingerprintCommandsTest, kBothEngines, engineName);

} // namespace
