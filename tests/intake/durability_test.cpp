#include "common/failure.h"
#include "flush_recorder.h"
#include "intake/file_move.h"
#include "intake/move_journal.h"
#include "intake_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>

using namespace oplever;
using namespace oplever::test;

namespace {

const QString kScan = QStringLiteral("123_4567.TIF");

QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// An export root with the batch folder 05 and a scan folder holding one scan,
// on the same file system or on another one, and a recorder in place of the
// flushes that names the folders and says where the scan and the journal
// stand at each flush.
class Scene {
  public:
    explicit Scene(bool acrossFileSystems) {
        EXPECT_TRUE(QDir().mkpath(target));
        if (acrossFileSystems) {
            otherFileSystem_ = folderOnOtherFileSystem(target, skipReason);
            if (!otherFileSystem_) {
                return;
            }
            scans = otherFileSystem_->path() + QStringLiteral("/scans");
        }
        putScan(scans + QLatin1Char('/') + kScan, kScan);
        // The journal folder is the journal's to make.
        names_[canonical(root)] = QStringLiteral("export root");
        names_[canonical(root) + QStringLiteral("/.oplever-journal")] =
            QStringLiteral("journal folder");
        names_[canonical(target)] = QStringLiteral("export folder");
        names_[canonical(scans)] = QStringLiteral("scan folder");
        flush.name = [this](const QString& path) { return nameOf(path); };
        flush.moment = [this] { return moment(); };
    }

    // The journal's lines by their first letter: "S E" for a move noted and ended.
    QString journalLines() const {
        const QStringList files = QDir(journalFolder).entryList({"*.journal"}, QDir::Files);
        if (files.isEmpty()) {
            return QStringLiteral("none");
        }
        QStringList kinds;
        for (const QByteArray& line :
             readFile(journalFolder + QLatin1Char('/') + files.first()).split('\n')) {
            if (!line.isEmpty()) {
                kinds << QString::fromLatin1(line.left(1));
            }
        }
        return kinds.isEmpty() ? QStringLiteral("empty") : kinds.join(QLatin1Char(' '));
    }

    QString scanAt() const {
        QStringList at;
        if (QFileInfo::exists(scans + QLatin1Char('/') + kScan)) {
            at << QStringLiteral("scan folder");
        }
        if (QFileInfo::exists(target + QLatin1Char('/') + kScan)) {
            at << QStringLiteral("export folder");
        }
        return at.isEmpty() ? QStringLiteral("nowhere") : at.join(QStringLiteral(" and "));
    }

    TempFolder folder;
    QString root = folder / QStringLiteral("oplever");
    QString journalFolder = root + QStringLiteral("/.oplever-journal");
    QString target = root + QStringLiteral("/05");
    QString scans = folder / QStringLiteral("scans");
    QString skipReason;
    FlushRecorder flush;

  private:
    QString nameOf(const QString& path) const {
        if (const auto known = names_.find(path); known != names_.end()) {
            return known->second;
        }
        const QFileInfo file(path);
        const QString in = nameOf(file.path());
        if (in == QLatin1String("journal folder") && file.fileName().endsWith(".journal")) {
            return QStringLiteral("journal");
        }
        if (in == QLatin1String("export folder") && file.fileName().startsWith(".oplever-move-")) {
            return QStringLiteral("copy");
        }
        return path;
    }

    QString moment() const {
        return QStringLiteral("scan in %1; journal %2").arg(scanAt(), journalLines());
    }

    std::unique_ptr<QTemporaryDir> otherFileSystem_;
    std::map<QString, QString> names_;
};

struct OrderCase {
    const char* name;
    bool acrossFileSystems;
    QStringList events;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class JournalFlushOrderTest : public testing::TestWithParam<OrderCase> {};

// Every flush in its place: the journal's name before its first line, the
// line before the record's commit, and the names the move changed before the
// journal forgets the move (when it settles its ended moves, here as it closes).
TEST_P(JournalFlushOrderTest, TheJournalAndTheMoveReachTheDiskInOrder) {
    Scene scene(GetParam().acrossFileSystems);
    if (!scene.skipReason.isEmpty()) {
        GTEST_SKIP() << scene.skipReason.toStdString();
    }
    {
        intake::MoveJournal journal(scene.root, scene.flush);
        journal.noteIntent(QStringLiteral("05"), scene.scans, kScan, scene.target);
        journal.flushIntents();
        scene.flush.mark(QStringLiteral("commit")); // where the intake stores the record
        intake::moveFileInto(scene.scans, kScan, scene.target, scene.flush);
        journal.noteEnded();
        scene.flush.mark(QStringLiteral("ended"));
    }
    EXPECT_EQ(scene.flush.events, GetParam().events);
    EXPECT_EQ(scene.journalLines(), QStringLiteral("none"));
    EXPECT_EQ(readFile(scene.target + QLatin1Char('/') + kScan), scanBytes(kScan));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, JournalFlushOrderTest,
    testing::Values(OrderCase{"SameFileSystem",
                              false,
                              {"fsync export root | scan in scan folder; journal none",
                               "fsync journal folder | scan in scan folder; journal empty",
                               "fdatasync journal | scan in scan folder; journal S",
                               "commit | scan in scan folder; journal S",
                               "ended | scan in export folder; journal S",
                               "fsync export folder | scan in export folder; journal S",
                               "fsync scan folder | scan in export folder; journal S"}},
                    OrderCase{
                        "AcrossFileSystems",
                        true,
                        {"fsync export root | scan in scan folder; journal none",
                         "fsync journal folder | scan in scan folder; journal empty",
                         "fdatasync journal | scan in scan folder; journal S",
                         "commit | scan in scan folder; journal S",
                         "fsync copy | scan in scan folder; journal S",
                         "fsync export folder | scan in scan folder and export folder; journal S",
                         "ended | scan in export folder; journal S",
                         "fsync export folder | scan in export folder; journal S",
                         "fsync scan folder | scan in export folder; journal S"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    const char* failing;
    bool intentRefused; // so the intake stores no record
    const char* scanAt;
    const char* journalLeft; // what the next start finds
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class JournalFlushFailureTest : public testing::TestWithParam<FailureCase> {};

// A flush before the record is stored stops the intake of the scan; one after
// the move keeps the move noted for the next start, and never claims the move
// failed, since the scan is in the export folder by then.
TEST_P(JournalFlushFailureTest, AFailedFlushNeverLetsTheJournalForgetTooEarly) {
    const FailureCase& c = GetParam();
    Scene scene(false);
    scene.flush.failing << QString::fromLatin1(c.failing);
    {
        intake::MoveJournal journal(scene.root, scene.flush);
        const auto failure = failureOf([&] {
            journal.noteIntent(QStringLiteral("05"), scene.scans, kScan, scene.target);
            journal.flushIntents();
        });
        if (c.intentRefused) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->code(), FailureCode::MoveFailed);
            EXPECT_TRUE(failure->text().contains(QStringLiteral("could not be saved to disk")))
                << failure->text().toStdString();
        } else {
            ASSERT_FALSE(failure.has_value()) << failure->text().toStdString();
            intake::moveFileInto(scene.scans, kScan, scene.target, scene.flush);
            journal.noteEnded();
        }
    }
    EXPECT_EQ(scene.scanAt(), QString::fromLatin1(c.scanAt));
    EXPECT_EQ(scene.journalLines(), QString::fromLatin1(c.journalLeft));
    EXPECT_TRUE(scene.flush.failing.isEmpty()) << "the failing flush was never made";
}

INSTANTIATE_TEST_SUITE_P(
    Flushes, JournalFlushFailureTest,
    testing::Values(
        FailureCase{"ExportRoot", "fsync export root", true, "scan folder", "none"},
        FailureCase{"JournalFolder", "fsync journal folder", true, "scan folder", "none"},
        FailureCase{"JournalLine", "fdatasync journal", true, "scan folder", "S"},
        FailureCase{"ExportFolderAfterTheMove", "fsync export folder", false, "export folder", "S"},
        FailureCase{"ScanFolderAfterTheMove", "fsync scan folder", false, "export folder", "S"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Ended moves share one flush of their folders: every kMovesPerSettle moves
// and when the journal closes, their ends are noted after that flush only.
// Where a settle fails, its moves stay open behind the ones settled later.
TEST(JournalSettle, EndedMovesAreNotedTogetherOnceTheirFoldersAreOnDisk) {
    Scene scene(false);
    const int moves = intake::MoveJournal::kMovesPerSettle + 3;
    const auto folderFlushes = [&] {
        return scene.flush.events.filter(QStringLiteral("fsync export folder")).size() +
               scene.flush.events.filter(QStringLiteral("fsync scan folder")).size();
    };
    {
        intake::MoveJournal journal(scene.root, scene.flush);
        for (int i = 0; i < moves; ++i) {
            journal.noteIntent(QStringLiteral("05"), scene.scans, QStringLiteral("1_%1.TIF").arg(i),
                               scene.target);
            journal.flushIntents();
            journal.noteEnded();
            const QStringList lines = scene.journalLines().split(QLatin1Char(' '));
            const int settled = i + 1 >= intake::MoveJournal::kMovesPerSettle
                                    ? intake::MoveJournal::kMovesPerSettle
                                    : 0;
            ASSERT_EQ(lines.count(QStringLiteral("E")), settled) << "after move " << i;
            ASSERT_EQ(folderFlushes(), settled > 0 ? 2 : 0) << "after move " << i;
        }
    }
    EXPECT_EQ(folderFlushes(), 4);
    EXPECT_EQ(scene.journalLines(), QStringLiteral("none"));

    // The first settle fails: those moves are left for the next start, which
    // finds each of them as it stands; the later ones are ended.
    Scene failing(false);
    failing.flush.failing << QStringLiteral("fsync export folder");
    {
        intake::MoveJournal journal(failing.root, failing.flush);
        for (int i = 0; i < moves; ++i) {
            journal.noteIntent(QStringLiteral("05"), failing.scans,
                               QStringLiteral("1_%1.TIF").arg(i), failing.target);
            journal.flushIntents();
            journal.noteEnded();
        }
    }
    const QStringList lines = failing.journalLines().split(QLatin1Char(' '));
    EXPECT_EQ(lines.count(QStringLiteral("S")), moves);
    EXPECT_EQ(lines.count(QStringLiteral("E")), 3);
    const ScratchRegister scratch(Engine::Sqlite);
    const auto reg = scratch.open();
    const auto recovery = intake::recoverInterruptedMoves(*reg, failing.root, failing.flush);
    EXPECT_EQ(recovery.finished + recovery.undone, 0); // none of them stored a record here
    EXPECT_EQ(failing.journalLines(), QStringLiteral("none"));
}

// A group that spans folders notes moves from several scan folders at once:
// the journal forgets them only once the export folder and every one of
// those folders are on disk, and keeps them all where one cannot be flushed.
TEST(JournalSettle, MovesFromSeveralFoldersEndOnceEachFolderIsOnDisk) {
    const QString other = QStringLiteral("200_0001.TIF");
    for (const bool secondFails : {false, true}) {
        SCOPED_TRACE(secondFails ? "the second scan folder cannot be flushed"
                                 : "every flush works");
        Scene scene(false);
        const QString second = scene.folder / QStringLiteral("scans2");
        putScan(second + QLatin1Char('/') + other, other);
        scene.flush.moment = nullptr;
        scene.flush.name = [&, named = scene.flush.name](const QString& path) {
            return path == canonical(second) ? QStringLiteral("second scan folder") : named(path);
        };
        if (secondFails) {
            scene.flush.failing << QStringLiteral("fsync second scan folder");
        }
        {
            intake::MoveJournal journal(scene.root, scene.flush);
            journal.noteIntent(QStringLiteral("05"), scene.scans, kScan, scene.target);
            journal.noteIntent(QStringLiteral("05"), second, other, scene.target);
            journal.flushIntents();
            intake::moveFileInto(scene.scans, kScan, scene.target, scene.flush);
            journal.noteEnded();
            intake::moveFileInto(second, other, scene.target, scene.flush);
            journal.noteEnded();
        }
        EXPECT_EQ(scene.flush.events.filter(QRegularExpression(QStringLiteral("folder$"))),
                  (QStringList{"fsync journal folder", "fsync export folder", "fsync scan folder",
                               "fsync second scan folder"}));
        EXPECT_EQ(scene.journalLines(),
                  secondFails ? QStringLiteral("S S") : QStringLiteral("none"));
        EXPECT_TRUE(scene.flush.failing.isEmpty()) << "the failing flush was never made";
    }
}

// The built program's system calls during an intake, followed by strace: the
// whole chain of the journal, the register's commit and the move, as it runs
// for the office. SQLite shows its commit as writes and flushes of its files.
// Into the export folder the start made, or (--batch) into the folder of a
// chosen batch that the intake makes: its name is on disk before any record
// points into it.
class IntakeSystemCalls : public testing::TestWithParam<bool> {};

TEST_P(IntakeSystemCalls, EachLineIsOnDiskBeforeItsRecordAndEachMoveBeforeItsEnd) {
    const bool chosenBatch = GetParam();
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const auto cannotTrace = [](const std::string& why) {
        return qEnvironmentVariableIsEmpty("CI") ? testing::AssertionSuccess()
                                                 : testing::AssertionFailure() << why;
    };
    if (strace.isEmpty()) {
        ASSERT_TRUE(cannotTrace("strace is missing; scripts/install-deps.sh installs it"));
        GTEST_SKIP() << "strace is missing; scripts/install-deps.sh installs it";
    }
    const ScratchRegister scratch(Engine::Sqlite);
    const TempFolder work;
    const QString scans = work / QStringLiteral("scans");
    const QString root = work / QStringLiteral("oplever");
    const QString data = work / QStringLiteral("data");
    const QString log = work / QStringLiteral("trace");
    ASSERT_TRUE(QDir().mkpath(data));
    // The first file is a group of its own; the next two share one.
    for (const QString name : {"111_1111.TIF", "222_2222.TIF", "333_3333.TIF"}) {
        putScan(scans + QLatin1Char('/') + name, name);
    }

    QProcess process;
    QStringList arguments{"-f",
                          "-y",
                          "-qq",
                          "-s",
                          "512",
                          "-o",
                          log,
                          "-e",
                          "trace=mkdir,rename,renameat2,write,pwrite64,fsync,fdatasync,unlink",
                          QStringLiteral(OPLEVER_BINARY),
                          "--register",
                          scratch.locationText(),
                          "--data-dir",
                          data,
                          "--export-root",
                          root,
                          "intake",
                          scans};
    if (chosenBatch) {
        arguments << "--batch"
                  << "07";
    }
    process.start(strace, arguments);
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    if (process.exitCode() != 0 && err.contains("ptrace")) {
        ASSERT_TRUE(cannotTrace("strace cannot trace here: " + err.toStdString()));
        GTEST_SKIP() << "strace cannot trace here: " << err.toStdString();
    }
    ASSERT_EQ(process.exitCode(), 0) << err.toStdString();

    // Paths as the kernel shows them.
    const QString exportFolder =
        canonical(root + (chosenBatch ? QStringLiteral("/07") : QStringLiteral("/00")));
    const QString journalFolder = canonical(root + QStringLiteral("/.oplever-journal"));
    const QString registerFile = canonical(scratch.location().sqlitePath);
    const QString registerFolder = QFileInfo(registerFile).path();
    const QString exportRoot = canonical(root);
    const QString scanFolder = canonical(scans);
    const auto nameOf = [&](const QString& path) -> QString {
        // The file, its -wal and -shm, and the folder SQLite flushes when it makes them.
        if (path.startsWith(registerFile) || path == registerFolder) {
            return QStringLiteral("register");
        }
        const QFileInfo file(path);
        for (const auto& [folder, name] :
             {std::pair{exportFolder, "export folder"}, std::pair{journalFolder, "journal folder"},
              std::pair{exportRoot, "export root"}, std::pair{scanFolder, "scan folder"}}) {
            if (path == folder) {
                return QString::fromLatin1(name);
            }
            if (file.path() != folder) {
                continue;
            }
            if (folder == journalFolder) {
                return file.fileName().startsWith(QLatin1Char('.')) ? QStringLiteral("new journal")
                                                                    : QStringLiteral("journal");
            }
            return QString::fromLatin1(name) + QLatin1Char('/') + file.fileName();
        }
        return path;
    };

    // One event a line; the register's writes and flushes in a row become one
    // "register commit" where the last of them is a flush.
    const QRegularExpression call(QStringLiteral(R"(^\d+\s+(\w+)\((.*)$)"));
    const QRegularExpression onFile(QStringLiteral(R"(^\d+<([^>]*)>(?:, \"([^\"]*))?)"));
    const QRegularExpression quoted(QStringLiteral(R"(\"([^\"]*)\")"));
    QStringList events;
    bool registerRun = false;
    for (const QByteArray& line : readFile(log).split('\n')) {
        const auto match = call.match(QString::fromUtf8(line));
        if (!match.hasMatch()) {
            continue;
        }
        const QString syscall = match.captured(1);
        const QString arguments = match.captured(2);
        QString event;
        if (const auto file = onFile.match(arguments); file.hasMatch()) {
            const QString what = nameOf(file.captured(1));
            if (what == QLatin1String("register")) {
                const bool flush = syscall.endsWith(QLatin1String("sync"));
                if (registerRun) {
                    events.last() = flush ? QStringLiteral("register commit")
                                          : QStringLiteral("register write");
                } else {
                    events << (flush ? QStringLiteral("register commit")
                                     : QStringLiteral("register write"));
                }
                registerRun = true;
                continue;
            }
            if (syscall == QLatin1String("write") && what == QLatin1String("journal")) {
                // A write of "S" lines: the names of the moves it notes.
                event = QStringLiteral("journal");
                const QString written = file.captured(2);
                for (const QString& note :
                     written.split(QStringLiteral("\\n"), Qt::SkipEmptyParts)) {
                    const QStringList fields = note.split(QLatin1Char(' '));
                    if (fields.first() != QLatin1String("S")) {
                        event = QStringLiteral("journal %1").arg(written);
                        break;
                    }
                    event += QStringLiteral(" S ") + fields.value(3);
                }
            } else if (syscall.endsWith(QLatin1String("sync"))) {
                event = syscall + QLatin1Char(' ') + what;
            } else {
                continue; // the progress on standard output
            }
        } else {
            QStringList paths;
            for (auto it = quoted.globalMatch(arguments); it.hasNext();) {
                paths << nameOf(it.next().captured(1));
            }
            if (paths.isEmpty() || paths.first() == QLatin1String("register")) {
                continue;
            }
            event = syscall.startsWith(QLatin1String("rename"))
                        ? QStringLiteral("rename %1 -> %2").arg(paths.first(), paths.value(1))
                        : syscall + QLatin1Char(' ') + paths.first();
        }
        registerRun = false;
        events << event;
    }

    const qsizetype from = events.indexOf(QStringLiteral("mkdir export folder"));
    const qsizetype to = events.indexOf(QStringLiteral("unlink journal"));
    ASSERT_TRUE(from >= 0 && to > from) << events.join(QLatin1Char('\n')).toStdString();
    const QStringList expected = {
        "mkdir export folder",
        "mkdir journal folder",
        "fsync export root",
        "rename new journal -> journal",
        "fsync journal folder",
        "journal S 111_1111.TIF",
        "fdatasync journal",
        "register commit",
        "rename scan folder/111_1111.TIF -> export folder/111_1111.TIF",
        // A group: its moves noted in one write and one flush, its records
        // in one commit, then its files moved.
        "journal S 222_2222.TIF S 333_3333.TIF",
        "fdatasync journal",
        "register commit",
        "rename scan folder/222_2222.TIF -> export folder/222_2222.TIF",
        "rename scan folder/333_3333.TIF -> export folder/333_3333.TIF",
        // The ends of the folder's moves together, once both folders are on disk.
        "fsync export folder",
        "fsync scan folder",
        "journal E\\nE\\nE\\n",
        "unlink journal",
    };
    EXPECT_EQ(events.mid(from, to - from + 1), expected);
}

INSTANTIATE_TEST_SUITE_P(Batches, IntakeSystemCalls, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "IntoAChosenBatchsFolder"
                                                           : "IntoTheStartsBatchFolder");
                         });

} // namespace
