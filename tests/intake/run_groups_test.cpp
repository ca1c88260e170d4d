// The groups of an intake run over several folders: a group may hold the
// last scans of one folder and the first of the next ones, and grows 1, 5,
// 25, ... once per run. What the register, the folders and the observer see
// stays as if the folders were taken in one after another.
#include "common/folder_listing.h"
#include "common/text.h"
#include "intake/intake.h"
#include "intake_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

const QString kBatch = QStringLiteral("07");

// Each folder below the scan folder with the scans it holds, in the run's order.
using Layout = std::vector<std::pair<QString, QStringList>>;

// `folders` folders K01, K02, ... of `each` scans: 101_0001.TIF, ...
Layout foldersOf(int folders, int each) {
    Layout layout;
    for (int k = 1; k <= folders; ++k) {
        QStringList names;
        for (int i = 1; i <= each; ++i) {
            names << QStringLiteral("%1_%2.TIF").arg(100 + k).arg(i, 4, 10, QLatin1Char('0'));
        }
        layout.emplace_back(QStringLiteral("K%1").arg(k, 2, 10, QLatin1Char('0')), names);
    }
    return layout;
}

// Writes down the observer's calls, groups among them, and asks to stop once
// `stopAfter` files are done.
class GroupObserver : public intake::IntakeObserver {
  public:
    void folderListed(const FileList& files) override {
        events << QStringLiteral("listed %1 %2")
                      .arg(QFileInfo(files.folder).fileName())
                      .arg(files.names.size());
    }
    void folderStarted(qint64 count) override { events << QStringLiteral("max %1").arg(count); }
    void groupStarted(qint64 files) override {
        events << QStringLiteral("group %1").arg(files);
        groups.push_back(files);
    }
    void fileStarted(qint64 index, const QString& name) override {
        events << QStringLiteral("file %1 %2").arg(index).arg(name);
    }
    void fileDone(qint64 index) override {
        events << QStringLiteral("value %1").arg(index);
        ++done;
    }
    bool stopAsked() override { return stopAfter >= 0 && done >= stopAfter; }

    QStringList events;
    std::vector<qint64> groups;
    qint64 stopAfter = -1;
    qint64 done = 0;
};

// The calls a run over `layout` makes when every scan goes in, its groups
// taking `groups` files each: per folder its listing, its count, and each
// file in hand and done, with each group told before its first file.
QStringList eventsOfARun(const Layout& layout, const std::vector<qint64>& groups) {
    QStringList events;
    qint64 handled = 0;
    qint64 nextGroupAt = 0;
    std::size_t group = 0;
    for (const auto& [folder, names] : layout) {
        events << QStringLiteral("listed %1 %2").arg(folder).arg(names.size());
        if (!names.isEmpty()) {
            events << QStringLiteral("max %1").arg(names.size());
        }
        for (qsizetype i = 0; i < names.size(); ++i, ++handled) {
            if (handled == nextGroupAt && group < groups.size()) {
                events << QStringLiteral("group %1").arg(groups[group]);
                nextGroupAt += groups[group++];
            }
            events << QStringLiteral("file %1 %2").arg(i).arg(names[i]);
            events << QStringLiteral("value %1").arg(i);
        }
    }
    return events;
}

// The bytes of the file at `path`, a name no text can hold.
QByteArray bytesAt(const QByteArray& path) {
    QByteArray bytes;
    if (std::FILE* file = std::fopen(path.constData(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            bytes.append(buffer, qsizetype(n));
        }
        std::fclose(file);
    }
    return bytes;
}

// A register, a scan folder with its subfolders and the batch's export folder.
class RunGroups {
  public:
    explicit RunGroups(Engine engine) : scratch(engine), reg(scratch.open()) {
        EXPECT_TRUE(QDir().mkpath(exportpad));
        EXPECT_TRUE(QDir().mkpath(scans));
    }

    QString folder(const QString& name) const { return scans + QLatin1Char('/') + name; }
    QString scan(const QString& folderName, const QString& name) const {
        return folder(folderName) + QLatin1Char('/') + name;
    }
    // Every scan's bytes tell its folder and name apart.
    static QString tagOf(const QString& folderName, const QString& name) {
        return folderName + QLatin1Char('/') + name;
    }

    void put(const Layout& layout) {
        for (const auto& [folderName, names] : layout) {
            ASSERT_TRUE(QDir().mkpath(folder(folderName)));
            for (const QString& name : names) {
                putScan(scan(folderName, name), tagOf(folderName, name));
            }
        }
    }

    std::optional<Failure> run() {
        return failureOf([&] {
            intake::runIntake(*reg, scans, listSubfolders(scans), kBatch, exportpad, observer,
                              counts, kTakeInAtOnce);
        });
    }

    // TIFFNUMMER of every drawing record, in name order.
    QStringList registered() const {
        QStringList names;
        for (const auto& row : scratch.rows(QStringLiteral(
                 "SELECT TIFFNUMMER, BATCHNUMMER FROM TEKENINGANALOOG ORDER BY TIFFNUMMER"))) {
            names << row[0].toString();
            EXPECT_EQ(row[1].toString(), kBatch) << row[0].toString().toStdString();
        }
        return names;
    }

    qint64 count(const char* table) const {
        return scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toLongLong();
    }

    // The move journals a run left for the next start.
    QStringList journals() const {
        return QDir(work / QStringLiteral("oplever/.oplever-journal"))
            .entryList({QStringLiteral("*.journal")}, QDir::Files);
    }

    // The scan is in the export folder with its bytes and gone from its folder,
    // or (not `taken`) still in its folder, untouched, and not exported.
    void expectWhereItLies(const QString& folderName, const QString& name, bool taken) const {
        SCOPED_TRACE((folderName + QLatin1Char('/') + name).toStdString());
        const QByteArray bytes = scanBytes(tagOf(folderName, name));
        if (taken) {
            EXPECT_EQ(readFile(exportpad + QLatin1Char('/') + name), bytes);
            EXPECT_FALSE(QFileInfo::exists(scan(folderName, name)));
        } else {
            EXPECT_EQ(readFile(scan(folderName, name)), bytes);
            EXPECT_FALSE(QFileInfo::exists(exportpad + QLatin1Char('/') + name));
        }
    }

    TempFolder work;
    ScratchRegister scratch;
    std::unique_ptr<Register> reg;
    QString exportpad = work / QStringLiteral("oplever/07");
    QString scans = work / QStringLiteral("scans");
    GroupObserver observer;
    intake::IntakeCounts counts;
};

class RunGroupsTest : public testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        at.emplace(GetParam());
    }
    std::optional<RunGroups> at;
};

struct GrowthCase {
    const char* name;
    Layout layout;
    std::vector<qint64> groups; // the files each group takes
};

void PrintTo(const GrowthCase& c, std::ostream* os) {
    *os << c.name;
}

Layout withEmptyFolders() {
    Layout layout = foldersOf(3, 3);
    layout.insert(layout.begin() + 1, {QStringLiteral("K01a"), {}});
    layout.insert(layout.begin() + 3, {QStringLiteral("K02a"), {}});
    return layout;
}

// The growth is counted over the run: ten folders of twenty scans make the
// groups one folder of two hundred makes.
const GrowthCase kGrowthCases[] = {
    {"TenFoldersOfThree", foldersOf(10, 3), {1, 5, 24}},
    {"OneFolderOfTwoHundred", foldersOf(1, 200), {1, 5, 25, 125, 44}},
    {"TenFoldersOfTwenty", foldersOf(10, 20), {1, 5, 25, 125, 44}},
    {"FoldersWithoutScansBetween", withEmptyFolders(), {1, 5, 3}},
};

class RunGrowthTest : public testing::TestWithParam<std::tuple<Engine, GrowthCase>> {};

TEST_P(RunGrowthTest, GroupsRunOnAcrossFoldersAndEveryFolderIsFollowedAsBefore) {
    OPLEVER_REQUIRE_ENGINE(std::get<0>(GetParam()));
    const GrowthCase& c = std::get<1>(GetParam());
    RunGroups at(std::get<0>(GetParam()));
    at.put(c.layout);

    const auto failure = at.run();

    ASSERT_FALSE(failure.has_value()) << userMessage(*failure).toStdString();
    EXPECT_EQ(at.observer.groups, c.groups);
    // Per folder: listed, its count, each file in hand and done with its
    // index in the folder; groups are told where they start, inside a folder.
    EXPECT_EQ(at.observer.events, eventsOfARun(c.layout, c.groups));
    QStringList all;
    qint64 withScans = 0;
    for (const auto& [folder, names] : c.layout) {
        all << names;
        withScans += names.isEmpty() ? 0 : 1;
        for (const QString& name : names) {
            at.expectWhereItLies(folder, name, true);
        }
    }
    all.sort();
    EXPECT_EQ(at.registered(), all);
    EXPECT_EQ(at.count("SCANBESTAND"), all.size());
    EXPECT_EQ(at.counts.registered, all.size());
    EXPECT_EQ(at.counts.alreadyRegistered, 0);
    EXPECT_TRUE(at.counts.left.empty());
    EXPECT_EQ(at.counts.foldersTakenIn, withScans);
    EXPECT_TRUE(at.journals().isEmpty());
}

std::string growthCaseName(const testing::TestParamInfo<std::tuple<Engine, GrowthCase>>& info) {
    return engineName(testing::TestParamInfo<Engine>(std::get<0>(info.param), info.index)) + "_" +
           std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Runs, RunGrowthTest,
                         testing::Combine(kBothEngines, testing::ValuesIn(kGrowthCases)),
                         growthCaseName);

struct TwinCase {
    const char* name;
    const char* secondCopy; // the name K3 holds of K2's 300_0001.TIF
    bool caseFoldingIndex;  // the index TIFFNUMMER takes letters of either case as one
};

void PrintTo(const TwinCase& c, std::ostream* os) {
    *os << c.name;
}

const TwinCase kTwinCases[] = {
    {"SameName", "300_0001.TIF", false},
    {"OtherLetterCase", "300_0001.tif", true},
};

class NameInTwoFoldersTest : public testing::TestWithParam<std::tuple<Engine, TwinCase>> {};

// The second copy falls within the bound of the group that takes the first:
// the group ends before it, and it finds the first copy's record once that
// is stored, as if the folders were taken in one after another.
TEST_P(NameInTwoFoldersTest, TheFirstCopyGoesInAndTheSecondFindsItsRecord) {
    const Engine engine = std::get<0>(GetParam());
    OPLEVER_REQUIRE_ENGINE(engine);
    const TwinCase& c = std::get<1>(GetParam());
    RunGroups at(engine);
    if (c.caseFoldingIndex) {
        at.scratch.exec(QStringLiteral("DROP INDEX TIFFNUMMER"));
        at.scratch.exec(engine == Engine::Sqlite
                            ? QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                             "(TIFFNUMMER COLLATE NOCASE)")
                            : QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                             "(lower(TIFFNUMMER))"));
        at.reg = at.scratch.open();
    }
    const QString twin = QString::fromLatin1(c.secondCopy);
    const Layout layout{{"K1", {"100_0001.TIF", "100_0002.TIF"}},
                        {"K2", {"200_0001.TIF", "300_0001.TIF"}},
                        {"K3", {twin, "400_0001.TIF"}}};
    at.put(layout);

    const auto failure = at.run();

    ASSERT_FALSE(failure.has_value()) << userMessage(*failure).toStdString();
    // The second group spans K1 and K2 and ends before K3's copy.
    EXPECT_EQ(at.observer.groups, (std::vector<qint64>{1, 3, 2}));
    EXPECT_EQ(at.observer.events, eventsOfARun(layout, {1, 3, 2}));
    EXPECT_EQ(at.registered(), (QStringList{"100_0001.TIF", "100_0002.TIF", "200_0001.TIF",
                                            "300_0001.TIF", "400_0001.TIF"}));
    EXPECT_TRUE(at.scratch
                    .scalar(QStringLiteral(
                        "SELECT reserve1 FROM TEKENINGANALOOG WHERE TIFFNUMMER = '300_0001.TIF'"))
                    .toBool());
    at.expectWhereItLies(QStringLiteral("K2"), QStringLiteral("300_0001.TIF"), true);
    EXPECT_EQ(readFile(at.scan(QStringLiteral("K3"), twin)),
              scanBytes(RunGroups::tagOf(QStringLiteral("K3"), twin)));
    EXPECT_EQ(at.counts.registered, 5);
    EXPECT_EQ(at.counts.alreadyRegistered, 1);
}

std::string twinCaseName(const testing::TestParamInfo<std::tuple<Engine, TwinCase>>& info) {
    return engineName(testing::TestParamInfo<Engine>(std::get<0>(info.param), info.index)) + "_" +
           std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Names, NameInTwoFoldersTest,
                         testing::Combine(kBothEngines, testing::ValuesIn(kTwinCases)),
                         twinCaseName);

// Names that are not valid UTF-8 in a middle folder: its other scans go in,
// even those in a group with the folder before, then the run ends before the
// next folder, of which nothing is stored.
TEST_P(RunGroupsTest, UnreadableNamesInAMiddleFolderEndTheRunAfterItsOtherScans) {
    SKIP_ON_WINDOWS("names are UTF-16, so none is undecodable");
    const Layout layout{{"K1", {"100_0001.TIF", "100_0002.TIF"}},
                        {"K2", {"200_0001.TIF", "200_0002.TIF"}},
                        {"K3", {"300_0001.TIF", "300_0002.TIF"}}};
    at->put(layout);
    const QByteArray unreadable =
        QFile::encodeName(at->folder(QStringLiteral("K2"))) + "/20\xff_3.TIF";
    std::FILE* file = std::fopen(unreadable.constData(), "wb");
    ASSERT_NE(file, nullptr);
    const QByteArray bytes = scanBytes(QStringLiteral("unreadable name"));
    ASSERT_EQ(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file),
              std::size_t(bytes.size()));
    std::fclose(file);

    const auto failure = at->run();

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::TiffNameRefused);
    EXPECT_TRUE(failure->text().contains(quoted(at->folder(QStringLiteral("K2")))))
        << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(QStringLiteral("20\\xff_3.TIF")))
        << failure->text().toStdString();
    EXPECT_EQ(at->observer.groups, (std::vector<qint64>{1, 3}));
    const Layout reached(layout.begin(), layout.begin() + 2);
    EXPECT_EQ(at->observer.events, eventsOfARun(reached, {1, 3}));
    EXPECT_EQ(at->registered(),
              (QStringList{"100_0001.TIF", "100_0002.TIF", "200_0001.TIF", "200_0002.TIF"}));
    for (const auto& [folder, names] : layout) {
        for (const QString& name : names) {
            at->expectWhereItLies(folder, name, folder != QLatin1String("K3"));
        }
    }
    EXPECT_EQ(bytesAt(unreadable), bytes);
    EXPECT_EQ(at->counts.registered, 4);
    EXPECT_EQ(at->counts.foldersTakenIn, 2);
}

struct StopCase {
    const char* name;
    qint64 stopAfter;   // files done when the stop is asked
    const char* before; // the file or folder the failure names
    bool beforeAFolder; // the stop falls between folders
    std::vector<qint64> groups;
    QStringList listed; // the folders the observer heard of
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// Three folders of three scans: groups of 1, 5 (K1's last two and all of
// K2) and 3.
const StopCase kStopCases[] = {
    {"BetweenGroupsInsideAFolder", 1, "K1/100_0002.TIF", false, {1}, {"K1"}},
    {"AtAFolderInsideAGroup", 3, "K2", true, {1, 5}, {"K1"}},
    {"InsideAGroupsSecondFolder", 4, "K2/200_0002.TIF", false, {1, 5}, {"K1", "K2"}},
    {"BetweenGroupsAndFolders", 6, "K3", true, {1, 5}, {"K1", "K2"}},
};

class SpanningStopTest : public testing::TestWithParam<std::tuple<Engine, StopCase>> {};

// What was done stays registered and moved; the records of a group's scans
// not moved yet are taken out again; the rest stays untouched in its folders.
TEST_P(SpanningStopTest, KeepsWhatWasDoneAndTakesOutTheRecordsOfScansNotMoved) {
    OPLEVER_REQUIRE_ENGINE(std::get<0>(GetParam()));
    const StopCase& c = std::get<1>(GetParam());
    RunGroups at(std::get<0>(GetParam()));
    const Layout layout{{"K1", {"100_0001.TIF", "100_0002.TIF", "100_0003.TIF"}},
                        {"K2", {"200_0001.TIF", "200_0002.TIF", "200_0003.TIF"}},
                        {"K3", {"300_0001.TIF", "300_0002.TIF", "300_0003.TIF"}}};
    at.put(layout);
    at.observer.stopAfter = c.stopAfter;

    const auto failure = at.run();

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::RunStopped);
    const QString before = at.scans + QLatin1Char('/') + QString::fromLatin1(c.before);
    EXPECT_TRUE(failure->text().contains(quoted(before))) << failure->text().toStdString();
    EXPECT_EQ(failure->text().contains(QStringLiteral("before the folder")), c.beforeAFolder)
        << failure->text().toStdString();
    EXPECT_EQ(at.observer.groups, c.groups);
    QStringList listed;
    for (const QString& event : at.observer.events) {
        if (event.startsWith(QLatin1String("listed "))) {
            listed << event.section(QLatin1Char(' '), 1, 1);
        }
    }
    EXPECT_EQ(listed, c.listed);

    QStringList taken;
    qint64 handled = 0;
    for (const auto& [folder, names] : layout) {
        for (const QString& name : names) {
            const bool done = handled++ < c.stopAfter;
            at.expectWhereItLies(folder, name, done);
            if (done) {
                taken << name;
            }
        }
    }
    EXPECT_EQ(at.registered(), taken);
    EXPECT_EQ(at.count("SCANBESTAND"), c.stopAfter);
    EXPECT_EQ(at.counts.registered, c.stopAfter);
    EXPECT_TRUE(at.journals().isEmpty()) << at.journals().join(QLatin1Char(' ')).toStdString();
}

std::string stopCaseName(const testing::TestParamInfo<std::tuple<Engine, StopCase>>& info) {
    return engineName(testing::TestParamInfo<Engine>(std::get<0>(info.param), info.index)) + "_" +
           std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Stops, SpanningStopTest,
                         testing::Combine(kBothEngines, testing::ValuesIn(kStopCases)),
                         stopCaseName);

// A move refused in a group that spans two folders takes out its own record
// and those of the group's scans after it, in that folder; a later run takes
// them in once the conflict is gone.
TEST_P(RunGroupsTest, ARefusedMoveInASpanningGroupTakesOutTheRecordsAfterIt) {
    const Layout layout{{"K1", {"100_0001.TIF", "100_0002.TIF"}},
                        {"K2", {"200_0001.TIF", "200_0002.TIF", "200_0003.TIF"}}};
    at->put(layout);
    const QString conflict = at->exportpad + QStringLiteral("/200_0002.TIF");
    putScan(conflict, QStringLiteral("an earlier scan"));

    const auto failure = at->run();

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::MoveTargetExists);
    EXPECT_TRUE(failure->text().contains(quoted(QStringLiteral("200_0002.TIF"))))
        << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(QStringLiteral("taken out of the register again")));
    EXPECT_TRUE(failure->text().contains(
        QStringLiteral("The new record of the 1 scan after it that had not moved yet was taken "
                       "out again too")))
        << failure->text().toStdString();
    EXPECT_EQ(at->observer.groups, (std::vector<qint64>{1, 4}));
    EXPECT_EQ(at->observer.events.last(), QStringLiteral("file 1 200_0002.TIF"));
    EXPECT_EQ(at->registered(), (QStringList{"100_0001.TIF", "100_0002.TIF", "200_0001.TIF"}));
    EXPECT_EQ(at->count("SCANBESTAND"), 3);
    EXPECT_EQ(at->counts.registered, 3);
    at->expectWhereItLies(QStringLiteral("K1"), QStringLiteral("100_0001.TIF"), true);
    at->expectWhereItLies(QStringLiteral("K1"), QStringLiteral("100_0002.TIF"), true);
    at->expectWhereItLies(QStringLiteral("K2"), QStringLiteral("200_0001.TIF"), true);
    EXPECT_EQ(readFile(at->scan(QStringLiteral("K2"), QStringLiteral("200_0002.TIF"))),
              scanBytes(RunGroups::tagOf(QStringLiteral("K2"), QStringLiteral("200_0002.TIF"))));
    EXPECT_EQ(readFile(conflict), scanBytes(QStringLiteral("an earlier scan")));
    at->expectWhereItLies(QStringLiteral("K2"), QStringLiteral("200_0003.TIF"), false);
    EXPECT_TRUE(at->journals().isEmpty());

    ASSERT_TRUE(QFile::remove(conflict));
    at->counts = {};
    ASSERT_FALSE(at->run().has_value());
    at->expectWhereItLies(QStringLiteral("K2"), QStringLiteral("200_0002.TIF"), true);
    at->expectWhereItLies(QStringLiteral("K2"), QStringLiteral("200_0003.TIF"), true);
    EXPECT_EQ(at->counts.registered, 2);
    EXPECT_EQ(at->counts.alreadyRegistered, 0);
}

// The register refuses the record of a folder's first scan, inside a group
// that started in the folder before: the scans before it stay in, and the
// observer hears of its folder before the scan the run stops at. A rule of
// PostgreSQL's own refuses it; the group's other records are then stored
// one by one up to that one.
TEST(RegisterRefusalInASpanningGroup, StopsTheRunAtTheRefusedScanOfTheNextFolder) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    RunGroups at(Engine::Postgres);
    const Layout layout{{"K1", {"100_0001.TIF", "100_0002.TIF"}},
                        {"K2", {"200_0001.TIF", "200_0002.TIF"}}};
    at.put(layout);
    at.scratch.exec(QStringLiteral(
        "CREATE FUNCTION refuse_one() RETURNS trigger AS $$ BEGIN IF NEW.TIFFNUMMER = "
        "'200_0001.TIF' THEN RAISE EXCEPTION 'not this one'; END IF; RETURN NEW; END $$ "
        "LANGUAGE plpgsql"));
    at.scratch.exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON TEKENINGANALOOG "
                                   "FOR EACH ROW EXECUTE FUNCTION refuse_one()"));

    const auto failure = at.run();

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::RegisterRefused) << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(QStringLiteral("not this one")))
        << failure->text().toStdString();
    EXPECT_EQ(at.observer.groups, (std::vector<qint64>{1, 3}));
    EXPECT_EQ(at.observer.events.mid(at.observer.events.size() - 4),
              (QStringList{"value 1", "listed K2 2", "max 2", "file 0 200_0001.TIF"}));
    EXPECT_EQ(at.registered(), (QStringList{"100_0001.TIF", "100_0002.TIF"}));
    at.expectWhereItLies(QStringLiteral("K1"), QStringLiteral("100_0002.TIF"), true);
    at.expectWhereItLies(QStringLiteral("K2"), QStringLiteral("200_0001.TIF"), false);
    at.expectWhereItLies(QStringLiteral("K2"), QStringLiteral("200_0002.TIF"), false);
    EXPECT_EQ(at.counts.registered, 2);
    EXPECT_EQ(at.counts.foldersTakenIn, 2);
    EXPECT_TRUE(at.journals().isEmpty());
}

// vul_database on a folder its caller listed: a run of its own over that
// folder, whose listing the caller tells; its groups grow from the counts
// the caller's run has reached.
TEST_P(RunGroupsTest, VulDatabaseTakesInOneListedFolder) {
    const Layout layout{{"K1", {"100_0001.TIF", "100_0002.TIF", "100_0003.TIF"}}};
    at->put(layout);
    const FileList files =
        listMatchingFiles(at->folder(QStringLiteral("K1")), QString::fromLatin1(kScanPattern));

    const auto failure = failureOf([&] {
        intake::vul_database(*at->reg, files, kBatch, at->exportpad, at->observer, at->counts,
                             kTakeInAtOnce);
    });

    ASSERT_FALSE(failure.has_value()) << userMessage(*failure).toStdString();
    EXPECT_EQ(at->observer.events, eventsOfARun(layout, {1, 2}).mid(1)); // no listing
    EXPECT_EQ(at->registered(), layout.front().second);
    for (const QString& name : layout.front().second) {
        at->expectWhereItLies(QStringLiteral("K1"), name, true);
    }
    EXPECT_EQ(at->counts.foldersTakenIn, 1);
    EXPECT_TRUE(at->journals().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, RunGroupsTest, kBothEngines, engineName);

} // namespace
