// Table SCANBESTAND: made by init-register and upgrade-register, and the
// fingerprints stored with their drawing records, looked up and taken out.
#include "common/failure.h"
#include "register/fingerprint_test_support.h"
#include "register/register.h"
#include "register/register_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// The register's structure: tables, their fields and indexes, as the catalog tells.
std::vector<QStringList> catalogOf(const ScratchRegister& scratch) {
    if (scratch.engine() == Engine::Sqlite) {
        return textRows(scratch.rows(
            QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name")));
    }
    return textRows(scratch.rows(QStringLiteral(
        "SELECT c.relname, c.relkind::text, CASE WHEN c.relkind = 'i' THEN "
        "pg_get_indexdef(c.oid) ELSE '' END, COALESCE((SELECT string_agg(a.attname || ' ' || "
        "format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attnotnull THEN ' not null' ELSE '' "
        "END, ', ' ORDER BY a.attnum) FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > "
        "0 AND NOT a.attisdropped), '') FROM pg_class c WHERE c.relnamespace = "
        "current_schema()::regnamespace ORDER BY c.relname")));
}

// The catalog's rows of SCANBESTAND and its indexes.
std::vector<QStringList> scanCatalogOf(const ScratchRegister& scratch) {
    std::vector<QStringList> rows;
    for (const QStringList& row : catalogOf(scratch)) {
        if (row.join(QLatin1Char(' '))
                .contains(QStringLiteral("SCANBESTAND"), Qt::CaseInsensitive)) {
            rows.push_back(row);
        }
    }
    return rows;
}

class FingerprintTest : public testing::TestWithParam<Path> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam().engine);
        scratch.emplace(GetParam().engine);
        reg = openRegister();
    }

    std::unique_ptr<Register> openRegister() const { return openOn(*scratch); }

    bool sqlite() const { return GetParam().engine == Engine::Sqlite; }

    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
};

TEST_P(FingerprintTest, InitRegisterMakesTheTableWithItsFieldsAndIndexes) {
    EXPECT_TRUE(reg->hasFingerprints());
    if (sqlite()) {
        EXPECT_EQ(textRows(scratch->rows(QStringLiteral(
                      "SELECT name, type, \"notnull\" FROM pragma_table_info('SCANBESTAND') "
                      "ORDER BY cid"))),
                  (std::vector<QStringList>{{"TIFFNUMMER", "TEXT", "0"},
                                            {"SHA256", "TEXT", "1"},
                                            {"BYTES", "INTEGER", "0"},
                                            {"EXPORTPAD", "TEXT", "0"},
                                            {"INGENOMEN", "TEXT", "0"},
                                            {"WERKSTATION", "TEXT", "0"}}));
        EXPECT_EQ(textRows(scratch->rows(QStringLiteral(
                      "SELECT name, \"unique\" FROM pragma_index_list('SCANBESTAND') ORDER BY "
                      "name"))),
                  (std::vector<QStringList>{{"SCANBESTAND_SHA256", "1"},
                                            {"SCANBESTAND_TIFFNUMMER", "0"}}));
        // Names compare without regard to case, as in TEKENINGANALOOG.
        EXPECT_EQ(textRows(scratch->rows(QStringLiteral(
                      "SELECT cid, coll FROM pragma_index_xinfo('SCANBESTAND_TIFFNUMMER') "
                      "WHERE key = 1"))),
                  (std::vector<QStringList>{{"0", "NOCASE"}}));
        EXPECT_TRUE(scratch
                        ->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                "'SCANBESTAND'"))
                        .toString()
                        .contains(QStringLiteral("TIFFNUMMER TEXT COLLATE NOCASE")));
    } else {
        EXPECT_EQ(textRows(scratch->rows(QStringLiteral(
                      "SELECT column_name, data_type, is_nullable FROM information_schema.columns "
                      "WHERE table_schema = current_schema() AND table_name = 'scanbestand' "
                      "ORDER BY ordinal_position"))),
                  (std::vector<QStringList>{{"tiffnummer", "text", "YES"},
                                            {"sha256", "text", "NO"},
                                            {"bytes", "bigint", "YES"},
                                            {"exportpad", "text", "YES"},
                                            {"ingenomen", "text", "YES"},
                                            {"werkstation", "text", "YES"}}));
        EXPECT_EQ(
            textRows(scratch->rows(QStringLiteral(
                "SELECT i.relname, x.indisunique, pg_get_indexdef(x.indexrelid, 1, true) "
                "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid WHERE x.indrelid "
                "= 'scanbestand'::regclass ORDER BY i.relname"))),
            (std::vector<QStringList>{{"scanbestand_sha256", "true", "sha256"},
                                      {"scanbestand_tiffnummer", "false", "lower(tiffnummer)"}}));
    }

    // The unique index refuses a second row of the same fingerprint, and a
    // row without one.
    const QString insert =
        QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, BYTES) VALUES (?, ?, 12)");
    scratch->exec(insert, {QStringLiteral("1_1.TIF"), fingerprint(1)});
    EXPECT_THROW(scratch->exec(insert, {QStringLiteral("1_2.TIF"), fingerprint(1)}),
                 std::runtime_error);
    EXPECT_THROW(scratch->exec(QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER) VALUES (?)"),
                               {QStringLiteral("1_3.TIF")}),
                 std::runtime_error);
    scratch->exec(insert, {QStringLiteral("1_2.TIF"), fingerprint(2)});
    EXPECT_EQ(scanNames(*scratch), (QStringList{"1_1.TIF", "1_2.TIF"}));
}

TEST_P(FingerprintTest, UpgradeAddsTheTableOnceAndOpeningNeverDoes) {
    const std::vector<QStringList> made = scanCatalogOf(*scratch);
    ASSERT_EQ(made.size(), 3u);
    reg.reset();
    scratch->exec(QStringLiteral("DROP TABLE SCANBESTAND"));
    const std::vector<QStringList> without = catalogOf(*scratch);

    // Without the table everything but the fingerprints works as before.
    reg = openRegister();
    EXPECT_FALSE(reg->hasFingerprints());
    const auto stored = reg->addDrawings(
        {drawing(QStringLiteral("1_1.TIF"), "07"), drawing(QStringLiteral("1_2.TIF"), "07")});
    ASSERT_TRUE(stored[0] && stored[1]);
    reg->removeDrawing(*stored[1]);
    EXPECT_EQ(drawingNames(*scratch), QStringList{"1_1.TIF"});
    std::vector<bool> same;
    const std::vector<std::function<void()>> needingTheTable{
        [&] { reg->findFingerprints({fingerprint(1)}); },
        [&] { reg->scanRowsOf({QStringLiteral("1_1.TIF")}); },
        [&] { reg->fingerprintsOfBatch(QStringLiteral("07")); },
        [&] {
            reg->forEachChecksumOfBatch(QStringLiteral("07"),
                                        [](const QString&, const QString&) {});
        },
        [&] { reg->addScanRows({scanRowOf(QStringLiteral("1_1.TIF"), 1)}); },
        [&] {
            reg->addDrawings({drawing(QStringLiteral("1_3.TIF"), "07")},
                             {scanRowOf(QStringLiteral("1_3.TIF"), 3)}, same);
        },
    };
    for (std::size_t i = 0; i < needingTheTable.size(); ++i) {
        SCOPED_TRACE(i);
        const auto failure = failureOf(needingTheTable[i]);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code(), FailureCode::RegisterRefused);
        EXPECT_TRUE(failure->text().contains(QStringLiteral("no table SCANBESTAND")));
        EXPECT_TRUE(failure->text().contains(QStringLiteral("oplever upgrade-register")));
        EXPECT_TRUE(failure->text().contains(scratch->location().display()));
    }
    EXPECT_EQ(drawingNames(*scratch), QStringList{"1_1.TIF"});
    reg.reset();
    EXPECT_EQ(catalogOf(*scratch), without) << "opening changed the register";

    EXPECT_EQ(Register::upgrade(scratch->location()),
              (QStringList{"table SCANBESTAND", "index SCANBESTAND_SHA256",
                           "index SCANBESTAND_TIFFNUMMER"}));
    // The same table and indexes as init-register makes.
    EXPECT_EQ(scanCatalogOf(*scratch), made);
    const std::vector<QStringList> upgraded = catalogOf(*scratch);
    EXPECT_EQ(Register::upgrade(scratch->location()), QStringList());
    EXPECT_EQ(catalogOf(*scratch), upgraded);

    reg = openRegister();
    EXPECT_TRUE(reg->hasFingerprints());
    EXPECT_EQ(reg->addScanRows({scanRowOf(QStringLiteral("1_1.TIF"), 1)}), std::vector<bool>{true});
    EXPECT_EQ(drawingNames(*scratch), QStringList{"1_1.TIF"});
}

TEST_P(FingerprintTest, UpgradeRefusesARegisterTheToolCannotUseAndAddsNothing) {
    reg.reset();
    scratch->exec(QStringLiteral("DROP TABLE SCANBESTAND"));
    scratch->exec(QStringLiteral("DROP TABLE batch"));
    const std::vector<QStringList> before = catalogOf(*scratch);
    EXPECT_EQ(failureOf([&] { Register::upgrade(scratch->location()); }).value().code(),
              FailureCode::RegisterTableMissing);
    EXPECT_EQ(catalogOf(*scratch), before);
}

TEST_P(FingerprintTest, OpeningNamesAFieldTheTableLacks) {
    reg.reset();
    const QStringList fields{"TIFFNUMMER", "SHA256",    "BYTES",
                             "EXPORTPAD",  "INGENOMEN", "WERKSTATION"};
    for (const QString& missing : fields) {
        SCOPED_TRACE(missing.toStdString());
        QStringList others;
        for (const QString& field : fields) {
            if (field != missing) {
                others << field.toLower() + QStringLiteral(" TEXT");
            }
        }
        scratch->exec(QStringLiteral("DROP TABLE SCANBESTAND"));
        scratch->exec(
            QStringLiteral("CREATE TABLE scanbestand (%1)").arg(others.join(QStringLiteral(", "))));
        const auto failure = failureOf([&] { openRegister(); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code(), FailureCode::RegisterFieldMissing);
        EXPECT_TRUE(failure->text().contains(QStringLiteral("table SCANBESTAND")));
        EXPECT_TRUE(failure->text().contains(QStringLiteral("no field ") + missing));
    }
    // All six, spelled another way, are found.
    scratch->exec(QStringLiteral("DROP TABLE SCANBESTAND"));
    scratch->exec(QStringLiteral("CREATE TABLE scanbestand (tiffnummer TEXT, Sha256 TEXT, bytes "
                                 "BIGINT, exportpad TEXT, ingenomen TEXT, werkstation TEXT)"));
    EXPECT_TRUE(openRegister()->hasFingerprints());
}

TEST_P(FingerprintTest, RecordsAreStoredWithTheirRowsUnlessTheirContentIsHeldAlready) {
    std::vector<bool> same;
    const auto earlier = reg->addDrawings({drawing(QStringLiteral("X_1.TIF"), "06")},
                                          {scanRowOf(QStringLiteral("X_1.TIF"), 7)}, same);
    ASSERT_TRUE(earlier[0].has_value());
    EXPECT_EQ(same, std::vector<bool>{false});

    struct Case {
        const char* name;
        int print;
        bool stored;
        bool sameContent;
    };
    const std::vector<Case> cases{
        {"P_1.TIF", 5, true, false},  //
        {"Q_1.TIF", 7, false, true},  // X_1.TIF holds its content
        {"R_1.TIF", 6, true, false},  //
        {"S_1.TIF", 5, false, true},  // P_1.TIF, stored just before, holds it
        {"x_1.tif", 8, false, false}, // the name is held already
        {"T_1.TIF", 9, true, false},  //
    };
    std::vector<DrawingRecord> records;
    std::vector<ScanRow> rows;
    for (const Case& each : cases) {
        records.push_back(drawing(QString::fromLatin1(each.name), "07"));
        rows.push_back(scanRowOf(QString::fromLatin1(each.name), each.print));
    }
    rows[2].exportpad = QStringLiteral("C:\\export\\07\\\"R\", {1}.TIF é€");
    const auto stored = reg->addDrawings(records, rows, same);
    ASSERT_EQ(stored.size(), cases.size());
    ASSERT_EQ(same.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(stored[i].has_value(), cases[i].stored);
        EXPECT_EQ(same[i], cases[i].sameContent);
        if (stored[i]) {
            EXPECT_EQ(stored[i]->tiffnummer, records[i].tiffnummer);
            EXPECT_EQ(stored[i]->batchnummer, QStringLiteral("07"));
        }
    }
    EXPECT_EQ(drawingNames(*scratch), (QStringList{"P_1.TIF", "R_1.TIF", "T_1.TIF", "X_1.TIF"}));
    EXPECT_EQ(storedScanRows(*scratch),
              (std::vector<QStringList>{fieldsOf(rows[0]), fieldsOf(rows[2]),
                                        fieldsOf(scanRowOf(QStringLiteral("X_1.TIF"), 7)),
                                        fieldsOf(rows[5])}));

    // Each reference points at its own record; taking one out takes its row too.
    reg->removeDrawing(*stored[2]);
    EXPECT_EQ(drawingNames(*scratch), (QStringList{"P_1.TIF", "T_1.TIF", "X_1.TIF"}));
    EXPECT_EQ(scanNames(*scratch), (QStringList{"P_1.TIF", "T_1.TIF", "X_1.TIF"}));
    // Its content can be taken in again, under its name or another.
    const auto again = reg->addDrawings({drawing(QStringLiteral("R_2.TIF"), "08")},
                                        {scanRowOf(QStringLiteral("R_2.TIF"), 6)}, same);
    EXPECT_TRUE(again[0].has_value());
    EXPECT_EQ(same, std::vector<bool>{false});
    EXPECT_EQ(scanNames(*scratch), (QStringList{"P_1.TIF", "R_2.TIF", "T_1.TIF", "X_1.TIF"}));
}

// The usual case, all new: every value arrives as given, a supplement or
// its absence too, whichever way the records travel.
TEST_P(FingerprintTest, AllNewRecordsGoInWithEveryValueAsGiven) {
    std::vector<DrawingRecord> records{
        drawing(QStringLiteral("A_1.TIF"), "07", QStringLiteral("WTD")),
        drawing(QStringLiteral("B,\"1\"_{2}.TIF"), "07"),
        drawing(QStringLiteral("\u00e9\u20ac_3.TIF"), "07", QStringLiteral("BIJLAGE"),
                QStringLiteral("3.\\x")),
    };
    std::vector<ScanRow> rows;
    for (std::size_t i = 0; i < records.size(); ++i) {
        rows.push_back(scanRowOf(records[i].tiffnummer, 20 - int(i)));
    }
    rows[1].exportpad = QStringLiteral("C:\\export\\07\\\"B\", {2}.TIF NULL");
    std::vector<bool> same;
    const auto stored = reg->addDrawings(records, rows, same);
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_TRUE(stored[i].has_value()) << i;
        EXPECT_EQ(stored[i]->tiffnummer, records[i].tiffnummer);
    }
    EXPECT_EQ(same, (std::vector<bool>{false, false, false}));
    std::vector<QStringList> fields;
    for (const QVariantList& row : scratch->rows(QStringLiteral(
             "SELECT TIFFNUMMER, TEKENINGNAAM, TEK_TOEV, BATCHNUMMER, DATUM FROM TEKENINGANALOOG "
             "ORDER BY TIFFNUMMER"))) {
        QStringList text;
        for (const QVariant& value : row) {
            text << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        fields.push_back(text);
    }
    EXPECT_EQ(fields, (std::vector<QStringList>{
                          {"A_1.TIF", "123.4567", "WTD", "07", "13 12 2026"},
                          {QStringLiteral("B,\"1\"_{2}.TIF"), "123.4567", "<null>", "07",
                           "13 12 2026"},
                          {QStringLiteral("\u00e9\u20ac_3.TIF"), QStringLiteral("3.\\x"),
                           "BIJLAGE", "07", "13 12 2026"}}));
    EXPECT_EQ(storedScanRows(*scratch),
              (std::vector<QStringList>{fieldsOf(rows[2]), fieldsOf(rows[1]), fieldsOf(rows[0])}));
}

// A lookup asked to come along with the next lookup of fingerprints gives
// the register as it stood then; asked for other names, or with no lookup
// of fingerprints between, the lookup is made when asked.
TEST_P(FingerprintTest, ALookupAlongGivesTheRegisterAsItStoodThen) {
    std::vector<bool> same;
    reg->addDrawings({drawing(QStringLiteral("K_1.TIF"), "06")},
                     {scanRowOf(QStringLiteral("K_1.TIF"), 3)}, same);
    const QStringList names{QStringLiteral("K_1.TIF"), QStringLiteral("L_1.TIF")};
    const auto add = [&](const QString& name) {
        scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) "
                                     "VALUES (?, '09')"),
                      {name});
    };

    reg->lookUpAlong(names);
    const auto owners = reg->findFingerprints({fingerprint(3), fingerprint(4)});
    ASSERT_TRUE(owners[0].has_value());
    EXPECT_EQ(owners[0]->tiffnummer, QStringLiteral("K_1.TIF"));
    EXPECT_FALSE(owners[1].has_value());
    add(QStringLiteral("L_1.TIF")); // after the lookup went, on PostgreSQL
    QStringList keys;
    auto found = reg->findDrawings(names, &keys);
    EXPECT_EQ(keys.size(), 2);
    ASSERT_TRUE(found[0].has_value());
    EXPECT_EQ(found[0]->batchnummer, QStringLiteral("06"));
    // SQLite has no link to save: it looks up when asked, and finds L_1.TIF.
    EXPECT_EQ(found[1].has_value(), sqlite());

    // Now, without a lookup of fingerprints between, or for other names.
    reg->lookUpAlong(names);
    EXPECT_TRUE(reg->findDrawings(names)[1].has_value());
    add(QStringLiteral("M_1.TIF"));
    reg->lookUpAlong({QStringLiteral("M_1.TIF")});
    reg->findFingerprints({fingerprint(3)});
    EXPECT_TRUE(reg->findDrawings({QStringLiteral("M_1.TIF"), QStringLiteral("N_1.TIF")})[0]
                    .has_value());
}

TEST_P(FingerprintTest, ManyRecordsAtOnceAcrossStatements) {
    // More records than one SQLite statement stores, some with a supplement,
    // every fifth with the content of an earlier one of them.
    std::vector<DrawingRecord> records;
    std::vector<ScanRow> rows;
    for (int i = 0; i < 1100; ++i) {
        const QString name = QStringLiteral("%1_2.TIF").arg(i, 4, 10, QLatin1Char('0'));
        records.push_back(drawing(name, "07"));
        if (i % 7 == 0) {
            records.back().tekToev = QStringLiteral("BIJLAGE");
        }
        rows.push_back(scanRowOf(name, i % 5 == 4 ? i - 1 : i));
    }
    std::vector<bool> same;
    const auto stored = reg->addDrawings(records, rows, same);
    QStringList expected;
    for (int i = 0; i < 1100; ++i) {
        EXPECT_EQ(stored[static_cast<std::size_t>(i)].has_value(), i % 5 != 4) << i;
        EXPECT_EQ(same[static_cast<std::size_t>(i)], i % 5 == 4) << i;
        if (i % 5 != 4) {
            expected << records[static_cast<std::size_t>(i)].tiffnummer;
        }
    }
    EXPECT_EQ(drawingNames(*scratch), expected);
    EXPECT_EQ(scanNames(*scratch), expected);
    for (int i = 0; i < 1100; i += 5) {
        ASSERT_TRUE(stored[static_cast<std::size_t>(i)].has_value());
        reg->removeDrawing(*stored[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toInt(), 660);
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM SCANBESTAND")).toInt(), 660);
}

TEST_P(FingerprintTest, LookupsByFingerprintAndByName) {
    std::vector<bool> same;
    ScanRow awkward = scanRowOf(QStringLiteral("Ülk_\"x\",1.TIF"), 3);
    awkward.exportpad = QStringLiteral("\\\\server\\export\\{07}\\Ülk_\"x\",1.TIF");
    reg->addDrawings({drawing(QStringLiteral("A_1.TIF"), "07"),
                      drawing(QStringLiteral("B_1.TIF"), "08"), drawing(awkward.tiffnummer, "07")},
                     {scanRowOf(QStringLiteral("A_1.TIF"), 1),
                      scanRowOf(QStringLiteral("B_1.TIF"), 0xb2), awkward},
                     same);
    // A drawing taken in before fingerprints: a row without a record of its name.
    EXPECT_EQ(reg->addScanRows({scanRowOf(QStringLiteral("OLD.TIF"), 4)}), std::vector<bool>{true});

    // Fingerprints compare as stored: in capitals, B_1.TIF's is another.
    ASSERT_NE(fingerprint(0xb2), fingerprint(0xb2).toUpper());
    const auto owners =
        reg->findFingerprints({fingerprint(0xb2), fingerprint(9), fingerprint(1), fingerprint(4),
                               fingerprint(3), fingerprint(0xb2), fingerprint(0xb2).toUpper()});
    ASSERT_EQ(owners.size(), 7u);
    const auto ownerText = [](const std::optional<FingerprintOwner>& owner) {
        return owner ? owner->tiffnummer + QLatin1Char('/') + owner->batchnummer
                     : QStringLiteral("none");
    };
    QStringList found;
    for (const auto& owner : owners) {
        found << ownerText(owner);
    }
    EXPECT_EQ(found,
              (QStringList{"B_1.TIF/08", "none", "A_1.TIF/07", "OLD.TIF/",
                           awkward.tiffnummer + QStringLiteral("/07"), "B_1.TIF/08", "none"}));

    const auto byName =
        reg->scanRowsOf({QStringLiteral("a_1.tif"), QStringLiteral("NONE.TIF"), awkward.tiffnummer,
                         QStringLiteral("OLD.TIF"), QStringLiteral("A_1.TIFF")});
    ASSERT_EQ(byName.size(), 5u);
    ASSERT_TRUE(byName[0].has_value());
    EXPECT_EQ(fieldsOf(*byName[0]), fieldsOf(scanRowOf(QStringLiteral("A_1.TIF"), 1)));
    EXPECT_FALSE(byName[1].has_value());
    ASSERT_TRUE(byName[2].has_value());
    EXPECT_EQ(fieldsOf(*byName[2]), fieldsOf(awkward));
    ASSERT_TRUE(byName[3].has_value());
    EXPECT_EQ(byName[3]->sha256, fingerprint(4));
    EXPECT_FALSE(byName[4].has_value());

    // The batch's records in the list's order, each with its row.
    const std::vector<BatchDrawing> ofBatch = reg->fingerprintsOfBatch(QStringLiteral("07"));
    ASSERT_EQ(ofBatch.size(), 2u);
    EXPECT_EQ(ofBatch[0].tiffnummer, QStringLiteral("A_1.TIF"));
    ASSERT_TRUE(ofBatch[0].scan.has_value());
    EXPECT_EQ(fieldsOf(*ofBatch[0].scan), fieldsOf(scanRowOf(QStringLiteral("A_1.TIF"), 1)));
    EXPECT_EQ(ofBatch[1].tiffnummer, awkward.tiffnummer);
    ASSERT_TRUE(ofBatch[1].scan.has_value());
    EXPECT_EQ(fieldsOf(*ofBatch[1].scan), fieldsOf(awkward));
    EXPECT_TRUE(reg->fingerprintsOfBatch(QStringLiteral("09")).empty());
}

TEST_P(FingerprintTest, ManyLookupsAtOnceKeepTheirPlaces) {
    std::vector<ScanRow> rows;
    for (int i = 0; i < 1100; ++i) {
        rows.push_back(scanRowOf(QStringLiteral("%1_3.TIF").arg(i), i));
    }
    EXPECT_EQ(reg->addScanRows(rows), std::vector<bool>(rows.size(), true));
    QStringList prints;
    QStringList names;
    // In reverse, with one unknown of each among them.
    for (int i = 1100; i >= 0; --i) {
        prints << fingerprint(i);
        names << QStringLiteral("%1_3.tif").arg(i);
    }
    const auto owners = reg->findFingerprints(prints);
    const auto byName = reg->scanRowsOf(names);
    ASSERT_EQ(owners.size(), 1101u);
    ASSERT_EQ(byName.size(), 1101u);
    EXPECT_FALSE(owners[0].has_value());
    EXPECT_FALSE(byName[0].has_value());
    for (int i = 1; i <= 1100; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const QString name = QStringLiteral("%1_3.TIF").arg(1100 - i);
        ASSERT_TRUE(owners[at].has_value()) << i;
        EXPECT_EQ(owners[at]->tiffnummer, name);
        EXPECT_TRUE(owners[at]->batchnummer.isEmpty());
        ASSERT_TRUE(byName[at].has_value()) << i;
        EXPECT_EQ(byName[at]->sha256, fingerprint(1100 - i));
    }
}

TEST_P(FingerprintTest, AddScanRowsStoresEachFingerprintOnce) {
    reg->addScanRows({scanRowOf(QStringLiteral("OLD_1.TIF"), 3)});
    const std::vector<ScanRow> rows{
        scanRowOf(QStringLiteral("OLD_2.TIF"), 2), scanRowOf(QStringLiteral("OLD_3.TIF"), 1),
        scanRowOf(QStringLiteral("OLD_4.TIF"), 2), // as OLD_2.TIF, just before
        scanRowOf(QStringLiteral("OLD_5.TIF"), 3), // as OLD_1.TIF, stored earlier
    };
    EXPECT_EQ(reg->addScanRows(rows), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(storedScanRows(*scratch),
              (std::vector<QStringList>{fieldsOf(rows[1]), fieldsOf(rows[0]),
                                        fieldsOf(scanRowOf(QStringLiteral("OLD_1.TIF"), 3))}));
    EXPECT_TRUE(drawingNames(*scratch).isEmpty());
    EXPECT_TRUE(reg->addScanRows({}).empty());
}

TEST_P(FingerprintTest, AFingerprintNotInLowercaseHexadecimalIsRefusedWithNothingStored) {
    const std::vector<QString> wrong{fingerprint(0xabc).toUpper(), fingerprint(1).mid(1),
                                     fingerprint(1) + QLatin1Char('0'),
                                     fingerprint(1).replace(0, 1, QLatin1Char('g')), QString()};
    for (const QString& print : wrong) {
        SCOPED_TRACE(print.toStdString());
        ScanRow row = scanRowOf(QStringLiteral("1_1.TIF"), 1);
        row.sha256 = print;
        std::vector<bool> same;
        const std::vector<std::function<void()>> calls{
            [&] {
                reg->addScanRows({scanRowOf(QStringLiteral("1_0.TIF"), 0), row});
            },
            [&] {
                reg->addDrawings({drawing(QStringLiteral("1_0.TIF"), "07"),
                                  drawing(QStringLiteral("1_1.TIF"), "07")},
                                 {scanRowOf(QStringLiteral("1_0.TIF"), 0), row}, same);
            }};
        for (const auto& call : calls) {
            const auto failure = failureOf(call);
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->code(), FailureCode::RegisterRefused);
            EXPECT_TRUE(failure->text().contains(QStringLiteral("1_1.TIF")));
        }
    }
    EXPECT_TRUE(drawingNames(*scratch).isEmpty());
    EXPECT_TRUE(scanNames(*scratch).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, FingerprintTest, kAllPaths, pathName);

} // namespace
