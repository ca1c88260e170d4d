/*
 * Runs the deliver command as a separate process against a scratch register, once for each
 * database engine, and checks its standard output, standard error, exit status and the files it
 * leaves. The fixture puts two drawings of batch 07 and one of batch 08 into the register, plus a
 * batch row for 07 only. deliver() passes the data folder, the register and the export root in an
 * environment that holds nothing else. The first test also writes the list through
 * writeDeliveryList and compares bytes, so the command and the core must stay in step.
 */
#include "delivery/delivery_list.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::delivery;
using namespace oplever::test;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class DeliverCommandTest : public testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        scratch.emplace(GetParam());
        auto reg = scratch->open();
        reg->addDrawing(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("07"), std::nullopt,
                                QStringLiteral("1.1")));
        // This drawing's value holds characters beyond ASCII, two of which Windows-1252 cannot
        // hold; the expected report and list line show them written as ?.
        reg->addDrawing(drawing(QStringLiteral("1_2.TIF"), QStringLiteral("07"), std::nullopt,
                                QStringLiteral("\u0141\u00f3d\u017a")));
        reg->addDrawing(drawing(QStringLiteral("1_3.TIF"), QStringLiteral("08"), std::nullopt,
                                QStringLiteral("1.3")));
        reg->close();
        // batchRecords counts these rows. Every test expects 1 afterwards, so delivering never
        // opens a batch, not even for batch 09, which has no row.
        scratch->exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
    }

    ProcessResult deliver(const QString& batch, const QString& dataDir) const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("OPLEVER_DATA_DIR"), dataDir);
        environment.insert(QStringLiteral("OPLEVER_REGISTER"), scratch->locationText());
        environment.insert(QStringLiteral("OPLEVER_EXPORT_ROOT"), exportRoot());
        return runOplever({QStringLiteral("deliver"), batch}, environment);
    }

    // The export root lies inside the work folder and must never be created.
    QString exportRoot() const { return work / QStringLiteral("export"); }
    qint64 batchRecords() const {
        return scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toLongLong();
    }

    std::optional<ScratchRegister> scratch;
    TempFolder data;
    TempFolder work;
};

TEST_P(DeliverCommandTest, WritesTheSameListAsTheCoreAndOpensNoBatch) {
    const ProcessResult run = deliver(QStringLiteral("07"), data.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString path = data / QStringLiteral("inn07.txt");
    // The report gives two lines and two replaced characters. Since no drawing has a fingerprint,
    // it also says that no checksum file was written and notes the drawings that lack one.
    EXPECT_EQ(run.out,
              QStringLiteral("Wrote %1: 2 drawing lines\n"
                             "2 characters that Windows-1252 cannot hold were written as ?\n"
                             "No checksum file was written: no drawing of the batch has a "
                             "fingerprint.\n"
                             "2 drawings of the batch have no fingerprint: they were taken in "
                             "before fingerprints were kept.\n")
                  .arg(shown(path))
                  .toUtf8());
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    const TempFolder coreData;
    const auto reg = scratch->open();
    const DeliveryResult core = writeDeliveryList(*reg, coreData.path(), QStringLiteral("07"));
    EXPECT_EQ(core.lines, 2);
    // The command's list must equal the core's byte for byte. Its last line shows the quoted
    // comma-separated fields, the replaced characters and the CRLF ending.
    EXPECT_EQ(readFile(path), readFile(core.path));
    EXPECT_TRUE(readFile(path).endsWith("\"INN\",\"\",\"GEUL\",\"GBKN\",\"?\xF3"
                                        "d?\",\"\",\"1_2.TIF\",\"\"\r\n"));

    EXPECT_EQ(batchRecords(), 1);
    // Still one batch row and no export folder: delivering neither opens a batch nor exports.
    EXPECT_FALSE(QFileInfo::exists(exportRoot()));
    // No drawing has a fingerprint, so no checksum file (sha256sum -c refuses an empty one).
    EXPECT_EQ(entries(data.path()), QStringList{QStringLiteral("inn07.txt")});
}

TEST_P(DeliverCommandTest, BatchWithoutDrawingsIsToldAndGetsTheHeaderLine) {
    // Batch 09 has neither drawings nor a batch row, yet the command succeeds.
    const ProcessResult run = deliver(QStringLiteral("09"), data.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString path = data / QStringLiteral("inn09.txt");
    EXPECT_EQ(run.out,
              QStringLiteral("Wrote %1: 0 drawing lines\n"
                             "Batch 09 has no drawings: the list holds the header line only.\n"
                             "No checksum file was written: no drawing of the batch has a "
                             "fingerprint.\n")
                  .arg(shown(path))
                  .toUtf8());
    // The 130 bytes are the header line alone.
    EXPECT_EQ(readFile(path).size(), 130);
    EXPECT_EQ(entries(data.path()), QStringList{QStringLiteral("inn09.txt")});
    EXPECT_EQ(batchRecords(), 1);
}

TEST_P(DeliverCommandTest, FailuresGoToStandardErrorWithExitStatus1) {
    // A batch number with a path step is refused with exit status 1 and a Failure 40 message
    // naming the text as given. Nothing is written.
    const ProcessResult refused = deliver(QStringLiteral("07/.."), data.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.startsWith("Failure 40: ")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("07/..")) << refused.err.toStdString();
    EXPECT_TRUE(entries(data.path()).isEmpty());

    const QString absent = data / QStringLiteral("absent");
    // A missing data folder gives the full Failure 42 message, and the command does not create the
    // folder.
    const ProcessResult missing = deliver(QStringLiteral("07"), absent);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_EQ(missing.err, QStringLiteral("Failure 42: The data folder \"%1\" does not exist. "
                                          "Check the setting --data-dir (OPLEVER_DATA_DIR).\n")
                               .arg(absent)
                               .toUtf8());
    EXPECT_FALSE(QFileInfo::exists(absent));
    EXPECT_EQ(batchRecords(), 1);
}

// kBothEngines and engineName run every test once per engine, with the engine in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, DeliverCommandTest, kBothEngines, engineName);

} // namespace
