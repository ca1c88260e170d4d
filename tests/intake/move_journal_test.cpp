/*
 * Tests crash recovery of intake moves through the move journal, once per database engine. The
 * fixture gives each test a scratch register, a scans folder holding 123_4567.TIF, and a target
 * batch folder 05 under the root. Most tests fake a killed run: they note and flush an intent,
 * usually store the record, and never move the file. Then they run recoverInterruptedMoves, or
 * startRun with finishStoppedMoves. They check whether the move was finished, undone or left
 * alone, and whether the journal files under root/.oplever-journal were removed.
 */
#include "common/failure.h"
#include "flush_recorder.h"
#include "intake/file_move.h"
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
    // Every test starts from a fresh register, existing scans and target folders, and a single
    // tiny TIFF scan in the scans folder.
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        scratch.emplace(GetParam());
        reg = scratch->open();
        ASSERT_TRUE(QDir().mkpath(scans));
        ASSERT_TRUE(QDir().mkpath(target));
        writeFile(scans + QStringLiteral("/123_4567.TIF"), tinyTiff());
    }

    // Only the TIFF name and batch are set, and the default batch 05 matches the batch the intents
    // note.
    static DrawingRecord record(const QString& name, const QString& batch = QStringLiteral("05")) {
        DrawingRecord record;
        record.tiffnummer = name;
        record.batchnummer = batch;
        return record;
    }

    // The intent is flushed before the record is stored, as a run does. The journal is destroyed
    // without noteEnded, so its file stays behind as a kill would leave it.
    auto killedAfterStoring(const QString& name = QStringLiteral("123_4567.TIF")) {
        intake::MoveJournal journal(root);
        journal.noteIntent(QStringLiteral("05"), scans, name, target);
        journal.flushIntents();
        return reg->addDrawing(record(name));
    }

    int records() const {
        return scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toInt();
    }
    // Hidden files are included, so an empty list means no journal file is left at all.
    QStringList journals() const {
        return QDir(root + QStringLiteral("/.oplever-journal"))
            .entryList(QDir::Files | QDir::Hidden);
    }

    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
    TempFolder folder;
    QString scans = folder / QStringLiteral("scans");
    QString root = folder / QStringLiteral("oplever");
    // The target batch folder lies inside the root that owns the journal folder.
    QString target = root + QStringLiteral("/05");
};

TEST_P(MoveJournalTest, NextStartFinishesTheMoveOfAKilledRun) {
    killedAfterStoring();
    ASSERT_EQ(journals().size(), 1);
    // A leftover partial copy in the target, which recovery at startup must clear away.
    writeFile(target + QStringLiteral("/.oplever-move-abc123"), "half a copy");

    const auto run = startup::startRun(*reg, root, intake::finishStoppedMoves);
    EXPECT_FALSE(QFileInfo::exists(scans + QStringLiteral("/123_4567.TIF")));
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/.oplever-move-abc123")));
    EXPECT_EQ(records(), 1);
    // A finished move is reported as exactly one recovery note of the run.
    EXPECT_EQ(run.recoveryNotes.size(), 1);
    EXPECT_TRUE(journals().isEmpty());
}

// A register that keeps BATCHNUMMER as a number gives batch 05 back as 5:
// the run's record is still found, and its move finished.
TEST_P(MoveJournalTest, ARecordWhoseBatchIsKeptAsANumberIsStillOurs) {
    // The register is dropped before its scratch is replaced, since it was opened on the old one.
    reg.reset();
    scratch.emplace(GetParam(), false);
    // The table is built by hand with BATCHNUMMER as INTEGER, so the stored batch 05 reads back as
    // 5.
    scratch->exec(QStringLiteral(
        "CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER TEXT, BATCHNUMMER INTEGER, "
        "DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, TYPETEKENING TEXT, DOCUMENTSOORT "
        "TEXT, TEKENINGNAAM TEXT, TEK_TOEV TEXT, TIFFNUMMER TEXT, STATUSAANW TEXT, DATUM TEXT, "
        "reserve1 BOOLEAN)"));
    scratch->exec(QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"));
    scratch->exec(QStringLiteral(
        "CREATE TABLE batch (batchnummer INTEGER, districtsnaam_kort TEXT, Organisatie_ontvangst "
        "TEXT, adres_ontvangst TEXT, plaats_ontvangst TEXT, postcodeontvangst TEXT)"));
    reg = scratch->open();
    killedAfterStoring();
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT BATCHNUMMER FROM TEKENINGANALOOG")).toString(),
              QStringLiteral("5"));

    // Recovery must still match the record to the journal's batch 05 even though the register
    // gives 5.
    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished, 1);
    EXPECT_FALSE(QFileInfo::exists(scans + QStringLiteral("/123_4567.TIF")));
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(records(), 1);
}

// An intent without a stored record is neither finished nor undone, yet its journal is still
// removed.
TEST_P(MoveJournalTest, ARecordThatWasNeverStoredLeavesTheScanWhereItIs) {
    {
        intake::MoveJournal journal(root);
        journal.noteIntent(QStringLiteral("05"), scans, QStringLiteral("123_4567.TIF"), target);
        journal.flushIntents();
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
        journal.flushIntents();
        // Killed right after the insert met the other workstation's record.
    }
    // This record's name differs only in letter case and its batch is 11, not 05, so recovery must
    // not claim it; the record and the scan both stay.
    reg->addDrawing(record(QStringLiteral("123_4567.tif"), QStringLiteral("11")));
    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished + recovery.undone, 0);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
}

TEST_P(MoveJournalTest, ACopyAlreadyInPlaceOnlyLosesItsSource) {
    killedAfterStoring();
    // The target already holds identical bytes, so recovery counts the move finished and only
    // removes the source.
    writeFile(target + QStringLiteral("/123_4567.TIF"), tinyTiff());
    const auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.finished, 1);
    EXPECT_FALSE(QFileInfo::exists(scans + QStringLiteral("/123_4567.TIF")));
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(records(), 1);
}

TEST_P(MoveJournalTest, AMoveThatCannotBeFinishedTakesTheRecordOut) {
    killedAfterStoring();
    // The target holds different bytes under the same name, so the move cannot finish: the record
    // is taken out and both files are kept.
    writeFile(target + QStringLiteral("/123_4567.TIF"), "another scan of that name");
    auto recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.undone, 1);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
    EXPECT_EQ(readFile(target + QStringLiteral("/123_4567.TIF")),
              QByteArray("another scan of that name"));

    // The export folder gone: the same.
    ASSERT_TRUE(QDir(target).removeRecursively());
    // A second killed run after the export folder was removed must also be undone.
    killedAfterStoring();
    recovery = intake::recoverInterruptedMoves(*reg, root);
    EXPECT_EQ(recovery.undone, 1);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(readFile(scans + QStringLiteral("/123_4567.TIF")), tinyTiff());
}

TEST_P(MoveJournalTest, TheJournalOfARunStillGoingIsLeftAlone) {
    // The journal object stays alive during recovery, so its file belongs to a run still going and
    // must be kept.
    intake::MoveJournal live(root);
    live.noteIntent(QStringLiteral("05"), scans, QStringLiteral("123_4567.TIF"), target);
    live.flushIntents();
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
        journal.flushIntents();
        reg->addDrawing(record(QStringLiteral("123_4567.TIF")));
        // noteEnded after the record is stored, then the journal's destruction, leaves no file
        // behind.
        journal.noteEnded();
    }
    EXPECT_TRUE(journals().isEmpty());
}

TEST_P(MoveJournalTest, NamesWithSpacesAndAnEmptyBatchRoundTrip) {
    // Plain ASCII with the journal's own separators and escapes, and a name beyond ASCII.
    // (A line break in a name: not on Windows, which refuses it.)
    const QStringList names{QStringLiteral("12 3_45%67 \u00e9.TIF"),
#ifdef _WIN32
                            QStringLiteral("1 2%2F3_+4#~5.TIF"),
#else
                            QStringLiteral("1 2%2F3\n_+4#~5.TIF"),
#endif
                            QStringLiteral("S 05 a b_1.TIF")};
    {
        intake::MoveJournal journal(root);
        for (const QString& name : names) {
            writeFile(scans + QLatin1Char('/') + name, tinyTiff());
            // An empty batch is noted here and stored in the records too, so the empty value must
            // survive the round trip.
            journal.noteIntent(QString(), scans, name, target);
        }
        journal.flushIntents();
        for (const QString& name : names) {
            reg->addDrawing(record(name, QString()));
        }
    }
    // All three names must come back intact to be found and finished.
    EXPECT_EQ(intake::recoverInterruptedMoves(*reg, root).finished, names.size());
    for (const QString& name : names) {
        EXPECT_EQ(readFile(target + QLatin1Char('/') + name), tinyTiff()) << name.toStdString();
    }
}

// A flush of the export folder fails after a move (a disk error): the journal
// keeps that move behind the next one, and the next start finishes it where
// a power cut took the rename back, letting the journal go only once the
// folders' names are on disk.
TEST_P(MoveJournalTest, AMoveWhoseFoldersCannotBeFlushedIsLeftToTheNextStart) {
    SKIP_ON_WINDOWS("NTFS folders are not flushed (see platform/disk_flush.h)");
    struct Case {
        const char* what;
        bool renameLost;
        bool recoveryFlushFails;
        qint64 finished;
    };
    // Expected finished counts: 0 when the rename reached the disk, since nothing is left to redo;
    // 1 when the first file is back in scans.
    const Case cases[] = {
        {"the rename reached the disk", false, false, 0},
        {"a power cut took the rename back", true, false, 1},
        {"a power cut took the rename back, and the next start cannot flush either", true, true, 1},
    };
    // The export folder's canonical path is renamed "export folder" so that the failing entry
    // "fsync export folder" applies to it.
    const auto failingOnce = [&](FlushRecorder& flush) {
        const QString exportFolder = QFileInfo(target).canonicalFilePath();
        flush.name = [exportFolder](const QString& path) {
            return path == exportFolder ? QStringLiteral("export folder") : path;
        };
        flush.failing << QStringLiteral("fsync export folder");
    };
    // Each case numbers its names, such as 1_0001.TIF and then 2_0001.TIF, so files of earlier
    // cases do not clash.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString first = QStringLiteral("%1_0001.TIF").arg(++round);
        const QString second = QStringLiteral("%1_0002.TIF").arg(round);
        for (const QString& name : {first, second}) {
            writeFile(scans + QLatin1Char('/') + name, tinyTiff());
        }
        FlushRecorder flush;
        failingOnce(flush);
        {
            intake::MoveJournal journal(root, flush);
            for (const QString& name : {first, second}) {
                journal.noteIntent(QStringLiteral("05"), scans, name, target);
                journal.flushIntents();
                reg->addDrawing(record(name));
                intake::moveFileInto(scans, name, target);
                journal.noteEnded();
            }
        }
        // Both moves called noteEnded, yet one journal remains because the folder flush failed.
        ASSERT_EQ(journals().size(), 1);
        // A lost rename is simulated by moving the first file back into scans.
        if (c.renameLost) {
            ASSERT_TRUE(
                QFile::rename(target + QLatin1Char('/') + first, scans + QLatin1Char('/') + first));
        }

        FlushRecorder recoveryFlush;
        if (c.recoveryFlushFails) {
            failingOnce(recoveryFlush);
        }
        auto recovery = intake::recoverInterruptedMoves(*reg, root, recoveryFlush);
        EXPECT_EQ(recovery.finished, c.finished);
        // With recovery's own flush failing, the journal must stay and the last note says so. A
        // later start with a working flush then finds nothing left to do and drops the journal.
        if (c.recoveryFlushFails) {
            EXPECT_EQ(journals().size(), 1);
            EXPECT_TRUE(
                recovery.notes.last().contains(QStringLiteral("could not be saved to disk")))
                << recovery.notes.join(QLatin1Char('\n')).toStdString();
            recovery = intake::recoverInterruptedMoves(*reg, root); // a later start
            EXPECT_EQ(recovery.finished + recovery.undone, 0);
        }
        EXPECT_TRUE(journals().isEmpty());
        for (const QString& name : {first, second}) {
            EXPECT_FALSE(QFileInfo::exists(scans + QLatin1Char('/') + name));
            EXPECT_EQ(readFile(target + QLatin1Char('/') + name), tinyTiff());
        }
    }
    // Three cases of two records each leave 6 records.
    EXPECT_EQ(records(), 6);
}

// Runs every test once for each engine in kBothEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, MoveJournalTest, kBothEngines, engineName);

} // namespace
