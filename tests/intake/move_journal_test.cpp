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

// A run killed after storing a record and before moving its file, made by
// hand: the journal is left behind with the move noted and not ended.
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

    static DrawingRecord record(const QString& name, const QString& batch = QStringLiteral("05")) {
        DrawingRecord record;
        record.tiffnummer = name;
        record.batchnummer = batch;
        return record;
    }

    qint64 killedAfterStoring(const QString& name = QStringLiteral("123_4567.TIF")) {
        intake::MoveJournal journal(root);
        journal.noteIntent(QStringLiteral("05"), scans, name, target);
        return reg->addDrawing(record(name));
    }

    int records() const {
        return scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toInt();
    }
    QStringList journals() const {
        return QDir(root + QStringLiteral("/.oplever-journal")).entryList(QDir::Files | QDir::Hidden);
    }

    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
    TempFolder folder;
    QString scans = folder / QStringLiteral("scans");
    QString root = folder / QStringLiteral("oplever");
    QString target = root + QStringLiteral("/05");
};

TEST_P(MoveJournalTest, NextStartFinishesTheMoveOfAKilledRun) {
    killedAfterStoring();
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

TEST_P(MoveJournalTest, ARecordThatWasNeverStoredLeavesTheScanWhereItIs) {
    {
        intake::MoveJournal journal(root);
        journal.noteIntent(QStringLiteral("05"), scans, QStringLiteral("123_4567.TIF"), target);
    }
    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished + recovery.undone, 0);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/123_4567.TIF")));
    EXPECT_TRUE(journals().isEmpty());
}

TEST_P(MoveJournalTest, AnotherWorkstationsRecordOfThatNameIsNotOurs) {
    {
        intake::MoveJournal journal(root);
        journal.noteIntent(QStringLiteral("05"), scans, QStringLiteral("123_4567.TIF"), target);
        // Killed right after the insert met the other workstation's record.
    }
    reg->addDrawing(record(QStringLiteral("123_4567.tif"), QStringLiteral("11")));
    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished + recovery.undone, 0);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
}

TEST_P(MoveJournalTest, ACopyAlreadyInPlaceOnlyLosesItsSource) {
    killedAfterStoring();
    writeFile(target + QStringLiteral("/123_4567.TIF"), tinyTiff());
    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished, 1);
    EXPECT_FALSE(QFileInfo::exists(scans + QStringLiteral("/123_4567.TIF")));
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(records(), 1);
}

TEST_P(MoveJournalTest, AMoveThatCannotBeFinishedTakesTheRecordOut) {
    killedAfterStoring();
    writeFile(target + QStringLiteral("/123_4567.TIF"), "another scan of that name");
    auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.undone, 1);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")),
              QByteArray("another scan of that name"));

    // The export folder gone: the same.
    ASSERT_TRUE(QDir(target).removeRecursively());
    killedAfterStoring();
    recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.undone, 1);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
}

TEST_P(MoveJournalTest, TheJournalOfARunStillGoingIsLeftAlone) {
    intake::MoveJournal live(root);
    live.noteIntent(QStringLiteral("05"), scans, QStringLiteral("123_4567.TIF"), target);
    reg->addDrawing(record(QStringLiteral("123_4567.TIF")));

    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished + recovery.undone, 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(journals().size(), 1);
}

TEST_P(MoveJournalTest, AnEndedMoveLeavesNoJournal) {
    {
        intake::MoveJournal journal(root);
        journal.noteIntent(QStringLiteral("05"), scans, QStringLiteral("123_4567.TIF"), target);
        reg->addDrawing(record(QStringLiteral("123_4567.TIF")));
        journal.noteEnded();
    }
    EXPECT_TRUE(journals().isEmpty());
}

TEST_P(MoveJournalTest, NamesWithSpacesAndAnEmptyBatchRoundTrip) {
    const QString name = QStringLiteral("12 3_45%67 \u00e9.TIF");
    writeFile(scans + QLatin1Char('/') + name, tinyTiff());
    {
        intake::MoveJournal journal(root);
        journal.noteIntent(QString(), scans, name, target);
        reg->addDrawing(record(name, QString()));
    }
    EXPECT_EQ(intake::recoverInterruptedMoves(*reg, root).finished, 1);
    EXPECT_EQ(readFile(target + QLatin1Char('/') + name), tinyTiff());
}

INSTANTIATE_TEST_SUITE_P(Engines, MoveJournalTest, kBothEngines, engineName);

} // namespace
