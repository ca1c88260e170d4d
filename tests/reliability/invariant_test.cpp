// The checker that every reliability test leans on must itself see each kind
// of broken state; here it meets them made by hand.
#include "reliability_support.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace oplever;
using namespace oplever::reliability;
using namespace oplever::test;

namespace {

// Each parametrised case builds a fresh World: a temporary work folder, its own SQLite register,
// scan folders below work/scans and one export root (work/oplever) holding batch folder "00".
// Nothing carries over from one state to the next.
struct World {
    TempFolder work;
    ScratchRegister scratch{Engine::Sqlite};
    ScanTree tree{work / QStringLiteral("scans")};
    QString exportRoot = work / QStringLiteral("oplever");
    QString batchFolder = exportRoot + QStringLiteral("/00");

    // Three scans in two scan folders, one with a lower-case extension. The batch folder is made
    // up front so that exported() paths and the renames into them work.
    World() {
        tree.add(QStringLiteral("K1"), "111_1111.TIF");
        tree.add(QStringLiteral("K1"), "B222_2222.TIF");
        tree.add(QStringLiteral("K2"), "333_3333.tif");
        makeFolder(batchFolder);
    }

    // Every scan, the one export root and the scratch register, with nothing pre-registered and
    // nothing placed; a state's make step may add to these before the check.
    InvariantInput input() const {
        return InvariantInput{tree.scans, {exportRoot}, scratch.location(), {}, {}};
    }
    // Where a finished move leaves `scan`: batch folder "00" under its raw name bytes.
    QByteArray exported(const ScanFile& scan) const {
        return QFile::encodeName(batchFolder) + '/' + scan.name;
    }
    // Stores a drawing record holding only its TIFFNUMMER; the bytes are read as UTF-8, which
    // suits the ASCII names used here.
    void registerName(const QByteArray& name) const {
        scratch.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER) VALUES (?)"),
                     {QString::fromUtf8(name)});
    }
    // What a finished move leaves: the file in the export folder, its record stored.
    void takeIn(const ScanFile& scan) const {
        registerName(scan.name);
        ASSERT_EQ(::rename(scan.path().constData(), exported(scan).constData()), 0);
    }
};

// One hand-made state: its name, the step that brings it about on the World and the input, the
// text expected among the violations at rest, and whether it must be tolerated just after a kill.
struct BrokenState {
    const char* name;
    std::function<void(World&, InvariantInput&)> make;
    // Expected in the violations at rest; empty where the state is sound.
    const char* violationAtRest;
    // Tolerated right after a kill, for the next start to finish.
    bool awaitsRecovery;
};

// Lets gtest print a parameter as the state's name.
void PrintTo(const BrokenState& state, std::ostream* os) {
    *os << state.name;
}

class InvariantCheckerTest : public testing::TestWithParam<BrokenState> {};

// Each state is checked at both moments. At rest, a state with no expected text must hold, and any
// other must fail with that text in one of its violations. Just after a kill, a recoverable state
// must hold and be listed as awaiting recovery; every other state must get the same verdict as at
// rest.
TEST_P(InvariantCheckerTest, SeesTheState) {
    World world;
    InvariantInput input = world.input();
    GetParam().make(world, input);

    const InvariantReport atRest = checkInvariant(input, Moment::AtRest);
    const InvariantReport afterKill = checkInvariant(input, Moment::AfterInterruption);

    const QString expected = QString::fromUtf8(GetParam().violationAtRest);
    if (expected.isEmpty()) {
        EXPECT_TRUE(atRest.holds()) << atRest.describe();
    } else {
        ASSERT_FALSE(atRest.holds()) << "the checker missed the state";
        EXPECT_TRUE(atRest.violations.join(u'\n').contains(expected)) << atRest.describe();
    }
    if (GetParam().awaitsRecovery) {
        EXPECT_TRUE(afterKill.holds()) << afterKill.describe();
        EXPECT_FALSE(afterKill.awaitingRecovery.isEmpty()) << afterKill.describe();
    } else {
        EXPECT_EQ(afterKill.holds(), atRest.holds()) << afterKill.describe();
    }
}

// At rest, a case with expected text must break the invariant; after a kill, only the two cases
// marked true may hold where rest does not.
const BrokenState kStates[] = {
    {"NothingTakenIn", [](World&, InvariantInput&) {}, "", false},
    {"AllTakenIn",
     [](World& w, InvariantInput&) {
         for (const ScanFile& scan : w.tree.scans) {
             w.takeIn(scan);
         }
     },
     "", false},
    {"TemporaryLeftBesideTheScans",
     [](World& w, InvariantInput&) {
         // A hidden temporary in the batch folder bears no scan's name, so it must pass at rest:
         // it counts as a leftover, not a violation.
         writeFile(w.batchFolder + QStringLiteral("/.oplever-move-Ab12Cd"), "half");
     },
     "", false},
    {"RegisteredNameFromAnEarlierBatch",
     [](World& w, InvariantInput& input) {
         // With the name listed in preRegistered, its record is not taken as one stored by the
         // run, so the scan left in its folder is not stranded.
         w.registerName("111_1111.TIF");
         input.preRegistered << QStringLiteral("111_1111.TIF");
     },
     "", false},
    {"ScanLost", [](World& w, InvariantInput&) { ::unlink(w.tree.scans[1].path().constData()); },
     "LOST:", false},
    {"ExportedWithoutRecord",
     [](World& w, InvariantInput&) {
         const ScanFile& scan = w.tree.scans[0];
         ::rename(scan.path().constData(), w.exported(scan).constData());
     },
     "without its drawing record", false},
    {"PartialCopyUnderTheScansName",
     [](World& w, InvariantInput&) {
         // The record is stored and the whole scan stays in its scan folder, but only its first 10
         // bytes stand in the export folder. Bad bytes are a violation even right after a kill.
         const ScanFile& scan = w.tree.scans[0];
         w.registerName(scan.name);
         writeFile(QFile::decodeName(w.exported(scan)), scan.content.left(10));
     },
     "wrong or partial bytes", false},
    {"ScanFolderCopyOverwritten",
     [](World& w, InvariantInput&) {
         writeFile(QFile::decodeName(w.tree.scans[2].path()), "garbage");
     },
     "wrong or partial bytes", false},
    {"SecondCopyInAnotherBatchFolder",
     [](World& w, InvariantInput&) {
         // An identical second copy in batch folder "01" still breaks "each scan once".
         const ScanFile& scan = w.tree.scans[0];
         w.takeIn(scan);
         makeFolder(w.exportRoot + QStringLiteral("/01"));
         writeFile(w.exportRoot + QStringLiteral("/01/") + QString::fromUtf8(scan.name),
                   scan.content);
     },
     "second copy", false},
    {"RegisteredButStillInItsScanFolder",
     [](World& w, InvariantInput&) { w.registerName(w.tree.scans[1].name); }, "STRANDED", true},
    {"CopiedAcrossButSourceNotYetRemoved",
     [](World& w, InvariantInput&) {
         // Full copy exported and record stored, source not yet removed: the state between copy
         // and unlink, left for the next start.
         const ScanFile& scan = w.tree.scans[2];
         w.registerName(scan.name);
         writeFile(QFile::decodeName(w.exported(scan)), scan.content);
     },
     "both in its scan folder", true},
    {"RecordForNoScan", [](World& w, InvariantInput&) { w.registerName("999_9999.TIF"); },
     "which no scan bears", false},
    {"NameRegisteredTwice",
     [](World& w, InvariantInput&) {
         // Past the unique index, as a register without it would allow.
         w.scratch.exec(QStringLiteral("DROP INDEX TIFFNUMMER"));
         // The second record holds the lower-cased name ("111_1111.tif"); the expected "registered
         // 2 times" means it must count as the same name as "111_1111.TIF".
         w.takeIn(w.tree.scans[0]);
         w.registerName(w.tree.scans[0].name.toLower());
     },
     "registered 2 times", false},
    {"LinkInsteadOfTheScan",
     [](World& w, InvariantInput&) {
         // The scan is renamed aside and a symbolic link to it stands under its name in the export
         // folder. The bytes read through the link are right, so only the link itself can give the
         // state away.
         const ScanFile& scan = w.tree.scans[0];
         w.registerName(scan.name);
         const QByteArray aside = scan.path() + ".aside";
         ::rename(scan.path().constData(), aside.constData());
         ::symlink(aside.constData(), w.exported(scan).constData());
     },
     "symbolic link", false},
    {"PlacedFileReplaced",
     [](World& w, InvariantInput& input) {
         // The file on disk holds other bytes than the input remembers for this path, so the
         // placed file counts as replaced.
         const QByteArray path = QFile::encodeName(w.batchFolder) + "/111_1111.TIF";
         writeFile(QFile::decodeName(path), "placed by the test");
         input.placed.push_back({path, "placed by the test, before"});
     },
     "replaced or removed", false},
    {"RegisterNoLongerOpens",
     [](World& w, InvariantInput&) { w.scratch.exec(QStringLiteral("DROP TABLE batch")); },
     "does not open again", false},
};

// Each case is named after its state, so state names must be unique and valid test-name
// characters.
INSTANTIATE_TEST_SUITE_P(States, InvariantCheckerTest, testing::ValuesIn(kStates),
                         [](const testing::TestParamInfo<BrokenState>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
