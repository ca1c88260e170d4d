// The register of the old system comes over from its Jet file through
// scripts/import-jet-register.sh, with stand-ins for mdbtools that print what
// mdbtools 1.0.0 prints for that file (jet-register/); then the tool runs on it.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

// Readable texts and bytes in failure messages.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
static void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"';
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            *os << "\\r";
        } else if (c == '\n') {
            *os << "\\n\n";
        } else if (u < 32 || u > 126) {
            *os << "\\x" << std::hex << static_cast<int>(u) << std::dec;
        } else {
            *os << c;
        }
    }
    *os << '"';
}

using namespace oplever;
using namespace oplever::test;

namespace {

// Paths come from compile-time macros that must expand to string literals: the import script, the
// folder of recorded mdbtools output, and the folder holding the three mdb-* commands that SetUp
// copies.
const QString kScript = QStringLiteral(OPLEVER_IMPORT_SCRIPT);
const QString kFixtures = QStringLiteral(OPLEVER_JET_FIXTURES);
const QString kFakeTools = QStringLiteral(OPLEVER_FAKE_MDBTOOLS);

// One row as text; a NULL is nullopt.
using Row = std::vector<std::optional<QString>>;
// Used inside Row initializer lists, so that a NULL cell reads shorter there than std::nullopt.
constexpr std::nullopt_t kNull = std::nullopt;

// Turns each cell into text with QVariant::toString but keeps a null as nullopt, so a NULL and an
// empty text stay distinct and rows compare the same way whatever column types either engine
// reports.
std::vector<Row> asText(const std::vector<QVariantList>& rows) {
    std::vector<Row> text;
    for (const QVariantList& row : rows) {
        Row values;
        for (const QVariant& value : row) {
            values.push_back(value.isNull() ? std::nullopt : std::optional(value.toString()));
        }
        text.push_back(values);
    }
    return text;
}

// Builds the expected delivery file byte for byte: the fixed header line, then each given line,
// every line ended with CRLF; the comparison is on bytes, so the header text must match exactly.
QByteArray deliveryList(const QList<QByteArray>& lines) {
    QByteArray list = "\"DISTRICTSNAAM_KORT\",\"VERZORGINGSGEBIEDKRT\", \"TYPETEKENING\","
                      "\"DOCUMENTSOORT\",\"TEKENINGNAAM\",\"TEK_TOEV\", \"TIFFNUMMER\","
                      "\"STATUSAANW\"\r\n";
    for (const QByteArray& line : lines) {
        list += line + "\r\n";
    }
    return list;
}

// Lists every entry, hidden and system ones included, but not . and .., so an empty result means
// the folder holds nothing at all.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

class JetImportTest : public testing::TestWithParam<Engine> {
  protected:
    // The scratch register is made with create set to false, and the tests below expect the import
    // script itself to make its tables, or in the refusal cases to leave the target as found.
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        scratch.emplace(GetParam(), /*create=*/false);
        // Executable whatever the checkout kept of the files' modes.
        QDir().mkpath(bin());
        // Each mdb-* command is copied into work/bin and made owner-executable; a failed copy
        // stops SetUp through ASSERT_TRUE, so no test runs without all three.
        for (const char* tool : {"mdb-tables", "mdb-schema", "mdb-export"}) {
            const QString copy = bin() + QLatin1Char('/') + QLatin1String(tool);
            ASSERT_TRUE(QFile::copy(kFakeTools + QLatin1Char('/') + QLatin1String(tool), copy));
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // By default the Jet file points at the shared fixture folder; the clash test points it at
        // a rewritten copy instead.
        useFixtures(kFixtures);
    }

    QString bin() const { return work / QStringLiteral("bin"); }
    QString jetFile() const { return work / QStringLiteral("Zwm_tek.MDB"); }
    QString exportRoot() const { return work / QStringLiteral("export"); }

    // The stand-in Jet file names the folder of mdbtools output it stands for.
    void useFixtures(const QString& folder) const { writeFile(jetFile(), folder.toUtf8() + '\n'); }

    // Where the register is to go; a URL without the password.
    QString target() const {
        const RegisterLocation& location = scratch->location();
        if (location.engine == Engine::Sqlite) {
            return location.sqlitePath;
        }
        return QStringLiteral("postgresql://%1@%2:%3/%4")
            .arg(location.user, location.host)
            .arg(location.port)
            .arg(location.database);
    }

    // Prepending bin to PATH makes the script find the copied mdb-* commands before any installed
    // ones; the rest of the system environment is kept so bash and the database clients still
    // resolve.
    ProcessResult importRegister(const QString& location) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           bin() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        if (GetParam() == Engine::Postgres) {
            environment.insert(QStringLiteral("PGPASSWORD"), scratch->location().password);
        }
        return runProgram(QStringLiteral("bash"), {kScript, jetFile(), location}, environment);
    }
    // Most tests import into the scratch register's own location; the refusal test passes other
    // locations to the overload above.
    ProcessResult importRegister() const { return importRegister(target()); }

    // Starts from an empty environment, not the system one, so the tool sees only these three
    // variables: the register's location text, the data folder where delivery lists such as
    // inn07.txt land, and the export root where intake makes a folder per batch.
    ProcessResult oplever(const QStringList& arguments) const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("OPLEVER_REGISTER"), scratch->locationText());
        environment.insert(QStringLiteral("OPLEVER_DATA_DIR"), data.path());
        environment.insert(QStringLiteral("OPLEVER_EXPORT_ROOT"), exportRoot());
        return runOplever(arguments, environment);
    }

    // Rows in the order the load stored them: SQLite's rowid, PostgreSQL's heap
    // (untouched since the load).
    std::vector<Row> storedRows(const QString& fields, const QString& table) const {
        // rowid and ctid follow physical storage, not any column, so this shows the load's insert
        // order; QString::arg with several arguments fills %1 to %3 in one pass.
        const QString order =
            GetParam() == Engine::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
        return asText(scratch->rows(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fields, table, order)));
    }

    // Held in an optional because it can only be built in SetUp, after the engine check and once
    // GetParam is known; work and data are fresh folders for every test.
    std::optional<ScratchRegister> scratch;
    TempFolder work;
    TempFolder data;
};

// mdb-export lists rows as they lie on the Jet file's pages: record 2 was
// edited and grew past its page, so it comes last there; record 4 is gone.
TEST_P(JetImportTest, BringsDrawingsOverInAutoNumberOrderAndBatchesInTheFilesOrder) {
    // Drawings come back in Volgnummer order 1, 2, 3, 5, 6, 7 with 4 left as a gap, although the
    // Jet file lists record 2 last; batches keep file order 00, 07, 9, 12, where sorting as text
    // would give 00, 07, 12, 9.
    const ProcessResult run = importRegister();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Imported 6 drawings and 4 batches into %1\n"
                                      "Start the tool on it: oplever --register %1\n")
                           .arg(target())
                           .toUtf8());

    // Texts, dates and NULLs as the Jet file holds them; Volgnummer is its AutoNumber.
    const std::vector<Row> drawings{
        {"1", kNull, "00", kNull, kNull, "100_0001.TIF", kNull, "0", kNull, "2000-05-15 09:12:40"},
        {"2", "D-17", "07", "Dokkumer \u00c9e", "BIJLAGE", "B123_4567.TIF", kNull, "0", kNull,
         "2000-06-02 14:31:05"},
        {"3", kNull, "12", kNull, kNull, "124_0001.TIF", kNull, "1",
         "Eerste scan te donker,\nopnieuw gescand", "2000-09-20 11:02:00"},
        {"5", kNull, "9", kNull, kNull, "110_0002.TIF", kNull, "0", kNull, kNull},
        {"6", kNull, "07", kNull, "WTD", "W120_3456.TIF", kNull, "0", kNull, "2000-06-02 14:40:59"},
        {"7", kNull, "07", "Noord", kNull, "123_4568.TIF", "Deels, zie \"map 3\"", "0", kNull,
         kNull},
    };
    // reserve1 goes through CASE and Gescand through a text cast so that a boolean and a timestamp
    // compare as the same text on both engines.
    EXPECT_EQ(storedRows(QStringLiteral("Volgnummer, DRAGERNUMMER, BATCHNUMMER, "
                                        "VERZORGINGSGEBIEDKRT, TEK_TOEV, TIFFNUMMER, STATUSAANW, "
                                        "CASE WHEN reserve1 THEN 1 ELSE 0 END, Opmerking, "
                                        "CAST(Gescand AS TEXT)"),
                         QStringLiteral("TEKENINGANALOOG")),
              drawings);
    const std::vector<Row> batches{
        {"00", "Velmaro", "7399 QX", "2000-05-19 00:00:00"},
        {"07", "Velmaro", "7399 QX", "2000-06-09 00:00:00"},
        {"9", "Velmaro", "7399 QX", kNull},
        {"12", "Velmaro", "7399 QX", kNull},
    };
    EXPECT_EQ(storedRows(QStringLiteral("batchnummer, Organisatie_ontvangst, postcodeontvangst, "
                                        "CAST(verzonden AS TEXT)"),
                         QStringLiteral("batch")),
              batches);
}

// The tool's own insert names neither Volgnummer nor reserve1: the table gives them.
TEST_P(JetImportTest, ARecordTakenInGetsTheNextAutoNumberAndNo) {
    // Two new scans are taken in after the import so the next AutoNumber values and reserve1's
    // default can be read back.
    const ProcessResult imported = importRegister();
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();

    const TempFolder scans;
    writeFile(scans / QStringLiteral("W126_0001.TIF"), tinyTiff());
    writeFile(scans / QStringLiteral("W126_0002.TIF"), tinyTiff());
    const ProcessResult intake = oplever({QStringLiteral("intake"), scans.path()});
    ASSERT_EQ(intake.exitCode, 0) << intake.err.toStdString();

    // After the highest number, 7, not after the count of records, 6.
    EXPECT_EQ(asText(scratch->rows(
                  QStringLiteral("SELECT Volgnummer, TIFFNUMMER, CASE WHEN reserve1 THEN 'Yes' "
                                 "WHEN NOT reserve1 THEN 'No' END FROM TEKENINGANALOOG "
                                 "WHERE Volgnummer > 6 ORDER BY Volgnummer"))),
              (std::vector<Row>{{"7", "123_4568.TIF", "No"},
                                {"8", "W126_0001.TIF", "No"},
                                {"9", "W126_0002.TIF", "No"}}));
}

// The Jet file's own indexes on both fields give way to the tool's; the
// index TIFFNUMMER takes a file name once, whatever its case.
TEST_P(JetImportTest, LeavesOneIndexEachOnTiffnummerAndBatchnummer) {
    const ProcessResult run = importRegister();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    if (GetParam() == Engine::Sqlite) {
        EXPECT_EQ(asText(scratch->rows(QStringLiteral(
                      "SELECT i.name, i.\"unique\", (SELECT group_concat(c.name) "
                      "FROM pragma_index_info(i.name) c) "
                      "FROM pragma_index_list('TEKENINGANALOOG') i ORDER BY i.name"))),
                  (std::vector<Row>{{"TEKENINGANALOOG_BATCHNUMMER", "0", "BATCHNUMMER"},
                                    {"TIFFNUMMER", "1", "TIFFNUMMER"}}));
    } else {
        // regexp_replace drops " ON <table>" from each definition so the expected text does not
        // depend on the schema name; the TIFFNUMMER index is unique on lower(tiffnummer), which
        // makes names differing only in case clash.
        EXPECT_EQ(asText(scratch->rows(QStringLiteral(
                      "SELECT regexp_replace(indexdef, ' ON \\S+', '') FROM pg_indexes "
                      "WHERE tablename = 'tekeninganaloog' ORDER BY indexname"))),
                  (std::vector<Row>{
                      {"CREATE INDEX tekeninganaloog_batchnummer USING btree (batchnummer)"},
                      {"CREATE UNIQUE INDEX tekeninganaloog_pkey USING btree (volgnummer)"},
                      {"CREATE UNIQUE INDEX tiffnummer USING btree (lower((tiffnummer)::text))"}}));
    }
    // On both engines an insert of b123_4567.tif must fail against the imported B123_4567.TIF, and
    // the failure must surface as std::runtime_error.
    EXPECT_THROW(scratch->exec(QStringLiteral(
                     "INSERT INTO TEKENINGANALOOG (TIFFNUMMER) VALUES ('b123_4567.tif')")),
                 std::runtime_error);
}

// The intake goes to batch 13, one past the highest imported batch 12, with one scan already known
// (case aside) and one new.
TEST_P(JetImportTest, TheToolTakesInAndDeliversOnTheImportedRegister) {
    const ProcessResult imported = importRegister();
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();

    // b123_4567.tif is in the register as B123_4567.TIF; W126_0001.TIF is new.
    const TempFolder scans;
    writeFile(scans / QStringLiteral("b123_4567.tif"), tinyTiff());
    writeFile(scans / QStringLiteral("W126_0001.TIF"), tinyTiff());
    const ProcessResult intake = oplever({QStringLiteral("intake"), scans.path()});
    ASSERT_EQ(intake.exitCode, 0) << intake.err.toStdString();
    const QString exportFolder = exportRoot() + QStringLiteral("/13");
    // Brought over without fingerprints, until upgrade-register adds them.
    EXPECT_EQ(intake.out,
              QStringLiteral("Batch: 13\nExport folder: %1\nRegistered and moved: 1\n"
                             "Already registered: 1\nLeft in their folders: 0\n"
                             "The register keeps no fingerprints of the scans, so a scan taken in "
                             "before under another name cannot be caught; oplever "
                             "upgrade-register adds them.\n")
                  .arg(exportFolder)
                  .toUtf8());
    // The known scan stays in the scan folder and only the new one is moved, content unchanged,
    // into the batch's export folder.
    EXPECT_EQ(entries(scans.path()), QStringList{QStringLiteral("b123_4567.tif")});
    EXPECT_EQ(entries(exportFolder), QStringList{QStringLiteral("W126_0001.TIF")});
    EXPECT_EQ(readFile(exportFolder + QStringLiteral("/W126_0001.TIF")), tinyTiff());
    // reserve1 of the existing record becomes 1, marking the drawing that intake met again.
    EXPECT_EQ(asText(scratch->rows(
                  QStringLiteral("SELECT CASE WHEN reserve1 THEN 1 ELSE 0 END FROM TEKENINGANALOOG "
                                 "WHERE TIFFNUMMER = 'B123_4567.TIF'"))),
              std::vector<Row>{{"1"}});

    // The batch list: the imported batches in their order, then the new one.
    EXPECT_EQ(scratch->open()->batchNumbers(),
              (std::vector<std::optional<QString>>{"00", "07", "9", "12", "13"}));
    EXPECT_EQ(
        asText(scratch->rows(
            QStringLiteral("SELECT districtsnaam_kort, Organisatie_ontvangst, adres_ontvangst, "
                           "plaats_ontvangst, postcodeontvangst, verzonden FROM batch "
                           "WHERE batchnummer = '13'"))),
        (std::vector<Row>{{"Inn", "Velmaro", "Kornelaan 58", "Brammerveen", "7399 QX", kNull}}));

    // The imported register has no key id, so the list follows the order of a
    // plain scan: AutoNumber order as loaded; SQLite keeps a marked record in
    // its place, PostgreSQL writes it anew at the end of the table.
    const ProcessResult batch07 = oplever({QStringLiteral("deliver"), QStringLiteral("07")});
    ASSERT_EQ(batch07.exitCode, 0) << batch07.err.toStdString();
    // The literal is split after \xC9 because a hex escape would otherwise swallow the following
    // e; the list holds the single byte 0xC9 where the register text holds U+00C9.
    QList<QByteArray> lines07{
        "\"INN\",\"Dokkumer \xC9"
        "e\",\"GEUL\",\"GBKN\",\"123.4567\",\"BIJLAGE\",\"B123_4567.TIF\",\"\"",
        "\"INN\",\"\",\"GEUL\",\"GBKN\",\"120.3456\",\"WTD\",\"W120_3456.TIF\","
        "\"\"",
        "\"INN\",\"Noord\",\"GEUL\",\"GBKN\",\"123.4568\",\"\",\"123_4568.TIF\","
        "\"Deels, zie \"map 3\"\""};
    // Marking record 2 rewrote its row at the heap's end in PostgreSQL, so its line moves from
    // first to last: std::rotate with begin + 1 turns 2, 6, 7 into 6, 7, 2.
    if (GetParam() == Engine::Postgres) {
        std::rotate(lines07.begin(), lines07.begin() + 1, lines07.end());
    }
    EXPECT_EQ(readFile(data / QStringLiteral("inn07.txt")), deliveryList(lines07));

    // Batch 13 lists the one new scan, its drawing name 126.0001 taken from W126_0001.TIF.
    const ProcessResult batch13 = oplever({QStringLiteral("deliver"), QStringLiteral("13")});
    ASSERT_EQ(batch13.exitCode, 0) << batch13.err.toStdString();
    EXPECT_EQ(readFile(data / QStringLiteral("inn13.txt")),
              deliveryList(
                  {"\"INN\",\"\",\"GEUL\",\"GBKN\",\"126.0001\",\"WTD\",\"W126_0001.TIF\",\"\""}));
}

// Clashes are to be caught before anything is written, and all of them reported in one message.
TEST_P(JetImportTest, NamesEveryClashInTiffnummerAtOnceAndWritesNothing) {
    // A Jet file whose TIFFNUMMER holds two file names twice, each in two cases.
    const TempFolder fixtures;
    // Every fixture file is copied with two TIFFNUMMER values rewritten, so that b123_4567.tif
    // meets B123_4567.TIF and w120_3456.tif meets W120_3456.TIF.
    for (const QString& name : QDir(kFixtures).entryList(QDir::Files)) {
        QByteArray content = readFile(kFixtures + QLatin1Char('/') + name);
        content.replace("\"123_4568.TIF\"", "\"b123_4567.tif\"");
        content.replace("\"110_0002.TIF\"", "\"w120_3456.tif\"");
        writeFile(fixtures / name, content);
    }
    useFixtures(fixtures.path());

    const ProcessResult run = importRegister();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("TIFFNUMMER holds a file name more than once (case aside): "
                                 "B123_4567.TIF, b123_4567.tif, W120_3456.TIF, w120_3456.tif. "
                                 "The tool needs each name once: correct the Jet file and run "
                                 "again; nothing was written."))
        << run.err.toStdString();
    // Nothing written means no file at all in the SQLite target's folder and no relation in the
    // current PostgreSQL schema.
    if (GetParam() == Engine::Sqlite) {
        EXPECT_EQ(entries(QFileInfo(target()).path()), QStringList());
    } else {
        EXPECT_EQ(
            scratch
                ->scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class "
                                        "WHERE relnamespace = current_schema()::regnamespace"))
                .toInt(),
            0);
    }
}

// Each refusal must exit with 1, print nothing to standard output, name its reason on standard
// error and leave the target as it was.
TEST_P(JetImportTest, RefusesARegisterInUseAndNeverShowsAPassword) {
    struct Refusal {
        QString location;
        QByteArray says;
    };
    std::vector<Refusal> refusals;
    const QString password = scratch->location().password;
    // SQLite refuses any existing file at the target; PostgreSQL refuses a schema already holding
    // batch, and a URL that carries a password.
    if (GetParam() == Engine::Sqlite) {
        writeFile(target(), "in use");
        refusals.push_back({target(), "exists already"});
    } else {
        // The unquoted name Batch folds to batch in PostgreSQL, which is the relname checked at
        // the end.
        scratch->exec(QStringLiteral("CREATE TABLE Batch (batchnummer TEXT)"));
        scratch->exec(QStringLiteral("INSERT INTO Batch VALUES ('41')"));
        refusals.push_back({target(), "holds batch already"});
        refusals.push_back({scratch->locationText(), "the URL holds a password"});
    }
    for (const Refusal& refusal : refusals) {
        const ProcessResult run = importRegister(refusal.location);
        EXPECT_EQ(run.exitCode, 1) << refusal.says.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(refusal.says)) << run.err.toStdString();
        // An empty password is skipped because every text contains the empty text, so the check
        // would always fail.
        if (!password.isEmpty()) {
            EXPECT_FALSE(run.err.contains(password.toUtf8())) << refusal.says.toStdString();
        }
    }
    // The SQLite file keeps its bytes and stays alone in its folder; the PostgreSQL schema still
    // holds only batch with its one row, 41.
    if (GetParam() == Engine::Sqlite) {
        EXPECT_EQ(readFile(target()), QByteArray("in use"));
        EXPECT_EQ(entries(QFileInfo(target()).path()), QStringList{QFileInfo(target()).fileName()});
    } else {
        EXPECT_EQ(asText(scratch->rows(
                      QStringLiteral("SELECT relname FROM pg_catalog.pg_class "
                                     "WHERE relnamespace = current_schema()::regnamespace"))),
                  std::vector<Row>{{"batch"}});
        EXPECT_EQ(asText(scratch->rows(QStringLiteral("SELECT batchnummer FROM batch"))),
                  std::vector<Row>{{"41"}});
    }
}

// engineName gives each instance its readable name in test output.
INSTANTIATE_TEST_SUITE_P(Engines, JetImportTest, kBothEngines, engineName);

} // namespace
