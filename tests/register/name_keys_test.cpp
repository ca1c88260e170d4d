// The keys Register::findDrawings gives are the register's own rule: two
// names have equal keys exactly where a record stored under the one is found
// by a lookup of the other, on every kind of index TIFFNUMMER.
#include "register/register.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

struct KeyedIndex {
    const char* name;
    Engine engine;
    QString tiffType; // the type of the field TIFFNUMMER
    QString index;    // the statement that makes the index TIFFNUMMER
    bool twins;       // whether it takes any two of the names below for one
};

const KeyedIndex kKeyedIndexes[] = {
    {"SqliteFieldWithoutCase", Engine::Sqlite, QStringLiteral("TEXT COLLATE NOCASE"),
     QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), true},
    {"SqliteExact", Engine::Sqlite, QStringLiteral("TEXT"),
     QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), false},
    {"SqliteTrailingSpacesIgnored", Engine::Sqlite, QStringLiteral("TEXT"),
     QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER COLLATE RTRIM)"), true},
    {"SqliteLowerCase", Engine::Sqlite, QStringLiteral("TEXT"),
     QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"), true},
    {"PostgresLowerCase", Engine::Postgres, QStringLiteral("TEXT"),
     QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))"), true},
    {"PostgresExact", Engine::Postgres, QStringLiteral("TEXT"),
     QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), false},
    {"PostgresExactOfPaddedText", Engine::Postgres, QStringLiteral("CHAR(20)"),
     QStringLiteral("CREATE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)"), true},
};

void PrintTo(const KeyedIndex& index, std::ostream* out) {
    *out << index.name;
}

// Names that some rule takes for one and another does not: letter case in
// A-Z, beyond it (a-umlaut, a capital I with a dot, the Kelvin sign), and a
// trailing space.
const QStringList kNames{
    QStringLiteral("ABC_1234.TIF"),           QStringLiteral("abc_1234.TIF"),
    QStringLiteral("ABC_1234.TIF "),          QString::fromUtf8("\xc3\xa4rger_1.TIF"),
    QString::fromUtf8("\xc3\x84rger_1.TIF"),  QString::fromUtf8("\xc3\x84RGER_1.TIF"),
    QString::fromUtf8("\xc4\xb0x_1.TIF"),     QStringLiteral("ix_1.TIF"),
    QString::fromUtf8("\xe2\x84\xaax_1.TIF"), QStringLiteral("kx_1.TIF"),
};

class NameKeys : public testing::TestWithParam<KeyedIndex> {};

TEST_P(NameKeys, EqualExactlyWhereTheLookupFindsOneNameByTheOther) {
    const KeyedIndex& kind = GetParam();
    OPLEVER_REQUIRE_ENGINE(kind.engine);
    ScratchRegister scratch(kind.engine, false);
    scratch.exec(
        QStringLiteral("CREATE TABLE TEKENINGANALOOG (DRAGERNUMMER TEXT, BATCHNUMMER TEXT, "
                       "DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, TYPETEKENING TEXT, "
                       "DOCUMENTSOORT TEXT, TEKENINGNAAM TEXT, TEK_TOEV TEXT, TIFFNUMMER %1, "
                       "STATUSAANW TEXT, DATUM TEXT, reserve1 BOOLEAN)")
            .arg(kind.tiffType));
    scratch.exec(QStringLiteral("CREATE TABLE batch (batchnummer TEXT, districtsnaam_kort TEXT, "
                                "Organisatie_ontvangst TEXT, adres_ontvangst TEXT, "
                                "plaats_ontvangst TEXT, postcodeontvangst TEXT)"));
    scratch.exec(kind.index);
    const auto reg = Register::open(scratch.location());

    bool someTwins = false;
    for (qsizetype stored = 0; stored < kNames.size(); ++stored) {
        scratch.exec(QStringLiteral("DELETE FROM TEKENINGANALOOG"));
        scratch.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) "
                                    "VALUES (?, '03')"),
                     {kNames[stored]});
        QStringList keys;
        const auto found = reg->findDrawings(kNames, &keys);
        ASSERT_EQ(keys.size(), kNames.size());
        for (qsizetype i = 0; i < kNames.size(); ++i) {
            EXPECT_EQ(found[static_cast<std::size_t>(i)].has_value(), keys[i] == keys[stored])
                << "stored " << kNames[stored].toStdString() << ", looked up "
                << kNames[i].toStdString() << ": keys " << keys[stored].toStdString() << " and "
                << keys[i].toStdString();
            if (found[static_cast<std::size_t>(i)]) {
                EXPECT_EQ(found[static_cast<std::size_t>(i)]->batchnummer, QStringLiteral("03"));
                someTwins = someTwins || i != stored;
            }
        }
    }
    EXPECT_EQ(someTwins, kind.twins);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NameKeys, testing::ValuesIn(kKeyedIndexes),
                         [](const testing::TestParamInfo<KeyedIndex>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
