#include "common/failure.h"
#include "intake/move_journal.h"
#include "startup/load_step.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// A run killed after committing a record and before moving its file, made
// by hand: the journal is left behind with the move noted and not ended.
class MoveJournalTest : public testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        scratch.emplace(GetParam());
        reg = scratch->open();
        ASSERT_TRUE(QDir().mkpath(scans));
        ASSERT_TRUE(QDir().mkpath(target));
        writeFile(scans + QStringLiteral("/123_4567.TIF"), tinyTiff());
    }

    qint64 killedAfterCommit(const QString& name = QStringLiteral("123_4567.TIF")) {
        intake::MoveJournal journal(root);
        DrawingRecord record;
        record.tiffnummer = name;
        record.batchnummer = QStringLiteral("05");
        return reg->addDrawing(record,
                               [&](qint64 id) { journal.noteStored(id, scans, name, target); });
    }

    int records() const {
        return scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toInt();
    }
    QStringList journals() const {
        return QDir(root + QStringLiteral("/.oplever-journal"))
            .entryList(QDir::Files | QDir::Hidden);
    }

    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
    TempFolder folder;
    QString scans = folder / QStringLiteral("scans");
    QString root = folder / QStringLiteral("oplever");
    QString target = root + QStringLiteral("/05");
};

TEST_P(MoveJournalTest, NextStartFinishesTheMoveOfAKilledRun) {
    killedAfterCommit();
    ASSERT_EQ(journals().size(), 1);
    writeFile(target + QStringLiteral("/.oplever-move-abc123"), "half a copy");

    const auto run = startup::startRun(*reg, root);
    EXPECT_FALSE(QFileInfo::exists(scans + QStringLiteral("/123_4567.TIF")));
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/.oplever-move-abc123")));
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(run.recoveryNotes.size(), 1);
    EXPECT_TRUE(journals().isEmpty());
}

TEST_P(MoveJournalTest, ARecordThatWasNeverCommittedLeavesTheScanWhereItIs) {
    EXPECT_THROW(
        {
            intake::MoveJournal journal(root);
            DrawingRecord record;
            record.tiffnummer = QStringLiteral("123_4567.TIF");
            reg->addDrawing(record, [&](qint64 id) {
                journal.noteStored(id, scans, record.tiffnummer, target);
                throw Failure(FailureCode::MoveFailed, QStringLiteral("killed before the commit"));
            });
        },
        Failure);
    EXPECT_EQ(records(), 0);
    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished + recovery.undone, 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/123_4567.TIF")));
    EXPECT_TRUE(journals().isEmpty());
}

TEST_P(MoveJournalTest, ACopyAlreadyInPlaceOnlyLosesItsSource) {
    killedAfterCommit();
    writeFile(target + QStringLiteral("/123_4567.TIF"), tinyTiff());
    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished, 1);
    EXPECT_FALSE(QFileInfo::exists(scans + QStringLiteral("/123_4567.TIF")));
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(records(), 1);
}

TEST_P(MoveJournalTest, AMoveThatCannotBeFinishedTakesTheRecordOut) {
    killedAfterCommit();
    writeFile(target + QStringLiteral("/123_4567.TIF"), "another scan of that name");
    auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.undone, 1);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")),
              QByteArray("another scan of that name"));

    // The export folder gone: the same.
    ASSERT_TRUE(QDir(target).removeRecursively());
    killedAfterCommit();
    recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.undone, 1);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
}

TEST_P(MoveJournalTest, TheJournalOfARunStillGoingIsLeftAlone) {
    intake::MoveJournal live(root);
    DrawingRecord record;
    record.tiffnummer = QStringLiteral("123_4567.TIF");
    reg->addDrawing(record,
                    [&](qint64 id) { live.noteStored(id, scans, record.tiffnummer, target); });

    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished + recovery.undone, 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(journals().size(), 1);
}

TEST_P(MoveJournalTest, AnEndedMoveLeavesNoJournal) {
    {
        intake::MoveJournal journal(root);
        DrawingRecord record;
        record.tiffnummer = QStringLiteral("123_4567.TIF");
        reg->addDrawing(
            record, [&](qint64 id) { journal.noteStored(id, scans, record.tiffnummer, target); });
        journal.noteEnded();
    }
    EXPECT_TRUE(journals().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, MoveJournalTest, kBothEngines, engineName);

} // namespace
