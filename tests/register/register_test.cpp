/*
 * Checks the register on every engine path in kAllPaths. Each RegisterTest case opens a fresh
 * scratch register and calls Register to allocate batches, add, find, mark and remove drawings,
 * and list delivery rows. It then reads the stored rows back through the scratch register's own
 * SQL to check them. Further suites cover SQLite row keys at the top of the rowid range, registers
 * made elsewhere whose columns hold other types than text, the failures raised when opening cannot
 * succeed, and a column default that records without a supplement must keep. The fixture's
 * register is dropped before a test changes the schema under it.
 */
#include "common/failure.h"
#include "register/register.h"
#include "register/register_paths.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <limits>

using namespace oplever;
using namespace oplever::test;

namespace {

// Builds a BatchRecord with the given number and five fixed text values.
// AllocateBatchStoresTheDecidedRecordWithAllSixFields expects these six values back, in this
// order, from the batch table's columns.
BatchRecord batchRecord(const QString& number) {
    return BatchRecord{number,
                       QStringLiteral("Inn"),
                       QStringLiteral("Velmaro"),
                       QStringLiteral("Kornelaan 58"),
                       QStringLiteral("Brammerveen"),
                       QStringLiteral("7399 QX")};
}

// Fixture run once per Path. The scratch register is held in an optional because it can only be
// built in SetUp, once GetParam() gives the engine. Because scratch is declared before reg, reg is
// destroyed first, so the register closes before its scratch database goes away.
class RegisterTest : public testing::TestWithParam<Path> {
  protected:
    void SetUp() override {
        // Checked before anything is built, so no scratch register is made for an engine this run
        // cannot use.
        OPLEVER_REQUIRE_ENGINE(GetParam().engine);
        scratch.emplace(GetParam().engine);
        // Every test in this suite starts from the register opened here on the empty scratch
        // database.
        reg = openOn(*scratch);
    }
    // Owns the test database; tests use it to run SQL that bypasses Register and to check what
    // Register stored.
    std::optional<ScratchRegister> scratch;
    // The register under test; tests that need no open register, or must reopen one, reset it.
    std::unique_ptr<Register> reg;
};

// A freshly made register holds no drawings and no batch numbers.
TEST_P(RegisterTest, NewRegisterIsEmpty) {
    EXPECT_EQ(reg->drawingCount(), 0);
    EXPECT_TRUE(reg->batchNumbers().empty());
}

// The three rows are read back in insert order. The NULL number keeps its slot as an empty
// optional rather than being dropped, and '00' keeps its leading zero as text.
TEST_P(RegisterTest, BatchNumbersComeInStoredOrderWithNullsKept) {
    scratch->exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('12')"));
    scratch->exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES (NULL)"));
    scratch->exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('00')"));
    const auto numbers = reg->batchNumbers();
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0], QStringLiteral("12"));
    EXPECT_FALSE(numbers[1].has_value());
    EXPECT_EQ(numbers[2], QStringLiteral("00"));
}

// allocateBatch hands the callback the numbers already stored, here just "07". It then stores
// whatever record the callback returns, so the new row is the second in id order.
TEST_P(RegisterTest, AllocateBatchStoresTheDecidedRecordWithAllSixFields) {
    scratch->exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
    std::vector<std::optional<QString>> seen;
    reg->allocateBatch([&](const auto& numbers) {
        seen = numbers;
        return batchRecord(QStringLiteral("08"));
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], QStringLiteral("07"));
    const auto rows =
        scratch->rows(QStringLiteral("SELECT batchnummer, districtsnaam_kort, "
                                     "Organisatie_ontvangst, adres_ontvangst, plaats_ontvangst, "
                                     "postcodeontvangst FROM batch ORDER BY id"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1],
              (QVariantList{"08", "Inn", "Velmaro", "Kornelaan 58", "Brammerveen", "7399 QX"}));
}

// The callback's Failure comes out of allocateBatch with its code unchanged, and no batch row is
// written for it.
TEST_P(RegisterTest, AllocateBatchStoresNothingWhenTheDecisionFails) {
    EXPECT_EQ(failureOf([&] {
                  reg->allocateBatch([](const auto&) -> BatchRecord {
                      throw Failure(FailureCode::BatchNumberOverflow, QStringLiteral("too big"));
                  });
              })
                  .value()
                  .code(),
              FailureCode::BatchNumberOverflow);
    // Zero rows shows the failed allocation left nothing behind; the second allocation below then
    // adds exactly one row.
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toInt(), 0);
    // The register is usable afterwards: the lock was released.
    reg->allocateBatch([](const auto&) { return batchRecord(QStringLiteral("00")); });
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toInt(), 1);
}

// The first drawing has no supplement and the second has BIJLAGE. The column list is read in a
// fixed order so each index below names one field.
TEST_P(RegisterTest, DrawingRecordHoldsExactlyTheFieldsSet) {
    reg->addDrawing(drawing(QStringLiteral("123_4567.TIF"), QStringLiteral("07")));
    reg->addDrawing(
        drawing(QStringLiteral("B123_4568.TIF"), QStringLiteral("07"), QStringLiteral("BIJLAGE")));
    EXPECT_EQ(reg->drawingCount(), 2);
    const auto rows =
        scratch->rows(QStringLiteral("SELECT TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, "
                                     "DOCUMENTSOORT, TEK_TOEV, DISTRICTSNAAM_KORT, BATCHNUMMER, "
                                     "DATUM, DRAGERNUMMER, VERZORGINGSGEBIEDKRT, STATUSAANW, "
                                     "reserve1 FROM TEKENINGANALOOG ORDER BY id"));
    ASSERT_EQ(rows.size(), 2u);
    // For the file 123_4567.TIF the stored drawing name is 123.4567, while TIFFNUMMER keeps the
    // file name as given.
    EXPECT_EQ(rows[0][0], QStringLiteral("123.4567"));
    EXPECT_EQ(rows[0][1], QStringLiteral("123_4567.TIF"));
    EXPECT_EQ(rows[0][2], QStringLiteral("GEUL"));
    EXPECT_EQ(rows[0][3], QStringLiteral("GBKN"));
    // Without a supplement TEK_TOEV is left NULL rather than empty text.
    EXPECT_TRUE(rows[0][4].isNull());
    EXPECT_EQ(rows[0][5], QStringLiteral("INN"));
    EXPECT_EQ(rows[0][6], QStringLiteral("07"));
    EXPECT_EQ(rows[0][7], QStringLiteral("13 12 2026"));
    // DRAGERNUMMER, VERZORGINGSGEBIEDKRT and STATUSAANW are not set by addDrawing, so they stay
    // NULL.
    EXPECT_TRUE(rows[0][8].isNull());
    EXPECT_TRUE(rows[0][9].isNull());
    EXPECT_TRUE(rows[0][10].isNull());
    // reserve1 starts false; only markRegistered sets it.
    EXPECT_FALSE(rows[0][11].toBool());
    EXPECT_EQ(rows[1][4], QStringLiteral("BIJLAGE"));
}

TEST_P(RegisterTest, SuccessiveRecordsEachKeepTheirOwnValues) {
    // Fields that repeat, change and change back between inserts, with and
    // without a supplement, and a refused insert in between.
    std::vector<DrawingRecord> records;
    records.push_back(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("07")));
    records.push_back(drawing(QStringLiteral("1_2.TIF"), QStringLiteral("08")));
    records.push_back(
        drawing(QStringLiteral("B1_3.TIF"), QStringLiteral("08"), QStringLiteral("BIJLAGE")));
    // A null batch and a cleared district are passed here; the checks below expect them stored as
    // empty text, not NULL.
    records.push_back(drawing(QStringLiteral("1_4.TIF"), QString()));
    records.back().datum = QStringLiteral("14 12 2026");
    records.back().districtsnaamKort = QString();
    records.push_back(
        drawing(QStringLiteral("W1_5.TIF"), QStringLiteral("07"), QStringLiteral("WTD")));
    records.push_back(drawing(QStringLiteral("1_6.TIF"), QStringLiteral("07")));
    for (std::size_t i = 0; i < records.size(); ++i) {
        reg->addDrawing(records[i]);
        // Right after the third insert, a second 1_1.TIF with another batch and date is refused.
        // The later rows must not pick up its values.
        if (i == 2) {
            DrawingRecord again = drawing(QStringLiteral("1_1.TIF"), QStringLiteral("09"));
            again.datum = QStringLiteral("01 01 2027");
            EXPECT_EQ(failureOf([&] { reg->addDrawing(again); }).value().code(),
                      FailureCode::DrawingAlreadyRegistered);
        }
    }
    const auto rows =
        scratch->rows(QStringLiteral("SELECT TIFFNUMMER, TEK_TOEV, DISTRICTSNAAM_KORT, "
                                     "BATCHNUMMER, DATUM FROM TEKENINGANALOOG ORDER BY id"));
    // Six rows for six records, since the refused insert added nothing.
    ASSERT_EQ(rows.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].tiffnummer.toStdString());
        EXPECT_EQ(rows[i][0], records[i].tiffnummer);
        EXPECT_EQ(rows[i][1], records[i].tekToev.value_or(QString()));
        // TEK_TOEV is NULL exactly when the record had no supplement, so BIJLAGE and WTD are
        // stored and the rest stay NULL.
        EXPECT_EQ(rows[i][1].isNull(), !records[i].tekToev.has_value());
        EXPECT_EQ(rows[i][2], QString(records[i].districtsnaamKort));
        // Empty batch and district text come back non-NULL, matching the empty QString the record
        // held.
        EXPECT_FALSE(rows[i][2].isNull());
        EXPECT_EQ(rows[i][3], QString(records[i].batchnummer));
        EXPECT_FALSE(rows[i][3].isNull());
        EXPECT_EQ(rows[i][4], records[i].datum);
    }
}

// Many records stored, found and marked at once, as the intake does per group.
TEST_P(RegisterTest, ManyRecordsAtOnceKeepTheirOrderAndLeaveOutNamesHeldAlready) {
    // Stored beforehand under batch 05, so the batch below includes a name the register already
    // holds.
    reg->addDrawing(drawing(QStringLiteral("1_2.TIF"), QStringLiteral("05")));
    std::vector<DrawingRecord> records;
    records.push_back(drawing(QStringLiteral("1_1.TIF"), QStringLiteral("07")));
    // Differs only in case from the stored 1_2.TIF; the register treats it as the same name and
    // leaves it out.
    records.push_back(drawing(QStringLiteral("1_2.tif"), QStringLiteral("07"))); // held already
    records.push_back(
        drawing(QStringLiteral("B1_3.TIF"), QStringLiteral("07"), QStringLiteral("BIJLAGE")));
    records.push_back(drawing(QStringLiteral("1_4.TIF"), QStringLiteral("07")));
    records.push_back(
        drawing(QStringLiteral("W1_5.TIF"), QStringLiteral("07"), QStringLiteral("WTD")));
    // More than one statement takes.
    for (int i = 0; i < 1100; ++i) {
        records.push_back(drawing(QStringLiteral("2_%1.TIF").arg(i), QStringLiteral("07")));
    }
    // addDrawings returns one optional per input, in input order; an empty one marks a record left
    // out because its name was held already.
    const auto stored = reg->addDrawings(records);
    ASSERT_EQ(stored.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(stored[i].has_value(), i != 1) << i;
    }

    const auto rows = scratch->rows(QStringLiteral(
        "SELECT TIFFNUMMER, TEK_TOEV, BATCHNUMMER FROM TEKENINGANALOOG ORDER BY id"));
    // 1105 records with one left out add 1104 rows, and with the earlier row the total is again
    // 1105, equal to records.size().
    ASSERT_EQ(rows.size(), records.size());
    EXPECT_EQ(rows[0][0], QStringLiteral("1_2.TIF"));
    EXPECT_EQ(rows[0][2], QStringLiteral("05"));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Row 0 is the earlier 1_2.TIF and row 1 is records[0]. Because records[1] was left out,
        // every later row i holds records[i]; for example, row 2 is B1_3.TIF from records[2].
        const DrawingRecord& record = records[i == 1 ? 0 : i];
        SCOPED_TRACE(record.tiffnummer.toStdString());
        EXPECT_EQ(rows[i][0], record.tiffnummer);
        EXPECT_EQ(rows[i][1].isNull(), !record.tekToev.has_value());
        EXPECT_EQ(rows[i][1], record.tekToev.value_or(QString()));
    }

    // The names mix case with the stored spelling, and 9_9.TIF was never stored. With the 1100
    // generated names, the list runs past one statement's worth, just as the insert did.
    QStringList names{QStringLiteral("1_1.tif"), QStringLiteral("9_9.TIF"),
                      QStringLiteral("B1_3.TIF"), QStringLiteral("1_2.TIF")};
    for (int i = 0; i < 1100; ++i) {
        names << QStringLiteral("2_%1.tif").arg(i);
    }
    // findDrawings answers per name, in the order of names, with an empty optional where nothing
    // matches.
    const auto found = reg->findDrawings(names);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(names.size()));
    EXPECT_FALSE(found[1].has_value());
    std::vector<DrawingRef> marked;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i == 1) {
            continue;
        }
        ASSERT_TRUE(found[i].has_value()) << names[static_cast<qsizetype>(i)].toStdString();
        // Index 3 is 1_2.TIF, which resolves to the row stored earlier under batch 05 and not to
        // the left-out copy under 07.
        EXPECT_EQ(found[i]->batchnummer, i == 3 ? QStringLiteral("05") : QStringLiteral("07"));
        marked.push_back(*found[i]);
    }
    // 1104 names minus the missing 9_9.TIF give 1103 references, and each of them has reserve1
    // set.
    reg->markRegistered(marked);
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG WHERE reserve1"))
                  .toInt(),
              1103);
    // 1_4.TIF was never looked up, so markRegistered must not touch its row.
    EXPECT_FALSE(scratch
                     ->scalar(QStringLiteral(
                         "SELECT reserve1 FROM TEKENINGANALOOG WHERE TIFFNUMMER = '1_4.TIF'"))
                     .toBool());
}

// Stored as B123_4567.TIF. Lookups ignore case, but the whole name must match, so a longer
// extension or none finds nothing.
TEST_P(RegisterTest, LookupIgnoresCaseAndTheIndexRefusesASecondName) {
    reg->addDrawing(drawing(QStringLiteral("B123_4567.TIF"), QStringLiteral("07")));
    const auto found = reg->findDrawing(QStringLiteral("b123_4567.tif"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->batchnummer, QStringLiteral("07"));
    EXPECT_TRUE(reg->findDrawing(QStringLiteral("B123_4567.TIF")).has_value());
    EXPECT_FALSE(reg->findDrawing(QStringLiteral("B123_4567.TIFF")).has_value());
    EXPECT_FALSE(reg->findDrawing(QStringLiteral("B123_4567")).has_value());
    // Adding the lower-case spelling is refused as a name already registered, and the count stays
    // at one.
    EXPECT_EQ(failureOf([&] {
                  reg->addDrawing(drawing(QStringLiteral("b123_4567.tif"), QStringLiteral("08")));
              })
                  .value()
                  .code(),
              FailureCode::DrawingAlreadyRegistered);
    EXPECT_EQ(reg->drawingCount(), 1);
    // The failed insert leaves the connection usable.
    EXPECT_TRUE(reg->findDrawing(QStringLiteral("B123_4567.TIF")).has_value());
}

// Reads every column before and after markRegistered and expects only the last one to change.
TEST_P(RegisterTest, MarkRegisteredSetsReserve1AndNothingElse) {
    reg->addDrawing(drawing(QStringLiteral("123_4567.TIF"), QStringLiteral("07")));
    const auto before = scratch->rows(QStringLiteral("SELECT * FROM TEKENINGANALOOG"));
    reg->markRegistered(*reg->findDrawing(QStringLiteral("123_4567.tif")));
    const auto after = scratch->rows(QStringLiteral("SELECT * FROM TEKENINGANALOOG"));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    for (qsizetype i = 0; i < before[0].size(); ++i) {
        // The last column of SELECT * in this schema is reserve1; every other column must be
        // unchanged.
        if (i == before[0].size() - 1) {
            EXPECT_TRUE(after[0][i].toBool()) << "reserve1";
        } else {
            EXPECT_EQ(before[0][i], after[0][i]) << "column " << i;
        }
    }
}

TEST_P(RegisterTest, RemoveDrawingTakesTheRecordAway) {
    reg->addDrawing(drawing(QStringLiteral("123_4567.TIF"), QStringLiteral("06")));
    const DrawingRef ours =
        reg->addDrawing(drawing(QStringLiteral("123_4568.TIF"), QStringLiteral("07")));
    // A reference returned by addDrawing removes just its own record, leaving the one added before
    // it.
    reg->removeDrawing(ours);
    EXPECT_EQ(reg->drawingCount(), 1);
    EXPECT_FALSE(reg->findDrawing(QStringLiteral("123_4568.TIF")).has_value());
    // A reference from findDrawing works for removal as well; the lower-case lookup is not needed
    // here, since the exact name also matches.
    reg->removeDrawing(*reg->findDrawing(QStringLiteral("123_4567.TIF")));
    EXPECT_EQ(reg->drawingCount(), 0);
    EXPECT_FALSE(reg->findDrawing(QStringLiteral("123_4567.TIF")).has_value());
    // The name can be registered again.
    reg->addDrawing(drawing(QStringLiteral("123_4567.TIF"), QStringLiteral("07")));
    EXPECT_EQ(reg->drawingCount(), 1);
}

// The awkward text has spaces at both ends, a double quote, a comma and non-ASCII letters. It is
// used as both the supplement and the drawing name, so delivery rows must return it byte for byte.
TEST_P(RegisterTest, DeliveryRowsOfOneBatchKeepValuesVerbatim) {
    const QString awkward = QStringLiteral("  Quote \" comma , é € ü  ");
    DrawingRecord odd = drawing(QStringLiteral("Ülk_\"x\",1.TIF"), QStringLiteral("07"), awkward);
    odd.tekeningnaam = awkward;
    reg->addDrawing(drawing(QStringLiteral("1.TIF"), QStringLiteral("07")));
    reg->addDrawing(drawing(QStringLiteral("2.TIF"), QStringLiteral("08")));
    reg->addDrawing(odd);
    // STATUSAANW is written directly because Register offers no call for it; the first delivery
    // row should then show it.
    scratch->exec(QStringLiteral("UPDATE TEKENINGANALOOG SET STATUSAANW = ? WHERE TIFFNUMMER = ?"),
                  {QStringLiteral("ok"), QStringLiteral("1.TIF")});

    std::vector<DeliveryRow> rows;
    // forEachDeliveryRow calls back once per drawing of batch 07 and returns how many it passed,
    // so 2.TIF under 08 is not counted.
    const qint64 count = reg->forEachDeliveryRow(
        QStringLiteral("07"), [&](const DeliveryRow& row) { rows.push_back(row); });
    ASSERT_EQ(count, 2);
    ASSERT_EQ(rows.size(), 2u);
    // The eight fields follow the column order that the stored-value tests below show: district,
    // VERZORGINGSGEBIEDKRT, TYPETEKENING, DOCUMENTSOORT, name, supplement, TIFFNUMMER and
    // STATUSAANW. NULL columns come out as empty text.
    EXPECT_EQ(rows[0], (DeliveryRow{"INN", "", "GEUL", "GBKN", "123.4567", "", "1.TIF", "ok"}));
    EXPECT_EQ(rows[1], (DeliveryRow{"INN", "", "GEUL", "GBKN", awkward, awkward,
                                    QStringLiteral("Ülk_\"x\",1.TIF"), ""}));
}

TEST_P(RegisterTest, BatchTextIsBoundNotSpliced) {
    reg->addDrawing(drawing(QStringLiteral("1.TIF"), QStringLiteral("07")));
    // Batch text full of quotes and parentheses must be matched as a plain value.
    const QString hostile = QStringLiteral("07\")) OR ((\"1\"=\"1");
    const qint64 count = reg->forEachDeliveryRow(hostile, [](const DeliveryRow&) {});
    // Zero matches, although a drawing exists under 07, shows the text was not taken into the
    // query itself.
    EXPECT_EQ(count, 0);
    reg->addDrawing(drawing(QStringLiteral("2.TIF"), hostile));
    // Stored under the exact same text, the drawing is then found once.
    EXPECT_EQ(reg->forEachDeliveryRow(hostile, [](const DeliveryRow&) {}), 1);
    // An empty batch matches neither drawing.
    EXPECT_EQ(reg->forEachDeliveryRow(QString(), [](const DeliveryRow&) {}), 0);
}

TEST_P(RegisterTest, EmptyBatchTextIsStoredAsEmptyTextNotNull) {
    // A null QString batch is written as '' rather than NULL, as the count below checks.
    reg->addDrawing(drawing(QStringLiteral("1.TIF"), QString()));
    EXPECT_EQ(
        scratch
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG WHERE BATCHNUMMER = ''"))
            .toInt(),
        1);
    // A null QString and an empty literal both select that row.
    EXPECT_EQ(reg->forEachDeliveryRow(QString(), [](const DeliveryRow&) {}), 1);
    EXPECT_EQ(reg->forEachDeliveryRow(QStringLiteral(""), [](const DeliveryRow&) {}), 1);
}

TEST_P(RegisterTest, TextWithANulCharacterIsStoredWholeOrRefusedWhole) {
    // The batch has a NUL in the middle, so a store that cut the text at the NUL would keep only
    // 07.
    const QString batch = QStringLiteral("07") + QChar(0) + QStringLiteral("x");
    if (GetParam().engine == Engine::Postgres) {
        // PostgreSQL text holds no NUL; cutting the text there would file the
        // drawing under batch 07.
        EXPECT_EQ(failureOf([&] { reg->addDrawing(drawing(QStringLiteral("1.TIF"), batch)); })
                      .value()
                      .code(),
                  FailureCode::RegisterRefused);
        EXPECT_EQ(reg->drawingCount(), 0);
        return;
    }
    // On SQLite the whole text is kept: the full batch finds the drawing and plain 07 does not.
    reg->addDrawing(drawing(QStringLiteral("1.TIF"), batch));
    EXPECT_EQ(reg->forEachDeliveryRow(batch, [](const DeliveryRow&) {}), 1);
    EXPECT_EQ(reg->forEachDeliveryRow(QStringLiteral("07"), [](const DeliveryRow&) {}), 0);
}

// create on a location that already holds a register fails with RegisterExists, and the existing
// drawing is kept.
TEST_P(RegisterTest, InitRegisterRefusesAnExistingRegisterAndChangesNothing) {
    reg->addDrawing(drawing(QStringLiteral("1.TIF"), QStringLiteral("07")));
    EXPECT_EQ(failureOf([&] { Register::create(scratch->location()); }).value().code(),
              FailureCode::RegisterExists);
    EXPECT_EQ(reg->drawingCount(), 1);
}

// Removes first the index, then a field of batch, then the table, reopening after each step. The
// index stays missing when the field goes, and the test expects the field failure then. Each
// failure's text names the missing item.
TEST_P(RegisterTest, OpeningNamesAMissingTableFieldOrIndex) {
    // Closes the fixture's register before the schema is changed under it.
    reg.reset();
    scratch->exec(QStringLiteral("DROP INDEX TIFFNUMMER"));
    try {
        // Opens a new register on the changed database; the open is expected to throw instead of
        // returning.
        scratch->open();
        FAIL() << "opened without the index";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::RegisterIndexMissing);
        EXPECT_TRUE(failure.text().contains(QStringLiteral("TIFFNUMMER")));
    }
    scratch->exec(QStringLiteral("ALTER TABLE batch DROP COLUMN postcodeontvangst"));
    try {
        scratch->open();
        FAIL() << "opened without a field";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::RegisterFieldMissing);
        EXPECT_TRUE(failure.text().contains(QStringLiteral("postcodeontvangst")));
    }
    scratch->exec(QStringLiteral("DROP TABLE batch"));
    try {
        scratch->open();
        FAIL() << "opened without table batch";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::RegisterTableMissing);
        EXPECT_TRUE(failure.text().contains(QStringLiteral("batch")));
    }
}

TEST_P(RegisterTest, FieldNamesMatchWithoutRegardToCase) {
    // A register made elsewhere, spelling the names its own way.
    reg.reset();
    // Built with false and then given its tables by hand, in the mixed and lower-case spellings
    // that a register made elsewhere might use.
    ScratchRegister other(GetParam().engine, false);
    other.exec(QStringLiteral("CREATE TABLE tekeninganaloog (dragernummer TEXT, batchNummer TEXT, "
                              "Districtsnaam_Kort TEXT, verzorgingsgebiedkrt TEXT, TypeTekening "
                              "TEXT, documentsoort TEXT, "
                              "tekeningnaam TEXT, tek_toev TEXT, tiffnummer TEXT, statusaanw TEXT, "
                              "datum TEXT, RESERVE1 BOOLEAN)"));
    other.exec(QStringLiteral("CREATE UNIQUE INDEX tiffnummer ON tekeninganaloog (tiffnummer)"));
    other.exec(
        QStringLiteral("CREATE TABLE BATCH (BATCHNUMMER TEXT, DISTRICTSNAAM_KORT TEXT, "
                       "ORGANISATIE_ONTVANGST TEXT, ADRES_ONTVANGST TEXT, PLAATS_ONTVANGST TEXT, "
                       "POSTCODEONTVANGST TEXT)"));
    // Opens even though the table, field and index names differ from the usual spelling only in
    // case.
    auto opened = other.open();
    EXPECT_EQ(opened->drawingCount(), 0);
}

// Runs every RegisterTest case once per entry of kAllPaths, with pathName naming each run.
INSTANTIATE_TEST_SUITE_P(Engines, RegisterTest, kAllPaths, pathName);

// Each stored record's reference points at that record, also where the
// table's highest rowid leaves no room after it and SQLite numbers new rows
// at random: taking a record out takes out that one only.
class SqliteRecordKeys : public testing::TestWithParam<qint64> {};

// The one preset row gets the rowid given by the parameter. Six new records are then stored, plus
// one that repeats the preset name in another case.
TEST_P(SqliteRecordKeys, EachStoredRecordIsReferredToByItsOwnKey) {
    ScratchRegister scratch(Engine::Sqlite);
    scratch.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (rowid, TIFFNUMMER, BATCHNUMMER) "
                                "VALUES (?, '9_9.TIF', '01')"),
                 {GetParam()});
    // The register is opened only after the preset row is in place, so its first inserts see that
    // highest rowid.
    const auto reg = openOn(scratch);
    std::vector<DrawingRecord> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(drawing(QStringLiteral("3_%1.TIF").arg(i), QStringLiteral("07")));
    }
    records.push_back(drawing(QStringLiteral("9_9.tif"), QStringLiteral("07"))); // held already
    const auto stored = reg->addDrawings(records);
    ASSERT_EQ(stored.size(), records.size());
    // The last record repeats 9_9.TIF in lower case, so it is left out.
    EXPECT_FALSE(stored.back().has_value());
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        ASSERT_TRUE(stored[i].has_value()) << i;
        // Each returned rowid must read back the file name of the record it was returned for.
        EXPECT_EQ(
            scratch
                .scalar(QStringLiteral("SELECT TIFFNUMMER FROM TEKENINGANALOOG WHERE rowid = ?"),
                        {stored[i]->rowid})
                .toString(),
            records[i].tiffnummer);
    }
    // One preset row plus six new rows is seven; removing 3_2.TIF by its key leaves six, and
    // 3_3.TIF is still found.
    reg->removeDrawing(*stored[2]);
    EXPECT_EQ(reg->drawingCount(), 6);
    EXPECT_FALSE(reg->findDrawing(QStringLiteral("3_2.TIF")).has_value());
    EXPECT_TRUE(reg->findDrawing(QStringLiteral("3_3.TIF")).has_value());
}

// With 5 there are plenty of keys after the highest rowid. With max-3 only three remain, so the
// six new rows cannot all take the next key, and SQLite has to choose keys at random.
INSTANTIATE_TEST_SUITE_P(HighestRowid, SqliteRecordKeys,
                         testing::Values(qint64(5), std::numeric_limits<qint64>::max() - 3),
                         [](const testing::TestParamInfo<qint64>& info) {
                             return info.param == 5 ? std::string("RoomAfterIt")
                                                    : std::string("NoRoomAfterIt");
                         });

// A register made elsewhere, with untyped fields, may hold numbers and bytes
// where this tool writes text; they are read as text all the same.
TEST(SqliteStoredValues, ReadAsTheSameTextOnEitherPath) {
    // Columns are declared with no type, so SQLite keeps each value in whatever storage class it
    // was inserted with.
    ScratchRegister other(Engine::Sqlite, false);
    other.exec(QStringLiteral(
        "CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER, BATCHNUMMER, "
        "DISTRICTSNAAM_KORT, VERZORGINGSGEBIEDKRT, TYPETEKENING, DOCUMENTSOORT, TEKENINGNAAM, "
        "TEK_TOEV, TIFFNUMMER, STATUSAANW, DATUM, reserve1)"));
    other.exec(QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"));
    other.exec(QStringLiteral(
        "CREATE TABLE batch (batchnummer, districtsnaam_kort, "
        "Organisatie_ontvangst, adres_ontvangst, plaats_ontvangst, postcodeontvangst)"));
    // The batch numbers are an integer, text, NULL, a real, a blob and non-ASCII text; all must
    // come back as text, with NULL kept as an empty optional.
    other.exec(QStringLiteral(
        "INSERT INTO batch (batchnummer) VALUES (7), ('08'), (NULL), (9.5), (X'3130'), ('Ü1')"));
    // Fields that the delivery list reads get an integer, a negative integer, a real and a blob.
    // STATUSAANW is left NULL and DATUM is not set.
    other.exec(QStringLiteral(
        "INSERT INTO TEKENINGANALOOG (BATCHNUMMER, DISTRICTSNAAM_KORT, VERZORGINGSGEBIEDKRT, "
        "TYPETEKENING, DOCUMENTSOORT, TEKENINGNAAM, TEK_TOEV, TIFFNUMMER, STATUSAANW) VALUES "
        "('07', 'INN', 42, -3, 2.5, 'Überslag €', X'6F6B', 'a.TIF', NULL)"));
    const auto reg = openOn(other);

    EXPECT_EQ(reg->batchNumbers(),
              (std::vector<std::optional<QString>>{QStringLiteral("7"), QStringLiteral("08"),
                                                   std::nullopt, QStringLiteral("9.5"),
                                                   QStringLiteral("10"), QStringLiteral("Ü1")}));
    std::vector<DeliveryRow> rows;
    reg->forEachDeliveryRow(QStringLiteral("07"),
                            [&](const DeliveryRow& row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 1u);
    // 42, -3 and 2.5 come out as their plain text. The blob comes out as the text given here, and
    // the NULL status as empty text.
    EXPECT_EQ(rows[0], (DeliveryRow{"INN", "42", "-3", "2.5", QStringLiteral("Überslag €"), "ok",
                                    "a.TIF", ""}));
}

// Likewise fields of other types than text in a PostgreSQL register made
// elsewhere, also where a type changes while the register is open.
TEST(PostgresStoredValues, ReadAsTheSameTextOnEitherPath) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    ScratchRegister other(Engine::Postgres, false);
    // Columns use PostgreSQL types other than text: fixed-width CHAR(4), integers of three sizes
    // and a boolean.
    other.exec(QStringLiteral(
        "CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER TEXT, BATCHNUMMER VARCHAR(20), "
        "DISTRICTSNAAM_KORT CHAR(4), "
        "VERZORGINGSGEBIEDKRT INTEGER, TYPETEKENING SMALLINT, DOCUMENTSOORT BOOLEAN, "
        "TEKENINGNAAM TEXT, TEK_TOEV TEXT, TIFFNUMMER TEXT, STATUSAANW BIGINT, DATUM TEXT, "
        "reserve1 BOOLEAN)"));
    other.exec(QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"));
    other.exec(QStringLiteral("CREATE TABLE batch (batchnummer TEXT, districtsnaam_kort TEXT, "
                              "Organisatie_ontvangst TEXT, adres_ontvangst TEXT, "
                              "plaats_ontvangst TEXT, postcodeontvangst TEXT)"));
    other.exec(QStringLiteral(
        "INSERT INTO TEKENINGANALOOG (BATCHNUMMER, DISTRICTSNAAM_KORT, VERZORGINGSGEBIEDKRT, "
        "TYPETEKENING, DOCUMENTSOORT, TEKENINGNAAM, TEK_TOEV, TIFFNUMMER, STATUSAANW) VALUES "
        "('07', 'INN', 42, -3, TRUE, 'Überslag €', NULL, 'a.TIF', 9000000000)"));
    const auto reg = openOn(other);
    const auto rowsOf07 = [&] {
        std::vector<DeliveryRow> rows;
        reg->forEachDeliveryRow(QStringLiteral("07"),
                                [&](const DeliveryRow& row) { rows.push_back(row); });
        return rows;
    };
    // CHAR(4) pads INN with a trailing space, the boolean reads as true, and the BIGINT keeps all
    // ten digits.
    EXPECT_EQ(rowsOf07(),
              (std::vector<DeliveryRow>{{"INN ", "42", "-3", "true", QStringLiteral("Überslag €"),
                                         "", "a.TIF", "9000000000"}}));

    // TEK_TOEV changes to NUMERIC while the register stays open; the test expects the next read to
    // follow the new type and give 2.5.
    other.exec(QStringLiteral(
        "ALTER TABLE TEKENINGANALOOG ALTER COLUMN TEK_TOEV TYPE NUMERIC(5, 2) USING 2.5"));
    EXPECT_EQ(rowsOf07(),
              (std::vector<DeliveryRow>{{"INN ", "42", "-3", "true", QStringLiteral("Überslag €"),
                                         "2.5", "a.TIF", "9000000000"}}));
}

// A field of another type than text or a whole number keeps the text a
// delivery list has always had for it: a real number in its shortest form,
// a date and time in ISO form with milliseconds, bytes as the UTF-8 they hold.
struct OtherType {
    // Suffix for the generated test name.
    const char* name;
    const char* type;  // TEK_TOEV becomes this type...
    const char* value; // ...holding this value
    const char* text;  // read as this text
};

// One run per OtherType entry, PostgreSQL only.
class PostgresOtherTypes : public testing::TestWithParam<OtherType> {};

TEST_P(PostgresOtherTypes, ReadAsTheListHasAlwaysWrittenThem) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    // Built with the usual tables, so only TEK_TOEV's type differs from a standard register.
    ScratchRegister scratch(Engine::Postgres);
    scratch.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (BATCHNUMMER, TIFFNUMMER, TEK_TOEV) "
                                "VALUES ('07', 'a.TIF', NULL)"));
    // %1 becomes the new column type and %2 the USING expression that gives the single row its
    // value. Both come from the fixed table below.
    scratch.exec(
        QStringLiteral("ALTER TABLE TEKENINGANALOOG ALTER COLUMN TEK_TOEV TYPE %1 USING %2")
            .arg(QString::fromLatin1(GetParam().type), QString::fromLatin1(GetParam().value)));
    // Opened after the type change, so the register sees TEK_TOEV in its new type from the start.
    const auto reg = openOn(scratch);
    std::vector<DeliveryRow> rows;
    reg->forEachDeliveryRow(QStringLiteral("07"),
                            [&](const DeliveryRow& row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 1u);
    // Index 5 of a delivery row is TEK_TOEV.
    EXPECT_EQ(rows[0][5], QString::fromUtf8(GetParam().text));
}

// Each entry is a name, a type, a value and the expected text. For example, NUMERIC 2.50 reads as
// 2.5, 1e20 as 1e+20 and 1e-7 as 1e-07, while TIME gains .000 and a timestamp ending in .5 reads
// with a T and .500.
INSTANTIATE_TEST_SUITE_P(
    Types, PostgresOtherTypes,
    testing::Values(OtherType{"Numeric", "NUMERIC(5, 2)", "2.50", "2.5"},
                    OtherType{"LargeNumeric", "NUMERIC", "1e20", "1e+20"},
                    OtherType{"Real", "REAL", "0.1", "0.1"},
                    OtherType{"SmallDouble", "DOUBLE PRECISION", "1e-7", "1e-07"},
                    OtherType{"WholeDouble", "DOUBLE PRECISION", "1234567", "1234567"},
                    OtherType{"Date", "DATE", "DATE '2026-12-14'", "2026-12-14"},
                    OtherType{"Time", "TIME", "TIME '12:34:56'", "12:34:56.000"},
                    OtherType{"Timestamp", "TIMESTAMP", "TIMESTAMP '2026-12-14 12:34:56.5'",
                              "2026-12-14T12:34:56.500"},
                    OtherType{"Bytes", "BYTEA", "'\\x41c3a9'::bytea", "A\xc3\xa9"},
                    OtherType{"Interval", "INTERVAL", "INTERVAL '1 day'", "1 day"},
                    OtherType{"SmallInt", "SMALLINT", "-3", "-3"}),
    [](const testing::TestParamInfo<OtherType>& info) { return std::string(info.param.name); });

// Opening a path with no file fails with RegisterMissing. The text names the path and
// init-register, and the open creates no file.
TEST(RegisterFailures, MissingSqliteFileIsNamedAndNotCreated) {
    TempFolder folder;
    RegisterLocation location;
    location.sqlitePath = folder / QStringLiteral("absent.sqlite");
    try {
        Register::open(location);
        FAIL() << "opened a missing file";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::RegisterMissing);
        EXPECT_TRUE(failure.text().contains(location.sqlitePath));
        EXPECT_TRUE(failure.text().contains(QStringLiteral("init-register")));
    }
    EXPECT_FALSE(QFileInfo::exists(location.sqlitePath));
}

TEST(RegisterFailures, AFileThatIsNoDatabaseIsRefused) {
    TempFolder folder;
    RegisterLocation location;
    location.sqlitePath = folder / QStringLiteral("notes.sqlite");
    // A file that is not empty but holds no database content.
    writeFile(location.sqlitePath,
              QByteArray("these are not the tables you are looking for\n").repeated(100));
    // Such a file is refused outright, not reported as missing tables.
    EXPECT_EQ(failureOf([&] { Register::open(location); }).value().code(),
              FailureCode::RegisterRefused);
}

TEST(RegisterFailures, EmptySqliteFileHasNoTables) {
    TempFolder folder;
    RegisterLocation location;
    location.sqlitePath = folder / QStringLiteral("empty.sqlite");
    // A zero-byte file opens as an empty SQLite database, so the first failure is a missing table.
    writeFile(location.sqlitePath, {});
    EXPECT_EQ(failureOf([&] { Register::open(location); }).value().code(),
              FailureCode::RegisterTableMissing);
}

// Three separate failures against the test server: a database that does not exist, a wrong
// password, and a port with nothing on it, each with its own code.
TEST(RegisterFailures, PostgresMissingDatabaseAndRefusedLogin) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    // postgresServer() is dereferenced only after the engine check above, and the real password is
    // saved so the second case can look for it.
    RegisterLocation location = *postgresServer();
    const QString password = location.password;
    location.database = QStringLiteral("no_such_register");
    EXPECT_EQ(failureOf([&] { Register::open(location); }).value().code(),
              FailureCode::RegisterMissing);

    location = *postgresServer();
    location.password = QStringLiteral("wrong-secret");
    try {
        Register::open(location);
        FAIL() << "logged in with a wrong password";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::RegisterLoginRefused);
        // The failure text must contain neither the wrong password tried nor the real one.
        EXPECT_FALSE(failure.text().contains(QStringLiteral("wrong-secret")));
        EXPECT_FALSE(failure.text().contains(password));
    }

    location = *postgresServer();
    location.port = 1; // nothing listens there
    EXPECT_EQ(failureOf([&] { Register::open(location); }).value().code(),
              FailureCode::RegisterUnreachable);
}

// Opening the SQLite register leaves the database in WAL journal mode.
TEST(RegisterFailures, SqliteRegisterIsJournaledInWalMode) {
    ScratchRegister scratch(Engine::Sqlite);
    auto reg = scratch.open();
    EXPECT_EQ(scratch.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
              QStringLiteral("wal"));
}

} // namespace

namespace {

// A record without a supplement keeps the field's default, whether it is
// stored alone or among records with one.
TEST(SupplementDefault, ARecordWithoutASupplementKeepsTheFieldsDefault) {
    // Checks postgresServer() in place of the engine macro, so a run without a server still covers
    // SQLite.
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        if (engine == Engine::Postgres && !postgresServer()) {
            continue;
        }
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
        ScratchRegister scratch(engine, false);
        // TEK_TOEV has a default of GEEN, which a record without a supplement must not overwrite
        // with NULL.
        scratch.exec(QStringLiteral(
            "CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER TEXT, BATCHNUMMER TEXT, "
            "DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, TYPETEKENING TEXT, "
            "DOCUMENTSOORT TEXT, TEKENINGNAAM TEXT, TEK_TOEV TEXT DEFAULT 'GEEN', TIFFNUMMER TEXT, "
            "STATUSAANW TEXT, DATUM TEXT, reserve1 BOOLEAN)"));
        scratch.exec(QStringLiteral(
            "CREATE TABLE batch (batchnummer TEXT, districtsnaam_kort TEXT, "
            "Organisatie_ontvangst TEXT, adres_ontvangst TEXT, plaats_ontvangst TEXT, "
            "postcodeontvangst TEXT)"));
        // Each engine gets a unique index on TIFFNUMMER that ignores case, in its own form.
        scratch.exec(engine == Engine::Sqlite
                         ? QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                          "(TIFFNUMMER COLLATE NOCASE)")
                         : QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                          "(lower(TIFFNUMMER))"));
        const auto reg = scratch.open();
        // Three records go in together, only the middle one with a supplement, followed by one
        // added alone.
        reg->addDrawings(
            {drawing(QStringLiteral("1_1.TIF"), QStringLiteral("07")),
             drawing(QStringLiteral("B1_2.TIF"), QStringLiteral("07"), QStringLiteral("BIJLAGE")),
             drawing(QStringLiteral("1_3.TIF"), QStringLiteral("07"))});
        reg->addDrawing(drawing(QStringLiteral("1_4.TIF"), QStringLiteral("07")));
        QStringList supplements;
        // Ordered by TIFFNUMMER, the three names starting with a digit come before B1_2.TIF. That
        // puts BIJLAGE last, after three GEEN defaults.
        for (const QVariantList& row : scratch.rows(
                 QStringLiteral("SELECT TEK_TOEV FROM TEKENINGANALOOG ORDER BY TIFFNUMMER"))) {
            supplements << row[0].toString();
        }
        EXPECT_EQ(supplements, (QStringList{"GEEN", "GEEN", "GEEN", "BIJLAGE"}));
    }
}

} // namespace
