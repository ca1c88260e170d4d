// Several workstations at once against one register: four `oplever intake`
// processes started together, on folders whose names overlap (also in letter
// case only). Every start gets its own batch number and record; every name is
// registered exactly once; every scan ends in one of the invariant's states.
#include "reliability_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace oplever;
using namespace oplever::reliability;
using namespace oplever::test;

namespace {

enum class ExportRoots { OnePerWorkstation, Shared };

struct Office {
    const char* name;
    Engine engine;
    ExportRoots roots;
};

constexpr int kWorkstations = 4;

// The same drawing scanned at several workstations, its name typed in another
// case here and there.
QByteArray sharedName(int i, int station) {
    QByteArray name = QByteArray::number(500 + i % 400) + '_' +
                      QByteArray::number(i).rightJustified(4, '0') + ".TIF";
    if (i % 3 == 0 && station % 2 == 1) {
        name = name.toLower();
    }
    if (i % 5 == 0 && station == 2) {
        name = 'b' + name;
    } else if (i % 5 == 0) {
        name = 'B' + name;
    }
    return name;
}

QByteArray ownName(int i, int station) {
    return 'W' + QByteArray::number(100 + station) + '_' +
           QByteArray::number(i).rightJustified(4, '0') + ".tif";
}

void PrintTo(const Office& office, std::ostream* os) {
    *os << office.name;
}

// Holds the register's tables locked until it goes out of scope, so that the
// starts of all workstations wait at the same point and go on together.
class StartingGate {
  public:
    explicit StartingGate(const RegisterLocation& location) {
        QSqlDatabase db = addRegisterConnection(location, name_);
        const QStringList lock =
            location.engine == Engine::Sqlite
                ? QStringList{QStringLiteral("BEGIN IMMEDIATE")}
                // Also the drawing table: the starts then wait already at
                // counting the drawings, before the export root is checked.
                : QStringList{QStringLiteral("BEGIN"),
                              QStringLiteral("LOCK TABLE TEKENINGANALOOG, batch IN ACCESS "
                                             "EXCLUSIVE MODE")};
        if (!db.open()) {
            throw std::runtime_error("gate: " + db.lastError().text().toStdString());
        }
        for (const QString& statement : lock) {
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                throw std::runtime_error("gate: " + query.lastError().text().toStdString());
            }
        }
    }
    ~StartingGate() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_);
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

  private:
    QString name_ = QStringLiteral("starting-gate");
};

// Starts `oplever intake` at each workstation on its folder, all held at the
// gate and let go together.
std::vector<std::unique_ptr<QProcess>> startTogether(const RegisterLocation& location,
                                                     const std::vector<Workstation>& stations,
                                                     const QStringList& folders) {
    std::vector<std::unique_ptr<QProcess>> running;
    const StartingGate gate(location);
    for (std::size_t s = 0; s < stations.size(); ++s) {
        running.push_back(
            startOplever(stations[s], {QStringLiteral("intake"), folders[qsizetype(s)]}));
    }
    QThread::msleep(1500);
    return running;
}

class Workstations : public testing::TestWithParam<Office> {};

TEST_P(Workstations, StartTogetherOnOverlappingFoldersAndRegisterEachNameOnce) {
    const Office& office = GetParam();
    OPLEVER_REQUIRE_ENGINE(office.engine);
    const int rounds =
        static_cast<int>(environmentNumber("OPLEVER_WORKSTATION_ROUNDS", longMode() ? 10 : 1));
    const int shared = longMode() ? 400 : 150;
    const int own = longMode() ? 100 : 50;

    qint64 processes = 0, scans = 0, violations = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchRegister scratch(office.engine);
        TempFolder work;
        ScanTree tree(work / QStringLiteral("scans"));
        std::vector<Workstation> stations;
        QStringList folders;
        for (int s = 0; s < kWorkstations; ++s) {
            const QString exportRoot = office.roots == ExportRoots::Shared
                                           ? work / QStringLiteral("oplever")
                                           : work / QStringLiteral("oplever-ws%1").arg(s);
            stations.push_back(
                Workstation{scratch.location(), exportRoot, work / QStringLiteral("data")});
            // Two folders each, so a run crosses folders while the others work.
            for (int i = 0; i < shared; ++i) {
                tree.add(QStringLiteral("ws%1/K%2").arg(s).arg(i % 2), sharedName(i, s));
            }
            for (int i = 0; i < own; ++i) {
                tree.add(QStringLiteral("ws%1/K%2").arg(s).arg(i % 2), ownName(i, s));
            }
            folders << tree.folder(QStringLiteral("ws%1").arg(s));
        }
        makeFolder(work / QStringLiteral("data"));

        // Every start waits at the lock on table batch, and all go at once.
        const std::vector<std::unique_ptr<QProcess>> running =
            startTogether(scratch.location(), stations, folders);
        processes += kWorkstations;
        scans += tree.scans.size();

        QStringList batches;
        qint64 moved = 0;
        qint64 alreadyRegistered = 0;
        for (int s = 0; s < kWorkstations; ++s) {
            ASSERT_TRUE(running[s]->waitForFinished(600000));
            const QByteArray out = running[s]->readAllStandardOutput();
            const QByteArray err = running[s]->readAllStandardError();
            EXPECT_EQ(running[s]->exitCode(), 0)
                << "workstation " << s << ": " << err.toStdString();
            if (office.engine == Engine::Postgres) {
                EXPECT_FALSE(out.contains(scratch.location().password.toUtf8()) ||
                             err.contains(scratch.location().password.toUtf8()))
                    << "the register password shows in the output";
            }
            batches << batchOf(out);
            for (const QString& line : QString::fromUtf8(out).split(u'\n')) {
                if (line.startsWith(QLatin1String("Registered and moved: "))) {
                    moved += line.mid(22).toLongLong();
                } else if (line.startsWith(QLatin1String("Already registered: "))) {
                    alreadyRegistered += line.mid(20).toLongLong();
                }
            }
        }

        // Distinct batch numbers, one batch record each.
        QStringList stored;
        for (const auto& row : scratch.rows(QStringLiteral("SELECT batchnummer FROM batch"))) {
            stored << row[0].toString();
        }
        stored.sort();
        batches.sort();
        EXPECT_EQ(batches.join(u' ').toStdString(), "00 01 02 03");
        EXPECT_EQ(stored.join(u' ').toStdString(), batches.join(u' ').toStdString());

        // Each name once, whatever its case; each exported file carries the
        // batch of the export folder it went to.
        const qint64 distinctNames = shared + kWorkstations * own;
        EXPECT_EQ(
            scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toLongLong(),
            distinctNames);
        EXPECT_EQ(moved, distinctNames);
        EXPECT_EQ(moved + alreadyRegistered, static_cast<qint64>(tree.scans.size()));
        qint64 misfiled = 0;
        QMap<QString, int> sharedWon; // batch -> shared names it registered: shows the overlap
        for (const auto& row :
             scratch.rows(QStringLiteral("SELECT TIFFNUMMER, BATCHNUMMER FROM TEKENINGANALOOG"))) {
            const QString name = row[0].toString();
            const QString batch = row[1].toString();
            if (!name.startsWith(u'W')) {
                ++sharedWon[batch];
            }
            bool found = false;
            for (const Workstation& station : stations) {
                found = found || QFileInfo::exists(station.exportRoot + u'/' + batch + u'/' + name);
            }
            misfiled += !found;
            EXPECT_TRUE(found) << name.toStdString() << " of batch " << batch.toStdString()
                               << " is not in that batch's export folder";
            if (misfiled > 5) {
                break;
            }
        }

        QStringList roots;
        for (const Workstation& station : stations) {
            if (!roots.contains(station.exportRoot)) {
                roots << station.exportRoot;
            }
        }
        const InvariantReport report = checkInvariant(
            InvariantInput{tree.scans, roots, scratch.location(), {}, {}}, Moment::AtRest);
        EXPECT_TRUE(report.holds()) << report.describe();
        EXPECT_EQ(report.exported, distinctNames) << report.describe();
        violations += report.violations.size();
        QStringList won;
        for (auto it = sharedWon.cbegin(); it != sharedWon.cend(); ++it) {
            won << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
        }
        std::cout << "[ stations ] " << office.name << " round " << round
                  << ": shared names registered per batch " << won.join(u' ').toStdString()
                  << std::endl;
    }
    recordFigure(
        QStringLiteral("workstations %1: %2 rounds, %3 processes started together, %4 scans "
                       "(%5 names shared by all, some only in letter case), invariant "
                       "violations %6")
            .arg(QString::fromLatin1(office.name))
            .arg(rounds)
            .arg(processes)
            .arg(scans)
            .arg(shared)
            .arg(violations));
}

// The first starts of a day on workstations that share one export root not
// made yet: each must find it or make it; none may fail because another
// workstation made it a moment earlier.
TEST(SharedExportRoot, StartsAtTheSameMomentAllFindOrMakeIt) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    constexpr int kStarts = 8;
    const int rounds =
        static_cast<int>(environmentNumber("OPLEVER_EXPORT_ROOT_ROUNDS", longMode() ? 20 : 3));
    int refused = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchRegister scratch(Engine::Postgres);
        TempFolder work;
        const QString scans = work / QStringLiteral("scans");
        makeFolder(scans);
        // A busy parent folder, such as a home folder, keeps each start a while
        // between looking for the root and making it.
        const QString parent = work / QStringLiteral("home");
        makeFolder(parent);
        for (int i = 0; i < 20000; ++i) {
            writeFile(parent + QStringLiteral("/note-%1.txt").arg(i), {});
        }
        const Workstation station{scratch.location(), parent + QStringLiteral("/oplever"),
                                  work / QStringLiteral("data")};
        std::vector<std::unique_ptr<QProcess>> running;
        {
            const StartingGate gate(scratch.location());
            for (int s = 0; s < kStarts; ++s) {
                running.push_back(startOplever(station, {QStringLiteral("intake"), scans}));
            }
            QThread::msleep(1000);
        }
        for (auto& process : running) {
            ASSERT_TRUE(process->waitForFinished(120000));
            const QString message = failureMessage(process->readAllStandardError());
            refused += process->exitCode() != 0;
            EXPECT_EQ(process->exitCode(), 0)
                << "PRODUCT FAULT: a start failed because another made the shared export root "
                   "first:\n"
                << message.toStdString();
        }
        EXPECT_EQ(scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toInt(), kStarts);
    }
    recordFigure(QStringLiteral("shared export root made by simultaneous starts: %1 rounds of %2 "
                                "processes, %3 starts refused")
                     .arg(rounds)
                     .arg(kStarts)
                     .arg(refused));
}

// Two workstations take in the same contents under other names at the same
// moment, on a register that keeps BATCHNUMMER as a number (the batch "00"
// is stored as 0). Of each content one record stays, with its scan in an
// export folder; the other name's scan stays in its folder without a record.
// Checked after the run and after the next start.
class SameContent : public testing::TestWithParam<Engine> {};

TEST_P(SameContent, TwoStationsOnANumericBatchnummerKeepNoRecordWithoutItsScan) {
    const Engine engine = GetParam();
    OPLEVER_REQUIRE_ENGINE(engine);
    constexpr int kStations = 2;
    const int rounds =
        static_cast<int>(environmentNumber("OPLEVER_SAME_CONTENT_ROUNDS", longMode() ? 10 : 1));
    const int contents = longMode() ? 400 : 150;

    qint64 leftAsSame = 0, violations = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchRegister scratch(engine, false);
        // As init-register makes it, but for BATCHNUMMER's type.
        const QString key =
            engine == Engine::Sqlite
                ? QStringLiteral("id INTEGER PRIMARY KEY")
                : QStringLiteral("id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
        scratch.exec(
            QStringLiteral("CREATE TABLE TEKENINGANALOOG (%1, DRAGERNUMMER TEXT, BATCHNUMMER "
                           "INTEGER, DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, "
                           "TYPETEKENING TEXT, DOCUMENTSOORT TEXT, TEKENINGNAAM TEXT, "
                           "TEK_TOEV TEXT, TIFFNUMMER TEXT, STATUSAANW TEXT, DATUM TEXT, "
                           "reserve1 BOOLEAN)")
                .arg(key));
        scratch.exec(engine == Engine::Sqlite
                         ? QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                          "(TIFFNUMMER COLLATE NOCASE)")
                         : QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                          "(lower(TIFFNUMMER))"));
        scratch.exec(QStringLiteral("CREATE TABLE batch (%1, batchnummer INTEGER, "
                                    "districtsnaam_kort TEXT, Organisatie_ontvangst TEXT, "
                                    "adres_ontvangst TEXT, plaats_ontvangst TEXT, "
                                    "postcodeontvangst TEXT)")
                         .arg(key));
        ASSERT_FALSE(Register::upgrade(scratch.location()).isEmpty());

        // The same contents in the same order at both workstations, each
        // under names of its own, in two folders.
        TempFolder work;
        std::vector<ScanFile> scans;
        std::vector<Workstation> stations;
        QStringList folders;
        for (int s = 0; s < kStations; ++s) {
            stations.push_back(Workstation{scratch.location(), work / QStringLiteral("oplever"),
                                           work / QStringLiteral("data")});
            folders << work / QStringLiteral("scans/ws%1").arg(s);
            for (int i = 0; i < contents; ++i) {
                const QString folder = folders.back() + QStringLiteral("/K%1").arg(i % 2);
                makeFolder(folder);
                ScanFile scan{QFile::encodeName(folder),
                              QByteArray::number(700 + s) + '_' +
                                  QByteArray::number(i).rightJustified(4, '0') + ".TIF",
                              tinyTiff() + "#content " + QByteArray::number(i)};
                writeFile(QFile::decodeName(scan.path()), scan.content);
                scans.push_back(std::move(scan));
            }
        }
        makeFolder(work / QStringLiteral("data"));

        const std::vector<std::unique_ptr<QProcess>> running =
            startTogether(scratch.location(), stations, folders);
        QStringList batches;
        for (int s = 0; s < kStations; ++s) {
            ASSERT_TRUE(running[s]->waitForFinished(600000));
            const QByteArray out = running[s]->readAllStandardOutput();
            const QByteArray err = running[s]->readAllStandardError();
            // Files left in their folders (the same content) end a run with 3.
            EXPECT_TRUE(running[s]->exitCode() == 0 || running[s]->exitCode() == 3)
                << "workstation " << s << ": " << err.toStdString();
            batches << batchOf(out);
            leftAsSame += out.count("same content");
        }
        batches.sort();
        EXPECT_EQ(batches.join(u' ').toStdString(), "00 01");

        const InvariantInput input{
            scans, {work / QStringLiteral("oplever")}, scratch.location(), {}, {}};
        const auto checked = [&](const char* when) {
            SCOPED_TRACE(when);
            const InvariantReport report = checkInvariant(input, Moment::AtRest);
            EXPECT_TRUE(report.holds()) << report.describe();
            // Each content once: one record, one fingerprint, one exported scan.
            EXPECT_EQ(report.records, contents) << report.describe();
            EXPECT_EQ(report.exported, contents) << report.describe();
            EXPECT_EQ(report.inScanFolder, contents) << report.describe();
            EXPECT_EQ(static_cast<qint64>(fingerprintRows(scratch.location()).size()), contents);
            violations += report.violations.size();
        };
        checked("after the run");

        // The next start finishes or undoes what a run left; nothing may change.
        const Workstation next{scratch.location(), work / QStringLiteral("oplever"),
                               work / QStringLiteral("data")};
        makeFolder(work / QStringLiteral("empty"));
        const auto again =
            runOpleverAt(next, {QStringLiteral("intake"), work / QStringLiteral("empty")});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        checked("after the next start");
    }
    recordFigure(
        QStringLiteral("same contents at two workstations on a numeric BATCHNUMMER (%1): "
                       "%2 rounds of %3 contents, %4 scans left as the same content, "
                       "invariant violations %5")
            .arg(engine == Engine::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"))
            .arg(rounds)
            .arg(contents)
            .arg(leftAsSame)
            .arg(violations));
}

INSTANTIATE_TEST_SUITE_P(NumericBatch, SameContent, kBothEngines, engineName);

const Office kOffices[] = {
    {"PostgresOwnExportRoots", Engine::Postgres, ExportRoots::OnePerWorkstation},
    {"SqliteSharedExportRoot", Engine::Sqlite, ExportRoots::Shared},
    {"PostgresSharedExportRoot", Engine::Postgres, ExportRoots::Shared},
    {"SqliteOwnExportRoots", Engine::Sqlite, ExportRoots::OnePerWorkstation},
};

INSTANTIATE_TEST_SUITE_P(Offices, Workstations, testing::ValuesIn(kOffices),
                         [](const testing::TestParamInfo<Office>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Two workstations on a register whose index TIFFNUMMER lets a name in twice,
// taking in folders with the same names and the same contents at the same
// moment, while a third marks records again and again and each of the
// two has a move refused, so that records go out again with a mark in
// flight. No name may be stored twice, no record may stay without its scan
// in an export folder, no scan there without its record: after the run and
// after the next start.

struct PlainIndexOffice {
    const char* name;
    Engine engine;
    bool fingerprints; // the register keeps SCANBESTAND
};

void PrintTo(const PlainIndexOffice& office, std::ostream* os) {
    *os << office.name;
}

// Another workstation that marks the records of the workstations' own names
// (reserve1, as finding a name registered does) again and again, holding
// each mark a moment: those are the records that go out again.
class Marker {
  public:
    explicit Marker(const RegisterLocation& location)
        : location_(location), thread_([this] { work(); }) {}
    ~Marker() {
        stop_ = true;
        thread_.join();
    }
    qint64 marks() const { return marks_; }

  private:
    void work() {
        const QString name = QStringLiteral("marker");
        const bool sqlite = location_.engine == Engine::Sqlite;
        // SQLite's waiting writers poll: the marker leaves them room to get in.
        const int holdMs = sqlite ? 10 : 30;
        const int pauseMs = sqlite ? 40 : 1;
        {
            QSqlDatabase db = addRegisterConnection(location_, name);
            if (db.open()) {
                QSqlQuery query(db);
                while (!stop_) {
                    const bool marked =
                        query.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                          : QStringLiteral("BEGIN")) &&
                        query.exec(QStringLiteral("UPDATE TEKENINGANALOOG SET reserve1 = true "
                                                  "WHERE TIFFNUMMER LIKE 'W%'"));
                    QThread::msleep(holdMs);
                    if (marked && query.exec(QStringLiteral("COMMIT"))) {
                        ++marks_;
                    } else {
                        query.exec(QStringLiteral("ROLLBACK"));
                    }
                    QThread::msleep(pauseMs);
                }
                query.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    RegisterLocation location_;
    std::atomic<bool> stop_ = false;
    std::atomic<qint64> marks_ = 0;
    std::thread thread_;
};

// Writes `content` at `path` unless something stands there already.
bool placeIfFree(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, content.constData(), content.size()) == content.size();
    ::close(fd);
    return written;
}

// The batch folder a start made below `exportRoot`, once there is one (the
// journal's folder is hidden).
QString firstBatchFolder(const QString& exportRoot) {
    const QStringList made = QDir(exportRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return made.isEmpty() ? QString() : exportRoot + u'/' + made.front();
}

class PlainIndexRaces : public testing::TestWithParam<PlainIndexOffice> {};

TEST_P(PlainIndexRaces, SameNamesAndContentsWithMarksInFlightDuringTakeOuts) {
    const PlainIndexOffice& office = GetParam();
    OPLEVER_REQUIRE_ENGINE(office.engine);
    constexpr int kStations = 2;
    const int rounds =
        static_cast<int>(environmentNumber("OPLEVER_PLAIN_INDEX_ROUNDS", longMode() ? 10 : 1));
    const int shared = longMode() ? 150 : 60;
    const int own = longMode() ? 40 : 12;
    const QByteArray blocker = "another drawing of the same name";

    qint64 takeOuts = 0, marks = 0, violations = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchRegister scratch(office.engine);
        scratch.exec(QStringLiteral("DROP INDEX TIFFNUMMER"));
        scratch.exec(
            office.engine == Engine::Sqlite
                ? QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)")
                : QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"));
        if (!office.fingerprints) {
            scratch.exec(QStringLiteral("DROP TABLE SCANBESTAND"));
        }
        TempFolder work;
        ScanTree tree(work / QStringLiteral("scans"));
        std::vector<Workstation> stations;
        QStringList folders;
        for (int s = 0; s < kStations; ++s) {
            stations.push_back(Workstation{scratch.location(),
                                           work / QStringLiteral("oplever-ws%1").arg(s),
                                           work / QStringLiteral("data")});
            folders << tree.folder(QStringLiteral("ws%1").arg(s));
        }
        // The same names with the same bytes at both, the case of some
        // typed otherwise at the second; and names of each one's own.
        for (int i = 0; i < shared; ++i) {
            const QString sub = QStringLiteral("K%1").arg(i % 2);
            const ScanFile first = tree.add(QStringLiteral("ws0/") + sub, sharedName(i, 0));
            const QString folder = tree.folder(QStringLiteral("ws1/") + sub);
            makeFolder(folder);
            ScanFile copy{QFile::encodeName(folder), sharedName(i, 1), first.content};
            ASSERT_TRUE(placeIfFree(copy.path(), copy.content));
            tree.scans.push_back(copy);
        }
        for (int s = 0; s < kStations; ++s) {
            for (int i = 0; i < own; ++i) {
                tree.add(QStringLiteral("ws%1/K%2").arg(s).arg(i % 2), ownName(i, s));
            }
        }
        makeFolder(work / QStringLiteral("data"));

        // A file of one of its own names waits in each one's export folder,
        // so that move is refused and the records from there on go out again.
        std::vector<PlacedFile> placed;
        const auto run = [&](bool block) {
            const Marker marker(scratch.location());
            const std::vector<std::unique_ptr<QProcess>> running =
                startTogether(scratch.location(), stations, folders);
            // Placed as soon as each start has made its batch folder.
            std::vector<bool> looked(kStations, !block);
            for (int tries = 0;
                 tries < 60000 && std::count(looked.begin(), looked.end(), false) > 0; ++tries) {
                for (int s = 0; s < kStations; ++s) {
                    const QString batchFolder = firstBatchFolder(stations[s].exportRoot);
                    if (looked[s] || batchFolder.isEmpty()) {
                        continue;
                    }
                    looked[s] = true;
                    const QByteArray path =
                        QFile::encodeName(batchFolder) + '/' + ownName((own - 3) | 1, s);
                    if (placeIfFree(path, blocker)) {
                        placed.push_back({path, blocker});
                    } else {
                        std::cout << "[ too late ] " << path.toStdString() << std::endl;
                    }
                }
                QThread::usleep(200);
            }
            qint64 refused = 0;
            for (int s = 0; s < kStations; ++s) {
                EXPECT_TRUE(running[s]->waitForFinished(600000));
                const QString message = failureMessage(running[s]->readAllStandardError());
                if (block && message.startsWith(QLatin1String("Failure 32: "))) {
                    ++refused;
                } else {
                    EXPECT_EQ(running[s]->exitCode(), 0)
                        << "workstation " << s << ": " << message.toStdString();
                }
            }
            marks += marker.marks();
            if (block) {
                EXPECT_EQ(refused, static_cast<qint64>(placed.size()))
                    << "a move onto a file placed in the export folder was not refused";
            }
            return refused;
        };
        const auto check = [&](const char* moment) {
            const InvariantReport report =
                checkInvariant(InvariantInput{tree.scans,
                                              {stations[0].exportRoot, stations[1].exportRoot},
                                              scratch.location(),
                                              {},
                                              placed},
                               Moment::AtRest);
            EXPECT_TRUE(report.holds()) << moment << ":\n" << report.describe();
            violations += report.violations.size();
            return report;
        };

        takeOuts += run(true);
        check("after the run");
        EXPECT_EQ(run(false), 0);
        const InvariantReport atRest = check("after the next start");
        // Every name in once: the shared ones at one of the two.
        EXPECT_EQ(atRest.exported, shared + kStations * own) << atRest.describe();
        EXPECT_EQ(atRest.records, shared + kStations * own) << atRest.describe();
    }
    recordFigure(QStringLiteral("plain index %1: %2 rounds of %3 workstations on %4 shared names "
                                "(same contents), %5 moves refused with records taken out during "
                                "%6 marks by a third, invariant violations %7 (names twice, "
                                "records without their scan, scans without their record)")
                     .arg(QString::fromLatin1(office.name))
                     .arg(rounds)
                     .arg(kStations)
                     .arg(shared)
                     .arg(takeOuts)
                     .arg(marks)
                     .arg(violations));
}

const PlainIndexOffice kPlainIndexOffices[] = {
    {"Sqlite", Engine::Sqlite, false},
    {"SqliteWithFingerprints", Engine::Sqlite, true},
    {"Postgres", Engine::Postgres, false},
    {"PostgresWithFingerprints", Engine::Postgres, true},
};

INSTANTIATE_TEST_SUITE_P(PlainIndex, PlainIndexRaces, testing::ValuesIn(kPlainIndexOffices),
                         [](const testing::TestParamInfo<PlainIndexOffice>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
