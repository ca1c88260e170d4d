/*
 * Tests writeDeliveryList, deliveryListPath and deliveryReport, with most cases run on both
 * register engines. Each parameterised test gets its own scratch register and a data folder in
 * SetUp. It adds drawings through the register, writes the list for a batch, and checks the bytes
 * of inn<batch>.txt, the inn<batch>.sha256 beside it when there is one, and the exact set of
 * entries left in the folder. Failure cases put a folder under a target name, change the schema or
 * remove write permission, then check the failure code and text, that earlier files stand
 * unchanged, and that no extra file is left. The report tests build DeliveryResult values by hand
 * and compare the lines told.
 */
#include "common/failure.h"
#include "delivery/delivery_list.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace oplever;
using namespace oplever::delivery;
using namespace oplever::test;

namespace {

// Every list starts with this line, spaces after two commas included, ending in CRLF;
// BatchWithoutDrawingsGetsTheHeaderLineAlone pins its size at 130 bytes.
const QByteArray kHeader = "\"DISTRICTSNAAM_KORT\",\"VERZORGINGSGEBIEDKRT\", \"TYPETEKENING\","
                           "\"DOCUMENTSOORT\",\"TEKENINGNAAM\",\"TEK_TOEV\", \"TIFFNUMMER\","
                           "\"STATUSAANW\"\r\n";

// Everything in a folder, hidden entries included.
QStringList entries(const QString& folder) {
    // Hidden and System are included so that a leftover file whose name starts with a dot still
    // appears and breaks the exact comparisons; sorting by name keeps those comparisons
    // independent of directory order.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Instantiated with kBothEngines at the end of the file, so each test runs once per engine.
class DeliveryListTest : public testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        // The register opened here is reached two ways: through reg for the code under test, and
        // through scratch->exec for raw SQL that the tool itself never issues.
        scratch.emplace(GetParam());
        reg = scratch->open();
    }

    // A file directly in the data folder, joined with TempFolder's / operator.
    QString listPath(const QString& name) const { return data / name; }

    // A folder under `name` in the data folder, which cannot be removed or
    // replaced as a file, even by root.
    QString folderInPlaceOf(const QString& name) const {
        const QString blocker = listPath(name);
        EXPECT_TRUE(QDir().mkdir(blocker));
        // The folder is made non-empty so that it cannot be removed as an empty directory; tests
        // later read "keep" back to prove the folder was left alone.
        writeFile(blocker + QStringLiteral("/keep"), "kept");
        return blocker;
    }

    // The delivery of batch 07 fails with failure 41, naming `blocker`.
    void expectRefusedBy(const QString& blocker) {
        // Batch 07 is fixed here, so each caller must have placed its blocker under an inn07 name.
        const auto failure =
            failureOf([&] { writeDeliveryList(*reg, data.path(), QStringLiteral("07")); });
        // failureOf gives an empty value when the call succeeds, so this stops the test before the
        // dereferences below.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), FailureCode::DeliveryWriteFailed);
        // The text must name the path in the way so that the user can find it.
        EXPECT_TRUE(failure->text().contains(blocker)) << failure->text().toStdString();
        // A folder in the way: Windows refuses it as it refuses any denied access.
#ifdef _WIN32
        const QString cause = QStringLiteral("Permission denied");
#else
        // The POSIX message for a folder standing where a file is to go.
        const QString cause = QStringLiteral("Is a directory");
#endif
        EXPECT_TRUE(failure->text().contains(cause)) << failure->text().toStdString();
    }

    // A drawing taken in with its fingerprint, `n` telling fingerprints apart.
    DrawingRef addFingerprinted(const QString& tiff, const QString& batch, int n) {
        // Filled by addDrawings as an out parameter; these tests never read it.
        std::vector<bool> same;
        // One drawing and one ScanRow under the same TIFF name; stored holds one optional
        // DrawingRef per drawing.
        const auto stored = reg->addDrawings(
            {drawing(tiff, batch)},
            {ScanRow{tiff, fingerprintOf(n), 100, QStringLiteral("/export/") + tiff,
                     QStringLiteral("2026-12-13T22:58:48Z"), QStringLiteral("WS")}},
            same);
        EXPECT_TRUE(stored[0].has_value());
        // value_or keeps the return defined even when the EXPECT above has already reported a
        // missing ref.
        return stored[0].value_or(DrawingRef{});
    }
    static QString fingerprintOf(int n) {
        // n in hexadecimal, zero-padded to 64 characters, the length of a SHA-256 hex digest: 1
        // gives 63 zeros then "1", 26 gives 62 zeros then "1a".
        return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0'));
    }

    // Optional so that it is built in SetUp only after the engine check; it must outlive reg,
    // which is opened from it.
    std::optional<ScratchRegister> scratch;
    // Reset and reopened when a test changes the schema under it.
    std::unique_ptr<Register> reg;
    // The exact entries comparisons assume this folder holds nothing but what the test wrote.
    TempFolder data;
};

TEST_P(DeliveryListTest, BatchWithoutDrawingsGetsTheHeaderLineAlone) {
    // The only drawing is in batch 06, so batch 07 has none and the list must not pick up other
    // batches.
    reg->addDrawing(drawing(QStringLiteral("B1_1.TIF"), QStringLiteral("06")));
    const DeliveryResult result = writeDeliveryList(*reg, data.path(), QStringLiteral("07"));
    EXPECT_EQ(result.path, listPath(QStringLiteral("inn07.txt")));
    EXPECT_EQ(result.lines, 0);
    EXPECT_EQ(result.replacedCharacters, 0);
    const QByteArray written = readFile(result.path);
    // 130 bytes is the header line alone, its CRLF included.
    EXPECT_EQ(written.size(), 130);
    EXPECT_EQ(written, kHeader);
    // No checksum file: it would have no lines, which sha256sum -c refuses.
    EXPECT_EQ(entries(data.path()), QStringList{QStringLiteral("inn07.txt")});
    EXPECT_TRUE(result.checksumPath.isEmpty());
    EXPECT_EQ(result.fingerprinted, 0);
}

// Where no drawing of the batch has a fingerprint, no checksum file is
// written and an earlier one of the batch goes: it would check another list.
TEST_P(DeliveryListTest, WithoutFingerprintsNoChecksumFileStandsBesideTheList) {
    // Added with addDrawing, not addFingerprinted, so neither drawing has a fingerprint.
    reg->addDrawing(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("08")));
    reg->addDrawing(drawing(QStringLiteral("1_2.TIF"), QStringLiteral("08")));
    struct Case {
        const char* what;
        QString batch;
        qint64 lines;
        bool dropFingerprints; // the register keeps none (made before they were)
    };
    // The case that drops SCANBESTAND must stay last: the two before it expect fingerprintsKept to
    // be true, which needs the table.
    const std::vector<Case> cases{
        {"a batch without drawings", QStringLiteral("07"), 0, false},
        {"drawings without fingerprints", QStringLiteral("08"), 2, false},
        {"a register without fingerprints", QStringLiteral("08"), 2, true},
    };
    for (const Case& c : cases) {
        if (c.dropFingerprints) {
            // reg is released before the table goes and reopened after, so it opens a register
            // without SCANBESTAND.
            reg.reset();
            scratch->exec(QStringLiteral("DROP TABLE SCANBESTAND"));
            reg = scratch->open();
        }
        const QString sums = listPath(QStringLiteral("inn") + c.batch + QStringLiteral(".sha256"));
        const QString list = QStringLiteral("inn") + c.batch + QStringLiteral(".txt");
        // Each case runs twice, first with a planted earlier checksum file, then without, so
        // removedChecksumPath is checked both set and empty.
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (earlier ? ", with an earlier one" : ""));
            if (earlier) {
                // Laid out as a sha256sum line: 64 hex characters, two spaces, the file name.
                writeFile(sums, QByteArray(64, 'a') + "  1_1.TIF\n");
            }
            const DeliveryResult result = writeDeliveryList(*reg, data.path(), c.batch);
            EXPECT_EQ(result.lines, c.lines);
            // fingerprintsKept tells whether the register keeps fingerprints at all, not whether
            // this batch's drawings have any.
            EXPECT_EQ(result.fingerprintsKept, !c.dropFingerprints);
            EXPECT_TRUE(result.checksumPath.isEmpty());
            // When no file was planted, removedChecksumPath stays empty rather than naming the
            // absent file.
            EXPECT_EQ(result.removedChecksumPath, earlier ? sums : QString());
            EXPECT_EQ(entries(data.path()), QStringList{list});
            const QStringList told = deliveryReport(result, c.batch);
            EXPECT_EQ(told.contains(QStringLiteral("Removed the earlier checksum file %1: it does "
                                                   "not match the new list.")
                                        .arg(shown(sums))),
                      earlier)
                << told.join(QLatin1Char('\n')).toStdString();
            // The list goes after each pass so that the next pass's entries comparison sees only
            // the file it writes.
            ASSERT_TRUE(QFile::remove(listPath(list)));
        }
    }
}

TEST_P(DeliveryListTest, AnEarlierChecksumFileThatCannotGoStopsTheDeliveryBeforeAnyChange) {
    reg->addDrawing(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("07")));
    // Without fingerprints this first write leaves inn07.txt alone, holding 1_1.TIF.
    writeDeliveryList(*reg, data.path(), QStringLiteral("07"));
    const QByteArray earlier = readFile(listPath(QStringLiteral("inn07.txt")));
    reg->addDrawing(drawing(QStringLiteral("1_2.TIF"), QStringLiteral("07")));
    // The blocker stands where the stale checksum file would have to be removed.
    const QString blocker = folderInPlaceOf(QStringLiteral("inn07.sha256"));
    expectRefusedBy(blocker);
    // The list still holds the one-drawing version: the stale checksum name is dealt with before
    // the list is replaced.
    EXPECT_EQ(readFile(listPath(QStringLiteral("inn07.txt"))), earlier);
    EXPECT_EQ(entries(data.path()),
              (QStringList{QStringLiteral("inn07.sha256"), QStringLiteral("inn07.txt")}));
    EXPECT_EQ(readFile(blocker + QStringLiteral("/keep")), QByteArray("kept"));
}

TEST_P(DeliveryListTest, WritesTheBatchDrawingsInStoredOrderAndNoOthers) {
    reg->addDrawing(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("07")));
    reg->addDrawing(drawing(QStringLiteral("B1_2.TIF"), QStringLiteral("07"),
                            QStringLiteral("BIJLAGE"), QStringLiteral("1.2")));
    // Batch numbers that only look like 07.
    int other = 0;
    // Each of these differs from "07" only by a digit, a length or a space; none may match, so the
    // batch comparison is exact, neither numeric nor trimmed.
    for (const QString& batch : {QStringLiteral("7"), QStringLiteral("070"), QStringLiteral("07 "),
                                 QStringLiteral(" 07"), QStringLiteral("08")}) {
        reg->addDrawing(drawing(QStringLiteral("X_%1.TIF").arg(++other), batch));
    }
    // Added after the decoys, so the 07 drawings are not contiguous in storage; the list must
    // still keep their insertion order and skip the decoys.
    reg->addDrawing(drawing(QStringLiteral("W1_3.TIF"), QStringLiteral("07"), QStringLiteral("WTD"),
                            QStringLiteral("1.3")));

    const DeliveryResult result = writeDeliveryList(*reg, data.path(), QStringLiteral("07"));
    // Three lines: 1_1.TIF, B1_2.TIF and W1_3.TIF.
    EXPECT_EQ(result.lines, 3);
    // Without a supplement, columns 2, 6 and 8 are two adjacent quotes.
    EXPECT_EQ(readFile(result.path),
              kHeader + "\"INN\",\"\",\"GEUL\",\"GBKN\",\"123.4567\",\"\",\"1_1.TIF\",\"\"\r\n"
                        "\"INN\",\"\",\"GEUL\",\"GBKN\",\"1.2\",\"BIJLAGE\",\"B1_2.TIF\",\"\"\r\n"
                        "\"INN\",\"\",\"GEUL\",\"GBKN\",\"1.3\",\"WTD\",\"W1_3.TIF\",\"\"\r\n");
}

TEST_P(DeliveryListTest, ValuesAreWrittenVerbatimInWindows1252) {
    DrawingRecord record =
        drawing(QStringLiteral("caf\u00e9_1.TIF"), QStringLiteral("07"),
                QStringLiteral(" say \"hi\", twice "), QStringLiteral("\u0141\u00f3d\u017a"));
    // A comma, a lone quote and a euro sign are written as they are: no quote doubling and no
    // escaping, so the quote field comes out as three quotes.
    record.districtsnaamKort = QStringLiteral("a,b");
    record.typetekening = QStringLiteral("\"");
    record.documentsoort = QStringLiteral("\u20ac 5");
    reg->addDrawing(record);
    // The two fields the tool never writes still print whatever they hold.
    scratch->exec(
        QStringLiteral("UPDATE TEKENINGANALOOG SET VERZORGINGSGEBIEDKRT = ?, STATUSAANW = ?"),
        {QStringLiteral("  "), QStringLiteral("ok \U0001F600")});

    const DeliveryResult result = writeDeliveryList(*reg, data.path(), QStringLiteral("07"));
    EXPECT_EQ(result.lines, 1);
    EXPECT_EQ(result.replacedCharacters, 3); // Ł, ź and the emoji
    // Traced: € becomes 0x80, ó 0xF3, é 0xE9; Ł, ź and the emoji each become a single ?, the emoji
    // counting once though it is two UTF-16 units.
    EXPECT_EQ(readFile(result.path),
              kHeader + "\"a,b\",\"  \",\"\"\",\"\x80 5\",\"?\xF3"
                        "d?\",\" say \"hi\", twice \",\"caf\xE9_1.TIF\",\"ok ?\"\r\n");
}

TEST_P(DeliveryListTest, SecondWriteReplacesTheFirst) {
    // first is kept so that its drawing can be removed after the first write.
    const DrawingRef first = addFingerprinted(QStringLiteral("1_1.TIF"), QStringLiteral("07"), 1);
    addFingerprinted(QStringLiteral("1_2.TIF"), QStringLiteral("07"), 2);
    const DeliveryResult before = writeDeliveryList(*reg, data.path(), QStringLiteral("07"));
    EXPECT_EQ(before.lines, 2);
    EXPECT_EQ(before.fingerprinted, 2);
    // Checksum lines are fingerprint, two spaces, TIFF name and LF, not CRLF, in stored order.
    EXPECT_EQ(readFile(before.checksumPath), (fingerprintOf(1) + QStringLiteral("  1_1.TIF\n") +
                                              fingerprintOf(2) + QStringLiteral("  1_2.TIF\n"))
                                                 .toLatin1());
    reg->removeDrawing(first);

    // The second write replaces both files, and the checksum file drops 1_1.TIF along with the
    // list line.
    const DeliveryResult second = writeDeliveryList(*reg, data.path(), QStringLiteral("07"));
    EXPECT_EQ(second.lines, 1);
    EXPECT_EQ(readFile(second.path),
              kHeader + "\"INN\",\"\",\"GEUL\",\"GBKN\",\"123.4567\",\"\",\"1_2.TIF\",\"\"\r\n");
    EXPECT_EQ(readFile(second.checksumPath),
              (fingerprintOf(2) + QStringLiteral("  1_2.TIF\n")).toLatin1());
    // Still just the two files, so replacing them left no temporary behind.
    EXPECT_EQ(entries(data.path()),
              (QStringList{QStringLiteral("inn07.sha256"), QStringLiteral("inn07.txt")}));
}

TEST_P(DeliveryListTest, EmptyBatchTextWritesInnTxtWithTheEmptyBatchNumber) {
    reg->addDrawing(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("")));
    reg->addDrawing(drawing(QStringLiteral("1_2.TIF"), QStringLiteral("07")));
    // This raw insert leaves BATCHNUMMER unset; the assert below proves it is not counted as '',
    // so only 1_1.TIF may appear in the list.
    scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER) VALUES ('null.TIF')"));

    ASSERT_EQ(
        scratch
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG WHERE BATCHNUMMER = ''"))
            .toInt(),
        1);

    // A cleared batch box may hand over a null text: it still means the empty batch number.
    const DeliveryResult result = writeDeliveryList(*reg, data.path(), QString());
    // The empty batch number leaves nothing between "inn" and ".txt".
    EXPECT_EQ(result.path, listPath(QStringLiteral("inn.txt")));
    EXPECT_EQ(result.lines, 1);
    EXPECT_EQ(readFile(result.path),
              kHeader + "\"INN\",\"\",\"GEUL\",\"GBKN\",\"123.4567\",\"\",\"1_1.TIF\",\"\"\r\n");
}

TEST_P(DeliveryListTest, UnsafeBatchTextsAreRefusedBeforeAnythingIsWritten) {
    // "/../inner/x" would reach this folder if the batch text were joined as a path; it must stay
    // empty.
    const QString outside = data / QStringLiteral("inner");
    ASSERT_TRUE(QDir().mkdir(outside));
    for (const QString& batch :
         {QStringLiteral("a/b"), QStringLiteral("..\\x"), QStringLiteral("07:1"),
          QStringLiteral("a*"), QStringLiteral("tab\t"), QStringLiteral("q\"q"),
          QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("a|b"), QStringLiteral("07?"),
          QStringLiteral("line\n"), QStringLiteral("\x7f"), QStringLiteral("/../inner/x"),
          QString(QChar(0xD800)), QStringLiteral("nul") + QChar(0)}) {
        SCOPED_TRACE(batch.toStdString());
        // deliveryListPath refuses the same texts by itself, before any writing is involved.
        EXPECT_EQ(failureOf([&] { deliveryListPath(data.path(), batch); })->code(),
                  FailureCode::BatchTextUnsafe);
        const auto failure = failureOf([&] { writeDeliveryList(*reg, data.path(), batch); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), FailureCode::BatchTextUnsafe);
        EXPECT_TRUE(failure->text().contains(QStringLiteral("batch text")))
            << failure->text().toStdString();
        // Only the texts that start with "a" and have more than one character (a/b, a*, a|b) are
        // checked for being quoted in the message.
        if (batch.size() > 1 && batch[0] == QLatin1Char('a')) {
            EXPECT_TRUE(failure->text().contains(batch)) << failure->text().toStdString();
        }
        // After each refusal the data folder holds only "inner" and "inner" stays empty: nothing
        // was written.
        EXPECT_EQ(entries(data.path()), QStringList{QStringLiteral("inner")});
        EXPECT_TRUE(entries(outside).isEmpty());
    }
}

TEST_P(DeliveryListTest, MissingDataFolderIsReportedAndNotCreated) {
    const QString absent = data / QStringLiteral("absent");
    const auto missing = failureOf([&] { writeDeliveryList(*reg, absent, QStringLiteral("07")); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code(), FailureCode::DataFolderMissing);
    EXPECT_TRUE(missing->text().contains(absent)) << missing->text().toStdString();
    // The missing folder is reported, not created.
    EXPECT_FALSE(QFileInfo::exists(absent));

    const QString file = data / QStringLiteral("plain");
    writeFile(file, "x");
    // A plain file passed as the data folder gets the same code and keeps its contents.
    const auto notFolder = failureOf([&] { writeDeliveryList(*reg, file, QStringLiteral("07")); });
    ASSERT_TRUE(notFolder);
    EXPECT_EQ(notFolder->code(), FailureCode::DataFolderMissing);
    EXPECT_EQ(readFile(file), QByteArray("x"));
}

TEST_P(DeliveryListTest, RegisterFailureLeavesTheEarlierListAndNoTemporary) {
    // Fingerprinted, so the first write leaves a non-empty checksum file to compare later.
    addFingerprinted(QStringLiteral("1_1.TIF"), QStringLiteral("07"), 1);
    const DeliveryResult first = writeDeliveryList(*reg, data.path(), QStringLiteral("07"));
    const QByteArray earlier = readFile(first.path);
    const QByteArray earlierSums = readFile(first.checksumPath);
    ASSERT_FALSE(earlierSums.isEmpty());
    addFingerprinted(QStringLiteral("1_2.TIF"), QStringLiteral("07"), 2);
    // The query now fails after the new list's file was opened and its header written.
    scratch->exec(QStringLiteral("ALTER TABLE TEKENINGANALOOG RENAME COLUMN STATUSAANW TO weg"));

    // Only that a failure is raised is checked here, not its code.
    EXPECT_TRUE(failureOf([&] { writeDeliveryList(*reg, data.path(), QStringLiteral("07")); }));
    EXPECT_EQ(readFile(first.path), earlier);
    EXPECT_EQ(readFile(first.checksumPath), earlierSums);
    // No third entry, so the half-written new list was removed.
    EXPECT_EQ(entries(data.path()),
              (QStringList{QStringLiteral("inn07.sha256"), QStringLiteral("inn07.txt")}));
}

TEST_P(DeliveryListTest, FailedReplaceLeavesWhatStoodThereAndNoTemporary) {
    reg->addDrawing(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("07")));
    // This time the folder stands under the list name itself.
    const QString blocker = folderInPlaceOf(QStringLiteral("inn07.txt"));
    expectRefusedBy(blocker);
    // The only entry is still the blocking folder, so nothing else was left in the data folder.
    EXPECT_EQ(entries(data.path()), QStringList{QStringLiteral("inn07.txt")});
    EXPECT_EQ(entries(blocker), QStringList{QStringLiteral("keep")});
    EXPECT_EQ(readFile(blocker + QStringLiteral("/keep")), QByteArray("kept"));
}

TEST_P(DeliveryListTest, LinkUnderTheListNameIsReplacedNotFollowed) {
    const TempFolder elsewhere;
    const QString target = elsewhere / QStringLiteral("target.txt");
    writeFile(target, "outside");
    const QString path = listPath(QStringLiteral("inn07.txt"));
    // The link sits under the list name and points to a file in another folder.
    ASSERT_TRUE(QFile::link(target, path));

    writeDeliveryList(*reg, data.path(), QStringLiteral("07"));
    // The target's contents stay as they were, and the name now holds a regular file with the
    // header alone, as no drawings are registered.
    EXPECT_EQ(readFile(target), QByteArray("outside"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readFile(path), kHeader);
}

// POSIX permissions; Windows keeps access rules of another kind.
#ifndef _WIN32
TEST_P(DeliveryListTest, UnwritableDataFolderLeavesTheEarlierList) {
    // Root ignores the folder's mode bits, so the refused write cannot be provoked.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    }
    // Written with no drawings, so this list is the header alone.
    const QString path = writeDeliveryList(*reg, data.path(), QStringLiteral("07")).path;
    reg->addDrawing(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("07")));
    // 0555 keeps the folder readable and searchable but allows no new entry in it, so the new list
    // cannot be made there.
    ASSERT_EQ(::chmod(QFile::encodeName(data.path()).constData(), 0555), 0);
    const auto failure =
        failureOf([&] { writeDeliveryList(*reg, data.path(), QStringLiteral("07")); });
    ::chmod(QFile::encodeName(data.path()).constData(), 0755);
    // The mode was put back before any ASSERT can end the test, so the folder can still be removed
    // afterwards.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), FailureCode::DeliveryWriteFailed);
    EXPECT_TRUE(failure->text().contains(data.path())) << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(QStringLiteral("Permission denied")))
        << failure->text().toStdString();
    // The earlier header-only list survives the refused write.
    EXPECT_EQ(readFile(path), kHeader);
    EXPECT_EQ(entries(data.path()), QStringList{QStringLiteral("inn07.txt")});
}

TEST_P(DeliveryListTest, ListHonoursTheUmaskAndIsNeverWorldWritable) {
    // No mask, no group or other write, and no group or other bits at all.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        // umask is process-wide, so it is restored right after the write, before any assertion can
        // end the test.
        const mode_t previous = ::umask(mask);
        const QString path = writeDeliveryList(*reg, data.path(), QStringLiteral("07")).path;
        ::umask(previous);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // With mask 077 the mode can be at most 0600; with mask 0 any mode passes the mask check,
        // but S_IWOTH must still be clear.
        const mode_t mode = info.st_mode & 0777;
        EXPECT_EQ(mode & S_IWOTH, 0u);
        EXPECT_EQ(mode & mask, 0u);
        // The owner can always read and write the list.
        EXPECT_EQ(mode & S_IRUSR, S_IRUSR);
        EXPECT_EQ(mode & S_IWUSR, S_IWUSR);
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Engines, DeliveryListTest, kBothEngines, engineName);

TEST(DeliveryListPath, SafeBatchTextsNameAFileDirectlyInTheDataFolder) {
    TempFolder data;
    // "." and ".." give "inn..txt" and "inn...txt", ordinary names inside the folder, so they are
    // accepted; spaces and non-ASCII characters are kept.
    for (const auto& [batch, name] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("07"), QStringLiteral("inn07.txt")},
             {QString(), QStringLiteral("inn.txt")},
             {QStringLiteral(".."), QStringLiteral("inn...txt")},
             {QStringLiteral("."), QStringLiteral("inn..txt")},
             {QStringLiteral(" 07 "), QStringLiteral("inn 07 .txt")},
             {QStringLiteral("caf\u00e9\u20ac"), QStringLiteral("inncaf\u00e9\u20ac.txt")},
             {QStringLiteral("a\U0001F600"), QStringLiteral("inna\U0001F600.txt")}}) {
        EXPECT_EQ(deliveryListPath(data.path(), batch), data / name);
        // A trailing slash on the data folder yields the same path.
        EXPECT_EQ(deliveryListPath(data.path() + QStringLiteral("/"), batch), data / name);
    }
}

// A result with fingerprints kept, as a register made by init-register gives.
DeliveryResult kept(qint64 lines, qint64 replaced, qint64 fingerprinted) {
    // The brace order is path, lines, replacedCharacters; checksumPath is set as though a checksum
    // file had been written.
    DeliveryResult result{QStringLiteral("/data/inn07.txt"), lines, replaced};
    result.fingerprintsKept = true;
    result.checksumPath = QStringLiteral("/data/inn07.sha256");
    result.fingerprinted = fingerprinted;
    return result;
}

TEST(DeliveryReport, TellsPathLinesEmptyBatchAndReplacements) {
    // Paths as the report shows them: with the system's separators.
    const QString list = shown(QStringLiteral("/data/inn07.txt"));
    // Only %1 is filled here; %2 stays in the string until each expectation fills it with its
    // count text.
    const QString sums =
        QStringLiteral("Wrote %1: %2").arg(shown(QStringLiteral("/data/inn07.sha256")));
    EXPECT_EQ(deliveryReport(kept(120, 0, 120), QStringLiteral("07")),
              (QStringList{QStringLiteral("Wrote %1: 120 drawing lines").arg(list),
                           sums.arg(QStringLiteral("120 checksums (sha256sum -c checks them)"))}));
    // Counts of 1 take the singular: "line", "character … was", "checksum … it".
    EXPECT_EQ(
        deliveryReport(kept(1, 1, 1), QStringLiteral("07")),
        (QStringList{QStringLiteral("Wrote %1: 1 drawing line").arg(list),
                     QStringLiteral("1 character that Windows-1252 cannot hold was written as ?"),
                     sums.arg(QStringLiteral("1 checksum (sha256sum -c checks it)"))}));
    // Index 1 is the replacements line, present when replaced is above zero; 3 takes the plural.
    EXPECT_EQ(deliveryReport(kept(2, 3, 2), QStringLiteral("07"))[1],
              QStringLiteral("3 characters that Windows-1252 cannot hold were written as ?"));
    // No drawing with a fingerprint: no checksum file, and an earlier one removed.
    const QString none =
        QStringLiteral("No checksum file was written: no drawing of the batch has a fingerprint.");
    // Zero lines add the header-only line, and clearing checksumPath adds the no-checksum line.
    DeliveryResult empty = kept(0, 0, 0);
    empty.checksumPath.clear();
    EXPECT_EQ(deliveryReport(empty, QStringLiteral("07")),
              (QStringList{
                  QStringLiteral("Wrote %1: 0 drawing lines").arg(list),
                  QStringLiteral("Batch 07 has no drawings: the list holds the header line only."),
                  none}));
    // Order traced: the list line, the no-checksum line, the removal, then 5 - 0 = 5 drawings
    // without a fingerprint.
    DeliveryResult unprinted = kept(5, 0, 0);
    unprinted.checksumPath.clear();
    unprinted.removedChecksumPath = QStringLiteral("/data/inn07.sha256");
    EXPECT_EQ(deliveryReport(unprinted, QStringLiteral("07")),
              (QStringList{QStringLiteral("Wrote %1: 5 drawing lines").arg(list), none,
                           QStringLiteral("Removed the earlier checksum file %1: "
                                          "it does not match the new list.")
                               .arg(shown(QStringLiteral("/data/inn07.sha256"))),
                           QStringLiteral("5 drawings of the batch have no fingerprint: they were "
                                          "taken in before fingerprints were kept.")}));
    // An empty batch text is shown as a pair of quotes.
    EXPECT_EQ(deliveryReport({QStringLiteral("/data/inn.txt"), 0, 0}, QString())[1],
              QStringLiteral("Batch \"\" has no drawings: the list holds the header line only."));
    // Drawings taken in before fingerprints, and a register without them.
    EXPECT_EQ(deliveryReport(kept(5, 0, 4), QStringLiteral("07")).last(),
              QStringLiteral("1 drawing of the batch has no fingerprint: it was taken in before "
                             "fingerprints were kept."));
    // Drawings without a fingerprint are lines minus fingerprinted: 5 - 2 = 3; just above, 5 - 4 =
    // 1 takes the singular.
    EXPECT_EQ(deliveryReport(kept(5, 0, 2), QStringLiteral("07")).last(),
              QStringLiteral("3 drawings of the batch have no fingerprint: they were taken in "
                             "before fingerprints were kept."));
    // A result from the three-field brace form, unlike kept(), ends with the note that the
    // register keeps no fingerprints.
    EXPECT_EQ(
        deliveryReport({QStringLiteral("/data/inn07.txt"), 5, 0}, QStringLiteral("07")).last(),
        QStringLiteral("The register keeps no fingerprints of the scans, so no checksum file "
                       "was written; oplever upgrade-register adds them."));
}

} // namespace
