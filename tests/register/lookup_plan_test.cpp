// The lookup by file name goes through the index TIFFNUMMER, whatever kind of
// index the register has: checked on the engine's own plan for a table of
// 200,000 drawing records.
#include "register/engine_plan.h"
#include "register/register.h"
#include "register/schema.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// Size of the generated table: rows are numbered 1 to 200000, which gives names 000001_0001.TIF up
// to 200000_0001.TIF, so 200001_0001.TIF is present in none of the kinds and the later lookups
// rely on that.
constexpr int kRecords = 200000;

// One test parameter: the column type and index statement to build, plus the two expected
// outcomes, the case behaviour seen by findDrawing and the TiffLookup the opened register must
// report in shape().lookup.
struct IndexKind {
    const char* name;
    Engine engine;
    QString tiffType;  // the type of the field TIFFNUMMER
    QString index;     // the statement that makes the index TIFFNUMMER
    bool ignoresCase;  // whether the lookup finds a name in other letter case
    TiffLookup lookup; // what the register makes of that index
};

// Lets googletest print a parameter by its name in failure messages.
void PrintTo(const IndexKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Gives each instantiated test its kind's name as a suffix, so the names in kinds() must stay
// unique and made only of letters, digits and underscores.
std::string kindName(const testing::TestParamInfo<IndexKind>& info) {
    return info.param.name;
}

// A column-level NOCASE collation, used by two SQLite kinds: once with the index inheriting it,
// once with an index that overrides it with BINARY.
const QString kSqliteNocase = QStringLiteral("TEXT COLLATE NOCASE");

// All SQLite kinds except the lower() index expect TiffLookup::Collation. This includes
// SqlitePlain and the BINARY override, which do not ignore case. PostgreSQL expects Lower for any
// lower() index and Plain otherwise, whether the index is unique or not and whatever the column
// type.
std::vector<IndexKind> kinds() {
    const QString text = QStringLiteral("TEXT");
    return {
        {"SqliteFieldWithoutCase", Engine::Sqlite, kSqliteNocase,
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), true,
         TiffLookup::Collation},
        {"SqliteIndexWithoutCase", Engine::Sqlite, text,
         QStringLiteral(
             "CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER COLLATE NOCASE)"),
         true, TiffLookup::Collation},
        {"SqlitePlain", Engine::Sqlite, text,
         QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), false,
         TiffLookup::Collation},
        {"SqliteFieldWithoutCaseIndexWithCase", Engine::Sqlite, kSqliteNocase,
         QStringLiteral(
             "CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER COLLATE BINARY)"),
         false, TiffLookup::Collation},
        {"SqliteLowerCase", Engine::Sqlite, text,
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"),
         true, TiffLookup::Lower},
        {"PostgresLowerCase", Engine::Postgres, text,
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"),
         true, TiffLookup::Lower},
        {"PostgresLowerCaseOfVarchar", Engine::Postgres, QStringLiteral("VARCHAR(50)"),
         QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"), true,
         TiffLookup::Lower},
        {"PostgresPlain", Engine::Postgres, text,
         QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), false,
         TiffLookup::Plain},
        {"PostgresPlainOfPaddedText", Engine::Postgres, QStringLiteral("CHAR(20)"),
         QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), false,
         TiffLookup::Plain},
    };
}

// Per kind, SetUp builds a fresh scratch register, fills it, adds the kind's index, runs ANALYZE
// and only then opens the register, so the register and the plans see the finished index.
class LookupPlan : public testing::TestWithParam<IndexKind> {
  protected:
    void SetUp() override {
        const IndexKind& kind = GetParam();
        OPLEVER_REQUIRE_ENGINE(kind.engine);
        // false gives a register without tables, which is why both tables are created by hand
        // below.
        scratch.emplace(kind.engine, false);
        // Only TIFFNUMMER takes the kind's type. The batch table is created too, though it stays
        // empty here.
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
        // The engines need different row generators but produce the same rows. For i = 42 both
        // give "000042_0001.TIF" with BATCHNUMMER '07'; SQLite pads with printf's %06d, PostgreSQL
        // with lpad to 6 digits.
        if (kind.engine == Engine::Sqlite) {
            scratch->exec(
                QStringLiteral(
                    "INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) WITH RECURSIVE "
                    "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "SELECT printf('%06d_0001.TIF', i), '07' FROM n")
                    .arg(kRecords));
        } else {
            scratch->exec(
                QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) SELECT "
                               "lpad(i::text, 6, '0') || '_0001.TIF', '07' FROM "
                               "generate_series(1, %1) i")
                    .arg(kRecords));
        }
        // The index is made after the rows are in, and ANALYZE follows it, so the statistics cover
        // the full 200,000 rows when the plans below are taken.
        scratch->exec(kind.index);
        scratch->exec(QStringLiteral("ANALYZE"));
        // Opening inspects the index TIFFNUMMER, since an unusable one makes it fail (see
        // LookupIndex), so it must come after the index exists.
        reg = scratch->open();
    }

    // Asks the engine for its plan of the statement with these values bound, on the scratch
    // connection; the text is what usesTheIndex searches.
    QString planOf(const QString& sql, const QVariantList& values) const {
        return enginePlan(*scratch, sql, values);
    }

    // Optional so it can be built in SetUp once GetParam is known; reg is declared after it and so
    // is destroyed first, while the scratch register still exists.
    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
};

// Matches the engines' plan wording. SQLite names the index as created, TIFFNUMMER, while
// PostgreSQL folds the unquoted name to tiffnummer. Any of the three PostgreSQL index access nodes
// counts.
bool usesTheIndex(Engine engine, const QString& plan) {
    if (engine == Engine::Sqlite) {
        return plan.contains(QStringLiteral("USING INDEX TIFFNUMMER")) ||
               plan.contains(QStringLiteral("USING COVERING INDEX TIFFNUMMER"));
    }
    return plan.contains(QStringLiteral("Index Scan using tiffnummer")) ||
           plan.contains(QStringLiteral("Bitmap Index Scan on tiffnummer")) ||
           plan.contains(QStringLiteral("Index Only Scan using tiffnummer"));
}

TEST_P(LookupPlan, LookupMarkAndRemovalGoThroughTheIndex) {
    const IndexKind& kind = GetParam();
    const RegisterShape& shape = reg->shape();
    // The register's choice of lookup must match what the kind's index allows.
    EXPECT_EQ(shape.lookup, kind.lookup);

    const QString name = QStringLiteral("123456_0001.TIF");
    const QString lookupPlan = planOf(schema::findDrawingSql(shape), {name});
    EXPECT_TRUE(usesTheIndex(kind.engine, lookupPlan)) << lookupPlan.toStdString();
    // Besides naming the index, no step may read the whole table: "SCAN TEKENINGANALOOG" is
    // SQLite's full scan and "Seq Scan" is PostgreSQL's.
    EXPECT_FALSE(lookupPlan.contains(QStringLiteral("SCAN TEKENINGANALOOG")) ||
                 lookupPlan.contains(QStringLiteral("Seq Scan")))
        << lookupPlan.toStdString();

    // Many names at once: each through the index.
    const QVariantList names{name, QStringLiteral("000001_0001.TIF"),
                             QStringLiteral("000002_0001.TIF"), QStringLiteral("200001_0001.TIF")};
    // The same four names as strings, for schema::textArray. 200001_0001.TIF is absent from the
    // table, yet its lookup must still go through the index.
    QStringList nameList;
    for (const QVariant& each : names) {
        nameList << each.toString();
    }
    // PostgreSQL takes the names as one array.
    const QVariantList bound =
        kind.engine == Engine::Postgres ? QVariantList{schema::textArray(nameList)} : names;
    // The statement is built for exactly 4 names, matching the bound list: four separate values on
    // SQLite, one array on PostgreSQL.
    const QString groupPlan = planOf(schema::findDrawingsSql(shape, 4), bound);
    EXPECT_TRUE(usesTheIndex(kind.engine, groupPlan)) << groupPlan.toStdString();
    EXPECT_FALSE(groupPlan.contains(QStringLiteral("SCAN TEKENINGANALOOG")) ||
                 groupPlan.contains(QStringLiteral("Seq Scan")))
        << groupPlan.toStdString();

    // On PostgreSQL the marking and removal statements must find rows through the index and then
    // reach them by tuple id, which shows as "Tid Scan".
    if (kind.engine == Engine::Postgres) {
        const QVariantList marked{true, schema::textArray(nameList)};
        // Bound as the value to set followed by the names as one array.
        const QString groupMarkPlan = planOf(schema::markRegisteredSql(shape, 4), marked);
        EXPECT_TRUE(usesTheIndex(kind.engine, groupMarkPlan)) << groupMarkPlan.toStdString();
        EXPECT_TRUE(groupMarkPlan.contains(QStringLiteral("Tid Scan")))
            << groupMarkPlan.toStdString();
        // The first record of the name, changed or taken out within one statement.
        const QString markPlan =
            planOf(schema::markRegisteredSql(shape), {true, schema::textArray({name})});
        EXPECT_TRUE(usesTheIndex(kind.engine, markPlan)) << markPlan.toStdString();
        EXPECT_TRUE(markPlan.contains(QStringLiteral("Tid Scan"))) << markPlan.toStdString();
        // The removal statement takes three values, bound here as the name twice and the batch
        // '07'.
        const QString removePlan =
            planOf(schema::removeDrawingSql(shape), {name, name, QStringLiteral("07")});
        EXPECT_TRUE(usesTheIndex(kind.engine, removePlan)) << removePlan.toStdString();
        EXPECT_TRUE(removePlan.contains(QStringLiteral("Tid Scan"))) << removePlan.toStdString();
    }

    // And it finds what the index compares equal.
    EXPECT_TRUE(reg->findDrawing(QStringLiteral("000001_0001.TIF")).has_value());
    // The lower-case name is found only where the kind's index compares case-insensitively.
    EXPECT_EQ(reg->findDrawing(QStringLiteral("000001_0001.tif")).has_value(), kind.ignoresCase);
    EXPECT_FALSE(reg->findDrawing(QStringLiteral("200001_0001.TIF")).has_value());
    // Rows were inserted with reserve1 left NULL. After marking 199999_0001.TIF, exactly one row
    // counts as true, which shows the mark reached only the found record.
    const auto found = reg->findDrawing(QStringLiteral("199999_0001.TIF"));
    ASSERT_TRUE(found.has_value());
    reg->markRegistered(*found);
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG WHERE reserve1"))
                  .toInt(),
              1);
}

// One test per entry of kinds(), named by kindName.
INSTANTIATE_TEST_SUITE_P(Kinds, LookupPlan, testing::ValuesIn(kinds()), kindName);

// An index TIFFNUMMER that no lookup by file name can use is reported with
// the statement that makes one for the engine in use.
TEST(LookupIndex, AnUnusableIndexNamesTheStatementForTheEngine) {
    // Without a PostgreSQL server only SQLite is checked, and the test still passes.
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        if (engine == Engine::Postgres && !postgresServer()) {
            continue;
        }
        // true gives a register that already has a usable index TIFFNUMMER. It is swapped for an
        // index of the same name on TEKENINGNAAM, so opening must fail with RegisterIndexMissing.
        ScratchRegister scratch(engine, true);
        scratch.exec(QStringLiteral("DROP INDEX TIFFNUMMER"));
        scratch.exec(QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TEKENINGNAAM)"));
        const auto failure = failureOf([&] { scratch.open(); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code(), FailureCode::RegisterIndexMissing);
        // These are the same statements Shape.tiffIndex uses by default in
        // register_shapes_test.cpp.
        const QString statement =
            engine == Engine::Sqlite
                ? QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER "
                                 "COLLATE NOCASE)")
                : QStringLiteral(
                      "CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))");
        EXPECT_TRUE(failure->text().contains(statement)) << failure->text().toStdString();
    }
}

} // namespace
