/*
 * Runs the oplever program's intake command as a separate process against a scratch register, on
 * each engine. It checks the summary on standard output, the failure text on standard error, the
 * exit code, the batch rows and records left behind, and where the scans end up. The fixture's
 * runs pass --register, --data-dir and --export-root before the command, and the test's folder and
 * options after it. One suite feeds --batch texts that cannot name a folder, and a plain test
 * covers failures before any batch is opened.
 */
#include "intake_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// Runs once per engine; SetUp gives each test a fresh scratch register and paths for the scans and
// the export root, neither of them created yet.
class IntakeCommandTest : public testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        scratch.emplace(GetParam());
        scans = work / QStringLiteral("scans");
        exportRoot = work / QStringLiteral("oplever");
    }

    // Options come before "intake" and the test's arguments after it, so a test can add its folder
    // and options such as --batch.
    ProcessResult intake(QStringList arguments) const {
        return runOplever(QStringList{"--register", scratch->locationText(), "--data-dir",
                                      work / QStringLiteral("data"), "--export-root", exportRoot,
                                      "intake"} +
                          arguments);
    }

    QString scan(const QString& relative) const { return scans + QLatin1Char('/') + relative; }

    // Each record as "TIFFNUMMER BATCHNUMMER" in id order, so records seeded by the test come
    // before those the run adds.
    QStringList batchOfEachRecord() const {
        QStringList batches;
        for (const auto& row : scratch->rows(QStringLiteral(
                 "SELECT TIFFNUMMER, BATCHNUMMER FROM TEKENINGANALOOG ORDER BY id"))) {
            batches.push_back(row[0].toString() + QLatin1Char(' ') + row[1].toString());
        }
        return batches;
    }

    TempFolder work;
    std::optional<ScratchRegister> scratch;
    QString scans;
    QString exportRoot;
};

TEST_P(IntakeCommandTest, OpensABatchTakesInTheSubfoldersAndSumsUp) {
    // With subfolders present only they are taken in, so 999_9999.TIF at the top stays.
    // 333_3333.TIF, registered beforehand in batch 03, counts as already registered, which leaves
    // 3 moved.
    for (const QString path : {"A/111_1111.TIF", "A/B123_4567.TIF", "B/222_2222.TIF",
                               "B/333_3333.TIF", "999_9999.TIF"}) {
        putScan(scan(path), path);
    }
    scratch->exec(QStringLiteral(
        "INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) VALUES ('333_3333.TIF', '03')"));

    const ProcessResult result = intake({scans});

    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // No batch rows exist beforehand, so the run opens batch 00 and its export folder is 00 under
    // the root.
    const QString exportpad = exportRoot + QStringLiteral("/00");
    EXPECT_EQ(QString::fromUtf8(result.out),
              QStringLiteral("Batch: 00\nExport folder: %1\nRegistered and moved: 3\n"
                             "Already registered: 1\nLeft in their folders: 0\n")
                  .arg(exportpad));
    // Off a terminal the run makes no noise.
    EXPECT_EQ(result.err, QByteArray());
    // The pre-registered record keeps batch 03; the new ones carry 00 in the order the files were
    // taken in.
    EXPECT_EQ(batchOfEachRecord(), (QStringList{"333_3333.TIF 03", "111_1111.TIF 00",
                                                "B123_4567.TIF 00", "222_2222.TIF 00"}));
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT batchnummer FROM batch")),
              QStringLiteral("00"));
    for (const QString name : {"111_1111.TIF", "B123_4567.TIF", "222_2222.TIF"}) {
        EXPECT_TRUE(QFileInfo::exists(exportpad + QLatin1Char('/') + name)) << name.toStdString();
    }
    // A registered scan stays where it was, like the top-level one.
    EXPECT_TRUE(QFileInfo::exists(scan(QStringLiteral("B/333_3333.TIF"))));
    EXPECT_TRUE(QFileInfo::exists(scan(QStringLiteral("999_9999.TIF"))));
}

TEST_P(IntakeCommandTest, BatchOptionKeepsTheRecordsAndTheirFilesInTheChosenBatch) {
    putScan(scan(QStringLiteral("111_1111.TIF")), QStringLiteral("111_1111.TIF"));
    putScan(scan(QStringLiteral("222_2222.TIF")), QStringLiteral("222_2222.TIF"));
    // With 12 stored, the run opens 13 for itself even though its records go to 07.
    scratch->exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('12')"));
    // Batch 07's folder holds the scans of an earlier delivery: they stay.
    putScan(exportRoot + QStringLiteral("/07/050_0001.TIF"), QStringLiteral("050_0001.TIF"));

    const ProcessResult result = intake({scans, "--batch", "07"});

    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString chosen = exportRoot + QStringLiteral("/07");
    // The opened batch and its own folder come first, then the chosen batch and its folder.
    EXPECT_TRUE(result.out.startsWith(
        QStringLiteral("Batch: 13\nExport folder: %1/13\nRecords carry batch: 07, in the export "
                       "folder %2\n")
            .arg(exportRoot, chosen)
            .toUtf8()))
        << result.out.toStdString();
    EXPECT_EQ(batchOfEachRecord(), (QStringList{"111_1111.TIF 07", "222_2222.TIF 07"}));
    // The earlier delivery's file stays beside the two new ones.
    EXPECT_EQ(QDir(chosen).entryList(QDir::Files),
              (QStringList{"050_0001.TIF", "111_1111.TIF", "222_2222.TIF"}));
    // The opened batch's folder exists but nothing is moved into it.
    EXPECT_EQ(QDir(exportRoot + QStringLiteral("/13"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    // Where the fingerprints say the scans are.
    for (const auto& row : scratch->rows(QStringLiteral("SELECT TIFFNUMMER, EXPORTPAD FROM "
                                                        "SCANBESTAND ORDER BY TIFFNUMMER"))) {
        // Each SCANBESTAND row names its scan inside the chosen folder, not in 13.
        EXPECT_EQ(row[1].toString(), chosen + QLatin1Char('/') + row[0].toString());
    }

    // A batch whose folder is not there yet gets one, as a start makes it.
    putScan(scan(QStringLiteral("333_3333.TIF")), QStringLiteral("333_3333.TIF"));
    // This run opens batch 14 and files under 00, whose folder does not exist yet.
    const ProcessResult again = intake({scans, "--batch", "00"});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(exportRoot + QStringLiteral("/00/333_3333.TIF")));
    // The folder made for 00 gets the same permissions as the one the start made for batch 14.
    EXPECT_EQ(QFileInfo(exportRoot + QStringLiteral("/00")).permissions().toInt(),
              QFileInfo(exportRoot + QStringLiteral("/14")).permissions().toInt());
}

// name labels the test instance; text is the value given to --batch.
struct RefusedBatch {
    const char* name;
    const char* text;
};

// Empty, dot names, a leading dot, both kinds of separator, a colon and a control character.
const RefusedBatch kRefusedBatches[] = {
    {"Empty", ""},           {"Dot", "."},        {"DotDot", ".."},
    {"Hidden", ".07"},       {"Parent", "../07"}, {"Separator", "07/08"},
    {"Backslash", "07\\08"}, {"Colon", "07:08"},  {"ControlCharacter", "07\t"},
};

// gtest prints a parameter through PrintTo; this shows the case name instead of the struct's
// bytes.
void PrintTo(const RefusedBatch& batch, std::ostream* os) {
    *os << batch.name;
}

class RefusedBatchTest : public testing::TestWithParam<RefusedBatch> {};

TEST_P(RefusedBatchTest, ABatchThatCannotNameAFolderIsRefusedBeforeTheStart) {
    TempFolder work;
    ScratchRegister scratch(Engine::Sqlite);
    const QString scans = work / QStringLiteral("scans");
    // The export root sits two levels down, so a missing "export" folder shows that not even the
    // root's parent was made.
    const QString exportRoot = work / QStringLiteral("export/oplever");
    putScan(scans + QStringLiteral("/111_1111.TIF"), QStringLiteral("111_1111.TIF"));

    const ProcessResult result =
        runOplever({"--register", scratch.locationText(), "--export-root", exportRoot, "intake",
                    scans, "--batch", QString::fromUtf8(GetParam().text)});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.startsWith("Failure 40: The batch text ")) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("cannot name an export folder")) << result.err.toStdString();
    // No batch row and no record: the refusal comes before the batch is opened.
    EXPECT_EQ(scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toInt(), 0);
    EXPECT_EQ(scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toInt(), 0);
    EXPECT_TRUE(QFileInfo::exists(scans + QStringLiteral("/111_1111.TIF")));
    EXPECT_FALSE(QFileInfo::exists(work / QStringLiteral("export")));
}

// Each instance is named after its case, such as Texts/RefusedBatchTest.…/Colon.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedBatchTest, testing::ValuesIn(kRefusedBatches),
                         [](const testing::TestParamInfo<RefusedBatch>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(IntakeCommandTest, AFailureMidRunExitsWithItsMessageAndHowFarTheRunGot) {
    // The run reaches 111_1111.TIF before 1_2.TIF is refused, and never reaches 222_2222.TIF.
    for (const QString path : {"111_1111.TIF", "1_2.TIF", "222_2222.TIF"}) {
        putScan(scan(path), path);
    }

    const ProcessResult result = intake({scans});

    EXPECT_EQ(result.exitCode, 1);
    // Although the run fails, the summary is printed with the counts reached before the failure.
    EXPECT_EQ(QString::fromUtf8(result.out),
              QStringLiteral("Batch: 00\nExport folder: %1/00\nRegistered and moved: 1\n"
                             "Already registered: 0\nLeft in their folders: 0\n")
                  .arg(exportRoot));
    EXPECT_TRUE(result.err.startsWith("Failure 30: The file name \"1_2.TIF\""))
        << result.err.toStdString();
    EXPECT_EQ(batchOfEachRecord(), QStringList{"111_1111.TIF 00"});
    EXPECT_TRUE(QFileInfo::exists(scan(QStringLiteral("222_2222.TIF"))));
}

INSTANTIATE_TEST_SUITE_P(Engines, IntakeCommandTest, kBothEngines, engineName);

TEST(IntakeCommandLineTest, FailuresBeforeTheRunOpenNoBatch) {
    TempFolder work;
    const QString exportRoot = work / QStringLiteral("oplever");
    ScratchRegister scratch(Engine::Sqlite);

    // A folder that cannot be read: no batch is opened for it.
    ProcessResult result =
        runOplever({"--register", scratch.locationText(), "--export-root", exportRoot, "intake",
                    work / QStringLiteral("no such folder")});
    // The summary still has its three counts, all zero, but no Batch or Export folder line.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.startsWith("Failure 31: ")) << result.err.toStdString();
    EXPECT_EQ(
        result.out,
        QByteArray("Registered and moved: 0\nAlready registered: 0\nLeft in their folders: 0\n"));
    EXPECT_EQ(scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toInt(), 0);
    // The export root is never created when the folder cannot be read.
    EXPECT_FALSE(QFileInfo::exists(exportRoot));

    // A register that is not there.
    result = runOplever({"--register", work / QStringLiteral("missing.sqlite"), "--export-root",
                         exportRoot, "intake", work.path()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.startsWith("Failure 10: ")) << result.err.toStdString();

    // No FOLDER: a usage error.
    result = runOplever({"--register", scratch.locationText(), "intake"});
    // Exit code 2 marks a usage error, apart from the 1 of the failures above.
    EXPECT_EQ(result.exitCode, 2);
}

} // namespace
