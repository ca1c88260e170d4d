// Hostile input: scan folders holding names a share may carry (very long,
// quotes and commas, non-ASCII, not UTF-8 at all, differing only in case, a
// folder or a link under a scan's name), and batch texts with quotes,
// separators and control characters for `oplever deliver` and `--batch`.
// Nothing may crash; each name is taken in or refused with a clear message;
// the invariant holds; nothing is written outside the folders the tool owns.
#include "reliability_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oplever;
using namespace oplever::reliability;
using namespace oplever::test;

namespace {

// What one hostile case lays down in its scan folder.
struct Scene {
    ScanTree& tree;
    QString elsewhere; // a folder outside the scan folders
    std::vector<PlacedFile>& placed;
    QStringList& mustBeTakenIn; // names no sound intake refuses

    const ScanFile& scan(const QByteArray& name) { return tree.add(QStringLiteral("K"), name); }
};

struct HostileNames {
    const char* name;
    std::function<void(Scene&)> lay;
};

QByteArray repeated(const QByteArray& piece, int times) {
    QByteArray text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

const HostileNames kHostileNames[] = {
    {"LongNameOf255Bytes",
     [](Scene& s) {
         const QByteArray name = "123_" + repeated("x", 247) + ".TIF";
         EXPECT_EQ(name.size(), 255);
         s.scan(name);
         s.mustBeTakenIn << QString::fromUtf8(name);
     }},
    {"LongNonAsciiName",
     [](Scene& s) {
         const QByteArray name = "123_" + repeated("\xc3\xa9", 123) + ".TIF"; // é, 254 bytes
         s.scan(name);
         s.mustBeTakenIn << QString::fromUtf8(name);
     }},
    {"QuotesCommasAndSql",
     [](Scene& s) {
         for (const QByteArray& name :
              {QByteArray("12\"3_4,5'6.TIF"), QByteArray("B1,2_\"x\".TIF"),
               QByteArray("1'); DROP TABLE batch;--_1.TIF"), QByteArray("12\\3_4:5*?.TIF")}) {
             s.scan(name);
             s.mustBeTakenIn << QString::fromUtf8(name);
         }
     }},
    {"NonAsciiLetters",
     [](Scene& s) {
         for (const QByteArray& name : {QByteArray("\xc3\x84rger_\xc3\x96lung.TIF"),
                                        QByteArray("\xe6\x97\xa5\xe6\x9c\xac_\xe8\xaa\x9e"
                                                   "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.TIF"),
                                        QByteArray("\xc4\xb3s_\xc5\x92\xc3\x98.tif")}) {
             s.scan(name);
             s.mustBeTakenIn << QString::fromUtf8(name);
         }
     }},
    {"ControlCharacters",
     [](Scene& s) {
         for (const QByteArray& name : {QByteArray("12\n3_4567.TIF"), QByteArray("12\t3_4\x01.TIF"),
                                        QByteArray("12\x1b[2J_4567.TIF")}) {
             s.scan(name);
         }
     }},
    // Taken in, or refused with a message that is true: the file is still there.
    {"NotValidUtf8",
     [](Scene& s) {
         s.scan("111_1111.TIF");
         s.scan("12\xff_3456.TIF");
     }},
    {"Latin1Name", [](Scene& s) { s.scan("\xe9t\xe9_1234.TIF"); }},
    {"NamesDifferingOnlyInCase",
     [](Scene& s) {
         for (const char* name : {"abc_1234.TIF", "ABC_1234.TIF", "abc_1234.tif"}) {
             s.scan(name);
         }
     }},
    // Each engine compares names as it does: PostgreSQL folds every letter
    // (one drawing), SQLite ASCII letters only (two); either way nothing is lost.
    {"NonAsciiNamesDifferingOnlyInCase",
     [](Scene& s) {
         s.scan("\xc3\x84rger_1234.TIF"); // Ä
         s.scan("\xc3\xa4rger_1234.TIF"); // ä
     }},
    {"FolderNamedLikeAScan",
     [](Scene& s) {
         s.scan("111_1111.TIF");
         // Two levels down: not a file of the folder, and not a folder of the run.
         s.tree.add(QStringLiteral("K/555_5555.TIF"), "556_5556.TIF");
     }},
    // The scan's bytes must reach the export folder, never a link to them.
    {"SymbolicLinkToAScan",
     [](Scene& s) {
         s.scan("111_1111.TIF");
         const QByteArray target = QFile::encodeName(s.elsewhere) + "/real_7777.TIF";
         const QByteArray content = tinyTiff() + "#the scan behind the link";
         writeFile(QFile::decodeName(target), content);
         s.placed.push_back({target, content});
         const QByteArray folder = QFile::encodeName(s.tree.folder(QStringLiteral("K")));
         // Relative, as a link made on the share would be.
         ASSERT_EQ(
             ::symlink("../../elsewhere/real_7777.TIF", (folder + "/777_7777.TIF").constData()), 0);
         s.tree.scans.push_back(ScanFile{folder, "777_7777.TIF", content});
     }},
    {"NameThatDoesNotDecode", [](Scene& s) { s.scan("ABC.TIF"); }},
};

void PrintTo(const HostileNames& names, std::ostream* os) {
    *os << names.name;
}

class HostileScanNames
    : public testing::TestWithParam<std::tuple<HostileNames, Placement, Engine>> {};

TEST_P(HostileScanNames, AreTakenInOrRefusedClearlyAndNothingIsLost) {
    const HostileNames& names = std::get<0>(GetParam());
    const Placement placement = std::get<1>(GetParam());
    const Engine engine = std::get<2>(GetParam());
    OPLEVER_REQUIRE_ENGINE(engine);
    ScratchRegister scratch(engine);
    TempFolder work;
    std::optional<OtherFileSystemFolder> other;
    QString exportBase = work.path();
    if (placement == Placement::AcrossFileSystems) {
        QString reason;
        other = folderOnOtherFileSystem(work.path(), reason);
        if (!other) {
            GTEST_SKIP() << reason.toStdString();
        }
        exportBase = other->path();
    }
    // The folder chosen for the run holds K; K holds the hostile names.
    ScanTree tree(work / QStringLiteral("scans/run"));
    std::vector<PlacedFile> placed;
    QStringList mustBeTakenIn;
    const QString elsewhere = work / QStringLiteral("scans/elsewhere");
    makeFolder(elsewhere);
    Scene scene{tree, elsewhere, placed, mustBeTakenIn};
    names.lay(scene);
    recordFigure(QStringLiteral("hostile input: %1 scan names in ").arg(tree.scans.size()) +
                 currentTestName());
    const Workstation station{scratch.location(), exportBase + QStringLiteral("/oplever"),
                              work / QStringLiteral("data")};
    // QTemporaryDir cannot remove names that are not UTF-8; their bytes can.
    const auto cleanUp = qScopeGuard([&] {
        removeTree(QFile::encodeName(tree.root()));
        removeTree(QFile::encodeName(station.exportRoot));
    });

    const ProcessResult run = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
    const QString message = failureMessage(run.err);
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1)
        << "the intake crashed or hung (exit " << run.exitCode << "): " << run.err.toStdString();

    const InvariantInput input{tree.scans, {station.exportRoot}, scratch.location(), {}, placed};
    const InvariantReport report = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(report.holds()) << report.describe();

    if (run.exitCode == 1) {
        EXPECT_TRUE(message.startsWith(QStringLiteral("Failure "))) << message.toStdString();
        bool named = false;
        for (const ScanFile& scan : tree.scans) {
            named = named || message.contains(QString::fromUtf8(scan.name)) ||
                    message.contains(shownName(scan.name));
        }
        EXPECT_TRUE(named) << "the refusal names no scan: " << message.toStdString();
        // A refusal must not send the user looking for a file that never left.
        if (message.contains(QStringLiteral("no longer in its folder"))) {
            for (const ScanFile& scan : tree.scans) {
                if (message.contains(QString::fromUtf8(scan.name))) {
                    EXPECT_NE(::access(scan.path().constData(), F_OK), 0)
                        << "PRODUCT FAULT: the message says " << scan.shown().toStdString()
                        << " is no longer in its folder, yet it is there; every later run stops "
                           "at it the same way:\n"
                        << message.toStdString();
                }
            }
        }
    }
    for (const QString& name : mustBeTakenIn) {
        bool exported = false;
        for (const QString& folder :
             QDir(station.exportRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            exported =
                exported || QFileInfo::exists(station.exportRoot + u'/' + folder + u'/' + name);
        }
        EXPECT_TRUE(exported) << name.toStdString()
                              << " was not taken in: " << message.toStdString();
    }
}

std::string
hostileCaseName(const testing::TestParamInfo<std::tuple<HostileNames, Placement, Engine>>& info) {
    return std::string(std::get<0>(info.param).name) +
           caseNameSuffix(std::get<1>(info.param), std::get<2>(info.param));
}

// Both placements on SQLite; PostgreSQL, whose only difference is how it
// compares names, on one.
INSTANTIATE_TEST_SUITE_P(Names, HostileScanNames,
                         testing::Combine(testing::ValuesIn(kHostileNames),
                                          testing::Values(Placement::SameFileSystem,
                                                          Placement::AcrossFileSystems),
                                          testing::Values(Engine::Sqlite)),
                         hostileCaseName);
INSTANTIATE_TEST_SUITE_P(NamesOnPostgres, HostileScanNames,
                         testing::Combine(testing::ValuesIn(kHostileNames),
                                          testing::Values(Placement::SameFileSystem),
                                          testing::Values(Engine::Postgres)),
                         hostileCaseName);

// ---------------------------------------------------------------------------
// Batch texts.

// Every entry below `root` with its kind, size and bytes: what a run may not touch.
std::map<QByteArray, QByteArray> snapshot(const QByteArray& root) {
    std::map<QByteArray, QByteArray> entries;
    std::vector<QByteArray> folders{root};
    while (!folders.empty()) {
        const QByteArray folder = folders.back();
        folders.pop_back();
        DIR* handle = ::opendir(folder.constData());
        if (handle == nullptr) {
            continue;
        }
        while (const dirent* entry = ::readdir(handle)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            const QByteArray path = folder + '/' + name;
            struct stat info {};
            ::lstat(path.constData(), &info);
            if (S_ISDIR(info.st_mode)) {
                entries[path] = "folder";
                folders.push_back(path);
            } else {
                entries[path] = S_ISREG(info.st_mode) ? readFile(QFile::decodeName(path)) : "other";
            }
        }
        ::closedir(handle);
    }
    return entries;
}

// Runs oplever with arguments as raw bytes: a batch text that is not UTF-8 reaches it as it stands.
ProcessResult runRaw(const Workstation& station, const std::vector<QByteArray>& arguments) {
    std::vector<QByteArray> all{QByteArray(OPLEVER_BINARY)};
    for (const QString& setting : station.settings()) {
        all.push_back(QFile::encodeName(setting));
    }
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (QByteArray& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    const auto drain = [](int fd) {
        QByteArray bytes;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, got);
        }
        ::close(fd);
        return bytes;
    };
    result.out = drain(out[0]);
    result.err = drain(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct BatchText {
    const char* name;
    QByteArray text;
    bool mustBeRefused;         // holds a character no list name may hold
    bool mustBeWritten = false; // a list name of its length still fits the file system
    bool noFolder = false;      // cannot name an export folder either (besides mustBeRefused)
};

const BatchText kBatchTexts[] = {
    {"Quote", "07\"", true},
    {"QuoteInside", "0\"7", true},
    {"QueryBreaker", "07\")) OR ((\"1\"=\"1", true},
    {"SlashDotDot", "07/../../x", true},
    {"ParentFolder", "../07", true},
    {"Backslash", "07\\x", true},
    {"Colon", "07:1", true},
    {"Wildcards", "07*?", true},
    {"Pipe", "07|x", true},
    {"AngleBrackets", "<07>", true},
    {"NewLine", "07\n", true},
    {"CarriageReturn", "07\r", true},
    {"Tab", "07\t08", true},
    {"StartOfHeading", "\x01", true},
    {"Delete", "07\x7f", true},
    {"TerminalEscape", "07\x1b[2J", true},
    {"DotDot", "..", false, false, true},
    {"Dot", ".", false, false, true},
    {"SingleQuoteSql", "07' OR '1'='1", false},
    {"Semicolon", "07; DROP TABLE batch", false},
    {"Comma", "07,08", false},
    {"Spaces", " 07 ", false},
    {"Empty", "", false, false, true},
    {"OptionLike", "--07", false},
    {"Percent", "07%00", false},
    {"NonAscii",
     "\xc3\xb1"
     "07",
     false},
    {"RightToLeftOverride", "07\xe2\x80\xae", false},
    {"NotUtf8", "07\xff", false},
    {"LongText", repeated("7", 300), false, false, true}, // beyond a folder name's 255 bytes
    {"LongestListName", repeated("7", 248), false, true}, // "inn…txt": 255 bytes
};

void PrintTo(const BatchText& text, std::ostream* os) {
    *os << text.name;
}

// No control character reaches the terminal except the line ends.
bool showsControlCharacters(const QByteArray& output) {
    for (const char c : output) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

class HostileBatchTexts : public testing::TestWithParam<BatchText> {
  protected:
    void SetUp() override {
        station = Workstation{scratch.location(), work / QStringLiteral("oplever"),
                              work / QStringLiteral("district/data")};
        makeFolder(station.dataDir);
        // Drawings of batch 07: a text that smuggled a query in would list them.
        for (const QString name : {"111_1111.TIF", "222_2222.TIF"}) {
            scratch.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER, "
                                        "TEKENINGNAAM) VALUES (?, '07', 'x')"),
                         {name});
        }
    }

    // What is new or changed below the work folder, the register's own files aside.
    std::vector<QByteArray> changesSince(const std::map<QByteArray, QByteArray>& before) const {
        std::vector<QByteArray> changed;
        for (const auto& [path, content] : snapshot(QFile::encodeName(work.path()))) {
            const auto earlier = before.find(path);
            if (earlier == before.end() || earlier->second != content) {
                changed.push_back(path);
            }
        }
        return changed;
    }

    TempFolder work;
    ScratchRegister scratch{Engine::Sqlite};
    Workstation station;
};

TEST_P(HostileBatchTexts, DeliverRefusesClearlyOrWritesOneListInTheDataFolder) {
    const BatchText& batch = GetParam();
    recordFigure(QStringLiteral("hostile input: 1 batch text in ") + currentTestName());
    // A fingerprinted drawing under the text itself, as the command line
    // reads it: a list written for it gets its checksum file too.
    scratch.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER, "
                                "TEKENINGNAAM) VALUES ('333_3333.TIF', ?, 'x')"),
                 {QString::fromLocal8Bit(batch.text)});
    scratch.exec(QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, BYTES) VALUES "
                                "('333_3333.TIF', ?, 1)"),
                 {QString(64, QLatin1Char('3'))});
    const auto before = snapshot(QFile::encodeName(work.path()));
    // "--" ends the options: a text starting with "-" is a batch, not an option.
    const ProcessResult run = runRaw(station, {"deliver", "--", batch.text});
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1)
        << "exit " << run.exitCode << ": " << run.err.toStdString();
    EXPECT_FALSE(showsControlCharacters(run.out + run.err))
        << "raw control characters reach the terminal: " << (run.out + run.err).toStdString();

    const std::vector<QByteArray> changed = changesSince(before);
    if (run.exitCode == 1) {
        EXPECT_FALSE(batch.mustBeWritten) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("Failure 40: ") || run.err.startsWith("Failure 41: "))
            << run.err.toStdString();
        EXPECT_TRUE(changed.empty())
            << "a refusal wrote " << shownName(changed.front()).toStdString();
        return;
    }
    EXPECT_FALSE(batch.mustBeRefused)
        << "the text was taken as a list name: " << run.out.toStdString();
    // One list and its checksum file, and nothing else; the longest list
    // name leaves no room for the checksum file's.
    ASSERT_EQ(changed.size(), batch.text.size() > 240 ? 1u : 2u)
        << "one list and its checksum file, and nothing else, are written";
    const QByteArray list = changed[0].endsWith(".txt") ? changed[0] : changed.back();
    const QByteArray sums = changed[0].endsWith(".txt") ? changed.back() : changed[0];
    const QByteArray dataDir = QFile::encodeName(station.dataDir);
    EXPECT_EQ(list.left(list.lastIndexOf('/')), dataDir)
        << "written outside the data folder: " << shownName(list).toStdString();
    EXPECT_TRUE(list.endsWith(".txt") && list.mid(dataDir.size() + 1).startsWith("inn"))
        << shownName(list).toStdString();
    if (changed.size() == 2) {
        EXPECT_EQ(sums, list.chopped(4) + ".sha256") << shownName(sums).toStdString();
        EXPECT_EQ(readFile(QFile::decodeName(sums)), QByteArray(64, '3') + "  333_3333.TIF\n");
    } else {
        EXPECT_TRUE(run.out.contains("No checksum file was written")) << run.out.toStdString();
    }
    // The text's own drawing, and none of batch 07 under another text.
    const QByteArray content = readFile(QFile::decodeName(list));
    EXPECT_EQ(content.count("\r\n"), 2) << content.toStdString();
    EXPECT_TRUE(content.contains("\"333_3333.TIF\"")) << content.toStdString();
}

TEST_P(HostileBatchTexts, IntakeStoresTheTextAsItStandsOrRefusesItAndWritesOnlyWhereItOwns) {
    const BatchText& batch = GetParam();
    recordFigure(QStringLiteral("hostile input: 1 batch text in ") + currentTestName());
    ScanTree tree(work / QStringLiteral("scans"));
    tree.add({}, "333_3333.TIF");
    const auto before = snapshot(QFile::encodeName(work.path()));
    const ProcessResult run =
        runRaw(station, {"intake", "--batch", batch.text, QFile::encodeName(tree.root())});
    const bool refused = batch.mustBeRefused || batch.noFolder;
    ASSERT_EQ(run.exitCode, refused ? 1 : 0) << run.err.toStdString();
    // The summary echoes the batch text: it must stay six lines, with no
    // character that moves the cursor, clears the screen or forges a line.
    EXPECT_FALSE(showsControlCharacters(run.out + run.err) ||
                 (!refused && run.out.count('\n') != 6))
        << "PRODUCT FAULT: the summary shows the batch text with its control characters "
           "raw:\n"
        << (run.out + run.err).toStdString();

    const auto stored = scratch.rows(QStringLiteral(
        "SELECT BATCHNUMMER FROM TEKENINGANALOOG WHERE TIFFNUMMER = '333_3333.TIF'"));
    if (refused) {
        // Refused before any scan is registered: a text that cannot name a
        // folder before the start, one too long for it once the start has
        // tried to make it.
        EXPECT_TRUE(run.err.startsWith("Failure 40: ") || run.err.startsWith("Failure 23: "))
            << run.err.toStdString();
        EXPECT_TRUE(stored.empty());
    } else {
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored.front()[0].toString(), QString::fromUtf8(batch.text));
        // In the export folder of the batch its record names.
        EXPECT_TRUE(QFileInfo::exists(station.exportRoot + QLatin1Char('/') +
                                      QString::fromUtf8(batch.text) +
                                      QStringLiteral("/333_3333.TIF")));
    }
    for (const QByteArray& path : changesSince(before)) {
        const QByteArray allowed[] = {QFile::encodeName(station.exportRoot),
                                      QFile::encodeName(tree.root()),
                                      QFile::encodeName(scratch.location().sqlitePath)};
        bool owned = false;
        for (const QByteArray& prefix : allowed) {
            owned = owned || path.startsWith(prefix);
        }
        EXPECT_TRUE(owned) << "the intake wrote " << shownName(path).toStdString();
    }
    const InvariantReport report = checkInvariant(
        InvariantInput{tree.scans,
                       {station.exportRoot},
                       scratch.location(),
                       {QStringLiteral("111_1111.TIF"), QStringLiteral("222_2222.TIF")},
                       {}},
        Moment::AtRest);
    EXPECT_TRUE(report.holds()) << report.describe();
    EXPECT_EQ(report.exported, refused ? 0 : 1) << report.describe();
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileBatchTexts, testing::ValuesIn(kBatchTexts),
                         [](const testing::TestParamInfo<BatchText>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
