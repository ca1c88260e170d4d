// Stopping a run on the operator's request: it ends before the next file and
// keeps every file done so far, registered and moved; what it did not reach
// stays in its folder without a record, whether the stop falls inside a group
// of stored records or between groups or folders.
#include "common/folder_listing.h"
#include "intake/intake.h"
#include "intake_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

const QString kBatch = QStringLiteral("07");

// Asks to stop once `after` files are done.
class StoppingObserver : public intake::IntakeObserver {
  public:
    explicit StoppingObserver(qint64 after) : after_(after) {}
    void fileDone(qint64) override { ++done_; }
    bool stopAsked() override { return done_ >= after_; }

  private:
    qint64 after_;
    qint64 done_ = 0;
};

struct StopCase {
    const char* name;
    qint64 stopAfter;      // files done when the stop is asked
    const char* firstLeft; // the file the failure names; empty: the run ends first
};

void PrintTo(const StopCase& stop, std::ostream* os) {
    *os << stop.name;
}

// The run's groups take 1, then 5 files: a stop after 1 falls between
// groups, after 3 inside the second group, after 6 past the last file.
const StopCase kStopCases[] = {
    {"BetweenGroups", 1, "scans/100_0001.TIF"},
    {"InsideAGroup", 3, "scans/100_0003.TIF"},
    {"AfterTheLastFile", 6, ""},
};

// A register, a scan folder and the batch's export folder.
struct Scene {
    explicit Scene(Engine engine) : scratch(engine), reg(scratch.open()) {
        exportpad = work / QStringLiteral("oplever/07");
        scans = work / QStringLiteral("scans");
        EXPECT_TRUE(QDir().mkpath(exportpad));
    }
    std::optional<Failure> run(intake::IntakeObserver& observer, intake::IntakeCounts& counts) {
        return failureOf([&] {
            intake::runIntake(*reg, scans, listSubfolders(scans), kBatch, exportpad, observer,
                              counts, kTakeInAtOnce);
        });
    }
    qint64 count(const char* table) const {
        return scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toLongLong();
    }

    TempFolder work;
    ScratchRegister scratch;
    std::unique_ptr<Register> reg;
    QString exportpad;
    QString scans;
};

QStringList inFolder(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

class RunStopTest : public testing::TestWithParam<std::tuple<Engine, StopCase>> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(std::get<0>(GetParam()));
        scene.emplace(std::get<0>(GetParam()));
    }
    std::optional<Scene> scene;
};

TEST_P(RunStopTest, KeepsWhatWasDoneAndLeavesTheRestUntouched) {
    const StopCase& stop = std::get<1>(GetParam());
    Scene& at = *scene;
    const QString& scans = at.scans;
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("100_%1.TIF").arg(i, 4, 10, QLatin1Char('0'));
        putScan(scans + QLatin1Char('/') + names.last(), names.last());
    }
    StoppingObserver observer(stop.stopAfter);
    intake::IntakeCounts counts;

    const auto failure = at.run(observer, counts);

    const qint64 done = std::min<qint64>(stop.stopAfter, names.size());
    if (*stop.firstLeft == '\0') {
        EXPECT_FALSE(failure.has_value()) << userMessage(*failure).toStdString();
    } else {
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code(), FailureCode::RunStopped);
        EXPECT_TRUE(failure->text().contains(at.work / QString::fromLatin1(stop.firstLeft)))
            << failure->text().toStdString();
    }
    EXPECT_EQ(counts.registered, done);
    EXPECT_EQ(inFolder(at.exportpad), names.mid(0, done));
    EXPECT_EQ(inFolder(scans), names.mid(done));
    const auto rows = at.scratch.rows(
        QStringLiteral("SELECT TIFFNUMMER, BATCHNUMMER FROM TEKENINGANALOOG ORDER BY TIFFNUMMER"));
    QStringList registered;
    for (const auto& row : rows) {
        registered << row[0].toString();
        EXPECT_EQ(row[1].toString(), kBatch);
    }
    EXPECT_EQ(registered, names.mid(0, done));
    EXPECT_EQ(at.count("SCANBESTAND"), done);
    // Nothing is left for the next start to finish.
    EXPECT_TRUE(inFolder(at.work / QStringLiteral("oplever")).isEmpty());
}

class FolderStopTest : public testing::TestWithParam<Engine> {};

TEST_P(FolderStopTest, AStopBetweenFoldersLeavesTheNextFolderUnread) {
    OPLEVER_REQUIRE_ENGINE(GetParam());
    Scene at(GetParam());
    putScan(at.scans + QStringLiteral("/k1/200_0001.TIF"), QStringLiteral("k1"));
    putScan(at.scans + QStringLiteral("/k2/300_0001.TIF"), QStringLiteral("k2"));
    StoppingObserver observer(1);
    intake::IntakeCounts counts;

    const auto failure = at.run(observer, counts);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::RunStopped);
    EXPECT_TRUE(failure->text().contains(at.scans + QStringLiteral("/k2")));
    EXPECT_EQ(inFolder(at.exportpad), QStringList{"200_0001.TIF"});
    EXPECT_EQ(inFolder(at.scans + QStringLiteral("/k2")), QStringList{"300_0001.TIF"});
    EXPECT_EQ(at.count("TEKENINGANALOOG"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, FolderStopTest, kBothEngines, engineName);

std::string stopCaseName(const testing::TestParamInfo<std::tuple<Engine, StopCase>>& info) {
    return engineName(testing::TestParamInfo<Engine>(std::get<0>(info.param), info.index)) + "_" +
           std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Stops, RunStopTest,
                         testing::Combine(kBothEngines, testing::ValuesIn(kStopCases)),
                         stopCaseName);

} // namespace
