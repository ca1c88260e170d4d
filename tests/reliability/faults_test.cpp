// Faults during a run: the export folder going away or turning unwritable, a
// file of the same name in the way, a scan deleted or unreadable before its
// move, and for the delivery list an unwritable data folder (the register
// server stopping and full disks: server_and_disk_faults_test.cpp). Each must give a message naming
// the object, and the invariant must hold; the next run carries on where it can.
#include "reliability_support.h"

#include "common/folder_listing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <grp.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace oplever;
using namespace oplever::reliability;
using namespace oplever::test;

namespace {

// Lists every entry of a folder, hidden ones too: a left-over temporary shows here.
QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// ---------------------------------------------------------------------------
// Faults made from inside the run, at the moment file `kFaultAt` is in hand.

constexpr int kScans = 8;
// The fault strikes when the scan with index 3 starts, which is tree.scans[3], the fourth of the
// 8. Scans 0 to 2 are handled before it, so the run must have registered exactly 3, and 8 - 3 = 5
// scans stay in the scan folder (4 when the fault deletes the scan).
constexpr int kFaultAt = 3;

// Holds the state shared between the hook that strikes the fault and the checks after the run. The
// hook fills exportpad and scan, the strike adds to placed and deleted or sets mount and
// skipReason, and the checks then read them back.
struct FaultScene {
    // Export subfolder "00" under the station's export root. It stays empty until the hook fires,
    // and that emptiness is what lets the hook strike only once.
    QString exportpad;
    ScanFile scan; // the file in hand when the fault strikes
    // Files the fault wrote into the export folder itself, with their contents. They are handed to
    // checkInvariant with the scans.
    std::vector<PlacedFile> placed;
    std::vector<QByteArray> deleted; // scans the fault took away on purpose
    // Held until just before the next run and reset there, so the export folder is writable again
    // when the intake runs a second time.
    std::unique_ptr<Mount> mount;
    QString skipReason;
};

// One fault case: the message must begin "Failure N: " with N taken from failureNumber, and strike
// breaks the scene from inside the observer hook.
struct MidRunFault {
    const char* name;
    int failureNumber;
    // What the message must name besides "Failure N:": "{file}", "{exportpad}",
    // "{folder}" (the scan folder) stand for those paths; other text as it stands.
    std::vector<const char*> mentions;
    std::function<void(FaultScene&)> strike;
    // What the message may not claim in this case, for it is false.
    const char* falseClaim = nullptr;
};

// Renames the export folder to a sibling instead of deleting it, so the scans already moved into
// it stay on disk under the export root. A failed ASSERT_EQ here returns from moveAway only, not
// from the strike that called it.
void moveAway(const QString& exportpad) {
    ASSERT_EQ(::rename(QFile::encodeName(exportpad).constData(),
                       QFile::encodeName(exportpad + QStringLiteral("-moved-away")).constData()),
              0);
}

const MidRunFault kMidRunFaults[] = {
    {"ExportFolderRemoved",
     33,
     {"{file}", "{exportpad}", "does not exist"},
     [](FaultScene& scene) { moveAway(scene.exportpad); }},
    {"ExportFolderReplacedByAFile",
     33,
     {"{file}", "{exportpad}"},
     [](FaultScene& scene) {
         // The folder is moved away first so that its path is free for the file put in its place.
         moveAway(scene.exportpad);
         writeFile(scene.exportpad, "not a folder");
     }},
    {"ExportFolderADanglingLink",
     33,
     {"{file}", "{exportpad}"},
     [](FaultScene& scene) {
         moveAway(scene.exportpad);
         // The path now exists as a link whose target does not exist.
         ASSERT_EQ(::symlink("/nonexistent/oplever-export",
                             QFile::encodeName(scene.exportpad).constData()),
                   0);
     }},
    {"ExportFolderReadOnly",
     33,
     {"{file}", "{exportpad}"},
     [](FaultScene& scene) {
         // Outside root, mode 0555 keeps the folder listable and enterable but not writable. It is
         // set back to 0755 before the next run.
         if (runningAsRoot()) {
             // Root passes every permission check; a read-only mount stops even root.
             scene.mount = Mount::readOnly(scene.exportpad, scene.skipReason);
         } else {
             ::chmod(QFile::encodeName(scene.exportpad).constData(), 0555);
         }
     }},
    {"SameNameAlreadyInTheExportFolder",
     32,
     {"{file}", "{exportpad}", "already"},
     [](FaultScene& scene) {
         // The path is made from the scan's own name, so the move of scan 3 meets a file of that
         // name. The file is recorded in placed together with its content.
         const QByteArray path = QFile::encodeName(scene.exportpad) + '/' + scene.scan.name;
         writeFile(QFile::decodeName(path), "another drawing of the same name");
         scene.placed.push_back({path, "another drawing of the same name"});
     }},
    {"ScanDeletedBeforeItsMove",
     33,
     {"{file}", "{folder}", "no longer in its folder"},
     [](FaultScene& scene) {
         // The scan is removed as its handling starts. Its path goes into deleted, so the expected
         // list leaves it out, and falseClaim forbids the message from saying the file stays in
         // its folder.
         ASSERT_EQ(::unlink(scene.scan.path().constData()), 0);
         scene.deleted.push_back(scene.scan.path());
     },
     "the file stays in its folder"},
};

// Lets gtest print the fault's name for a parameter instead of its raw bytes.
void PrintTo(const MidRunFault& fault, std::ostream* os) {
    *os << fault.name;
}
// Each case is a tuple of the fault, where the scans lie, and the register engine.
class MidRunFaults : public testing::TestWithParam<std::tuple<MidRunFault, Placement, Engine>> {};

TEST_P(MidRunFaults, TheRunStopsThereWithTheObjectNamedAndNothingIsLost) {
    const MidRunFault& fault = std::get<0>(GetParam());
    const Placement placement = std::get<1>(GetParam());
    const Engine engine = std::get<2>(GetParam());
    OPLEVER_REQUIRE_ENGINE(engine);
    ScratchRegister scratch(engine);
    TempFolder work;
    std::optional<OtherFileSystemFolder> other;
    // Across file systems the scans lie on the other file system, so each move there crosses from
    // it to the export root.
    QString scanBase = work.path();
    if (placement == Placement::AcrossFileSystems) {
        QString reason;
        other = folderOnOtherFileSystem(work.path(), reason);
        if (!other) {
            GTEST_SKIP() << reason.toStdString();
        }
        scanBase = other->path();
    }
    ScanTree tree(scanBase + QStringLiteral("/scans/K7"));
    for (int i = 0; i < kScans; ++i) {
        tree.add({}, QByteArray::number(310 + i) + "_" + QByteArray::number(4000 + i) + ".TIF");
    }
    const Workstation station{scratch.location(), work / QStringLiteral("oplever"),
                              work / QStringLiteral("data")};

    FaultScene scene;
    HookObserver observer;
    // The hook is called as each file starts. The test on exportpad limits the strike to the first
    // call with index 3.
    observer.onFileStarted = [&](qint64 index, const QString&) {
        if (index == kFaultAt && scene.exportpad.isEmpty()) {
            scene.exportpad = station.exportRoot + QStringLiteral("/00");
            scene.scan = tree.scans[kFaultAt];
            fault.strike(scene);
            noteFault();
        }
    };
    // The run takes place in this process on an open register, which is closed before the checks
    // and before the separate second run.
    auto reg = scratch.open();
    const InProcessRun run = runInProcess(*reg, station.exportRoot, tree.root(), observer);
    reg->close();
    // The skip reason can only be known after the run, because the strike happens inside the hook.
    // When a read-only mount could not be had, the case is skipped even though the run took place.
    if (!scene.skipReason.isEmpty()) {
        GTEST_SKIP() << scene.skipReason.toStdString();
    }

    ASSERT_TRUE(run.failure) << "the run went on past the fault";
    const QString message = run.message();
    std::cout << "[ message  ] " << message.toStdString() << std::endl;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure %1: ").arg(fault.failureNumber)))
        << message.toStdString();
    // Placeholders are filled in before the check. For example, for scan 3, "{file}" becomes 310+3
    // and 4000+3, that is "313_4003.TIF", and "{folder}" becomes the tree root ending in
    // "/scans/K7".
    for (const char* mention : fault.mentions) {
        QString expected = QString::fromUtf8(mention);
        expected.replace(QLatin1String("{file}"), QString::fromUtf8(scene.scan.name))
            .replace(QLatin1String("{exportpad}"), scene.exportpad)
            .replace(QLatin1String("{folder}"), tree.root());
        EXPECT_TRUE(message.contains(expected))
            << "the message does not name " << expected.toStdString() << ":\n"
            << message.toStdString();
    }
    if (fault.falseClaim != nullptr) {
        EXPECT_FALSE(message.contains(QString::fromUtf8(fault.falseClaim)))
            << "PRODUCT FAULT: the message claims \"" << fault.falseClaim
            << "\", which is not so here:\n"
            << message.toStdString();
    }
    EXPECT_EQ(run.counts.registered, kFaultAt) << "the files before the fault are taken in";

    // The expected scans are all scans minus those the fault deleted, compared by full path. That
    // gives 8, or 7 for ScanDeletedBeforeItsMove.
    std::vector<ScanFile> expected;
    for (const ScanFile& scan : tree.scans) {
        if (std::find(scene.deleted.begin(), scene.deleted.end(), scan.path()) ==
            scene.deleted.end()) {
            expected.push_back(scan);
        }
    }
    InvariantInput input{expected, {station.exportRoot}, scratch.location(), {}, scene.placed};
    const InvariantReport afterFault = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(afterFault.holds()) << afterFault.describe();
    // Waiting scans are expected minus those before the fault. For example, 8 - 3 = 5, and after a
    // deletion 7 - 3 = 4.
    EXPECT_EQ(afterFault.inScanFolder, static_cast<qint64>(expected.size()) - kFaultAt)
        << afterFault.describe();
    // Whatever the fault and the placement, no temporary left-over may be found after the stopped
    // run.
    EXPECT_TRUE(afterFault.leftovers.filter(QStringLiteral("temporary")).isEmpty())
        << afterFault.describe();

    // Once the fault is gone, the next run takes in the rest.
    scene.mount.reset();
    // Gives write access back after the non-root read-only case. In the other cases the result of
    // chmod is not checked.
    if (!runningAsRoot()) {
        ::chmod(QFile::encodeName(scene.exportpad).constData(), 0755);
    }
    // The data folder is made only here, before the intake runs as a separate process.
    makeFolder(station.dataDir);
    const ProcessResult next = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(atRest.holds()) << atRest.describe();
    // The second run must have exported every expected scan, 8, or 7 where one was deleted.
    EXPECT_EQ(atRest.exported, static_cast<qint64>(expected.size())) << atRest.describe();
}

// The case name is the fault's name followed by a suffix built from placement and engine.
std::string
midRunCaseName(const testing::TestParamInfo<std::tuple<MidRunFault, Placement, Engine>>& info) {
    return std::string(std::get<0>(info.param).name) +
           caseNameSuffix(std::get<1>(info.param), std::get<2>(info.param));
}

// On SQLite each of the 6 faults runs with both placements, giving 12 cases.
INSTANTIATE_TEST_SUITE_P(Faults, MidRunFaults,
                         testing::Combine(testing::ValuesIn(kMidRunFaults),
                                          testing::Values(Placement::SameFileSystem,
                                                          Placement::AcrossFileSystems),
                                          testing::Values(Engine::Sqlite)),
                         midRunCaseName);
// On PostgreSQL only the same file system is used, giving 6 more cases.
INSTANTIATE_TEST_SUITE_P(FaultsOnPostgres, MidRunFaults,
                         testing::Combine(testing::ValuesIn(kMidRunFaults),
                                          testing::Values(Placement::SameFileSystem),
                                          testing::Values(Engine::Postgres)),
                         midRunCaseName);

// ---------------------------------------------------------------------------
// A scan nobody may read: its check cannot read it, so it stays in its
// folder, named with the cause, and the run goes on. Root reads everything,
// so the intake then runs as the user "nobody".

TEST(UnreadableScan, IsLeftByNameAndStaysUntilItCanBeRead) {
    TempFolder holder;
    QString reason;
    // The scans must lie on a file system other than the one holding the work folder; without such
    // a folder the test is skipped.
    auto other = folderOnOtherFileSystem(holder.path(), reason);
    if (!other) {
        GTEST_SKIP() << reason.toStdString();
    }
    const QString work = holder / QStringLiteral("work");
    makeFolder(work);
    ScanTree tree(other->path() + QStringLiteral("/scans"));
    for (int i = 0; i < 5; ++i) {
        tree.add({}, QByteArray::number(320 + i) + "_" + QByteArray::number(5000 + i) + ".TIF");
    }
    // Scan index 2 is the one made unreadable: "322_5002.TIF".
    const ScanFile& unreadable = tree.scans[2];
    RegisterLocation location;
    // The SQLite register is a file inside the holder, so under root it is handed to 65534 along
    // with the rest.
    location.sqlitePath = work + QStringLiteral("/Zwm_tek.sqlite");
    Register::create(location);
    const Workstation station{location, work + QStringLiteral("/oplever"),
                              work + QStringLiteral("/data")};
    makeFolder(station.dataDir);

    uid_t user = ::geteuid();
    gid_t group = ::getegid();
    // The program runs from a copy in the test's folder: the build may lie
    // below a folder that the other user cannot enter.
    const QString program = holder / QStringLiteral("oplever");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OPLEVER_BINARY), program));
    // Under root, the holder and the scan folder are both given recursively to 65534:65534, so the
    // lowered intake can still write there.
    if (runningAsRoot()) {
        user = 65534; // nobody
        group = 65534;
        for (const QString& path : {holder.path(), other->path()}) {
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("65534:65534"), path});
        }
    }
    // Mode 0 takes away every permission bit, so a process that is not root cannot open the scan
    // for reading.
    ASSERT_EQ(::chmod(unreadable.path().constData(), 0), 0);
    noteFault();

    const auto runAs = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(station.environment());
        // The modifier runs in the child before the program starts, and only when the child is
        // root. It drops the supplementary groups, then the group, then the user; after setuid it
        // could no longer change the group.
        process.setChildProcessModifier([user, group] {
            if (::getuid() == 0) {
                ::setgroups(0, nullptr);
                (void)::setgid(group);
                (void)::setuid(user);
            }
        });
        process.start(program, station.settings() + arguments);
        // On a timeout a failure is added, but the exit code and output are still read and
        // returned.
        if (!process.waitForFinished(120000)) {
            ADD_FAILURE() << "the intake did not run to its end: "
                          << process.errorString().toStdString();
        }
        return ProcessResult{process.exitCode(), process.readAllStandardOutput(),
                             process.readAllStandardError()};
    };

    const ProcessResult left = runAs({QStringLiteral("intake"), tree.root()});
    const QString summary = QString::fromUtf8(left.out);
    // The first run must end with exit code 3, report one scan left, and give its name with the
    // cause.
    EXPECT_EQ(left.exitCode, 3) << left.out.toStdString() << left.err.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Left in their folders: 1\n")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QString::fromUtf8(unreadable.name) +
                                 QStringLiteral(": cannot be read: Permission denied")))
        << summary.toStdString();
    const InvariantInput input{tree.scans, {station.exportRoot}, location, {}, {}};
    const InvariantReport afterFault = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(afterFault.holds()) << afterFault.describe();
    // The other 4 of the 5 scans are exported, while the unreadable one stays in its folder.
    EXPECT_EQ(afterFault.exported, 4) << afterFault.describe();

    // With read access given back, the next run must take in the last scan: exit 0, all 5
    // exported.
    ASSERT_EQ(::chmod(unreadable.path().constData(), 0644), 0);
    const ProcessResult next = runAs({QStringLiteral("intake"), tree.root()});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(atRest.holds()) << atRest.describe();
    EXPECT_EQ(atRest.exported, 5) << atRest.describe();
}

// ---------------------------------------------------------------------------
// The delivery list and its data folder.

struct DataFolderFault {
    const char* name;
    int failureNumber;
    const char* cause; // in the message besides the path
    // Breaks the data folder; returns a mount to keep, sets `skip` where it cannot.
    std::function<std::unique_ptr<Mount>(const QString& dataDir, QString& skip)> strike;
};

const DataFolderFault kDataFolderFaults[] = {
    {"ReadOnly", 41, "",
     [](const QString& dataDir, QString& skip) -> std::unique_ptr<Mount> {
         if (runningAsRoot()) {
             return Mount::readOnly(dataDir, skip);
         }
         ::chmod(QFile::encodeName(dataDir).constData(), 0555);
         return nullptr;
     }},
    {"ReplacedByAFile", 42, "not a folder",
     [](const QString& dataDir, QString&) -> std::unique_ptr<Mount> {
         QDir(dataDir).removeRecursively();
         writeFile(dataDir, "a file where the data folder was");
         return nullptr;
     }},
    {"Removed", 42, "does not exist",
     [](const QString& dataDir, QString&) -> std::unique_ptr<Mount> {
         QDir(dataDir).removeRecursively();
         return nullptr;
     }},
    {"FullDisk", 41, "No space left on device",
     [](const QString& dataDir, QString& skip) -> std::unique_ptr<Mount> {
         // The earlier list is read first. Then a file system of 64 * 1024 = 65536 bytes is put at
         // the data folder, and the list is written back onto it, so the earlier list is in place
         // when the delivery runs.
         const QByteArray earlier = readFile(dataDir + QStringLiteral("/inn07.txt"));
         auto mount = Mount::smallFileSystem(dataDir, 64 * 1024, skip);
         if (mount) {
             writeFile(dataDir + QStringLiteral("/inn07.txt"), earlier);
         }
         return mount;
     }},
};

void PrintTo(const DataFolderFault& fault, std::ostream* os) {
    *os << fault.name;
}

class DeliveryDataFolder : public testing::TestWithParam<DataFolderFault> {};

TEST_P(DeliveryDataFolder, RefusesNamingTheListAndKeepsTheEarlierOne) {
    const DataFolderFault& fault = GetParam();
    // 4000 rows with batch '07' are inserted, so the delivery of "07" has a long list to write.
    ScratchRegister scratch(Engine::Sqlite);
    // Enough drawings that their list does not fit on the small disk.
    scratch.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
        "INSERT INTO TEKENINGANALOOG (BATCHNUMMER, DISTRICTSNAAM_KORT, TYPETEKENING, "
        "DOCUMENTSOORT, TEKENINGNAAM, TIFFNUMMER) SELECT '07', 'INN', 'GEUL', 'GBKN', "
        "'123.' || i, '123_' || i || '.TIF' FROM n"));
    TempFolder work;
    const Workstation station{scratch.location(), work / QStringLiteral("oplever"),
                              work / QStringLiteral("data")};
    makeFolder(station.dataDir);
    const QString list = station.dataDir + QStringLiteral("/inn07.txt");
    // Written with CRLF and compared byte for byte after the failed run.
    writeFile(list, "the earlier list\r\n");

    QString skip;
    std::unique_ptr<Mount> mount = fault.strike(station.dataDir, skip);
    if (!skip.isEmpty()) {
        GTEST_SKIP() << skip.toStdString();
    }
    noteFault();
    const ProcessResult run =
        runOpleverAt(station, {QStringLiteral("deliver"), QStringLiteral("07")});
    const QString message = failureMessage(run.err);
    // The delivery must fail with exit code 1, and its message must name the data folder and the
    // cause.
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure %1: ").arg(fault.failureNumber)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(station.dataDir)) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(fault.cause))) << message.toStdString();
    // In ReadOnly and FullDisk the folder remains, so the earlier list must be unchanged and be
    // its only entry. In the other cases the folder must not have been made again.
    if (QFileInfo(station.dataDir).isDir()) {
        EXPECT_EQ(readFile(list), QByteArray("the earlier list\r\n"));
        EXPECT_EQ(allEntries(station.dataDir), QStringList{QStringLiteral("inn07.txt")});
    } else {
        EXPECT_FALSE(QFileInfo(station.dataDir).isDir()) << "the data folder was made";
    }
    // The mount is released and the permission restored before the last check and before the work
    // folder is removed.
    mount.reset();
    if (!runningAsRoot()) {
        ::chmod(QFile::encodeName(station.dataDir).constData(), 0755);
    }
    // No list may have been written in the work folder, above the data folder.
    EXPECT_FALSE(QFileInfo::exists(work / QStringLiteral("inn07.txt")));
}

// Case names are the fault names, so for example a failing case shows as ".../FullDisk".
INSTANTIATE_TEST_SUITE_P(Faults, DeliveryDataFolder, testing::ValuesIn(kDataFolderFaults),
                         [](const testing::TestParamInfo<DataFolderFault>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
