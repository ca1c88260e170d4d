// Two workstations taking in the same content at once: exactly one of them
// keeps its drawing record and fingerprint, never both and never neither.
#include "register/fingerprint_test_support.h"
#include "register/other_workstation.h"
#include "register/register.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

Step drawingStep(const QString& name) {
    return {QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER, TEKENINGNAAM) "
                           "VALUES (?, '05', 'elsewhere')"),
            {name}};
}

Step scanStep(const QString& name, int print) {
    return {QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, BYTES) VALUES (?, ?, 1)"),
            {name, fingerprint(print)}};
}

class FingerprintRace : public testing::TestWithParam<Engine> {};

TEST_P(FingerprintRace, ExactlyOneOfTwoWorkstationsKeepsTheContent) {
    OPLEVER_REQUIRE_ENGINE(GetParam());
    const bool sqlite = GetParam() == Engine::Sqlite;
    // The other workstation holds the same fingerprint uncommitted while we
    // store ours, then commits it or gives it up.
    for (const bool theyCommit : {true, false}) {
        SCOPED_TRACE(theyCommit ? "they commit" : "they roll back");
        ScratchRegister scratch(GetParam());
        const auto reg = scratch.open();
        const QString theirs = QStringLiteral("THEIRS.TIF");
        const QString ours = QStringLiteral("OURS.TIF");
        std::vector<bool> same;
        std::vector<std::optional<DrawingRef>> stored;
        {
            OtherWorkstation other(
                scratch.location(),
                {{sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}},
                 drawingStep(theirs),
                 scanStep(theirs, 9)},
                {{theyCommit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"), {}}});
            other.start();
            stored =
                reg->addDrawings({drawing(ours, QStringLiteral("07"))}, {scanRowOf(ours, 9)}, same);
            ASSERT_EQ(other.finish(), "");
            if (!sqlite) {
                EXPECT_TRUE(other.ourWaitSeen()) << "our insert never waited for theirs";
            }
        }
        const QString winner = theyCommit ? theirs : ours;
        EXPECT_EQ(stored[0].has_value(), !theyCommit);
        EXPECT_EQ(same, std::vector<bool>{theyCommit});
        EXPECT_EQ(drawingNames(scratch), QStringList{winner});
        EXPECT_EQ(scanNames(scratch), QStringList{winner});
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FingerprintRace, kBothEngines, engineName);

// PostgreSQL: our records wait for the other workstation's, which then waits
// for ours; the server undoes our transaction to end it. It is tried again as
// a whole, and finds the other's
// records there.
TEST(FingerprintDeadlock, OurTransactionIsTriedAgainAsAWhole) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    ScratchRegister scratch(Engine::Postgres);
    const auto reg = Register::open(scratch.location());
    std::vector<bool> same;
    std::vector<std::optional<DrawingRef>> stored;
    {
        // Ours waits first, so the server's check ends our wait, not theirs.
        OtherWorkstation other(
            scratch.location(),
            {{QStringLiteral("BEGIN"), {}},
             {QStringLiteral("SET LOCAL deadlock_timeout = '60s'"), {}},
             drawingStep(QStringLiteral("ours_2.tif")),
             scanStep(QStringLiteral("ours_2.tif"), 9)},
            {drawingStep(QStringLiteral("ours_1.tif")), {QStringLiteral("COMMIT"), {}}});
        other.start();
        // Stored in this order: OURS_1.TIF goes in, then OURS_2.TIF waits for theirs.
        stored = reg->addDrawings({drawing(QStringLiteral("OURS_1.TIF"), QStringLiteral("07")),
                                   drawing(QStringLiteral("OURS_2.TIF"), QStringLiteral("07"))},
                                  {scanRowOf(QStringLiteral("OURS_1.TIF"), 8),
                                   scanRowOf(QStringLiteral("OURS_2.TIF"), 9)},
                                  same);
        ASSERT_EQ(other.finish(), "");
        EXPECT_TRUE(other.ourWaitSeen());
    }
    EXPECT_FALSE(stored[0].has_value());
    EXPECT_FALSE(stored[1].has_value());
    EXPECT_EQ(same, (std::vector<bool>{false, false})); // their names, held
    EXPECT_EQ(drawingNames(scratch), (QStringList{"ours_1.tif", "ours_2.tif"}));
    EXPECT_EQ(scanNames(scratch), QStringList{"ours_2.tif"});
}

} // namespace
