// Faults of the register server and the disks during a run: the server
// stopping (before a lookup, or at a random moment), a full disk under the
// export root or under the register. Each must give a message naming the
// object, and the invariant must hold; the next run carries on.
#include "reliability_support.h"

#include "common/folder_listing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace oplever;
using namespace oplever::reliability;
using namespace oplever::test;

namespace {

// A run of this many scans, stopped while this one is in hand: the first of
// the run's third group (groups of 1, 5, 25, … files), before its lookup.
constexpr int kScans = 10;
// The groups before this scan hold 1 + 5 = 6 scans, at indices 0 to 5. That is why the test later
// expects exactly kFaultAt scans to be registered when the run stops.
constexpr int kFaultAt = 6;

// ---------------------------------------------------------------------------
// The register server stops in the middle of a run: a server of the test's own,
// stopped at once (every connection drops) and started again afterwards.

RegisterLocation freshDatabase(const RegisterLocation& server, const QString& name) {
    // The connection name carries the database name, so each call gets its own Qt connection
    // entry.
    const QString connection = QStringLiteral("admin-") + name;
    {
        QSqlDatabase db = addRegisterConnection(server, connection);
        // CREATE DATABASE takes no bound parameter, so the name goes into the statement text as
        // given, e.g. oplever_stop_3. If open() fails, the exec is skipped and the open error is
        // what gets thrown.
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + name)) {
            throw std::runtime_error("cannot create a database: " +
                                     db.lastError().text().toStdString());
        }
    }
    // This is only called once the block above has closed, so no QSqlDatabase handle of this
    // connection is still alive, as Qt requires for removeDatabase.
    QSqlDatabase::removeDatabase(connection);
    // Host, port and password stay those of the server; only the database is swapped for the new
    // one.
    RegisterLocation location = server;
    location.database = name;
    // The register is created in the new database before it is handed out, so every test and trial
    // starts on a database of its own.
    Register::create(location);
    return location;
}

class RegisterServerStops : public testing::Test {
  protected:
    // The server is built once for the whole suite and shared by every test in it; an unavailable
    // one skips each test in SetUp.
    static void SetUpTestSuite() { server = std::make_unique<PrivatePostgres>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server->available()) {
            GTEST_SKIP() << server->reason().toStdString();
        }
    }
    // TearDown also runs after a skip or an assertion failure in the hook, so the availability
    // check keeps it from restarting a server that never ran.
    void TearDown() override {
        if (server && server->available()) {
            server->start(); // whatever the test left, the next one finds it running
        }
    }
    static std::unique_ptr<PrivatePostgres> server;
    // The counter is shared by all tests and trials of the suite. Because the server lives for the
    // whole suite, names never repeat, and a repeated CREATE DATABASE would fail.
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
        // The names run from 330_6000.TIF to 339_6009.TIF, all in one folder.
        tree.add({}, QByteArray::number(330 + i) + "_" + QByteArray::number(6000 + i) + ".TIF");
    }
    const Workstation station{location, work / QStringLiteral("oplever"),
                              work / QStringLiteral("data")};
    makeFolder(station.dataDir);

    HookObserver observer;
    // The hook fires as each file is started, with its index. An ASSERT here only leaves the
    // lambda, but its failure still counts against the test.
    observer.onFileStarted = [&](qint64 index, const QString&) {
        if (index == kFaultAt) {
            ASSERT_TRUE(server->stop());
            noteFault();
        }
    };
    std::unique_ptr<Register> reg = Register::open(location);
    const InProcessRun run = runInProcess(*reg, station.exportRoot, tree.root(), observer);
    // The register is destroyed right after the run, before the server is started again and the
    // invariant is read through other connections.
    reg.reset();

    ASSERT_TRUE(run.failure) << "the run went on without its register";
    const QString message = run.message();
    std::cout << "[ message  ] " << message.toStdString() << std::endl;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure 11: "))) << message.toStdString();
    // With kFaultAt 6, this is the scan 336_6006.TIF, the one in hand when the server stopped.
    EXPECT_TRUE(message.contains(QString::fromUtf8(tree.scans[kFaultAt].name)))
        << message.toStdString();
    expectRegisterNamedWithoutPassword(message, location);
    EXPECT_EQ(run.counts.registered, kFaultAt);

    // The server must run again before the invariant check and the next run, since both read the
    // register.
    ASSERT_TRUE(server->start());
    const InvariantInput input{tree.scans, {station.exportRoot}, location, {}, {}};
    const InvariantReport afterFault = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(afterFault.holds()) << afterFault.describe();
    // The next run is a separate process on the same station and tree. It must pick up the four
    // scans left and finish.
    const ProcessResult next = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
    EXPECT_TRUE(atRest.holds()) << atRest.describe();
    // All ten scans end up exported: the six registered before the stop and the four registered by
    // the next run.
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
        // work is declared before tree, so it is constructed first; tree's initializer uses its
        // path.
        ScanTree tree{work / QStringLiteral("scans")};
        Workstation station;
    };
    const auto makeScene = [&] {
        auto scene = std::make_unique<Scene>();
        scene->location =
            freshDatabase(server->location(), QStringLiteral("oplever_stop_%1").arg(++databases));
        // The 3000 names alternate between K0 and K1. The first part repeats every 600 scans (340
        // to 939), while the second part, 10000 to 12999, keeps every name distinct.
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
    // A stop and start is timed once up front, so the delays below leave room for the stop to take
    // effect.
    ASSERT_TRUE(server->stop());
    const qint64 stopMs = clock.elapsed();
    ASSERT_TRUE(server->start());
    qint64 wholeRunMs = 0;
    {
        // An uninterrupted run on a scene of its own measures how long a whole run takes, and must
        // succeed for the timing to count.
        const auto scene = makeScene();
        clock.restart();
        const ProcessResult run =
            runOpleverAt(scene->station, {QStringLiteral("intake"), scene->tree.root()});
        wholeRunMs = clock.elapsed();
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    qint64 stoppedMidRun = 0, awaiting = 0, violations = 0;
    for (qint64 t = 1; t <= trials; ++t) {
        // For a run of 8000 ms and a stop of 500 ms, the delay is drawn from 0 to 7500 ms. The max
        // keeps the range valid if a stop takes longer than a run.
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
        // The wait doubles as the delay. It returns true only if the process ended before the
        // server was stopped.
        const bool finished = process->waitForFinished(static_cast<int>(delayMs));
        ASSERT_TRUE(server->stop());
        noteFault();
        process->waitForFinished(120000);
        const QString message = failureMessage(process->readAllStandardError());
        // Only a run that was still going at the stop and then exited non-zero is counted as
        // stopped and checked for the message. A run that had finished, or got through anyway, is
        // not.
        if (!finished && process->exitCode() != 0) {
            ++stoppedMidRun;
            EXPECT_EQ(process->exitCode(), 1);
            EXPECT_TRUE(message.startsWith(QStringLiteral("Failure 11: ")))
                << message.toStdString();
            expectRegisterNamedWithoutPassword(message, location);
        }
        ASSERT_TRUE(server->start());

        const InvariantInput input{tree.scans, {station.exportRoot}, location, {}, {}};
        // AfterInterruption allows scans awaiting recovery, such as one whose record was committed
        // but whose answer was lost. Their count is summed for the figure.
        const InvariantReport afterStop = checkInvariant(input, Moment::AfterInterruption);
        EXPECT_TRUE(afterStop.holds()) << afterStop.describe();
        awaiting += afterStop.awaitingRecovery.size();
        const ProcessResult next = runOpleverAt(station, {QStringLiteral("intake"), tree.root()});
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
        EXPECT_TRUE(atRest.holds()) << atRest.describe();
        // After the next run, every one of the 3000 scans must be exported, wherever the stop
        // fell.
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
        // On failure the reason is kept for the caller's GTEST_SKIP. The returned Mount is held by
        // the test for as long as it runs.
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
    // A 256 KiB disk against twelve 40 KiB scans: at most six copies fit (256 / 40 = 6.4), so the
    // export runs out of space partway through.
    auto mount = smallDisk(disk, 256 * 1024);
    if (!mount) {
        GTEST_SKIP() << skipReason.toStdString();
    }
    // The register is SQLite in a scratch location off the small disk, so only the export side
    // fills up.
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
    // The OS error text and the export root path must both appear, so the message names where the
    // space ran out.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failure 33: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(station.exportRoot)) << message.toStdString();

    const InvariantReport report =
        checkInvariant(InvariantInput{tree.scans, {station.exportRoot}, scratch.location(), {}, {}},
                       Moment::AtRest);
    EXPECT_TRUE(report.holds()) << report.describe();
    EXPECT_GT(report.exported, 0) << report.describe();
    // Some scans were exported before the disk filled, and some remained in the scan folder.
    EXPECT_GT(report.inScanFolder, 0) << report.describe();
    // No leftover described as temporary may remain, meaning no partial copy survives on the full
    // disk.
    EXPECT_TRUE(report.leftovers.filter(QStringLiteral("temporary")).isEmpty())
        << report.describe();
}

// The register's disk fills up while records are stored: each record that
// cannot be stored must stop the run before its file moves.
TEST_F(FullDisk, UnderTheRegisterStopsTheRunNamingTheRegister) {
    const QString disk = work / QStringLiteral("small");
    auto mount = smallDisk(disk, 256 * 1024);
    if (!mount) {
        GTEST_SKIP() << skipReason.toStdString();
    }
    RegisterLocation location;
    // Here the register file sits on the small disk and the export root does not, so storing
    // records is what runs out of space.
    location.sqlitePath = disk + QStringLiteral("/Zwm_tek.sqlite");
    Register::create(location);
    ScanTree tree(work / QStringLiteral("scans"));
    // 1500 records are meant to outgrow the 256 KiB disk. The names are distinct through their
    // second part, 20000 to 21499.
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
    // Some scans were exported before the register's disk filled, and the invariant must still
    // hold for all of them.
    EXPECT_GT(report.exported, 0) << report.describe();
}

} // namespace
