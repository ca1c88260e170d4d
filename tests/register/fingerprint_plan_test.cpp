// SCANBESTAND added to registers whose index TIFFNUMMER compares names in
// different ways: its lookups compare as that index does, and go through
// SCANBESTAND's own indexes (checked on the engine's plan for 20,000 rows).
#include "register/engine_plan.h"
#include "register/fingerprint_test_support.h"
#include "register/register.h"
#include "register/schema.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// The number of records and SCANBESTAND rows that SetUp puts in batch 07. The plans are taken over
// this many rows, and the batch-07 counts at the end must come to exactly this.
constexpr int kRows = 20000;

// One register layout per instance: the engine, TIFFNUMMER's type and index, and what the lookups
// are expected to find under it.
struct IndexKind {
    const char* name;
    Engine engine;
    QString tiffType;            // the type of TEKENINGANALOOG's field TIFFNUMMER
    QString index;               // the statement that makes the index TIFFNUMMER
    bool ignoresCase;            // whether a name in other letter case is found
    // Only the end of the catalog's text is compared. SQLite gives the whole CREATE INDEX
    // statement from sqlite_master, and PostgreSQL gives pg_get_indexdef's first key column, with
    // unquoted names folded to lower case.
    QString scanIndex;           // SCANBESTAND_TIFFNUMMER's key, as the catalog gives it
    // Only the CHAR(20) kinds and the RTRIM kind set this, so a record padded with spaces finds
    // its unpadded row only under them.
    bool ignoresPadding = false; // whether a name padded with spaces is the same name
};

void PrintTo(const IndexKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Seven kinds, four on SQLite and three on PostgreSQL. In the first, the case rule sits on the
// field's type and not on its index, and SCANBESTAND's key is still expected to spell out COLLATE
// NOCASE.
std::vector<IndexKind> kinds() {
    const QString text = QStringLiteral("TEXT");
    return {
        {"SqliteFieldWithoutCase", Engine::Sqlite, QStringLiteral("TEXT COLLATE NOCASE"),
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), true,
         QStringLiteral("(TIFFNUMMER COLLATE NOCASE)")},
        {"SqlitePlain", Engine::Sqlite, text,
         QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), false,
         QStringLiteral("(TIFFNUMMER COLLATE BINARY)")},
        {"SqliteLowerCase", Engine::Sqlite, text,
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"),
         true, QStringLiteral("(lower(TIFFNUMMER))")},
        {"PostgresLowerCase", Engine::Postgres, text,
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"),
         true, QStringLiteral("lower(tiffnummer)")},
        {"PostgresPlainOfPaddedText", Engine::Postgres, QStringLiteral("CHAR(20)"),
         QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), false,
         QStringLiteral("tiffnummer"), true},
        {"PostgresLowerCaseOfPaddedText", Engine::Postgres, QStringLiteral("CHAR(20)"),
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"),
         true, QStringLiteral("lower(tiffnummer)"), true},
        // Trailing spaces do not count, as an import of fixed-width text may store them.
        {"SqliteWithoutTrailingSpaces", Engine::Sqlite, text,
         QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER COLLATE RTRIM)"),
         false, QStringLiteral("(TIFFNUMMER COLLATE RTRIM)"), true},
    };
}

class FingerprintPlan : public testing::TestWithParam<IndexKind> {
  protected:
    // The order matters. Both tables and the index TIFFNUMMER exist before upgrade, so upgrade
    // adds SCANBESTAND to match that index. The rows go in after upgrade, because SCANBESTAND
    // exists only then. ANALYZE runs before open, so the plans see the row counts.
    void SetUp() override {
        const IndexKind& kind = GetParam();
        OPLEVER_REQUIRE_ENGINE(kind.engine);
        scratch.emplace(kind.engine, false);
        scratch->exec(
            QStringLiteral("CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER TEXT, BATCHNUMMER TEXT, "
                           "DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, TYPETEKENING TEXT, "
                           "DOCUMENTSOORT TEXT, TEKENINGNAAM TEXT, TEK_TOEV TEXT, TIFFNUMMER %1, "
                           "STATUSAANW TEXT, DATUM TEXT, reserve1 BOOLEAN)")
                .arg(kind.tiffType));
        scratch->exec(QStringLiteral(
            "CREATE TABLE batch (batchnummer TEXT, districtsnaam_kort TEXT, "
            "Organisatie_ontvangst TEXT, adres_ontvangst TEXT, plaats_ontvangst TEXT, "
            "postcodeontvangst TEXT)"));
        scratch->exec(kind.index);
        // What upgrade reports having added, checked in the first test.
        added = Register::upgrade(scratch->location());
        // Every drawing record with its row, names and fingerprints from the number.
        if (kind.engine == Engine::Sqlite) {
            // A recursive count from 1 to kRows. Each number i becomes a name, for example 12345
            // gives "012345_0001.TIF", and every record is put in batch '07'.
            const QString numbers =
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < %1) ")
                    .arg(kRows);
            scratch->exec(numbers + QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, "
                                                   "BATCHNUMMER) SELECT printf('%06d_0001.TIF', "
                                                   "i), '07' FROM n"));
            // Each row gets the record's name, i written as 64 hex digits as its SHA256, and i as
            // BYTES. The lookups below expect fingerprint(12345) to be that same text.
            scratch->exec(numbers + QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, "
                                                   "BYTES) SELECT printf('%06d_0001.TIF', i), "
                                                   "printf('%064x', i), i FROM n"));
        } else {
            // generate_series and lpad give the same names and fingerprint texts as the SQLite
            // branch, so both engines hold identical data.
            scratch->exec(
                QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) SELECT "
                               "lpad(i::text, 6, '0') || '_0001.TIF', '07' FROM "
                               "generate_series(1, %1) i")
                    .arg(kRows));
            scratch->exec(
                QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, BYTES) SELECT "
                               "lpad(i::text, 6, '0') || '_0001.TIF', lpad(to_hex(i), 64, '0'), "
                               "i FROM generate_series(1, %1) i")
                    .arg(kRows));
        }
        // Gathers statistics on the new rows, so the plans are chosen for 20,000 rows and not for
        // empty tables.
        scratch->exec(QStringLiteral("ANALYZE"));
        reg = scratch->open();
    }

    // The plan for the statement exactly as the register builds it, so the index checks test the
    // register's own SQL.
    QString planOf(const QString& sql, const QVariantList& values) const {
        return enginePlan(*scratch, sql, values);
    }

    // The values a lookup of `values` binds: SQLite each in its place, the
    // rest null; PostgreSQL one array.
    QVariantList bound(const QStringList& values, int places) const {
        // PostgreSQL binds the whole list as one array parameter, so `places` does not matter
        // there.
        if (GetParam().engine == Engine::Postgres) {
            return {schema::textArray(values)};
        }
        // On SQLite each name takes its own slot, and slots beyond the list are bound null, so the
        // count always matches the statement's placeholders.
        QVariantList each;
        for (int i = 0; i < places; ++i) {
            each << (i < values.size() ? QVariant(values[i]) : QVariant());
        }
        return each;
    }

    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
    QStringList added;
};

// On SQLite, an index used for a search, with or without covering, shows as "USING INDEX" or
// "USING COVERING INDEX" followed by its name.
bool usesIndex(Engine engine, const QString& plan, const QString& index) {
    if (engine == Engine::Sqlite) {
        return plan.contains(QStringLiteral("USING INDEX ") + index) ||
               plan.contains(QStringLiteral("USING COVERING INDEX ") + index);
    }
    // PostgreSQL folds unquoted names to lower case. The space or line end after the name keeps
    // "tiffnummer" from matching a longer index name that starts with it, and the prefix keeps it
    // from matching scanbestand_tiffnummer.
    const QString name = index.toLower();
    return plan.contains(QStringLiteral("Index Scan using ") + name + QLatin1Char(' ')) ||
           plan.contains(QStringLiteral("Bitmap Index Scan on ") + name + QLatin1Char(' ')) ||
           plan.contains(QStringLiteral("Bitmap Index Scan on ") + name + QLatin1Char('\n')) ||
           plan.contains(QStringLiteral("Index Only Scan using ") + name + QLatin1Char(' '));
}

// True for a SQLite SCAN of either table, named or by the aliases s and d at line end, and for any
// PostgreSQL sequential scan.
bool scansAWholeTable(const QString& plan) {
    return plan.contains(QStringLiteral("SCAN SCANBESTAND")) ||
           plan.contains(QStringLiteral("SCAN s\n")) ||
           plan.contains(QStringLiteral("SCAN TEKENINGANALOOG")) ||
           plan.contains(QStringLiteral("SCAN d\n")) || plan.contains(QStringLiteral("Seq Scan"));
}

TEST_P(FingerprintPlan, LookupsCompareAsTheIndexTiffnummerAndGoThroughIndexes) {
    const IndexKind& kind = GetParam();
    const Engine engine = kind.engine;
    // The table and its two indexes, in this order and nothing else, for every kind.
    EXPECT_EQ(added, (QStringList{"table SCANBESTAND", "index SCANBESTAND_SHA256",
                                  "index SCANBESTAND_TIFFNUMMER"}));
    const QString scanIndex =
        engine == Engine::Sqlite
            ? scratch
                  ->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                          "'SCANBESTAND_TIFFNUMMER'"))
                  .toString()
            : scratch
                  ->scalar(QStringLiteral(
                      "SELECT pg_get_indexdef('scanbestand_tiffnummer'::regclass, 1, true)"))
                  .toString();
    // SCANBESTAND's name index must compare as TIFFNUMMER does. For example, for SqliteLowerCase
    // it must end in "(lower(TIFFNUMMER))".
    EXPECT_TRUE(scanIndex.endsWith(kind.scanIndex)) << scanIndex.toStdString();

    const RegisterShape& shape = reg->shape();
    const QStringList names{QStringLiteral("000001_0001.TIF"), QStringLiteral("012345_0001.TIF"),
                            QStringLiteral("200001_0001.TIF")};
    // The same slot count goes to the SQL builder and to bound, so the placeholders and the values
    // line up. The third name, 200001, lies beyond kRows and is a miss.
    const int places = schema::sqliteLookupSlots(static_cast<int>(names.size()));
    const QString byName = planOf(schema::scanRowsSql(shape, places), bound(names, places));
    EXPECT_TRUE(usesIndex(engine, byName, QStringLiteral("SCANBESTAND_TIFFNUMMER")))
        << byName.toStdString();
    EXPECT_FALSE(scansAWholeTable(byName)) << byName.toStdString();

    // Fingerprints of rows 1 and 12345, and of 200001, which is not stored.
    const QStringList prints{fingerprint(1), fingerprint(12345), fingerprint(200001)};
    const QString owners =
        planOf(schema::fingerprintOwnersSql(shape, places), bound(prints, places));
    EXPECT_TRUE(usesIndex(engine, owners, QStringLiteral("SCANBESTAND_SHA256")))
        << owners.toStdString();
    // Finding a fingerprint's owner goes from SCANBESTAND by SHA256 to the drawing record through
    // TEKENINGANALOOG's own index TIFFNUMMER.
    EXPECT_TRUE(usesIndex(engine, owners, QStringLiteral("TIFFNUMMER"))) << owners.toStdString();
    EXPECT_FALSE(scansAWholeTable(owners)) << owners.toStdString();

    const QString name = QStringLiteral("012345_0001.TIF");
    // The removal statement binds the name twice.
    const QString removal = planOf(schema::removeScanRowSql(shape), {name, name});
    EXPECT_TRUE(usesIndex(engine, removal, QStringLiteral("SCANBESTAND_TIFFNUMMER")))
        << removal.toStdString();

    // And they find what the index compares equal.
    const auto rows =
        reg->scanRowsOf({QStringLiteral("012345_0001.TIF"), QStringLiteral("012345_0001.tif")});
    // The first name is stored exactly. The second differs only in the case of ".tif" and is found
    // only under kinds that ignore case.
    ASSERT_TRUE(rows[0].has_value());
    EXPECT_EQ(rows[0]->sha256, fingerprint(12345));
    EXPECT_EQ(rows[0]->bytes, 12345);
    EXPECT_EQ(rows[1].has_value(), kind.ignoresCase);
    // The owner found is the drawing record with its batch, and the unstored fingerprint yields an
    // empty entry in its place.
    const auto found = reg->findFingerprints({fingerprint(12345), fingerprint(200001)});
    ASSERT_TRUE(found[0].has_value());
    EXPECT_EQ(found[0]->tiffnummer, name);
    EXPECT_EQ(found[0]->batchnummer, QStringLiteral("07"));
    EXPECT_FALSE(found[1].has_value());
}

TEST_P(FingerprintPlan, EachRecordOfABatchGetsTheRowItsIndexCallsTheSameName) {
    const IndexKind& kind = GetParam();
    // In batch 08, in this order: a record with a row of exactly its name,
    // one whose row has the name in other case, one whose record is padded
    // with spaces (as a fixed-width field or an import stores it), and one
    // without a row; a row of the same name as the first in other case too.
    struct Drawing {
        const char* record;
        const char* row; // nullptr: none
        bool found;
        int print;
    };
    // Fingerprints are offset by kRows, for example 20001 for the first, so they never match a
    // batch-07 row. The third record carries trailing spaces that its row lacks.
    const std::vector<Drawing> drawings{
        {"C_1.TIF", "C_1.TIF", true, 1},
        {"A_1.TIF", "a_1.tif", kind.ignoresCase, 2},
        {"P_1.TIF      ", "P_1.TIF", kind.ignoresPadding, 3},
        {"N_1.TIF", nullptr, false, 0},
    };
    // The records go into batch 08, apart from the 20,000 records of batch 07, which the counts at
    // the end check again.
    for (const Drawing& each : drawings) {
        scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) "
                                     "VALUES (?, '08')"),
                      {QString::fromLatin1(each.record)});
        if (each.row != nullptr) {
            scratch->exec(QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, BYTES, "
                                         "EXPORTPAD) VALUES (?, ?, ?, ?)"),
                          {QString::fromLatin1(each.row), fingerprint(kRows + each.print),
                           each.print, QStringLiteral("/export/") + each.row});
        }
    }

    // One entry per record of the batch, found or not, so its size equals the number of drawings.
    const std::vector<BatchDrawing> batch = reg->fingerprintsOfBatch(QStringLiteral("08"));

    // The records as the delivery list has them, in its order.
    QStringList listed;
    reg->forEachDeliveryRow(QStringLiteral("08"),
                            [&](const DeliveryRow& row) { listed << row[6]; });
    ASSERT_EQ(batch.size(), drawings.size());
    ASSERT_EQ(listed.size(), static_cast<qsizetype>(drawings.size()));
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        SCOPED_TRACE(drawings[i].record);
        // fingerprintsOfBatch must give the records in the delivery list's order, with their
        // stored names, padding included.
        EXPECT_EQ(batch[i].tiffnummer, listed[static_cast<qsizetype>(i)]);
        ASSERT_EQ(batch[i].scan.has_value(), drawings[i].found);
        if (batch[i].scan) {
            // The row's own spelling, such as "a_1.tif", is reported and not the record's.
            EXPECT_EQ(batch[i].scan->tiffnummer, QString::fromLatin1(drawings[i].row));
            EXPECT_EQ(batch[i].scan->sha256, fingerprint(kRows + drawings[i].print));
            EXPECT_EQ(batch[i].scan->exportpad,
                      QStringLiteral("/export/") + QString::fromLatin1(drawings[i].row));
        }
    }

    // The checksum lines: the rows found, in the same order.
    QStringList expected;
    // Only found rows give a line, each spelt as the row spells its name. Under SqlitePlain that
    // is just "C_1.TIF" with its fingerprint.
    for (const Drawing& each : drawings) {
        if (each.found) {
            expected << QString::fromLatin1(each.row) + QLatin1Char(' ') +
                            fingerprint(kRows + each.print);
        }
    }
    QStringList checksums;
    // The returned count is the number of lines passed to the callback.
    EXPECT_EQ(reg->forEachChecksumOfBatch(QStringLiteral("08"),
                                          [&](const QString& name, const QString& sha256) {
                                              checksums << name + QLatin1Char(' ') + sha256;
                                          }),
              expected.size());
    EXPECT_EQ(checksums, expected);

    // Each record's row through SCANBESTAND's index on the name, never a whole-table scan of it.
    for (const bool checksumsOnly : {false, true}) {
        SCOPED_TRACE(checksumsOnly ? "checksums only" : "every record");
        // Planned for batch 07, the batch with 20,000 rows, both for every record and for
        // checksums only.
        const QString plan = planOf(schema::batchFingerprintsSql(reg->shape(), checksumsOnly),
                                    {QStringLiteral("07")});
        EXPECT_TRUE(usesIndex(kind.engine, plan, QStringLiteral("SCANBESTAND_TIFFNUMMER")))
            << plan.toStdString();
        // Only SCANBESTAND is checked here, by name or by the aliases s and f. A scan of
        // TEKENINGANALOOG to pick out the batch is not ruled out.
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN SCANBESTAND")) ||
                     plan.contains(QStringLiteral("SCAN s\n")) ||
                     plan.contains(QStringLiteral("SCAN f\n")) ||
                     plan.contains(QStringLiteral("Seq Scan on scanbestand")))
            << plan.toStdString();
    }
    // Batch 08's records do not touch batch 07's counts, either way.
    EXPECT_EQ(reg->fingerprintsOfBatch(QStringLiteral("07")).size(),
              static_cast<std::size_t>(kRows));
    EXPECT_EQ(
        reg->forEachChecksumOfBatch(QStringLiteral("07"), [](const QString&, const QString&) {}),
        kRows);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FingerprintPlan, testing::ValuesIn(kinds()),
                         [](const testing::TestParamInfo<IndexKind>& info) {
                             // Each instance is named after its kind, for example
                             // FingerprintPlan/...SqlitePlain.
                             return std::string(info.param.name);
                         });

} // namespace
