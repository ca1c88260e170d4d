// Faults during a run: the export folder going away or turning unwritable, a
// file of the same name in the way, a scan deleted or unreadable before its
// move, the register server stopping, a full disk, and for the delivery list
// an unwritable data folder. Each must give a message naming the object, and
// the invariant must hold; the next run carries on where it can.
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

// One figure line per fault injected; long.sh counts them.
void noteFault() {
    recordFigure(QStringLiteral("fault injected: ") + currentTestName());
}

// Lists every entry of a folder, hidden ones too: a left-over temporary shows here.
QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// ---------------------------------------------------------------------------
// Faults made from inside the run, at the moment file `kFaultAt` is in hand.

constexpr int kScans = 8;
constexpr int kFaultAt = 3;

struct FaultScene {
    QString exportpad;
    ScanFile scan; // the file in hand when the fault strikes
    std::vector<PlacedFile> placed;
    std::vector<QByteArray> deleted; // scans the fault took away on purpose
    std::unique_ptr<Mount> mount;
    QString skipReason;
};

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
         moveAway(scene.exportpad);
         writeFile(scene.exportpad, "not a folder");
     }},
    {"ExportFolderADanglingLink",
     33,
     {"{file}", "{exportpad}"},
     [](FaultScene& scene) {
         moveAway(scene.exportpad);
         ASSERT_EQ(::symlink("/nonexistent/oplever-export",
                             QFile::encodeName(scene.exportpad).constData()),
                   0);
     }},
    {"ExportFolderReadOnly",
     33,
     {"{file}", "{exportpad}"},
     [](FaultScene& scene) {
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
         const QByteArray path = QFile::encodeName(scene.exportpad) + '/' + scene.scan.name;
         writeFile(QFile::decodeName(path), "another drawing of the same name");
         scene.placed.push_back({path, "another drawing of the same name"});
     }},
    {"ScanDeletedBeforeItsMove",
     33,
     {"{file}", "{folder}", "no longer in its folder"},
     [](FaultScene& scene) {
         ASSERT_EQ(::unlink(scene.scan.path().constData()), 0);
         scene.deleted.push_back(scene.scan.path());
     },
     "the file stays in its folder"},
};

void PrintTo(const MidRunFault& fault, std::ostream* os) {
    *os << fault.name;
}
class MidRunFaults : public testing::TestWithParam<std::tuple<MidRunFault, Placement, Engine>> {};

TEST_P(MidRunFaults, TheRunStopsThereWithTheObjectNamedAndNothingIsLost) {
    const MidRunFault& fault = std::get<0>(GetParam());
    const Placement placement = std::get<1>(GetParam());
    const Engine engine = std::get<2>(GetParam());
    OPLEVER_REQUIRE_ENGINE(engine);
    ScratchRegister scratch(engine);
    TempFolder work;
    std::optional<OtherFileSystemFolder> other;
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
    observer.onFileStarted = [&](qint64 index, const QString&) {
        if (index == kFaultAt && scene.exportpad.isEmpty()) {
            scene.exportpad = station.exportRoot + QStringLiteral("/00");
            scene.scan = tree.scans[kFaultAt];
            fault.strike(scene);
            noteFault();
        }
    };
    auto reg = scratch.open();
    const InProcessRun run = runInProcess(*reg, station.exportRoot, tree.root(), observer);
    reg->close();
    if (!scene.skipReason.isEmpty()) {
        GTEST_SKIP() << scene.skipReason.toStdString();
    }

    ASSERT_TRUE(run.failure) << "the run went on past the fault";
    const QString message = run.message();
    std::cout << "[ message  ] " << message.toStdString() << std::endl;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure %1: ").arg(fault.failureNumber)))
        << message.toStdString();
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
    EXPECT_EQ(afterFault.inScanFolder, static_cast<qint64>(expected.size()) - kFaultAt)
        << afterFault.describe();
    EXPECT_TRUE(afterFault.leftovers.filter(QStringLiteral("temporary")).isEmpty())
        << afterFault.describe();

    // Once the fault is gone, the next run takes in the rest.
    scene.mount.reset();
    if (!runningAsRoot()) {
        ::chmod(QFile::encodeName(scene.exportpad).constData(), 0755);
    }
    makeFolder(station.dataDir);
    const ProcessResult next = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(atRest.holds()) << atRest.describe();
    EXPECT_EQ(atRest.exported, static_cast<qint64>(expected.size())) << atRest.describe();
}

std::string
midRunCaseName(const testing::TestParamInfo<std::tuple<MidRunFault, Placement, Engine>>& info) {
    return std::string(std::get<0>(info.param).name) +
           caseNameSuffix(std::get<1>(info.param), std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Faults, MidRunFaults,
                         testing::Combine(testing::ValuesIn(kMidRunFaults),
                                          testing::Values(Placement::SameFileSystem,
                                                          Placement::AcrossFileSystems),
                                          testing::Values(Engine::Sqlite)),
                         midRunCaseName);
INSTANTIATE_TEST_SUITE_P(FaultsOnPostgres, MidRunFaults,
                         testing::Combine(testing::ValuesIn(kMidRunFaults),
                                          testing::Values(Placement::SameFileSystem),
                                          testing::Values(Engine::Postgres)),
                         midRunCaseName);

// ---------------------------------------------------------------------------
// A scan nobody may read, across file systems (a rename on one file system
// needs no right to read the file). Root reads everything, so the intake then
// runs as the user "nobody".

TEST(UnreadableScan, IsRefusedByNameAndStaysUntilItCanBeRead) {
    TempFolder holder;
    QString reason;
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
    const ScanFile& unreadable = tree.scans[2];
    RegisterLocation location;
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
    if (runningAsRoot()) {
        user = 65534; // nobody
        group = 65534;
        for (const QString& path : {holder.path(), other->path()}) {
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("65534:65534"), path});
        }
    }
    ASSERT_EQ(::chmod(unreadable.path().constData(), 0), 0);
    noteFault();

    const auto runAs = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(station.environment());
        process.setChildProcessModifier([user, group] {
            if (::getuid() == 0) {
                ::setgroups(0, nullptr);
                (void)::setgid(group);
                (void)::setuid(user);
            }
        });
        process.start(program, station.settings() + arguments);
        if (!process.waitForFinished(120000)) {
            ADD_FAILURE() << "the intake did not run to its end: "
                          << process.errorString().toStdString();
        }
        return ProcessResult{process.exitCode(), process.readAllStandardOutput(),
                             process.readAllStandardError()};
    };

    const ProcessResult refused = runAs({QStringLiteral("intake"), tree.root()});
    const QString message = failureMessage(refused.err);
    EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString() << refused.err.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure 33: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(unreadable.name))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Permission denied"))) << message.toStdString();
    const InvariantInput input{tree.scans, {station.exportRoot}, location, {}, {}};
    const InvariantReport afterFault = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(afterFault.holds()) << afterFault.describe();
    EXPECT_EQ(afterFault.exported, 2) << afterFault.describe();

    ASSERT_EQ(::chmod(unreadable.path().constData(), 0644), 0);
    const ProcessResult next = runAs({QStringLiteral("intake"), tree.root()});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(atRest.holds()) << atRest.describe();
    EXPECT_EQ(atRest.exported, 5) << atRest.describe();
}

// ---------------------------------------------------------------------------
// The register server stops in the middle of a run: a server of the test's own,
// stopped at once (every connection drops) and started again afterwards.

RegisterLocation freshDatabase(const RegisterLocation& server, const QString& name) {
    const QString connection = QStringLiteral("admin-") + name;
    {
        QSqlDatabase db = addRegisterConnection(server, connection);
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + name)) {
            throw std::runtime_error("cannot create a database: " +
                                     db.lastError().text().toStdString());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    RegisterLocation location = server;
    location.database = name;
    Register::create(location);
    return location;
}

class RegisterServerStops : public testing::Test {
  protected:
    static void SetUpTestSuite() { server = std::make_unique<PrivatePostgres>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server->available()) {
            GTEST_SKIP() << server->reason().toStdString();
        }
    }
    void TearDown() override {
        if (server && server->available()) {
            server->start(); // whatever the test left, the next one finds it running
        }
    }
    static std::unique_ptr<PrivatePostgres> server;
    static inline int databases = 0;
};
std::unique_ptr<PrivatePostgres> RegisterServerStops::server;

void expectRegisterNamedWithoutPassword(const QString& message, const RegisterLocation& at) {
    EXPECT_TRUE(message.contains(QStringLiteral("127.0.0.1:%1/%2").arg(at.port).arg(at.database)))
        << "the message does not name the register:\n"
        << message.toStdString();
    EXPECT_FALSE(message.contains(at.password)) << "the message shows the register password";
}

TEST_F(RegisterServerStops, BeforeALookupTheRunStopsNamingTheRegisterAndTheNextRunFinishes) {
    const RegisterLocation location =
        freshDatabase(server->location(), QStringLiteral("oplever_stop_%1").arg(++databases));
    TempFolder work;
    ScanTree tree(work / QStringLiteral("scans/K9"));
    for (int i = 0; i < kScans; ++i) {
        tree.add({}, QByteArray::number(330 + i) + "_" + QByteArray::number(6000 + i) + ".TIF");
    }
    const Workstation station{location, work / QStringLiteral("oplever"),
                              work / QStringLiteral("data")};
    makeFolder(station.dataDir);

    HookObserver observer;
    observer.onFileStarted = [&](qint64 index, const QString&) {
        if (index == kFaultAt) {
            ASSERT_TRUE(server->stop());
            noteFault();
        }
    };
    std::unique_ptr<Register> reg = Register::open(location);
    const InProcessRun run = runInProcess(*reg, station.exportRoot, tree.root(), observer);
    reg.reset();

    ASSERT_TRUE(run.failure) << "the run went on without its register";
    const QString message = run.message();
    std::cout << "[ message  ] " << message.toStdString() << std::endl;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure 11: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(tree.scans[kFaultAt].name)))
        << message.toStdString();
    expectRegisterNamedWithoutPassword(message, location);
    EXPECT_EQ(run.counts.registered, kFaultAt);

    ASSERT_TRUE(server->start());
    const InvariantInput input{tree.scans, {station.exportRoot}, location, {}, {}};
    const InvariantReport afterFault = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(afterFault.holds()) << afterFault.describe();
    const ProcessResult next = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(atRest.holds()) << atRest.describe();
    EXPECT_EQ(atRest.exported, kScans) << atRest.describe();
}

// Stopped at a random moment of `oplever intake`: also between a record's
// commit and its answer, where the run cannot know whether the record stands.
TEST_F(RegisterServerStops, AtRandomMomentsNothingIsLostAndTheNextRunFinishes) {
    const qint64 trials = environmentNumber("OPLEVER_SERVER_STOP_TRIALS", longMode() ? 10 : 2);
    const quint64 seed = static_cast<quint64>(environmentNumber(
        "OPLEVER_SERVER_STOP_SEED", static_cast<qint64>(std::random_device{}() >> 1)));
    std::cout << "[ stop     ] seed " << seed << " (repeat with OPLEVER_SERVER_STOP_SEED=" << seed
              << ")" << std::endl;
    std::mt19937_64 random(seed);
    struct Scene {
        RegisterLocation location;
        TempFolder work;
        ScanTree tree{work / QStringLiteral("scans")};
        Workstation station;
    };
    const auto makeScene = [&] {
        auto scene = std::make_unique<Scene>();
        scene->location =
            freshDatabase(server->location(), QStringLiteral("oplever_stop_%1").arg(++databases));
        for (int i = 0; i < 3000; ++i) {
            scene->tree.add(QStringLiteral("K%1").arg(i % 2),
                            QByteArray::number(340 + i % 600) + "_" +
                                QByteArray::number(10000 + i) + ".TIF");
        }
        scene->station = Workstation{scene->location, scene->work / QStringLiteral("oplever"),
                                     scene->work / QStringLiteral("data")};
        makeFolder(scene->station.dataDir);
        return scene;
    };
    // How long a stop takes to bite and a whole run takes, so the stops fall within a run.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(server->stop());
    const qint64 stopMs = clock.elapsed();
    ASSERT_TRUE(server->start());
    qint64 wholeRunMs = 0;
    {
        const auto scene = makeScene();
        clock.restart();
        const ProcessResult run =
            runOpleverAt(scene->station, {QStringLiteral("intake"), scene->tree.root()});
        wholeRunMs = clock.elapsed();
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    qint64 stoppedMidRun = 0, awaiting = 0, violations = 0;
    for (qint64 t = 1; t <= trials; ++t) {
        const qint64 delayMs = std::uniform_int_distribution<qint64>(
            0, std::max<qint64>(0, wholeRunMs - stopMs))(random);
        SCOPED_TRACE("trial " + std::to_string(t) + ", server stopped after " +
                     std::to_string(delayMs) + " ms of a " + std::to_string(wholeRunMs) +
                     " ms run (seed " + std::to_string(seed) + ")");
        const auto scene = makeScene();
        const RegisterLocation& location = scene->location;
        const ScanTree& tree = scene->tree;
        const Workstation& station = scene->station;

        auto process = startOplever(station, {QStringLiteral("intake"), tree.root()});
        const bool finished = process->waitForFinished(static_cast<int>(delayMs));
        ASSERT_TRUE(server->stop());
        noteFault();
        process->waitForFinished(120000);
        const QString message = failureMessage(process->readAllStandardError());
        if (!finished && process->exitCode() != 0) {
            ++stoppedMidRun;
            EXPECT_EQ(process->exitCode(), 1);
            EXPECT_TRUE(message.startsWith(QStringLiteral("Failure 11: ")))
                << message.toStdString();
            expectRegisterNamedWithoutPassword(message, location);
        }
        ASSERT_TRUE(server->start());

        const InvariantInput input{tree.scans, {station.exportRoot}, location, {}, {}};
        const InvariantReport afterStop = checkInvariant(input, Moment::AfterInterruption);
        EXPECT_TRUE(afterStop.holds()) << afterStop.describe();
        awaiting += afterStop.awaitingRecovery.size();
        const ProcessResult next = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
        EXPECT_TRUE(atRest.holds()) << atRest.describe();
        EXPECT_EQ(atRest.exported, static_cast<qint64>(tree.scans.size())) << atRest.describe();
        violations += afterStop.violations.size() + atRest.violations.size();
        std::cout << "[ stop     ] trial " << t << ": stopped after " << delayMs << " ms of a "
                  << wholeRunMs << " ms run (a stop takes " << stopMs << " ms): "
                  << (finished || process->exitCode() == 0 ? "the run had finished"
                                                           : "the run stopped")
                  << "; " << afterStop.awaitingRecovery.size() << " left for recovery" << std::endl;
    }
    recordFigure(QStringLiteral("register server stopped at random moments: %1 trials (seed %2), "
                                "%3 stopped a run, %4 scans left for recovery, invariant "
                                "violations %5")
                     .arg(trials)
                     .arg(seed)
                     .arg(stoppedMidRun)
                     .arg(awaiting)
                     .arg(violations));
}

// ---------------------------------------------------------------------------
// A full disk, on a small file system of the test's own.

class FullDisk : public testing::Test {
  protected:
    std::unique_ptr<Mount> smallDisk(const QString& folder, qint64 bytes) {
        makeFolder(folder);
        QString reason;
        auto mount = Mount::smallFileSystem(folder, bytes, reason);
        if (!mount) {
            skipReason = reason;
        }
        return mount;
    }
    TempFolder work;
    QString skipReason;
};

TEST_F(FullDisk, UnderTheExportRootStopsTheRunNamingTheFileAndLeavesNoPartialCopy) {
    const QString disk = work / QStringLiteral("small");
    auto mount = smallDisk(disk, 256 * 1024);
    if (!mount) {
        GTEST_SKIP() << skipReason.toStdString();
    }
    ScratchRegister scratch(Engine::Sqlite);
    ScanTree tree(work / QStringLiteral("scans"));
    for (int i = 0; i < 12; ++i) {
        tree.add({}, QByteArray::number(350 + i) + "_" + QByteArray::number(7000 + i) + ".TIF",
                 40 * 1024);
    }
    const Workstation station{scratch.location(), disk + QStringLiteral("/oplever"),
                              work / QStringLiteral("data")};
    noteFault();

    const ProcessResult run = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
    const QString message = failureMessage(run.err);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure 33: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(station.exportRoot)) << message.toStdString();

    const InvariantReport report =
        checkInvariant(InvariantInput{tree.scans, {station.exportRoot}, scratch.location(), {}, {}},
                       Moment::AtRest);
    EXPECT_TRUE(report.holds()) << report.describe();
    EXPECT_GT(report.exported, 0) << report.describe();
    EXPECT_GT(report.inScanFolder, 0) << report.describe();
    EXPECT_TRUE(report.leftovers.filter(QStringLiteral("temporary")).isEmpty())
        << report.describe();
}

// The register's disk fills up while records are stored: each record that
// cannot be stored must stop the run before its file moves.
TEST_F(FullDisk, UnderTheRegisterStopsTheRunNamingTheRegister) {
    const QString disk = work / QStringLiteral("small");
    auto mount = smallDisk(disk, 512 * 1024);
    if (!mount) {
        GTEST_SKIP() << skipReason.toStdString();
    }
    RegisterLocation location;
    location.sqlitePath = disk + QStringLiteral("/Zwm_tek.sqlite");
    Register::create(location);
    ScanTree tree(work / QStringLiteral("scans"));
    for (int i = 0; i < 1500; ++i) {
        tree.add({},
                 QByteArray::number(360 + i % 600) + "_" + QByteArray::number(20000 + i) + ".TIF");
    }
    const Workstation station{location, work / QStringLiteral("oplever"),
                              work / QStringLiteral("data")};
    noteFault();

    const ProcessResult run = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
    const QString message = failureMessage(run.err);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure 17: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(location.sqlitePath)) << message.toStdString();

    const InvariantReport report = checkInvariant(
        InvariantInput{tree.scans, {station.exportRoot}, location, {}, {}}, Moment::AtRest);
    EXPECT_TRUE(report.holds()) << report.describe();
    EXPECT_GT(report.exported, 0) << report.describe();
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
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure %1: ").arg(fault.failureNumber)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(station.dataDir)) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(fault.cause))) << message.toStdString();
    if (QFileInfo(station.dataDir).isDir()) {
        EXPECT_EQ(readFile(list), QByteArray("the earlier list\r\n"));
        EXPECT_EQ(allEntries(station.dataDir), QStringList{QStringLiteral("inn07.txt")});
    } else {
        EXPECT_FALSE(QFileInfo(station.dataDir).isDir()) << "the data folder was made";
    }
    mount.reset();
    if (!runningAsRoot()) {
        ::chmod(QFile::encodeName(station.dataDir).constData(), 0755);
    }
    EXPECT_FALSE(QFileInfo::exists(work / QStringLiteral("inn07.txt")));
}

INSTANTIATE_TEST_SUITE_P(Faults, DeliveryDataFolder, testing::ValuesIn(kDataFolderFaults),
                         [](const testing::TestParamInfo<DataFolderFault>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
