/*
 * Drives intake::runIntake directly against a scratch register on each engine. New scans get a
 * full record and move to the export folder, registered ones only get reserve1 set and stay, and
 * every observer call is written down. Tests cover case-insensitive lookup, a name met twice in
 * one run, which folder level is taken in, the progress calls, and a refused name or move stopping
 * the run. They also cover copies across file systems and races with a second connection that
 * stores the same name or content mid-run. The register, the observer and the counts live in the
 * fixture, so counts add up over several runOver calls in one test.
 */
#include "common/folder_listing.h"
#include "intake/intake.h"
#include "intake_test_support.h"
#include "support/lasting_thread.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace oplever;
using namespace oplever::test;

namespace {

const QString kBatch = QStringLiteral("07");

// Writes down every observer call in order, the way the window's bar and Label2 would follow them.
class RecordingObserver : public intake::IntakeObserver {
  public:
    // Notes the listed folder by its last path component and the number of names found in it.
    void folderListed(const FileList& files) override {
        events.push_back(QStringLiteral("listed %1 %2")
                             .arg(QFileInfo(files.folder).fileName())
                             .arg(files.names.size()));
    }
    void folderStarted(qint64 count) override {
        events.push_back(QStringLiteral("max %1").arg(count));
    }
    // onFileStarted runs after the event is noted, so a test can act at the moment a file's
    // handling begins, ahead of its lookup.
    void fileStarted(qint64 index, const QString& name) override {
        events.push_back(QStringLiteral("file %1 %2").arg(index).arg(name));
        if (onFileStarted) {
            onFileStarted(name);
        }
    }
    void fileDone(qint64 index) override {
        events.push_back(QStringLiteral("value %1").arg(index));
    }

    QStringList events;
    std::function<void(const QString&)> onFileStarted;
};

class IntakeTest : public testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        scratch.emplace(GetParam());
        reg = scratch->open();
        // Batch 13's export folder is made ahead, while records carry kBatch, 07; the test treats
        // the two as independent.
        exportpad = work / QStringLiteral("oplever/13");
        ASSERT_TRUE(QDir().mkpath(exportpad));
        scans = work / QStringLiteral("scans");
        ASSERT_TRUE(QDir().mkpath(scans));
    }

    QString scan(const QString& relative) const { return scans + QLatin1Char('/') + relative; }
    QString exported(const QString& name) const { return exportpad + QLatin1Char('/') + name; }

    // One press of "Vuldatabase" with the directory list open at `folder`.
    std::optional<Failure> runOver(const QString& folder) {
        // counts is not reset here, so a second call adds to the first's numbers.
        return failureOf([&] {
            intake::runIntake(*reg, folder, listSubfolders(folder), kBatch, exportpad, observer,
                              counts, checks);
        });
    }

    // A complete record with fixed field values; only the name and batch vary.
    void seedDrawing(const QString& tiffnummer, const QString& batch) {
        scratch->exec(
            QStringLiteral("INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, "
                           "DOCUMENTSOORT, TEK_TOEV, DISTRICTSNAAM_KORT, BATCHNUMMER, DATUM, "
                           "DRAGERNUMMER, STATUSAANW) VALUES (?, ?, 'OUD', 'OUD', 'X', 'ABC', ?, "
                           "'01 02 2003', 'D1', 'S1')"),
            {QStringLiteral("seeded"), tiffnummer, batch});
    }

    qint64 recordsNamed(const QString& tiffnummer) const {
        return scratch
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG WHERE TIFFNUMMER = ?"),
                     {tiffnummer})
            .toLongLong();
    }

    qint64 recordCount() const {
        return scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toLongLong();
    }

    // Hidden entries are included, so a left-over temporary would show; the order ignores letter
    // case.
    QStringList exportedNames() const {
        return QDir(exportpad).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                         QDir::Name | QDir::IgnoreCase);
    }

    TempFolder work;
    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
    QString exportpad;
    QString scans;
    RecordingObserver observer;
    intake::IntakeCounts counts;
    intake::CheckSettings checks = kTakeInAtOnce;
};

TEST_P(IntakeTest, NewFilesGetEveryFieldAndMoveUnderTheirFullNames) {
    // Four name forms that match; 123_4570.TIFF below does not match and stays.
    const QStringList names{"123_4569.Tif", "B123_4567.TIF", "bw123_4568.tif", "W12_3456.TIF"};
    for (const QString& name : names) {
        putScan(scan(name), name);
    }
    putScan(scan(QStringLiteral("123_4570.TIFF")), QStringLiteral("not a match"));
    // The date is read before and after the run, so a run across midnight still passes.
    const QString before = QDate::currentDate().toString(QStringLiteral("dd MM yyyy"));

    ASSERT_FALSE(runOver(scans).has_value());

    const QString after = QDate::currentDate().toString(QStringLiteral("dd MM yyyy"));
    const auto rows =
        scratch->rows(QStringLiteral("SELECT TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, "
                                     "DOCUMENTSOORT, TEK_TOEV, DISTRICTSNAAM_KORT, BATCHNUMMER, "
                                     "DATUM, reserve1, DRAGERNUMMER, VERZORGINGSGEBIEDKRT, "
                                     "STATUSAANW FROM TEKENINGANALOOG ORDER BY id"));
    const QVariant null;
    // Expected TEKENINGNAAM and TEK_TOEV in `names` order: for example, B123_4567.TIF gives
    // 123.4567 with BIJLAGE, and 123_4569.Tif gives 123.4569 with no TEK_TOEV.
    const struct {
        const char* tekeningnaam;
        QVariant tekToev;
    } expected[] = {
        {"123.4569", null}, {"123.4567", "BIJLAGE"}, {"w123.4568", "WTD"}, {"12.345", "WTD"}};
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QVariantList& row = rows[i];
        EXPECT_EQ(row[0], QString::fromLatin1(expected[i].tekeningnaam));
        EXPECT_EQ(row[1], names[i]);
        EXPECT_EQ(row[2], QStringLiteral("GEUL"));
        EXPECT_EQ(row[3], QStringLiteral("GBKN"));
        // Null-ness is compared on its own, since a null and an empty value would give the same
        // toString().
        EXPECT_EQ(row[4].isNull(), expected[i].tekToev.isNull());
        if (!expected[i].tekToev.isNull()) {
            EXPECT_EQ(row[4].toString(), expected[i].tekToev.toString());
        }
        EXPECT_EQ(row[5], QStringLiteral("INN"));
        EXPECT_EQ(row[6], kBatch);
        EXPECT_TRUE(row[7] == before || row[7] == after) << row[7].toString().toStdString();
        // reserve1 stays false on a record just made; the next tests show a lookup that finds a
        // record setting it.
        EXPECT_FALSE(row[8].toBool());
        EXPECT_TRUE(row[9].isNull());
        EXPECT_TRUE(row[10].isNull());
        EXPECT_TRUE(row[11].isNull());

        EXPECT_FALSE(QFileInfo::exists(scan(names[i])));
        EXPECT_EQ(readFile(exported(names[i])), scanBytes(names[i]));
    }
    // The rows in id order and the moved files both follow `names`, and the files keep their
    // letter case.
    EXPECT_EQ(exportedNames(), names);
    EXPECT_TRUE(QFileInfo::exists(scan(QStringLiteral("123_4570.TIFF"))));
    EXPECT_EQ(counts.registered, 4);
    EXPECT_EQ(counts.alreadyRegistered, 0);
    EXPECT_EQ(counts.foldersTakenIn, 1);
}

TEST_P(IntakeTest, RegisteredFilesGetOnlyReserve1AndStay) {
    // One stored under another letter case: the lookup ignores case, as the office's shares do.
    seedDrawing(QStringLiteral("b123_4567.tif"), QStringLiteral("03"));
    seedDrawing(QStringLiteral("123_4567.TIF"), QStringLiteral("03"));
    for (const QString name : {"B123_4567.TIF", "123_4567.TIF", "123_4568.TIF"}) {
        putScan(scan(name), name);
    }
    const QString allFields = QStringLiteral("SELECT * FROM TEKENINGANALOOG ORDER BY id");
    // Every column of both seeded rows before the run, to prove that only reserve1 changed.
    const auto before = scratch->rows(allFields);

    ASSERT_FALSE(runOver(scans).has_value());

    const auto after = scratch->rows(allFields);
    ASSERT_EQ(after.size(), 3u);
    for (size_t r = 0; r < 2; ++r) {
        for (qsizetype column = 0; column < before[r].size(); ++column) {
            // The last column of SELECT * is taken to be reserve1.
            if (column == before[r].size() - 1) {
                EXPECT_TRUE(after[r][column].toBool()) << "reserve1 of row " << r;
            } else {
                EXPECT_EQ(after[r][column], before[r][column])
                    << "row " << r << " column " << column;
            }
        }
    }
    EXPECT_EQ(readFile(scan(QStringLiteral("B123_4567.TIF"))),
              scanBytes(QStringLiteral("B123_4567.TIF")));
    EXPECT_EQ(readFile(scan(QStringLiteral("123_4567.TIF"))),
              scanBytes(QStringLiteral("123_4567.TIF")));
    EXPECT_EQ(exportedNames(), QStringList{QStringLiteral("123_4568.TIF")});
    // Only the new 123_4568.TIF record carries the run's batch.
    EXPECT_EQ(
        scratch
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG WHERE BATCHNUMMER = ?"),
                     {kBatch})
            .toInt(),
        1);
    EXPECT_EQ(counts.registered, 1);
    EXPECT_EQ(counts.alreadyRegistered, 2);
}

TEST_P(IntakeTest, TwoFoldersOfOneRunHoldingTheSameName) {
    const QString name = QStringLiteral("123_4567.TIF");
    // K1's copy is taken in first; K2's copy then finds that record and stays.
    putScan(scan(QStringLiteral("K1/") + name), QStringLiteral("from K1"));
    putScan(scan(QStringLiteral("K2/") + name), QStringLiteral("from K2"));

    ASSERT_FALSE(runOver(scans).has_value());

    const auto rows = scratch->rows(
        QStringLiteral("SELECT TIFFNUMMER, BATCHNUMMER, reserve1 FROM TEKENINGANALOOG"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], name);
    EXPECT_EQ(rows[0][1], kBatch);
    // reserve1 is set by K2's lookup finding the record made moments before.
    EXPECT_TRUE(rows[0][2].toBool());
    EXPECT_EQ(readFile(exported(name)), scanBytes(QStringLiteral("from K1")));
    EXPECT_FALSE(QFileInfo::exists(scan(QStringLiteral("K1/") + name)));
    EXPECT_EQ(readFile(scan(QStringLiteral("K2/") + name)), scanBytes(QStringLiteral("from K2")));
    EXPECT_EQ(counts.registered, 1);
    EXPECT_EQ(counts.alreadyRegistered, 1);
}

struct FolderCase {
    const char* what;
    QStringList layout;  // files under the folder taken in; a path ending in "/" is an empty folder
    QStringList takenIn; // of those, the files registered and moved
    QStringList events;  // the observer's listing and Max calls
};

// A "listed X 0" with no "max" after it shows that a folder without scans gets no folderStarted
// call.
const FolderCase kFolderCases[] = {
    {"subfolders are taken in one level down, the folder itself and deeper ones are not",
     {"100_0001.TIF", "A/100_0002.TIF", "A/deeper/100_0003.TIF", "B/100_0004.TIF"},
     {"A/100_0002.TIF", "B/100_0004.TIF"},
     {"listed A 1", "max 1", "listed B 1", "max 1"}},
    {"subfolders without scans: nothing, even with scans in the folder itself",
     {"200_0001.TIF", "A/notes.txt", "B/"},
     {},
     {"listed A 0", "listed B 0"}},
    {"no subfolders and no scans", {"readme.txt"}, {}, {"listed scans 0"}},
    {"no subfolders: the folder's own scans",
     {"300_0001.TIF", "300_0002.tif"},
     {"300_0001.TIF", "300_0002.tif"},
     {"listed scans 2", "max 2"}},
    {"a subfolder without scans is passed over",
     {"A/400_0001.TIF", "A/400_0002.TIF", "B/", "C/400_0003.TIF"},
     {"A/400_0001.TIF", "A/400_0002.TIF", "C/400_0003.TIF"},
     {"listed A 2", "max 2", "listed B 0", "listed C 1", "max 1"}},
};

TEST_P(IntakeTest, TheFolderOrItsSubfoldersAreTakenIn) {
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder while the register and export folder stay shared, so names
        // differ across cases and records are counted as a difference.
        TempFolder root;
        const QString folder = root / QStringLiteral("scans");
        for (const QString& entry : c.layout) {
            if (entry.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + entry));
            } else {
                putScan(folder + QLatin1Char('/') + entry, entry);
            }
        }
        ASSERT_TRUE(QDir().mkpath(folder));
        // Events are cleared for each case; counts keep adding up.
        observer.events.clear();
        const qint64 recordsBefore = recordCount();

        ASSERT_FALSE(runOver(folder).has_value());

        QStringList calls;
        for (const QString& event : observer.events) {
            if (event.startsWith(QLatin1String("listed")) ||
                event.startsWith(QLatin1String("max"))) {
                calls.push_back(event);
            }
        }
        EXPECT_EQ(calls, c.events);
        EXPECT_EQ(recordCount() - recordsBefore, c.takenIn.size());
        for (const QString& entry : c.layout) {
            if (entry.endsWith(QLatin1Char('/'))) {
                continue;
            }
            const QString name = QFileInfo(entry).fileName();
            const bool taken = c.takenIn.contains(entry);
            EXPECT_EQ(QFileInfo::exists(folder + QLatin1Char('/') + entry), !taken)
                << entry.toStdString();
            EXPECT_EQ(QFileInfo::exists(exported(name)), taken) << entry.toStdString();
            EXPECT_EQ(recordsNamed(name), taken ? 1 : 0) << entry.toStdString();
        }
    }
}

TEST_P(IntakeTest, BarFollowsMaxAndValueOverARun) {
    for (const QString path :
         {"A/111_0001.TIF", "A/111_0002.TIF", "A/111_0003.TIF", "C/222_0001.TIF"}) {
        putScan(scan(path), path);
    }
    ASSERT_TRUE(QDir().mkpath(scan(QStringLiteral("B"))));
    // A registered file still gets its file and value calls.
    seedDrawing(QStringLiteral("111_0002.TIF"), QStringLiteral("03"));

    ASSERT_FALSE(runOver(scans).has_value());

    // Max is the folder's count, Value the index just handled: i, never i + 1.
    EXPECT_EQ(observer.events,
              (QStringList{"listed A 3", "max 3", "file 0 111_0001.TIF", "value 0",
                           "file 1 111_0002.TIF", "value 1", "file 2 111_0003.TIF", "value 2",
                           "listed B 0", "listed C 1", "max 1", "file 0 222_0001.TIF", "value 0"}));
    // B, without scans, is not counted as taken in.
    EXPECT_EQ(counts.foldersTakenIn, 2);
}

TEST_P(IntakeTest, ARefusedNameStopsTheRunThere) {
    for (const QString path : {"A/111_1111.TIF", "A/1_2.TIF", "A/222_2222.TIF", "B/333_3333.TIF"}) {
        putScan(scan(path), path);
    }
    // Registered already, yet the decoding refuses it before any lookup.
    seedDrawing(QStringLiteral("1_2.TIF"), QStringLiteral("03"));

    const auto failure = runOver(scans);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::TiffNameRefused);
    EXPECT_TRUE(failure->text().contains(quoted(QStringLiteral("1_2.TIF"))));
    EXPECT_TRUE(failure->text().contains(quoted(scan(QStringLiteral("A")))))
        << failure->text().toStdString();
    // Earlier files done.
    EXPECT_EQ(recordsNamed(QStringLiteral("111_1111.TIF")), 1);
    EXPECT_EQ(exportedNames(), QStringList{QStringLiteral("111_1111.TIF")});
    // That file and every later one untouched.
    EXPECT_FALSE(scratch
                     ->scalar(QStringLiteral(
                         "SELECT reserve1 FROM TEKENINGANALOOG WHERE TIFFNUMMER = '1_2.TIF'"))
                     .toBool());
    // The seed and 111_1111.TIF.
    EXPECT_EQ(recordCount(), 2);
    for (const QString path : {"A/1_2.TIF", "A/222_2222.TIF", "B/333_3333.TIF"}) {
        EXPECT_EQ(readFile(scan(path)), scanBytes(path)) << path.toStdString();
    }
    // No value call follows the refused file.
    EXPECT_EQ(observer.events.last(), QStringLiteral("file 1 1_2.TIF"));
    EXPECT_EQ(counts.registered, 1);
    EXPECT_EQ(counts.alreadyRegistered, 0);
}

TEST_P(IntakeTest, ARefusedMoveTakesTheRecordOutAgain) {
    for (const QString name : {"111_1111.TIF", "123_4567.TIF", "222_2222.TIF"}) {
        putScan(scan(name), name);
    }
    const QString conflict = QStringLiteral("123_4567.TIF");
    // A file of the same name in the export folder makes the move of 123_4567.TIF fail after its
    // record is stored.
    putScan(exported(conflict), QStringLiteral("an earlier scan"));

    const auto failure = runOver(scans);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::MoveTargetExists);
    EXPECT_TRUE(failure->text().contains(quoted(conflict)));
    EXPECT_TRUE(failure->text().contains(QStringLiteral("a file of that name is there already")));
    EXPECT_TRUE(failure->text().contains(QStringLiteral("taken out of the register again")));
    EXPECT_EQ(recordsNamed(QStringLiteral("111_1111.TIF")), 1);
    EXPECT_EQ(recordsNamed(conflict), 0);
    EXPECT_EQ(recordCount(), 1);
    EXPECT_EQ(readFile(scan(conflict)), scanBytes(conflict));
    EXPECT_EQ(readFile(exported(conflict)), scanBytes(QStringLiteral("an earlier scan")));
    EXPECT_EQ(readFile(scan(QStringLiteral("222_2222.TIF"))),
              scanBytes(QStringLiteral("222_2222.TIF")));
    // 222_2222.TIF, after the conflict, is never reached.
    EXPECT_EQ(counts.registered, 1);

    // With the conflict cleared, a later run takes the file in normally.
    ASSERT_TRUE(QFile::remove(exported(conflict)));
    // With counts reset, the numbers below are the second run's alone: 123_4567.TIF and
    // 222_2222.TIF, since 111_1111.TIF has left the folder.
    counts = {};
    ASSERT_FALSE(runOver(scans).has_value());
    EXPECT_EQ(recordsNamed(conflict), 1);
    EXPECT_EQ(readFile(exported(conflict)), scanBytes(conflict));
    EXPECT_FALSE(QFileInfo::exists(scan(conflict)));
    EXPECT_EQ(counts.registered, 2);
    EXPECT_EQ(counts.alreadyRegistered, 0);
}

TEST_P(IntakeTest, ScansOnAnotherFileSystemAreCopiedInAndRemoved) {
    QString reason;
    // Skipped where no second file system can be found.
    const auto elsewhere = folderOnOtherFileSystem(exportpad, reason);
    if (!elsewhere) {
        GTEST_SKIP() << reason.toStdString();
    }
    const QString folder = elsewhere->path() + QStringLiteral("/K12");
    for (const QString name : {"B123_4567.TIF", "123_4568.TIF"}) {
        putScan(folder + QLatin1Char('/') + name, name);
    }
    ASSERT_NE(deviceOf(folder), deviceOf(exportpad));

    ASSERT_FALSE(runOver(folder).has_value());

    EXPECT_EQ(exportedNames(), (QStringList{"123_4568.TIF", "B123_4567.TIF"}));
    for (const QString name : {"B123_4567.TIF", "123_4568.TIF"}) {
        EXPECT_EQ(readFile(exported(name)), scanBytes(name));
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + name));
        EXPECT_EQ(recordsNamed(name), 1);
    }
}

// Another workstation: its own connection stores a name (with the
// fingerprint `sha256`, where given) in a transaction that it commits only
// once our intake has looked the name up in vain and is storing it too, so
// our insert meets the unique index.
class OtherWorkstation {
  public:
    // The thread starts here and waits on start_; thread_ is declared last, so every other member
    // is built before work() runs.
    OtherWorkstation(const RegisterLocation& location, QString name, QString sha256 = {})
        : location_(location), name_(std::move(name)), sha256_(std::move(sha256)),
          thread_([this] { work(); }) {}

    // Joining here keeps the thread from outliving the members it uses, even when an assertion
    // ends the test early.
    ~OtherWorkstation() { finish(); }

    // Stores the name, uncommitted, and returns once it is stored.
    void storeUncommitted() {
        // Set before start_ fires, so work() sees the request and does not return.
        startRequested_ = true;
        start_.set_value();
        // work() fulfils stored_ even when its statements fail, so this wait does not hang; the
        // failures show in problem_.
        stored_.get_future().wait();
    }

    // Waits for the other workstation to end; gives what went wrong there, if anything.
    std::string finish() {
        // A thread never asked to store is released with the flag still false and returns at once;
        // a later call finds it joined and only returns problem_.
        if (thread_.joinable()) {
            if (!startRequested_) {
                start_.set_value();
            }
            thread_.join();
        }
        return problem_;
    }

    // Whether our insert was seen waiting for this transaction (PostgreSQL shows it).
    bool racingInsertSeen() const { return racingInsertSeen_; }

  private:
    QSqlDatabase open(const QString& name) const {
        QSqlDatabase db = addRegisterConnection(location_, name);
        db.open();
        return db;
    }

    bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values = {}) {
        bool done = false;
        if (values.isEmpty()) {
            done = query.exec(sql); // BEGIN and COMMIT cannot be prepared on every engine
        } else {
            query.prepare(sql);
            for (const QVariant& value : values) {
                query.addBindValue(value);
            }
            done = query.exec();
        }
        if (!done) {
            // Collects each failing statement with its error; the test reads this only after the
            // join.
            problem_ += query.lastError().text().toStdString() + " in " + sql.toStdString() + "; ";
        }
        return done;
    }

    // Holds until our intake's insert waits for this transaction.
    void waitForTheRacingInsert() {
        if (location_.engine == Engine::Sqlite) {
            // SQLite shows no waiting writer; the lookup follows fileStarted within
            // microseconds, and the insert then waits on the busy timeout.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return;
        }
        // A separate connection, since the storing one is inside its open transaction.
        QSqlDatabase monitor = open(QStringLiteral("other-workstation-monitor"));
        {
            QSqlQuery query(monitor);
            // Polls every 20 ms, for up to 30 s, for an oplever session waiting on a lock; the
            // commit follows either way, and racingInsertSeen_ tells the test whether the wait was
            // seen.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline) {
                if (exec(query,
                         QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                        "current_database() AND application_name = 'oplever' AND "
                                        "wait_event_type = 'Lock'")) &&
                    query.next() && query.value(0).toInt() > 0) {
                    racingInsertSeen_ = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        monitor.close();
    }

    void work() {
        start_.get_future().wait();
        if (!startRequested_) {
            return;
        }
        {
            QSqlDatabase db = open(QStringLiteral("other-workstation"));
            {
                QSqlQuery query(db);
                // BEGIN IMMEDIATE takes SQLite's write lock at once, so our insert has to wait for
                // the commit.
                exec(query, location_.engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                               : QStringLiteral("BEGIN"));
                exec(query,
                     QStringLiteral(
                         "INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER, TEKENINGNAAM) "
                         "VALUES (?, '05', 'elsewhere')"),
                     {name_});
                if (!sha256_.isEmpty()) {
                    exec(query,
                         QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, BYTES) "
                                        "VALUES (?, ?, 1)"),
                         {name_, sha256_});
                }
                // Released after the inserts and before the wait, so the run carries on from
                // fileStarted into its lookup while the transaction stays open.
                stored_.set_value();
                waitForTheRacingInsert();
                // The commit lets our waiting insert proceed and meet the stored name.
                exec(query, QStringLiteral("COMMIT"));
            }
            db.close();
        }
        // Removed only once the connections and queries above are out of scope, as
        // QSqlDatabase::removeDatabase requires.
        QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
        QSqlDatabase::removeDatabase(QStringLiteral("other-workstation-monitor"));
    }

    RegisterLocation location_;
    QString name_;
    QString sha256_;
    // Atomic because both the test thread and the worker thread use them.
    std::atomic<bool> startRequested_ = false;
    std::atomic<bool> racingInsertSeen_ = false;
    std::string problem_;
    std::promise<void> start_;
    std::promise<void> stored_;
    test::LastingThread thread_;
};

TEST_P(IntakeTest, ANameStoredElsewhereMeanwhileCountsAsRegistered) {
    const QString racing = QStringLiteral("222_2222.TIF");
    for (const QString name : {"111_1111.TIF", "222_2222.TIF", "333_3333.TIF"}) {
        putScan(scan(name), name);
    }
    {
        OtherWorkstation other(scratch->location(), racing);
        // Fires at the racing file's fileStarted, before our lookup, so the lookup misses the
        // uncommitted name and the insert then meets it.
        observer.onFileStarted = [&](const QString& name) {
            if (name == racing) {
                other.storeUncommitted();
            }
        };
        const auto failure = runOver(scans);
        // Cleared before `other` is destroyed, since the callback holds a reference to it.
        observer.onFileStarted = nullptr;
        // An empty string means every statement of the other workstation succeeded.
        ASSERT_EQ(other.finish(), "");
        ASSERT_FALSE(failure.has_value()) << userMessage(*failure).toStdString();
        if (GetParam() == Engine::Postgres) {
            EXPECT_TRUE(other.racingInsertSeen())
                << "our insert never waited for the other workstation";
        }
    }

    const auto rows = scratch->rows(
        QStringLiteral(
            "SELECT BATCHNUMMER, TEKENINGNAAM, reserve1 FROM TEKENINGANALOOG WHERE TIFFNUMMER = ?"),
        {racing});
    ASSERT_EQ(rows.size(), 1u);
    // The record stays the other workstation's, in batch 05, with reserve1 set by our run.
    EXPECT_EQ(rows[0][0], QStringLiteral("05"));
    EXPECT_EQ(rows[0][1], QStringLiteral("elsewhere"));
    EXPECT_TRUE(rows[0][2].toBool());
    EXPECT_EQ(readFile(scan(racing)), scanBytes(racing));
    EXPECT_EQ(exportedNames(), (QStringList{"111_1111.TIF", "333_3333.TIF"}));
    // Both other files are taken in as usual.
    EXPECT_EQ(counts.registered, 2);
    EXPECT_EQ(counts.alreadyRegistered, 1);
}

TEST_P(IntakeTest, ACopyOfAScanLeftAsADuplicateMeanwhileNamesTheScanInTheRegister) {
    // 222_2222 and 333_3333 hold one content and share a group; another
    // workstation takes that content in under 999_9999 while the group is
    // stored, so 222_2222 is left as its duplicate, and 333_3333 with it.
    putScan(scan(QStringLiteral("111_1111.TIF")), QStringLiteral("first"));
    putScan(scan(QStringLiteral("222_2222.TIF")), QStringLiteral("twice"));
    putScan(scan(QStringLiteral("333_3333.TIF")), QStringLiteral("twice"));
    // Hex SHA-256 of the bytes putScan writes for "twice", the content that 222_2222 and 333_3333
    // hold.
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(scanBytes(QStringLiteral("twice")), QCryptographicHash::Sha256)
            .toHex());
    {
        OtherWorkstation other(scratch->location(), QStringLiteral("999_9999.TIF"), sha);
        observer.onFileStarted = [&](const QString& name) {
            if (name == QStringLiteral("222_2222.TIF")) {
                other.storeUncommitted();
            }
        };
        const auto failure = runOver(scans);
        observer.onFileStarted = nullptr;
        ASSERT_EQ(other.finish(), "");
        ASSERT_FALSE(failure.has_value()) << userMessage(*failure).toStdString();
    }

    // Both copies are left, in run order, with a reason naming the other workstation's name and
    // batch.
    ASSERT_EQ(counts.left.size(), 2u);
    const QString reason = QStringLiteral("same content as 999_9999.TIF, batch 05");
    EXPECT_EQ(counts.left[0].path, scan(QStringLiteral("222_2222.TIF")));
    EXPECT_EQ(counts.left[0].reason, reason);
    EXPECT_EQ(counts.left[1].path, scan(QStringLiteral("333_3333.TIF")));
    EXPECT_EQ(counts.left[1].reason, reason);
    EXPECT_EQ(exportedNames(), QStringList{"111_1111.TIF"});
    // 111_1111.TIF and the other workstation's 999_9999.TIF.
    EXPECT_EQ(recordCount(), 2);
}

TEST_P(IntakeTest, GroupsCheckedAheadKeepTheRunsOrderAndCaseTwins) {
    SKIP_ON_WINDOWS("NTFS names ignore case: the twins would be one file");
    // K1: pairs of names equal but for letter case, so groups end at every
    // twin, inside a group and at its first file. K2: groups large enough to
    // be checked on helper threads while the group before them moves, with
    // broken scans among them. An index that lets the same name in twice
    // leaves the run alone to keep the twins apart.
    scratch->exec(QStringLiteral("DROP INDEX TIFFNUMMER"));
    scratch->exec(GetParam() == Engine::Sqlite
                      ? QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                       "(TIFFNUMMER COLLATE NOCASE)")
                      : QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                       "(lower(TIFFNUMMER))"));
    // A fresh connection after the index change.
    reg = scratch->open();
    for (int i = 1; i <= 20; ++i) {
        // Four digits, zero-padded, so 7 becomes 0007.
        const QString number = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        putScan(scan(QStringLiteral("K1/600_%1.TIF").arg(number)), number);
        // The same number with a lower-case extension and different bytes.
        putScan(scan(QStringLiteral("K1/600_%1.tif").arg(number)), number + QStringLiteral("b"));
    }
    QStringList broken;
    for (int i = 1; i <= 300; ++i) {
        const QString path = scan(QStringLiteral("K2/700_%1.TIF").arg(i, 4, 10, QLatin1Char('0')));
        // Every 37th file, 8 of the 300 (37 up to 296), is written empty as a broken scan.
        if (i % 37 == 0) {
            QFile empty(path);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            broken << path;
        } else {
            putScan(path, path);
        }
    }

    ASSERT_FALSE(runOver(scans).has_value());

    // One of each pair taken in; its twin found that record and stays.
    const QStringList leftInK1 = QDir(scan(QStringLiteral("K1"))).entryList(QDir::Files);
    EXPECT_EQ(leftInK1.size(), 20);
    for (int i = 1; i <= 20; ++i) {
        const QString name = QStringLiteral("600_%1.TIF").arg(i, 4, 10, QLatin1Char('0'));
        EXPECT_EQ(scratch
                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG WHERE "
                                              "LOWER(TIFFNUMMER) = LOWER(?)"),
                               {name})
                      .toInt(),
                  1)
            << name.toStdString();
    }
    EXPECT_EQ(scratch
                  ->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG WHERE "
                                          "TIFFNUMMER LIKE '600%' AND reserve1"))
                  .toInt(),
              20);
    // K2: the sound ones moved, the broken ones left and listed in order.
    EXPECT_EQ(recordCount(), 20 + 300 - broken.size());
    EXPECT_EQ(exportedNames().size(), 20 + 300 - broken.size());
    QStringList leftPaths;
    for (const intake::LeftFile& left : counts.left) {
        leftPaths << left.path;
    }
    EXPECT_EQ(leftPaths, broken);
    for (const QString& path : broken) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_EQ(counts.registered, 20 + 300 - broken.size());
    // One twin of each K1 pair.
    EXPECT_EQ(counts.alreadyRegistered, 20);
    // The bar went through K2's files once each, in order.
    const qsizetype k2 = observer.events.indexOf(QStringLiteral("listed K2 300"));
    ASSERT_GE(k2, 0);
    qint64 expected = 0;
    // From K2's listing on, the value calls must read 0 to 299 once each and in order, broken
    // files included.
    for (qsizetype i = k2; i < observer.events.size(); ++i) {
        if (observer.events[i].startsWith(QStringLiteral("value "))) {
            EXPECT_EQ(observer.events[i], QStringLiteral("value %1").arg(expected++));
        }
    }
    EXPECT_EQ(expected, 300);
}

INSTANTIATE_TEST_SUITE_P(Engines, IntakeTest, kBothEngines, engineName);

} // namespace
