// Batch numbers compared as the register's field BATCHNUMMER compares them,
// whatever its type: on a field for numbers the batch "00" is the stored 0.
#include "register/fingerprint_test_support.h"
#include "register/register.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

struct BatchField {
    const char* name;
    const char* type; // BATCHNUMMER's type in both tables
    bool numbers;     // whether the engine keeps "07" as the number 7
};

struct Case {
    BatchField field;
    Engine engine;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.field.name << (c.engine == Engine::Sqlite ? " on SQLite" : " on PostgreSQL");
}

std::vector<Case> cases() {
    const BatchField fields[] = {
        {"Text", "TEXT", false},          {"Varchar", "VARCHAR(10)", false},
        {"PaddedChar", "CHAR(4)", false}, {"Integer", "INTEGER", true},
        {"Bigint", "BIGINT", true},       {"Numeric", "NUMERIC(6)", true},
    };
    std::vector<Case> all;
    for (const BatchField& field : fields) {
        all.push_back({field, Engine::Sqlite});
        all.push_back({field, Engine::Postgres});
    }
    return all;
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.field.name) +
           (info.param.engine == Engine::Sqlite ? "_Sqlite" : "_Postgres");
}

class BatchFieldTypes : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam().engine);
        const QString type = QString::fromLatin1(GetParam().field.type);
        scratch.emplace(GetParam().engine, false);
        scratch->exec(
            QStringLiteral("CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER TEXT, BATCHNUMMER %1, "
                           "DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, TYPETEKENING "
                           "TEXT, DOCUMENTSOORT TEXT, TEKENINGNAAM TEXT, TEK_TOEV TEXT, "
                           "TIFFNUMMER TEXT, STATUSAANW TEXT, DATUM TEXT, reserve1 BOOLEAN)")
                .arg(type));
        scratch->exec(
            QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"));
        scratch->exec(QStringLiteral("CREATE TABLE batch (batchnummer %1, districtsnaam_kort "
                                     "TEXT, Organisatie_ontvangst TEXT, adres_ontvangst TEXT, "
                                     "plaats_ontvangst TEXT, postcodeontvangst TEXT)")
                          .arg(type));
        ASSERT_FALSE(Register::upgrade(scratch->location()).isEmpty());
        reg = scratch->open();
    }

    std::optional<ScratchRegister> scratch;
    std::unique_ptr<Register> reg;
};

// Two workstations take in one content under two names: the loser's record
// goes out again with its transaction's other work, in any batch.
TEST_P(BatchFieldTypes, TheRecordOfAContentHeldAlreadyGoesOutAgain) {
    std::vector<bool> same;
    const auto winner = reg->addDrawings({drawing(QStringLiteral("500_0001.TIF"), "05")},
                                         {scanRowOf(QStringLiteral("500_0001.TIF"), 1)}, same);
    ASSERT_TRUE(winner[0].has_value());
    int content = 1;
    for (const char* batch : {"00", "07", "12"}) {
        SCOPED_TRACE(batch);
        const QString loser = QStringLiteral("600_%1.TIF").arg(QLatin1String(batch));
        // The winner's content, and a content of its own in the same transaction.
        const QString kept = QStringLiteral("700_%1.TIF").arg(QLatin1String(batch));
        const auto stored = reg->addDrawings(
            {drawing(loser, QLatin1String(batch)), drawing(kept, QLatin1String(batch))},
            {scanRowOf(loser, 1), scanRowOf(kept, ++content)}, same);
        EXPECT_FALSE(stored[0].has_value());
        EXPECT_TRUE(stored[1].has_value());
        EXPECT_EQ(same, (std::vector<bool>{true, false}));
        EXPECT_FALSE(drawingNames(*scratch).contains(loser))
            << "the loser's record stays in the register";
        EXPECT_TRUE(drawingNames(*scratch).contains(kept));
    }
    EXPECT_EQ(drawingNames(*scratch).join(u' ').toStdString(),
              "500_0001.TIF 700_00.TIF 700_07.TIF 700_12.TIF");
    EXPECT_EQ(scanNames(*scratch).join(u' ').toStdString(),
              drawingNames(*scratch).join(u' ').toStdString());
}

// The lookup of a stopped run's record, the delivery list, its checksums and
// verify find the records whose BATCHNUMMER the field compares equal to the
// text. A text the field cannot hold names no record, on either engine.
TEST_P(BatchFieldTypes, ABatchTextFindsTheRecordsTheFieldComparesEqual) {
    std::vector<bool> same;
    const QString name = QStringLiteral("123_4567.TIF");
    ASSERT_TRUE(reg->addDrawings({drawing(name, "07")}, {scanRowOf(name, 7)}, same)[0].has_value());
    const bool numbers = GetParam().field.numbers;
    const struct {
        const char* batch;
        bool found;
    } texts[] = {
        {"07", true}, {"7", numbers}, {"007", numbers}, {"08", false}, {"abc", false}, {"", false},
    };
    for (const auto& t : texts) {
        const QString batch = QString::fromLatin1(t.batch);
        SCOPED_TRACE("batch \"" + batch.toStdString() + "\"");
        const qint64 expected = t.found ? 1 : 0;
        std::optional<std::optional<DrawingRef>> found;
        const auto failure = failureOf([&] { found = reg->findDrawing(name, batch); });
        ASSERT_FALSE(failure.has_value()) << failure->what();
        EXPECT_EQ(found->has_value(), t.found);
        QStringList listed;
        EXPECT_EQ(reg->forEachDeliveryRow(batch, [&](const DeliveryRow& row) { listed << row[6]; }),
                  expected);
        EXPECT_EQ(listed, t.found ? QStringList{name} : QStringList{});
        EXPECT_EQ(static_cast<qint64>(reg->fingerprintsOfBatch(batch).size()), expected);
        EXPECT_EQ(reg->forEachChecksumOfBatch(batch, [](const QString&, const QString&) {}),
                  expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, BatchFieldTypes, testing::ValuesIn(cases()), caseName);

} // namespace
