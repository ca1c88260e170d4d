// Kill the intake with SIGKILL at a random moment of a run of a few thousand
// scans, check the invariant, run again and check that every scan ends
// registered and exported. OPLEVER_CRASH_SEED repeats the kill moments of a
// run, OPLEVER_CRASH_TRIALS and OPLEVER_CRASH_FILES change its size; long.sh
// runs the full trials.
#include "reliability_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <random>

using namespace oplever;
using namespace oplever::reliability;
using namespace oplever::test;

namespace {

struct CrashSetup {
    const char* name;
    Engine engine;
    bool acrossFileSystems; // the scans on another file system than the export root
    int trials;             // in the default run
    int longTrials;
};

// The name shapes a scan office meets: plain, supplement B, WTD, both, any case.
QByteArray scanName(qint64 i) {
    const QByteArray digits =
        QByteArray::number(100 + i % 900) + '_' + QByteArray::number(i).rightJustified(5, '0');
    switch (i % 4) {
    case 0:
        return digits + ".TIF";
    case 1:
        return 'B' + digits + ".TIF";
    case 2:
        return 'W' + digits + ".tif";
    default:
        return "bw" + digits + ".Tif";
    }
}

// The scans lie on another file system than the export root where the run
// crosses one, as on a share: each move is then a copy, a flush, a rename and
// a removal, each a moment to be killed in.
std::optional<OtherFileSystemFolder> scanFileSystem(bool across, const QString& exportBase) {
    if (!across) {
        return std::nullopt;
    }
    QString reason;
    auto other = folderOnOtherFileSystem(exportBase, reason);
    if (!other) {
        throw std::runtime_error(reason.toStdString());
    }
    return other;
}

struct Trial {
    ScratchRegister scratch;
    TempFolder work;
    std::optional<OtherFileSystemFolder> other;
    ScanTree tree;
    Workstation station;

    Trial(Engine engine, bool across, qint64 files)
        : scratch(engine), other(scanFileSystem(across, work.path())),
          tree((other ? other->path() : work.path()) + QStringLiteral("/scans")) {
        station = Workstation{scratch.location(), work / QStringLiteral("oplever"),
                              work / QStringLiteral("data")};
        makeFolder(station.dataDir);
        // Several folders below the chosen one, as a run over a day's scans.
        for (qint64 i = 0; i < files; ++i) {
            tree.add(QStringLiteral("K%1").arg(i % 4 + 1), scanName(i));
        }
    }

    InvariantInput input() const {
        return InvariantInput{tree.scans, {station.exportRoot}, station.registerAt, {}, {}};
    }
};

void PrintTo(const CrashSetup& setup, std::ostream* os) {
    *os << setup.name;
}

class CrashTrials : public testing::TestWithParam<CrashSetup> {};

TEST_P(CrashTrials, KilledAtAnyMomentNoScanIsLostAndTheNextRunFinishes) {
    const CrashSetup& setup = GetParam();
    OPLEVER_REQUIRE_ENGINE(setup.engine);
    const qint64 files = environmentNumber("OPLEVER_CRASH_FILES", longMode() ? 3000 : 600);
    const qint64 trials =
        environmentNumber("OPLEVER_CRASH_TRIALS", longMode() ? setup.longTrials : setup.trials);
    const quint64 seed = static_cast<quint64>(
        environmentNumber("OPLEVER_CRASH_SEED", static_cast<qint64>(std::random_device{}() >> 1)));
    std::cout << "[ crash    ] " << setup.name << ": seed " << seed << " (repeat with "
              << "OPLEVER_CRASH_SEED=" << seed << "), " << trials << " trials of " << files
              << " scans" << std::endl;
    std::mt19937_64 random(seed);

    // One run left alone: how long a whole run takes, and that it leaves all in order.
    qint64 wholeRunMs = 0;
    {
        std::unique_ptr<Trial> calibration;
        try {
            calibration = std::make_unique<Trial>(setup.engine, setup.acrossFileSystems, files);
        } catch (const std::runtime_error& error) {
            GTEST_SKIP() << error.what();
        }
        if (setup.acrossFileSystems) {
            ASSERT_NE(deviceOf(calibration->work.path()), deviceOf(calibration->other->path()));
        }
        QElapsedTimer clock;
        clock.start();
        const ProcessResult run = runOpleverAt(
            calibration->station, {QStringLiteral("intake"), calibration->tree.root()});
        wholeRunMs = clock.elapsed();
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const InvariantReport report = checkInvariant(calibration->input(), Moment::AtRest);
        ASSERT_TRUE(report.holds()) << report.describe();
        ASSERT_EQ(report.exported, files) << report.describe();
    }

    qint64 killed = 0, finishedFirst = 0, stranded = 0, doubled = 0, temporaries = 0;
    qint64 violationsAfterKill = 0, violationsAtRest = 0, failedReruns = 0, stillLeft = 0;
    for (qint64 t = 1; t <= trials; ++t) {
        Trial trial(setup.engine, setup.acrossFileSystems, files);
        // Runs vary; kills late in the window would often find the run finished.
        const qint64 delayMs =
            std::uniform_int_distribution<qint64>(0, wholeRunMs * 9 / 10)(random);
        const std::string where = std::string(setup.name) + " trial " + std::to_string(t) +
                                  " (seed " + std::to_string(seed) + ", kill after " +
                                  std::to_string(delayMs) + " ms of a " +
                                  std::to_string(wholeRunMs) + " ms run)";
        SCOPED_TRACE(where);

        auto process = startOplever(trial.station, {QStringLiteral("intake"), trial.tree.root()});
        const bool finished = process->waitForFinished(static_cast<int>(delayMs));
        if (!finished) {
            process->kill(); // SIGKILL: no handler, no clean-up
            process->waitForFinished(60000);
            ++killed;
        } else {
            ++finishedFirst;
        }

        const InvariantReport afterKill = checkInvariant(trial.input(), Moment::AfterInterruption);
        EXPECT_TRUE(afterKill.holds()) << afterKill.describe();
        violationsAfterKill += afterKill.violations.size();
        for (const QString& line : afterKill.awaitingRecovery) {
            (line.startsWith(QLatin1String("STRANDED")) ? stranded : doubled) += 1;
        }
        temporaries += afterKill.leftovers.filter(QStringLiteral("temporary copy")).size();

        const ProcessResult rerun =
            runOpleverAt(trial.station, {QStringLiteral("intake"), trial.tree.root()});
        EXPECT_EQ(rerun.exitCode, 0) << "the next run did not carry on:\n"
                                     << rerun.err.toStdString();
        failedReruns += rerun.exitCode != 0;
        const InvariantReport atRest = checkInvariant(trial.input(), Moment::AtRest);
        EXPECT_TRUE(atRest.holds()) << atRest.describe();
        EXPECT_EQ(atRest.exported, files)
            << "after the next run every scan must be registered and exported: "
            << atRest.describe();
        violationsAtRest += atRest.violations.size();
        stillLeft += atRest.leftovers.filter(QStringLiteral("temporary copy")).size();

        std::cout << "[ crash    ] " << where << ": " << (finished ? "finished first" : "killed")
                  << "; after the kill " << afterKill.exported << " exported, "
                  << afterKill.inScanFolder << " waiting, " << afterKill.awaitingRecovery.size()
                  << " for recovery, " << afterKill.leftovers.size() << " left-overs; after the "
                  << "next run " << atRest.exported << " exported" << std::endl;
    }
    recordFigure(QStringLiteral("crash %1: %2 trials of %3 scans (seed %4): %5 killed, %6 finished "
                                "before the kill; at the kill %7 scans stranded (registered, not "
                                "moved) and %8 in both places for recovery, %9 temporaries left "
                                "(%10 still there after the next run); invariant violations after "
                                "the kill %11, after the next run %12; next runs failed %13")
                     .arg(QString::fromLatin1(setup.name))
                     .arg(trials)
                     .arg(files)
                     .arg(seed)
                     .arg(killed)
                     .arg(finishedFirst)
                     .arg(stranded)
                     .arg(doubled)
                     .arg(temporaries)
                     .arg(stillLeft)
                     .arg(violationsAfterKill)
                     .arg(violationsAtRest)
                     .arg(failedReruns));
}

// SQLite mostly: it is the quick one; a few on PostgreSQL.
const CrashSetup kSetups[] = {
    {"SqliteSameFileSystem", Engine::Sqlite, false, 4, 34},
    {"SqliteAcrossFileSystems", Engine::Sqlite, true, 2, 12},
    {"PostgresSameFileSystem", Engine::Postgres, false, 1, 6},
    {"PostgresAcrossFileSystems", Engine::Postgres, true, 1, 4},
};

// Kills aimed at the moments between a group's journal flush, its commit and
// its moves: strace kills the run at the N-th call of a flush or a rename,
// with no hook in the program.
struct AimedKill {
    const char* call; // the system call the run is killed at
    int upTo;         // its calls 1..upTo are tried (in the long run every one)
};

TEST_P(CrashTrials, KilledAtTheNthFlushOrRenameNoScanIsLost) {
    const CrashSetup& setup = GetParam();
    OPLEVER_REQUIRE_ENGINE(setup.engine);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        GTEST_SKIP() << "strace is missing; scripts/install-deps.sh installs it";
    }
    // Two folders: the first run's groups grow (1, 2, 4, 8, ...), the second
    // folder's groups are whole.
    constexpr qint64 kFiles = 48;
    const std::vector<AimedKill> kills = {
        {"fdatasync", longMode() ? 40 : 8}, // the journal's flushes, SQLite's commits
        {"fsync", longMode() ? 16 : 4},     // folders flushed before moves are forgotten
        {"renameat2", longMode() ? 50 : 8}, // the moves (and the copies' last step)
    };
    qint64 trials = 0, killed = 0, violationsAfterKill = 0, violationsAtRest = 0;
    for (const AimedKill& kill : kills) {
        for (int n = 1; n <= kill.upTo; ++n) {
            std::unique_ptr<Trial> trial;
            try {
                trial = std::make_unique<Trial>(setup.engine, setup.acrossFileSystems, kFiles);
            } catch (const std::runtime_error& error) {
                GTEST_SKIP() << error.what();
            }
            const std::string where =
                std::string(setup.name) + ": killed at " + kill.call + " call " + std::to_string(n);
            SCOPED_TRACE(where);
            ++trials;
            QProcess process;
            process.setProcessEnvironment(trial->station.environment());
            const QString call = QString::fromLatin1(kill.call);
            process.start(
                strace,
                QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                            QStringLiteral("/dev/null"), QStringLiteral("-e"),
                            QStringLiteral("trace=") + call, QStringLiteral("-e"),
                            QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(n),
                            QStringLiteral(OPLEVER_BINARY)} +
                    trial->station.settings() +
                    QStringList{QStringLiteral("intake"), trial->tree.root()});
            ASSERT_TRUE(process.waitForFinished(120000));
            const QByteArray err = process.readAllStandardError();
            if (err.contains("ptrace")) {
                GTEST_SKIP() << "strace cannot trace here: " << err.toStdString();
            }
            const bool wasKilled = process.exitCode() != 0;
            killed += wasKilled;

            const InvariantReport afterKill =
                checkInvariant(trial->input(), Moment::AfterInterruption);
            EXPECT_TRUE(afterKill.holds()) << afterKill.describe();
            violationsAfterKill += afterKill.violations.size();
            const ProcessResult rerun =
                runOpleverAt(trial->station, {QStringLiteral("intake"), trial->tree.root()});
            EXPECT_EQ(rerun.exitCode, 0) << rerun.err.toStdString();
            const InvariantReport atRest = checkInvariant(trial->input(), Moment::AtRest);
            EXPECT_TRUE(atRest.holds()) << atRest.describe();
            EXPECT_EQ(atRest.exported, kFiles) << atRest.describe();
            violationsAtRest += atRest.violations.size();
            std::cout << "[ aimed    ] " << where << ": "
                      << (wasKilled ? "killed" : "finished first") << "; after the kill "
                      << afterKill.exported << " exported, " << afterKill.awaitingRecovery.size()
                      << " for recovery; after the next run " << atRest.exported << " exported"
                      << std::endl;
        }
    }
    EXPECT_GT(killed, 0) << "no trial was killed: the calls are not where they were expected";
    recordFigure(QStringLiteral("aimed kills %1: %2 trials of %3 scans, %4 killed at a flush or "
                                "a rename; invariant violations after the kill %5, after the "
                                "next run %6")
                     .arg(QString::fromLatin1(setup.name))
                     .arg(trials)
                     .arg(kFiles)
                     .arg(killed)
                     .arg(violationsAfterKill)
                     .arg(violationsAtRest));
}

INSTANTIATE_TEST_SUITE_P(Setups, CrashTrials, testing::ValuesIn(kSetups),
                         [](const testing::TestParamInfo<CrashSetup>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
