// Two workstations on one register at the same moment: on a register whose
// index TIFFNUMMER lets a name in twice, both look the same names up, find
// none, and store them; each name must end up stored once. And a record
// taken out again while another workstation marks it must go out all the
// same, or the removal must say it did not happen.
#include "register/fingerprint_test_support.h"
#include "register/other_workstation.h"
#include "register/register.h"
#include "support/lasting_thread.h"
#include "support/test_support.h"

#include <barrier>
#include <gtest/gtest.h>
#include <thread>

using namespace oplever;
using namespace oplever::test;

namespace {

struct IndexCase {
    const char* name;
    Engine engine;
    // The statement that makes the index TIFFNUMMER in place of the one
    // init-register makes; none keeps that unique one.
    const char* index;
    bool foldsCase;    // the index compares names without regard to case
    bool fingerprints; // the register keeps SCANBESTAND
};

void PrintTo(const IndexCase& shape, std::ostream* os) {
    *os << shape.name;
}

constexpr int kNames = 150;

// Workstation `station`'s spelling of the name `i`: the second spells every
// third one in small letters where the index folds case.
QString nameOf(int i, int station, bool foldsCase) {
    const QString name = QStringLiteral("B%1_%2.TIF").arg(100 + i).arg(i, 4, 10, QLatin1Char('0'));
    return foldsCase && station == 1 && i % 3 == 0 ? name.toLower() : name;
}

class NamesRace : public testing::TestWithParam<IndexCase> {};

TEST_P(NamesRace, TwoWorkstationsThatBothFoundTheNamesMissingStoreEachOnce) {
    const IndexCase& shape = GetParam();
    OPLEVER_REQUIRE_ENGINE(shape.engine);
    ScratchRegister scratch(shape.engine);
    if (shape.index != nullptr) {
        scratch.exec(QStringLiteral("DROP INDEX TIFFNUMMER"));
        scratch.exec(QString::fromLatin1(shape.index));
    }
    if (!shape.fingerprints) {
        scratch.exec(QStringLiteral("DROP TABLE SCANBESTAND"));
    }
    ASSERT_EQ(scratch.open()->shape().tiffUnique, shape.index == nullptr);

    // Both look up, then both store what they did not find, as an intake's
    // group does; each with a scan of its own content.
    std::barrier bothLookedUp(2);
    std::array<qint64, 2> stored{};
    std::array<std::string, 2> problem;
    const auto workstation = [&](int station) {
        try {
            const auto reg = scratch.open();
            QStringList names;
            for (int i = 0; i < kNames; ++i) {
                names << nameOf(i, station, shape.foldsCase);
            }
            const auto found = reg->findDrawings(names);
            bothLookedUp.arrive_and_wait();
            std::vector<DrawingRecord> records;
            std::vector<ScanRow> scans;
            for (int i = 0; i < kNames; ++i) {
                if (!found[static_cast<std::size_t>(i)]) {
                    records.push_back(drawing(names[i], QStringLiteral("0%1").arg(station)));
                    scans.push_back(scanRowOf(names[i], 1000 * station + i));
                }
            }
            std::vector<bool> sameContent;
            const auto went = shape.fingerprints ? reg->addDrawings(records, scans, sameContent)
                                                 : reg->addDrawings(records);
            stored[static_cast<std::size_t>(station)] = std::count_if(
                went.begin(), went.end(), [](const auto& ref) { return ref.has_value(); });
        } catch (const std::exception& failure) {
            problem[static_cast<std::size_t>(station)] = failure.what();
            bothLookedUp.arrive_and_drop();
        }
    };
    test::LastingThread first(workstation, 0);
    test::LastingThread second(workstation, 1);
    first.join();
    second.join();
    ASSERT_EQ(problem[0] + problem[1], "");

    EXPECT_EQ(scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toLongLong(),
              kNames)
        << "names stored twice";
    EXPECT_EQ(stored[0] + stored[1], kNames);
    if (shape.fingerprints) {
        EXPECT_EQ(scanNames(scratch), drawingNames(scratch)) << "each record with its scan";
    }
}

const IndexCase kIndexCases[] = {
    {"SqlitePlain", Engine::Sqlite, "CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)", true,
     false},
    {"SqlitePlainWithFingerprints", Engine::Sqlite,
     "CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)", true, true},
    {"SqliteUnique", Engine::Sqlite, nullptr, true, true},
    {"PostgresPlainLower", Engine::Postgres,
     "CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))", true, false},
    {"PostgresPlainLowerWithFingerprints", Engine::Postgres,
     "CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))", true, true},
    {"PostgresPlainExact", Engine::Postgres,
     "CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)", false, false},
    {"PostgresUnique", Engine::Postgres, nullptr, true, true},
};

INSTANTIATE_TEST_SUITE_P(Indexes, NamesRace, testing::ValuesIn(kIndexCases),
                         [](const testing::TestParamInfo<IndexCase>& info) {
                             return std::string(info.param.name);
                         });

// Two records of batch 07 with their fingerprints; gives where they stand.
std::vector<std::optional<DrawingRef>> storeTwo(Register& reg) {
    std::vector<bool> same;
    return reg.addDrawings(
        {drawing(QStringLiteral("A_0001.TIF"), QStringLiteral("07")),
         drawing(QStringLiteral("B_0002.TIF"), QStringLiteral("07"))},
        {scanRowOf(QStringLiteral("A_0001.TIF"), 1), scanRowOf(QStringLiteral("B_0002.TIF"), 2)},
        same);
}

class TakeOutRace : public testing::TestWithParam<Engine> {};

TEST_P(TakeOutRace, ARecordAnotherWorkstationMarksMeanwhileGoesOutAllTheSame) {
    OPLEVER_REQUIRE_ENGINE(GetParam());
    const bool sqlite = GetParam() == Engine::Sqlite;
    ScratchRegister scratch(GetParam());
    const auto reg = scratch.open();
    const auto stored = storeTwo(*reg);
    ASSERT_TRUE(stored[0].has_value());
    {
        // Their mark holds the record while our removal looks for it; on
        // PostgreSQL it gives the record a new place in the table.
        OtherWorkstation other(
            scratch.location(),
            {{sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}},
             {QStringLiteral("UPDATE TEKENINGANALOOG SET reserve1 = ? WHERE TIFFNUMMER = ?"),
              {true, QStringLiteral("A_0001.TIF")}}},
            {{QStringLiteral("COMMIT"), {}}});
        other.start();
        reg->removeDrawing(*stored[0]);
        ASSERT_EQ(other.finish(), "");
        if (!sqlite) {
            EXPECT_TRUE(other.ourWaitSeen()) << "our removal never waited for their mark";
        }
    }
    EXPECT_EQ(drawingNames(scratch), QStringList{"B_0002.TIF"});
    EXPECT_EQ(scanNames(scratch), QStringList{"B_0002.TIF"});
}

TEST_P(TakeOutRace, ARecordGoneMeanwhileIsNotReportedTakenOut) {
    OPLEVER_REQUIRE_ENGINE(GetParam());
    ScratchRegister scratch(GetParam());
    const auto reg = scratch.open();
    const auto stored = storeTwo(*reg);
    ASSERT_TRUE(stored[0].has_value());
    scratch.exec(QStringLiteral("DELETE FROM TEKENINGANALOOG WHERE TIFFNUMMER = 'A_0001.TIF'"));

    const auto failure = failureOf([&] { reg->removeDrawing(*stored[0]); });
    ASSERT_TRUE(failure.has_value()) << "a removal that did not happen was reported done";
    EXPECT_EQ(failure->code(), FailureCode::DrawingMissing);
    EXPECT_TRUE(failure->text().contains(QLatin1String("\"A_0001.TIF\"")))
        << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(QLatin1String("\"07\""))) << failure->text().toStdString();
    // Its fingerprint went out with it: no scan stays without its record.
    EXPECT_EQ(drawingNames(scratch), QStringList{"B_0002.TIF"});
    EXPECT_EQ(scanNames(scratch), QStringList{"B_0002.TIF"});
}

INSTANTIATE_TEST_SUITE_P(Engines, TakeOutRace, kBothEngines, engineName);

} // namespace
