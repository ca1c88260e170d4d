/*
 * Checks the start step against both database engines, along with the two helpers it uses for
 * batch folders. `startRun` reads the stored batch numbers, works out the next one, and stores a
 * new batch record. It also makes the export root and the batch's export folder below it, and
 * reports the drawing count and the caller's recovery notes. The table of numbering cases pins how
 * a record's text is read, including rounding, exponents, nulls and 64-bit overflow. The remaining
 * start tests fix the order of steps: a root that cannot be made fails before any batch record,
 * while a problem with the batch folder fails after the record is stored, so the next start takes
 * the following number. `checkBatchFolderName` and `batchExportFolder` are then tested alone, and
 * a refused text must leave nothing on disk.
 */
#include "common/failure.h"
#include "startup/load_step.h"
#include "support/lasting_thread.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace oplever;
using namespace oplever::test;

namespace {

#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// A null QVariant that still carries the string type, inserted as a batch record whose batchnummer
// is NULL.
const QVariant kNull = QVariant(QMetaType(QMetaType::QString));

// One numbering scenario, giving the records stored before the start and what the start must then
// report or the failure it must raise.
struct NumberingCase {
    const char* name;
    QVariantList records;  // batchnummer of each batch record, in stored order
    QStringList list;      // the batch box's list afterwards
    QString batch;         // the new number; empty where the start fails
    FailureCode failure{}; // where it fails
};

// The new number is one above the largest number read from the start of a record, at least two
// digits wide. In MixedWidths the largest is 12, giving 13, and in Exponent 1E3 reads as 1000,
// giving 1001. Halves round to even (7.5 and 8.5 both become 8, giving 09). Text after the number
// is dropped ("1,9" reads 1), blanks inside are ignored (" 1 2 " reads 12), and -4 still gives 01.
// Int64Max fails because one more cannot fit in 64 bits.
const NumberingCase kNumberingCases[] = {
    {"EmptyTable", {}, {"00"}, "00"},
    {"MixedWidths", {"00", "07", "9", "12"}, {"00", "07", "9", "12", "13"}, "13"},
    {"OnlyZero", {"00"}, {"00", "01"}, "01"},
    {"NoLeadingNumber", {"abc"}, {"abc", "01"}, "01"},
    {"TrailingText", {"12abc", "5"}, {"12abc", "5", "13"}, "13"},
    {"HalfToEvenUp", {"7.5"}, {"7.5", "09"}, "09"},
    {"HalfToEvenDown", {"8.5"}, {"8.5", "09"}, "09"},
    {"HalfToZero", {"0.5"}, {"0.5", "01"}, "01"},
    {"Negative", {"-4"}, {"-4", "01"}, "01"},
    {"ThreeDigits", {"99"}, {"99", "100"}, "100"},
    {"Below16BitLimit", {"32766"}, {"32766", "32767"}, "32767"},
    // No 16-bit limit: these used to stop every start.
    {"At16BitLimit", {"32767"}, {"32767", "32768"}, "32768"},
    {"Beyond16Bits", {"40000", "3"}, {"40000", "3", "40001"}, "40001"},
    // A record without a number counts as 0 and is not listed.
    {"NullOnly", {kNull}, {"01"}, "01"},
    {"NullAmongNumbers", {"05", kNull, "04"}, {"05", "04", "06"}, "06"},
    {"BlanksIgnored", {" 1 2 "}, {" 1 2 ", "13"}, "13"},
    {"CommaEndsNumber", {"1,9"}, {"1,9", "02"}, "02"},
    {"Exponent", {"1E3"}, {"1E3", "1001"}, "1001"},
    {"Beyond64Bits", {"5", "1E19"}, {}, "", FailureCode::BatchNumberOverflow},
    {"Int64Max", {"9223372036854775807"}, {}, "", FailureCode::BatchNumberOverflow},
};

class NumberingTest : public testing::TestWithParam<std::tuple<Engine, NumberingCase>> {};

TEST_P(NumberingTest, StartWorksOutTheNextBatch) {
    const auto& [engine, c] = GetParam();
    OPLEVER_REQUIRE_ENGINE(engine);
    ScratchRegister scratch(engine);
    for (const QVariant& number : c.records) {
        scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES (?)"), {number});
    }
    TempFolder folder;
    const QString root = folder / QStringLiteral("oplever");
    auto reg = scratch.open();

    // A failing start must leave the batch table at its old row count and make nothing inside the
    // export root; a root that was never made also lists empty, so either outcome passes.
    if (c.batch.isEmpty()) {
        try {
            startup::startRun(*reg, root);
            FAIL() << "the start went on";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), c.failure);
        }
        EXPECT_EQ(scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toInt(),
                  c.records.size());
        EXPECT_EQ(QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        return;
    }

    const auto run = startup::startRun(*reg, root);
    EXPECT_EQ(run.batch, c.batch);
    EXPECT_EQ(run.batchList, c.list);
    // The export folder is the root joined with the new number, for MixedWidths root/13.
    EXPECT_EQ(run.exportpad, root + QLatin1Char('/') + c.batch);
    EXPECT_TRUE(QFileInfo(run.exportpad).isDir());
    const auto rows =
        scratch.rows(QStringLiteral("SELECT batchnummer, districtsnaam_kort, "
                                    "Organisatie_ontvangst, adres_ontvangst, plaats_ontvangst, "
                                    "postcodeontvangst FROM batch ORDER BY id"));
    // Ordering by id puts the new record last; its columns other than batchnummer hold the fixed
    // values the start writes.
    ASSERT_EQ(rows.size(), static_cast<size_t>(c.records.size() + 1));
    EXPECT_EQ(rows.back(),
              (QVariantList{c.batch, "Inn", "Velmaro", "Kornelaan 58", "Brammerveen", "7399 QX"}));
}

// Every case runs on both engines; the suffix keeps names such as EmptyTable_Sqlite and
// EmptyTable_Postgres apart.
INSTANTIATE_TEST_SUITE_P(Cases, NumberingTest,
                         testing::Combine(kBothEngines, testing::ValuesIn(kNumberingCases)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) +
                                    (std::get<0>(info.param) == Engine::Sqlite ? "_Sqlite"
                                                                               : "_Postgres");
                         });

// Fixture per engine: scratch is optional so that it is only built in SetUp after the engine
// check, and reg is the register the start works through.
class StartTest : public testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        scratch.emplace(GetParam());
        reg = scratch->open();
    }
    // Counts through scratch rather than reg, so the count does not depend on the register under
    // test.
    int batchRecords() const {
        return scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toInt();
    }
    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
    TempFolder folder;
};

TEST_P(StartTest, CountsTheDrawings) {
    // Three drawing rows, 0.TIF to 2.TIF, must give drawingCount 3.
    for (int i = 0; i < 3; ++i) {
        scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER) VALUES (?)"),
                      {QStringLiteral("%1.TIF").arg(i)});
    }
    EXPECT_EQ(startup::startRun(*reg, folder / QStringLiteral("oplever")).drawingCount, 3);
}

// The caller's step (finishing stopped runs' moves) sees the export root made
// and no new batch yet; what it reports comes back with the start.
TEST_P(StartTest, TheCallersStepRunsOnceTheRootIsThereBeforeTheBatchIsStored) {
    const QString root = folder / QStringLiteral("oplever");
    int calls = 0;
    const auto run = startup::startRun(*reg, root, [&](Register&, const QString& at) {
        ++calls;
        EXPECT_EQ(at, root);
        EXPECT_TRUE(QFileInfo(at).isDir());
        EXPECT_EQ(batchRecords(), 0);
        return QStringList{QStringLiteral("finished one move")};
    });
    // One call only, and the single batch record exists once the start has returned.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(run.recoveryNotes, QStringList{QStringLiteral("finished one move")});
    EXPECT_EQ(batchRecords(), 1);
}

// On a case-sensitive file system an existing folder whose name differs only in case is taken as
// the root: the batch folder goes under OpLever and no lowercase oplever appears beside it.
TEST_P(StartTest, ExportRootFoundUnderAnotherCaseIsUsedAsItIs) {
    SKIP_ON_WINDOWS("NTFS names ignore case");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("OpLever")));
    const auto run = startup::startRun(*reg, folder / QStringLiteral("oplever"));
    EXPECT_EQ(run.exportpad, folder / QStringLiteral("OpLever/00"));
    EXPECT_TRUE(QFileInfo(run.exportpad).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder / QStringLiteral("oplever")));
}

// Every missing parent of the root, here srv and scans, is made along with it.
TEST_P(StartTest, ExportRootOnAPathNotMadeYetIsMadeWithItsParents) {
    const auto run = startup::startRun(*reg, folder / QStringLiteral("srv/scans/oplever"));
    EXPECT_TRUE(QFileInfo(folder / QStringLiteral("srv/scans/oplever/00")).isDir());
    EXPECT_EQ(run.exportpad, folder / QStringLiteral("srv/scans/oplever/00"));
}

TEST_P(StartTest, ExportFoldersHonourTheUmaskAndAreNeverWorldWritable) {
    SKIP_ON_WINDOWS("POSIX file modes");
    // A mask of 0 still must not yield world-writable folders, so the start cannot simply rely on
    // the umask.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        // %1 takes the mask in decimal, so 022 gives umask18 and 077 gives umask63, and each mask
        // starts from a fresh root.
        const QString root = folder / QStringLiteral("umask%1/oplever").arg(mask);
        // The old umask is restored straight after the start, before any ASSERT can leave the
        // test, so later tests keep their mask.
        const mode_t previous = ::umask(mask);
        const auto run = startup::startRun(*reg, root);
        ::umask(previous);
        for (const QString& made : {root, run.exportpad}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
            // Of the permission bits, other-write must be clear, no bit the mask removes may be
            // set, and the owner must keep read, write and search.
            const mode_t mode = info.st_mode & 0777;
            EXPECT_EQ(mode & S_IWOTH, 0u) << made.toStdString();
            EXPECT_EQ(mode & mask, 0u) << made.toStdString();
            EXPECT_EQ(mode & S_IRWXU, S_IRWXU) << made.toStdString();
        }
    }
}

// A hidden folder differing only in case and a leading dot is not matched, so a plain oplever root
// is made.
TEST_P(StartTest, HiddenLookalikeIsNotTheExportRoot) {
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral(".OPLEVER")));
    const auto run = startup::startRun(*reg, folder / QStringLiteral("oplever"));
    EXPECT_EQ(run.exportpad, folder / QStringLiteral("oplever/00"));
    EXPECT_TRUE(QFileInfo(run.exportpad).isDir());
}

TEST_P(StartTest, PlainFileInPlaceOfTheRootStopsAfterTheBatchRecord) {
    // A plain file whose name matches the root apart from case stands where the root would be
    // found.
    writeFile(folder / QStringLiteral("OPLEVER"), "not a folder");
    try {
        startup::startRun(*reg, folder / QStringLiteral("oplever"));
        FAIL() << "started with a file as export root";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::ExportFolderUnavailable);
        // On Windows the typed name finds the file: names there ignore case.
        EXPECT_TRUE(failure.text().contains(folder / QStringLiteral("OPLEVER/00"),
                                            kOnWindows ? Qt::CaseInsensitive : Qt::CaseSensitive))
            << failure.what();
    }
    // The batch record is stored before the folder fails, so one record remains and the file is
    // left untouched.
    EXPECT_EQ(batchRecords(), 1);
    EXPECT_EQ(readFile(folder / QStringLiteral("OPLEVER")), QByteArray("not a folder"));
}

// The folder 00 already holds a scan, so the start must refuse it rather than export into it.
TEST_P(StartTest, ExistingExportFolderStopsTheStartAndTheNextTakesTheFollowingNumber) {
    const QString root = folder / QStringLiteral("oplever");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/00")));
    writeFile(root + QStringLiteral("/00/old.TIF"), "old scan");
    try {
        startup::startRun(*reg, root);
        FAIL() << "started into an existing export folder";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::ExportFolderExists);
        EXPECT_TRUE(failure.text().contains(root + QStringLiteral("/00"))) << failure.what();
    }
    EXPECT_EQ(batchRecords(), 1);
    EXPECT_EQ(readFile(root + QStringLiteral("/00/old.TIF")), QByteArray("old scan"));
    // The stored 00 record now counts, so the next start moves on to 01.
    EXPECT_EQ(startup::startRun(*reg, root).batch, QStringLiteral("01"));
}

// A plain file named file sits in the root's path, so the root cannot be made.
TEST_P(StartTest, UncreatableExportRootFailsBeforeAnyBatchRecord) {
    writeFile(folder / QStringLiteral("file"), "x");
    try {
        startup::startRun(*reg, folder / QStringLiteral("file/oplever"));
        FAIL() << "started without an export root";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::ExportRootUnavailable);
    }
    // The root is checked before the batch record is written, so no record is left behind.
    EXPECT_EQ(batchRecords(), 0);
}

TEST_P(StartTest, SimultaneousStartsNeverShareABatchNumber) {
    constexpr int kStarts = 6;
    std::vector<QString> batches(kStarts);
    std::vector<std::string> errors(kStarts);
    std::vector<test::LastingThread> threads;
    // Each thread opens its own register on the same database and writes only its own slot in
    // batches and errors, which are sized beforehand.
    for (int i = 0; i < kStarts; ++i) {
        // Each workstation has an export root of its own.
        threads.emplace_back([&, i] {
            try {
                auto own = Register::open(scratch->location());
                batches[i] = startup::startRun(*own, folder / QStringLiteral("ws%1").arg(i)).batch;
            } catch (const std::exception& e) {
                // Exceptions are kept as text rather than leaving the thread, and are checked only
                // after every join.
                errors[i] = e.what();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kStarts; ++i) {
        EXPECT_EQ(errors[i], "") << "start " << i;
    }
    QStringList sorted(batches.begin(), batches.end());
    sorted.sort();
    // Six starts must take six different numbers, 00 to 05, and store one record each.
    EXPECT_EQ(sorted, (QStringList{"00", "01", "02", "03", "04", "05"}));
    EXPECT_EQ(batchRecords(), kStarts);
}

INSTANTIATE_TEST_SUITE_P(Engines, StartTest, kBothEngines, engineName);

} // namespace

namespace {

TEST(NextBatchNumber, OverflowNamesTheRecordTextAsItStands) {
    // The placeholders check that the message quotes the record exactly as stored; 9E99 lies far
    // beyond 64 bits, so reading it overflows.
    const QString record = QStringLiteral("9E99 %1 %2");
    try {
        startup::nextBatchNumber({QStringLiteral("3"), record});
        FAIL() << "no overflow";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::BatchNumberOverflow);
        EXPECT_TRUE(failure.text().contains(QLatin1Char('"') + record + QLatin1Char('"')))
            << failure.what();
    }
}

} // namespace

// The export folder of a batch chosen after the start: <export root>/<batch>.
namespace {

// One candidate batch text for an export folder, and whether it is refused.
struct BatchFolderCase {
    const char* name;
    QString batch;
    bool refused; // Failure 40: the text cannot name a folder of its own
};

// Cases that depend on kOnWindows follow that platform's naming rules: Con and lpt1.07 are
// reserved device names there, while COM10 is not. Everywhere else the empty text is refused, as
// are dot names, a leading dot, path separators, colon, wildcard, quote, control characters and a
// lone surrogate. Spaces inside a name, commas and non-ASCII letters are accepted.
const BatchFolderCase kBatchFolderCases[] = {
    {"TwoDigits", QStringLiteral("07"), false},
    // Windows would drop the closing space or dot and use another folder.
    {"Spaces", QStringLiteral(" 07 "), kOnWindows},
    {"ClosingDot", QStringLiteral("07."), kOnWindows},
    {"SpaceInside", QStringLiteral(" 07 08"), false},
    {"DeviceName", QStringLiteral("Con"), kOnWindows},
    {"DeviceNameWithEnding", QStringLiteral("lpt1.07"), kOnWindows},
    {"DeviceLikeName", QStringLiteral("COM10"), false},
    {"NonAscii",
     QString::fromUtf8("\xc3\xb1"
                       "07"),
     false},
    {"CommaAndSemicolon", QStringLiteral("07,08; 09"), false},
    {"Empty", QString(), true},
    {"Dot", QStringLiteral("."), true},
    {"DotDot", QStringLiteral(".."), true},
    {"Hidden", QStringLiteral(".oplever-journal"), true},
    {"Parent", QStringLiteral("../07"), true},
    {"Slash", QStringLiteral("07/08"), true},
    {"Backslash", QStringLiteral("07\\08"), true},
    {"Colon", QStringLiteral("07:08"), true},
    {"Wildcard", QStringLiteral("07*"), true},
    {"Quote", QStringLiteral("07\""), true},
    {"NewLine", QStringLiteral("07\n"), true},
    {"Delete", QStringLiteral("07\x7f"), true},
    {"BrokenCharacter", QString(QChar(0xd800)) + QStringLiteral("07"), true},
};

class BatchFolderTest : public testing::TestWithParam<BatchFolderCase> {};

TEST_P(BatchFolderTest, IsMadeBelowTheRootOrRefusedWithoutATrace) {
    const BatchFolderCase& c = GetParam();
    TempFolder folder;
    const QString root = folder / QStringLiteral("oplever");
    ASSERT_TRUE(QDir().mkpath(root));
    // Lists both the temporary folder and the root, hidden entries included, so anything a refused
    // text such as ../07 or .oplever-journal made at either level would show.
    const auto entries = [&] {
        return QDir(folder.path())
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) +
               QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();

    // The bare name check and `batchExportFolder` run on the same text, so each case checks that
    // they agree.
    const auto refusal = failureOf([&] { startup::checkBatchFolderName(c.batch); });
    QString made;
    const auto failure = failureOf([&] { made = startup::batchExportFolder(root, c.batch); });

    if (c.refused) {
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->code(), FailureCode::BatchTextUnsafe);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code(), FailureCode::BatchTextUnsafe);
        EXPECT_TRUE(failure->text().contains(QStringLiteral("cannot name an export folder")))
            << failure->what();
        EXPECT_EQ(entries(), before);
        return;
    }
    // The message after << is evaluated only when the expectation fails, that is when the optional
    // holds a value, so -> never reaches an empty optional.
    EXPECT_FALSE(refusal.has_value()) << refusal->what();
    ASSERT_FALSE(failure.has_value()) << failure->what();
    EXPECT_EQ(made, root + QLatin1Char('/') + c.batch);
    EXPECT_TRUE(QFileInfo(made).isDir());
    // The parent check ensures that a text with inner spaces, such as " 07 08", still names a
    // direct child of the root.
    EXPECT_EQ(QFileInfo(made).dir().absolutePath(), root);
}

INSTANTIATE_TEST_SUITE_P(Texts, BatchFolderTest, testing::ValuesIn(kBatchFolderCases),
                         [](const testing::TestParamInfo<BatchFolderCase>& info) {
                             return std::string(info.param.name);
                         });

// Unlike a start, which refuses an existing export folder, `batchExportFolder` takes a folder
// already standing there and keeps its files.
TEST(BatchFolder, AFolderStandingThereIsUsedAsItIsAndAnythingElseIsRefused) {
    TempFolder folder;
    const QString root = folder / QStringLiteral("oplever");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/07")));
    writeFile(root + QStringLiteral("/07/050_0001.TIF"), "delivered earlier");
    EXPECT_EQ(startup::batchExportFolder(root, QStringLiteral("07")), root + QStringLiteral("/07"));
    EXPECT_EQ(readFile(root + QStringLiteral("/07/050_0001.TIF")), QByteArray("delivered earlier"));

    // A file, or a link to a folder elsewhere, in the folder's place.
    writeFile(root + QStringLiteral("/08"), "not a folder");
    ASSERT_TRUE(QDir().mkpath(folder / QStringLiteral("elsewhere")));
    // A symbolic link to a real folder elsewhere must be refused just like a file.
    ASSERT_TRUE(QFile::link(folder / QStringLiteral("elsewhere"), root + QStringLiteral("/09")));
    for (const QString batch : {"08", "09"}) {
        const auto failure = failureOf([&] { startup::batchExportFolder(root, batch); });
        ASSERT_TRUE(failure.has_value()) << batch.toStdString();
        EXPECT_EQ(failure->code(), FailureCode::ExportFolderUnavailable);
        EXPECT_TRUE(failure->text().contains(root + QLatin1Char('/') + batch)) << failure->what();
    }
    // The refusal leaves the file in place of 08 unchanged.
    EXPECT_EQ(readFile(root + QStringLiteral("/08")), QByteArray("not a folder"));

    // An export root that is gone: nothing is made in its place.
    const auto gone =
        failureOf([&] { startup::batchExportFolder(folder / QStringLiteral("gone"), "07"); });
    // Unlike a start, `batchExportFolder` makes no missing root and refuses instead.
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->code(), FailureCode::ExportFolderUnavailable);
    EXPECT_FALSE(QFileInfo::exists(folder / QStringLiteral("gone")));
}

TEST(BatchFolder, IsMadeAsAStartMakesItNeverWorldWritable) {
    SKIP_ON_WINDOWS("POSIX file modes");
    TempFolder folder;
    const QString root = folder / QStringLiteral("oplever");
    ASSERT_TRUE(QDir().mkpath(root));
    const mode_t previous = ::umask(0);
    const QString made = startup::batchExportFolder(root, QStringLiteral("07"));
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
    // Under umask 0 the folder gets exactly 0775: group write stays, while other write is removed.
    EXPECT_EQ(info.st_mode & 0777, 0775u);
}

} // namespace
