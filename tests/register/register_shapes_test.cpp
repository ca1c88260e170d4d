// Registers made by hand, each as an office might have it: the tool runs a
// start, an intake and a delivery on every one of them, on both engines.
#include "common/failure.h"
#include "delivery/delivery_list.h"
#include "delivery/verify.h"
#include "intake/fingerprint_folder.h"
#include "intake/intake.h"
#include "intake/intake_test_support.h"
#include "register/register.h"
#include "startup/load_step.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// The expected first line of every delivery list. The spaces after two of the commas and the CRLF
// ending belong to the expected bytes.
const QByteArray kHeader = "\"DISTRICTSNAAM_KORT\",\"VERZORGINGSGEBIEDKRT\", \"TYPETEKENING\","
                           "\"DOCUMENTSOORT\",\"TEKENINGNAAM\",\"TEK_TOEV\", \"TIFFNUMMER\","
                           "\"STATUSAANW\"\r\n";

// A value that differs between the engines.
struct PerEngine {
    QString sqlite;
    QString postgres;
    // Picks the SQLite value for SQLite and the PostgreSQL value for any other engine.
    QString of(Engine engine) const { return engine == Engine::Sqlite ? sqlite : postgres; }
};

PerEngine same(const QString& value) {
    return {value, value};
}

// The column types of one register shape; %1 in a type is left to the engine.
struct Shape {
    // Used as the test name suffix in caseName and by PrintTo, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    QString text = QStringLiteral("TEXT");
    QString tiff = QStringLiteral("TEXT");
    QString drawingBatch = QStringLiteral("TEXT");
    QString district = QStringLiteral("TEXT");
    QString batchNumber = QStringLiteral("TEXT");
    // The type of reserve1. SQLite takes 0 as the default of a BOOLEAN, while PostgreSQL needs
    // false.
    PerEngine yesNo{QStringLiteral("BOOLEAN DEFAULT 0"), QStringLiteral("BOOLEAN DEFAULT false")};
    // The value SetUp writes into reserve1 for the hand-made record, as SQL text for the engine.
    PerEngine no{QStringLiteral("0"), QStringLiteral("false")};
    // Appended inside the parentheses of CREATE TABLE TEKENINGANALOOG, so it must start with a
    // comma, as in ", OPMERKING TEXT ...".
    QString extraDrawingFields;
    // Run after the tables exist and before SetUp inserts its rows, so they may refer to both
    // tables.
    QStringList extraStatements;
    PerEngine tiffIndex{QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                       "(TIFFNUMMER COLLATE NOCASE)"),
                        QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                       "(lower(TIFFNUMMER))")};
    // When true, the scratch register comes with its tables made, and tablesOf is not used.
    bool madeByInitRegister = false;
    // What the register gives back afterwards, as text.
    PerEngine markedYes{QStringLiteral("1"), QStringLiteral("true")};
    // How batchnummer reads back for the two stored batches 00 and 07 and for the new batch 08, as
    // text.
    std::array<PerEngine, 3> storedBatches{same(QStringLiteral("00")), same(QStringLiteral("07")),
                                           same(QStringLiteral("08"))};
    PerEngine districtRead = same(QStringLiteral("INN"));
    // PostgreSQL: the width a fixed-width TIFFNUMMER pads a name to; 0: none.
    int tiffPadding = 0;
    // Whether the index TIFFNUMMER takes a name in other letter case as the same.
    bool ignoresCase = true;
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

// The six arguments fill %1 to %6 in order. Every column not named below gets shape.text, and
// BATCHNUMMER, DISTRICTSNAAM_KORT and TIFFNUMMER get their own types. The index statement comes
// last, after both tables.
QStringList tablesOf(const Shape& shape, Engine engine) {
    const QString t = shape.text;
    return {
        QStringLiteral("CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER %1, BATCHNUMMER %2, "
                       "DISTRICTSNAAM_KORT %3, VERZORGINGSGEBIEDKRT %1, TYPETEKENING %1, "
                       "DOCUMENTSOORT %1, TEKENINGNAAM %1, TEK_TOEV %1, TIFFNUMMER %4, "
                       "STATUSAANW %1, DATUM %1, reserve1 %5%6)")
            .arg(t, shape.drawingBatch, shape.district, shape.tiff, shape.yesNo.of(engine),
                 shape.extraDrawingFields),
        QStringLiteral("CREATE TABLE batch (batchnummer %1, districtsnaam_kort %2, "
                       "Organisatie_ontvangst %2, adres_ontvangst %2, plaats_ontvangst %2, "
                       "postcodeontvangst %2)")
            .arg(shape.batchNumber, t),
        shape.tiffIndex.of(engine),
    };
}

// Ten shapes, each varying the defaults in one way. cases() runs each of them on both engines.
std::vector<Shape> shapes() {
    std::vector<Shape> all;
    Shape made{"MadeByInitRegister"};
    made.madeByInitRegister = true;
    all.push_back(made);

    // A unique index on the bare column, so lookups on either engine match case exactly.
    Shape plain{"ExactlyTheDataModelWithoutKey"};
    plain.tiffIndex = same(QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                          "(TIFFNUMMER)"));
    plain.ignoresCase = false;
    all.push_back(plain);

    // On PostgreSQL the CHAR columns read back padded. "07" in CHAR(4) reads "07  " and "INN" in
    // CHAR(5) reads "INN  ", while SQLite returns them as stored. The new batch still appears
    // unpadded as "08" in batchList (see the start check).
    Shape fixed{"FixedWidthAndPaddedText"};
    fixed.text = QStringLiteral("VARCHAR(50)");
    fixed.tiff = QStringLiteral("VARCHAR(50)");
    fixed.drawingBatch = QStringLiteral("VARCHAR(10)");
    fixed.district = QStringLiteral("CHAR(5)");
    fixed.batchNumber = QStringLiteral("CHAR(4)");
    fixed.storedBatches = {PerEngine{QStringLiteral("00"), QStringLiteral("00  ")},
                           PerEngine{QStringLiteral("07"), QStringLiteral("07  ")},
                           PerEngine{QStringLiteral("08"), QStringLiteral("08  ")}};
    fixed.districtRead = PerEngine{QStringLiteral("INN"), QStringLiteral("INN  ")};
    all.push_back(fixed);

    // On PostgreSQL a name in CHAR(20) reads back padded to 20, e.g. "124_0001.TIF" plus 8 spaces,
    // which tiffRead reproduces. The default lower() index still ignores case.
    Shape padded{"FixedWidthFileNames"};
    padded.tiff = QStringLiteral("CHAR(20)");
    padded.tiffPadding = 20;
    all.push_back(padded);

    // Fixed-width names under an index on the bare column, which matches case exactly.
    Shape paddedExact{"FixedWidthFileNamesWithAnExactIndex"};
    paddedExact.tiff = QStringLiteral("CHAR(20)");
    paddedExact.tiffPadding = 20;
    paddedExact.tiffIndex =
        same(QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"));
    paddedExact.ignoresCase = false;
    all.push_back(paddedExact);

    Shape integer{"Reserve1AsInteger"};
    integer.yesNo = same(QStringLiteral("INTEGER DEFAULT 0"));
    integer.no = same(QStringLiteral("0"));
    integer.markedYes = same(QStringLiteral("1"));
    all.push_back(integer);

    // A CHECK rule allows only -1 and 0, and the register is expected to mark with -1.
    Shape jetRule{"Reserve1AsJetMinusOneByRule"};
    jetRule.yesNo = same(QStringLiteral("SMALLINT DEFAULT 0 CHECK (reserve1 IN (-1, 0))"));
    jetRule.no = same(QStringLiteral("0"));
    jetRule.markedYes = same(QStringLiteral("-1"));
    all.push_back(jetRule);

    // No rule here: only the extra row already holding -1 is there, and marking is again expected
    // to write -1.
    Shape jetData{"Reserve1AsJetMinusOneByItsValues"};
    jetData.yesNo = same(QStringLiteral("SMALLINT"));
    jetData.no = same(QStringLiteral("0"));
    jetData.markedYes = same(QStringLiteral("-1"));
    jetData.extraStatements = {QStringLiteral(
        "INSERT INTO TEKENINGANALOOG (BATCHNUMMER, TIFFNUMMER, reserve1) VALUES ('05', "
        "'900_0001.TIF', -1)")};
    all.push_back(jetData);

    // Numeric batch numbers read back without leading zeros. '00' and '07' read as 0 and 7, and
    // the new batch is stored as 8, yet start.batch is still expected to be "08".
    Shape numeric{"NumericBatchnummer"};
    numeric.drawingBatch = QStringLiteral("INTEGER");
    numeric.batchNumber = QStringLiteral("INTEGER");
    numeric.storedBatches = {same(QStringLiteral("0")), same(QStringLiteral("7")),
                             same(QStringLiteral("8"))};
    all.push_back(numeric);

    // Extra columns with defaults, a NOT NULL one among them, an extra table, a second index and
    // an extra batch column; the register must work around all of them.
    Shape extra{"ExtraFieldsAndTable"};
    extra.extraDrawingFields =
        QStringLiteral(", OPMERKING TEXT DEFAULT 'geen', GESCAND INTEGER NOT NULL DEFAULT 1");
    extra.extraStatements = {
        QStringLiteral("CREATE TABLE LEVERANCIER (NAAM TEXT, PLAATS TEXT)"),
        QStringLiteral("CREATE INDEX TEKENINGNAAM ON TEKENINGANALOOG (TEKENINGNAAM)"),
        QStringLiteral("ALTER TABLE batch ADD COLUMN opmerking TEXT"),
    };
    all.push_back(extra);
    return all;
}

struct Case {
    Shape shape;
    Engine engine;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.shape.name << (c.engine == Engine::Sqlite ? " on SQLite" : " on PostgreSQL");
}

// Each shape on SQLite and then on PostgreSQL: 20 cases from the ten shapes.
std::vector<Case> cases() {
    std::vector<Case> all;
    for (const Shape& shape : shapes()) {
        all.push_back({shape, Engine::Sqlite});
        all.push_back({shape, Engine::Postgres});
    }
    return all;
}

// E.g. "NumericBatchnummer_Postgres".
std::string caseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.shape.name) +
           (info.param.engine == Engine::Sqlite ? "_Sqlite" : "_Postgres");
}

class RegisterShapes : public testing::TestWithParam<Case> {
  protected:
    // Leaves batches 00 and 07 in that order and one record, 123_4567.TIF, in batch 07 with
    // reserve1 set to the shape's "no" value. Both tests start from this state.
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam().engine);
        const Shape& shape = GetParam().shape;
        const Engine engine = GetParam().engine;
        scratch.emplace(engine, shape.madeByInitRegister);
        if (!shape.madeByInitRegister) {
            for (const QString& statement : tablesOf(shape, engine)) {
                scratch->exec(statement);
            }
        }
        for (const QString& statement : shape.extraStatements) {
            scratch->exec(statement);
        }
        // Batches go in one by one so that SQLite's rowid order, used by the start check, is 00
        // then 07.
        scratch->exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('00')"));
        scratch->exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
        scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (BATCHNUMMER, "
                                     "DISTRICTSNAAM_KORT, TYPETEKENING, DOCUMENTSOORT, "
                                     "TEKENINGNAAM, TIFFNUMMER, DATUM, reserve1) VALUES ('07', "
                                     "'INN', 'GEUL', 'GBKN', '123.4567', '123_4567.TIF', "
                                     "'01 12 2026', %1)")
                          .arg(shape.no.of(engine)));
    }

    QString valueOf(const QString& sql) const { return scratch->scalar(sql).toString(); }

    // A file name as the register gives it back: padded on a fixed-width field.
    QString tiffRead(const QString& name) const {
        // SQLite gets width 0, and leftJustified with width 0 returns the name unchanged, as it
        // does for any shape whose tiffPadding is 0.
        const int width = GetParam().engine == Engine::Postgres ? GetParam().shape.tiffPadding : 0;
        return name.leftJustified(width, QLatin1Char(' '));
    }

    std::optional<ScratchRegister> scratch;
    TempFolder folders;
};

TEST_P(RegisterShapes, StartIntakeAndDeliveryWork) {
    const Shape& shape = GetParam().shape;
    const Engine engine = GetParam().engine;
    // Opened per test, after SetUp's rows are in place.
    const auto reg = scratch->open();

    // Start: the next number after 07, stored after the others.
    const startup::StartOfRun start = startup::startRun(*reg, folders / QStringLiteral("export"));
    // The next batch follows the highest stored one, 07. batchList holds the stored batches as
    // read back, then the new one.
    EXPECT_EQ(start.batch, QStringLiteral("08"));
    EXPECT_EQ(start.batchList,
              (QStringList{shape.storedBatches[0].of(engine), shape.storedBatches[1].of(engine),
                           QStringLiteral("08")}));
    QStringList stored;
    // SQLite is read in rowid order, so the new batch must have been added after 00 and 07.
    for (const QVariantList& row :
         scratch->rows(engine == Engine::Sqlite
                           ? QStringLiteral("SELECT batchnummer FROM batch ORDER BY rowid")
                           : QStringLiteral("SELECT batchnummer FROM batch"))) {
        stored << row[0].toString();
    }
    EXPECT_EQ(stored,
              (QStringList{shape.storedBatches[0].of(engine), shape.storedBatches[1].of(engine),
                           shape.storedBatches[2].of(engine)}));

    // Intake: a registered name is marked and stays, a new one moves, and a
    // refused move takes its record out again.
    const QString scans = folders / QStringLiteral("scans");
    // Three scans: one already registered, one new, and one whose move is refused because a file
    // of that name already lies in the export folder.
    putScan(scans + QStringLiteral("/123_4567.TIF"), QStringLiteral("known"));
    putScan(scans + QStringLiteral("/124_0001.TIF"), QStringLiteral("new"));
    putScan(scans + QStringLiteral("/124_0002.TIF"), QStringLiteral("refused"));
    putScan(start.exportpad + QStringLiteral("/124_0002.TIF"), QStringLiteral("in the way"));
    intake::IntakeObserver quiet;
    intake::IntakeCounts counts;
    // failureOf yields the failure runIntake ends with, if any. The intake must stop on the
    // refused move, after having handled the other two.
    const auto failure = failureOf([&] {
        intake::runIntake(*reg, scans, {}, start.batch, start.exportpad, quiet, counts,
                          kTakeInAtOnce);
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::MoveTargetExists) << failure->text().toStdString();
    EXPECT_EQ(counts.registered, 1);
    EXPECT_EQ(counts.alreadyRegistered, 1);
    EXPECT_TRUE(QFileInfo::exists(scans + QStringLiteral("/123_4567.TIF")));
    EXPECT_TRUE(QFileInfo::exists(start.exportpad + QStringLiteral("/124_0001.TIF")));
    EXPECT_FALSE(QFileInfo::exists(scans + QStringLiteral("/124_0001.TIF")));
    EXPECT_TRUE(QFileInfo::exists(scans + QStringLiteral("/124_0002.TIF")));
    // The known scan stays in place, and its record now reads as marked in the shape's own
    // representation.
    EXPECT_EQ(valueOf(QStringLiteral(
                  "SELECT reserve1 FROM TEKENINGANALOOG WHERE TIFFNUMMER = '123_4567.TIF'")),
              shape.markedYes.of(engine));
    // The refused scan's record was added and then taken out again, so none remains.
    EXPECT_EQ(valueOf(QStringLiteral(
                  "SELECT COUNT(*) FROM TEKENINGANALOOG WHERE TIFFNUMMER = '124_0002.TIF'")),
              QStringLiteral("0"));
    // The new record carries the new batch, which reads as 8 where BATCHNUMMER is INTEGER.
    EXPECT_EQ(valueOf(QStringLiteral(
                  "SELECT BATCHNUMMER FROM TEKENINGANALOOG WHERE TIFFNUMMER = '124_0001.TIF'")),
              shape.drawingBatch == QStringLiteral("INTEGER") ? QStringLiteral("8")
                                                              : QStringLiteral("08"));

    // Delivery of the new batch and of the old one.
    const QString data = folders / QStringLiteral("data");
    ASSERT_TRUE(QDir().mkpath(data));
    // The expected line shows TEKENINGNAAM 124.0001 for file 124_0001.TIF and the same district,
    // GEUL and GBKN as the hand-made record. The district and file name appear as each engine
    // reads them back, so padded on fixed-width PostgreSQL columns.
    const auto fresh = delivery::writeDeliveryList(*reg, data, QStringLiteral("08"));
    EXPECT_EQ(readFile(fresh.path),
              kHeader + QStringLiteral("\"%1\",\"\",\"GEUL\",\"GBKN\",\"124.0001\",\"\","
                                       "\"%2\",\"\"\r\n")
                            .arg(shape.districtRead.of(engine), tiffRead("124_0001.TIF"))
                            .toLatin1());
    // Batch 07 holds only the hand-made record, so its list has that one line.
    const auto old = delivery::writeDeliveryList(*reg, data, QStringLiteral("07"));
    EXPECT_EQ(readFile(old.path),
              kHeader + QStringLiteral("\"%1\",\"\",\"GEUL\",\"GBKN\",\"123.4567\",\"\","
                                       "\"%2\",\"\"\r\n")
                            .arg(shape.districtRead.of(engine), tiffRead("123_4567.TIF"))
                            .toLatin1());
}

// The same registers keeping fingerprints (upgrade-register): each drawing's
// fingerprint is found for its checksum line and its verification, whatever
// the field's width and, where the index ignores it, the file's letter case.
TEST_P(RegisterShapes, FingerprintsAreFoundForTheirDrawings) {
    // Hand-made shapes are upgraded first, and upgrade must report something done. A register made
    // by the engine's initial setup must already have fingerprints, since hasFingerprints is
    // asserted for every shape.
    const Shape& shape = GetParam().shape;
    if (!shape.madeByInitRegister) {
        ASSERT_FALSE(Register::upgrade(scratch->location()).isEmpty());
    }
    const auto reg = scratch->open();
    ASSERT_TRUE(reg->hasFingerprints());
    const startup::StartOfRun start = startup::startRun(*reg, folders / QStringLiteral("export"));
    const QString scans = folders / QStringLiteral("scans");
    // One new scan taken in, so batch 08 has exactly one fingerprinted drawing.
    putScan(scans + QStringLiteral("/124_0001.TIF"), QStringLiteral("new"));
    intake::IntakeObserver quiet;
    intake::IntakeCounts counts;
    intake::runIntake(*reg, scans, {}, start.batch, start.exportpad, quiet, counts, kTakeInAtOnce);
    ASSERT_EQ(counts.registered, 1);
    // The scan of the older record 123_4567.TIF, named in small letters
    // where the index lets that name the same drawing.
    const QString archive = folders / QStringLiteral("archive");
    // Where the index matches case exactly, a lower-case name would not name record 123_4567.TIF,
    // so the archive file keeps the stored spelling.
    const QString older =
        shape.ignoresCase ? QStringLiteral("123_4567.tif") : QStringLiteral("123_4567.TIF");
    putScan(archive + QLatin1Char('/') + older, QStringLiteral("older"));
    // Exactly one fingerprint must be stored from the archive, the one for the older record.
    const intake::FingerprintCounts filled = intake::fingerprintFolder(*reg, archive);
    ASSERT_EQ(filled.stored, 1);

    const QString data = folders / QStringLiteral("data");
    ASSERT_TRUE(QDir().mkpath(data));
    // Per batch, the file whose hash is expected and the name its checksum line must show. That is
    // the file's own name, not the register's spelling or padding.
    const struct {
        QString batch;
        QString file; // where the batch's one scan lies
        QString name; // the scan file's name, as its checksum line gives it
    } batches[] = {{start.batch, start.exportpad + QStringLiteral("/124_0001.TIF"),
                    QStringLiteral("124_0001.TIF")},
                   {QStringLiteral("07"), archive + QLatin1Char('/') + older, older}};
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.batch.toStdString());
        const auto delivered = delivery::writeDeliveryList(*reg, data, batch.batch);
        EXPECT_EQ(delivered.lines, 1);
        EXPECT_EQ(delivered.fingerprinted, 1);
        // The checksum file must be one line in sha256sum form: the lowercase hex digest, two
        // spaces, the name, LF.
        EXPECT_EQ(
            readFile(delivered.checksumPath),
            QByteArray(
                QCryptographicHash::hash(readFile(batch.file), QCryptographicHash::Sha256).toHex() +
                "  " + batch.name.toUtf8() + "\n"));
        std::vector<delivery::VerifiedFile> verified;
        // verifyBatch reports each file through the callback. The single verified file must be the
        // actual location of the scan, in the export folder or the archive.
        const delivery::VerifyCounts checked =
            delivery::verifyBatch(*reg, batch.batch, [&](const delivery::VerifiedFile& file) {
                verified.push_back(file);
            });
        EXPECT_EQ(checked.ok, 1);
        EXPECT_TRUE(checked.allOk());
        ASSERT_EQ(verified.size(), 1u);
        EXPECT_EQ(verified[0].path, batch.file);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RegisterShapes, testing::ValuesIn(cases()), caseName);

// A name longer than its field takes: PostgreSQL refuses it, naming the field
// and the file, and the run stops with what was done kept; SQLite keeps any
// length whatever the declared width.
class FieldWidths : public testing::TestWithParam<Engine> {};

TEST_P(FieldWidths, ANameTooLongForItsFieldStopsTheRunNamingFieldAndFile) {
    // Builds its own narrow TIFFNUMMER instead of using SetUp, on a register without tables.
    OPLEVER_REQUIRE_ENGINE(GetParam());
    ScratchRegister scratch(GetParam(), false);
    Shape narrow{"Narrow"};
    // "123_0001.TIF" is 12 characters and fits VARCHAR(12), while "124_00000002.TIF" is 16 and
    // does not.
    narrow.tiff = QStringLiteral("VARCHAR(12)");
    for (const QString& statement : tablesOf(narrow, GetParam())) {
        scratch.exec(statement);
    }
    const auto reg = scratch.open();
    TempFolder folders;
    const QString scans = folders / QStringLiteral("scans");
    // No start run is made here, so the export folder for batch 07 is created by hand.
    const QString exportpad = folders / QStringLiteral("07");
    ASSERT_TRUE(QDir().mkpath(exportpad));
    putScan(scans + QStringLiteral("/123_0001.TIF"), QStringLiteral("fits"));
    putScan(scans + QStringLiteral("/124_00000002.TIF"), QStringLiteral("too long"));
    intake::IntakeObserver quiet;
    intake::IntakeCounts counts;
    const auto failure = failureOf([&] {
        intake::runIntake(*reg, scans, {}, QStringLiteral("07"), exportpad, quiet, counts,
                          kTakeInAtOnce);
    });
    EXPECT_TRUE(QFileInfo::exists(exportpad + QStringLiteral("/123_0001.TIF")));
    // SQLite does not enforce the declared width, so both names are registered and moved.
    if (GetParam() == Engine::Sqlite) {
        EXPECT_FALSE(failure.has_value());
        EXPECT_EQ(scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toInt(),
                  2);
        return;
    }
    // On PostgreSQL the run stops with RegisterRefused naming the field, the quoted file name and
    // the width 12.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::RegisterRefused);
    EXPECT_TRUE(failure->text().contains(QStringLiteral("field TIFFNUMMER")))
        << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(QStringLiteral("\"124_00000002.TIF\"")));
    EXPECT_TRUE(failure->text().contains(QStringLiteral("at most 12 ")))
        << failure->text().toStdString();
    // The refused scan stays where it was, and the fitting one keeps both its record and its move.
    EXPECT_TRUE(QFileInfo::exists(scans + QStringLiteral("/124_00000002.TIF")));
    EXPECT_EQ(scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toInt(), 1);
    EXPECT_EQ(counts.registered, 1);
}

// One test per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, FieldWidths, kBothEngines, engineName);

// Quoted names in other case than the tool spells them are the same names.
TEST(QuotedNames, PostgresTablesAndFieldsSpelledInCapitalsAreFound) {
    // Unquoted names fold to lower case in PostgreSQL, while quoted names keep their case. Quoting
    // every name makes the table TEKENINGANALOOG and column TIFFNUMMER truly upper-case and batch
    // truly lower-case.
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    ScratchRegister scratch(Engine::Postgres, false);
    Shape shape{"Capitals"};
    // Taken by value because each statement is rebuilt with quotes.
    for (QString statement : tablesOf(shape, Engine::Postgres)) {
        // Every name as written, quoted: "TEKENINGANALOOG", "batch", "reserve1", ...
        static const QRegularExpression name(QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_]*)\\b"));
        // Words left unquoted: SQL keywords, the type names, the literal false of the default, and
        // the function lower. Any other word is quoted, so "CREATE TABLE batch (batchnummer TEXT"
        // becomes CREATE TABLE "batch" ("batchnummer" TEXT.
        static const QStringList keywords{QStringLiteral("CREATE"),  QStringLiteral("TABLE"),
                                          QStringLiteral("TEXT"),    QStringLiteral("BOOLEAN"),
                                          QStringLiteral("DEFAULT"), QStringLiteral("false"),
                                          QStringLiteral("UNIQUE"),  QStringLiteral("INDEX"),
                                          QStringLiteral("ON"),      QStringLiteral("lower")};
        QString quotedStatement;
        // End of the last match; the text between matches, spaces and punctuation included, is
        // copied unchanged.
        qsizetype last = 0;
        auto matches = name.globalMatch(statement);
        while (matches.hasNext()) {
            const auto match = matches.next();
            quotedStatement += statement.mid(last, match.capturedStart() - last);
            const QString word = match.captured(1);
            quotedStatement +=
                keywords.contains(word) ? word : QLatin1Char('"') + word + QLatin1Char('"');
            last = match.capturedEnd();
        }
        // Copies what follows the last name, e.g. the closing parenthesis.
        quotedStatement += statement.mid(last);
        scratch.exec(quotedStatement);
    }
    // With 41 as the only batch, the start must propose 42.
    scratch.exec(QStringLiteral("INSERT INTO \"batch\" (\"batchnummer\") VALUES ('41')"));
    const auto reg = scratch.open();
    TempFolder folders;
    const auto start = startup::startRun(*reg, folders / QStringLiteral("export"));
    EXPECT_EQ(start.batch, QStringLiteral("42"));
    reg->addDrawing(DrawingRecord{QStringLiteral("1.1"), QStringLiteral("1_1.TIF"),
                                  QStringLiteral("GEUL"), QStringLiteral("GBKN"), std::nullopt,
                                  QStringLiteral("INN"), QStringLiteral("42"),
                                  QStringLiteral("13 12 2026")});
    // The lower-case lookup finds "1_1.TIF" because the default PostgreSQL index in this shape is
    // on lower(TIFFNUMMER).
    const auto found = reg->findDrawing(QStringLiteral("1_1.tif"));
    ASSERT_TRUE(found.has_value());
    reg->markRegistered(*found);
    // reserve1 is BOOLEAN here, so the mark reads back as "true".
    EXPECT_EQ(
        scratch.scalar(QStringLiteral("SELECT \"reserve1\" FROM \"TEKENINGANALOOG\"")).toString(),
        QStringLiteral("true"));
}

} // namespace
