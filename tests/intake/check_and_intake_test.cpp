// `check` predicts what `intake` then does: on each kind of index TIFFNUMMER
// an office may have, on both engines, the dry run's verdict of every file is
// what the intake then does with it. And a scan left as a duplicate names a
// scan that is in the register, never one the run left too.
#include "intake_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>

using namespace oplever;
using namespace oplever::test;

namespace {

// How the index TIFFNUMMER compares names.
enum class Index {
    MadeByInitRegister, // SQLite: COLLATE NOCASE (A-Z only); PostgreSQL: lower(), as its locale
                        // lowers
    Exact,              // SQLite: COLLATE BINARY; PostgreSQL: on TIFFNUMMER itself
    SqliteLower,        // SQLite: on lower(TIFFNUMMER), whose lower() knows A-Z only
};

struct AgreementCase {
    const char* name;
    Engine engine;
    Index index;
    QStringList scans;      // paths below the scan folder, each a scan of its own content
    QStringList registered; // names in the register before the run
    int records;            // drawing records after the intake
};

// "ärger_1.TIF" and "Ärger_1.TIF", "İx_1.TIF" (capital I with a dot) and
// "ix_1.TIF", "Kx_1.TIF" with the Kelvin sign and "kx_1.TIF"; "100_0001.TIF"
// first puts the twins after it in one group of the intake.
const QString kUmlaut = QString::fromUtf8("\xc3\xa4rger_1.TIF");
const QString kUmlautCapital = QString::fromUtf8("\xc3\x84rger_1.TIF");
const QString kDottedCapitalI = QString::fromUtf8("\xc4\xb0x_1.TIF");
const QString kKelvin = QString::fromUtf8("\xe2\x84\xaax_1.TIF");

const AgreementCase kAgreementCases[] = {
    {"SqliteDefaultUmlautTwins",
     Engine::Sqlite,
     Index::MadeByInitRegister,
     {kUmlaut, kUmlautCapital},
     {},
     2},
    {"SqliteDefaultUmlautTwinsInOneGroup",
     Engine::Sqlite,
     Index::MadeByInitRegister,
     {"100_0001.TIF", kUmlaut, kUmlautCapital},
     {},
     3},
    {"SqliteDefaultKelvinSign",
     Engine::Sqlite,
     Index::MadeByInitRegister,
     {kKelvin, "kx_1.TIF"},
     {},
     2},
    {"SqliteDefaultAsciiTwins",
     Engine::Sqlite,
     Index::MadeByInitRegister,
     {"100_0001.TIF", "ABC_1234.TIF", "abc_1234.TIF"},
     {},
     2},
    {"SqliteDefaultTwinOfARegisteredName",
     Engine::Sqlite,
     Index::MadeByInitRegister,
     {"abc_1234.TIF"},
     {"ABC_1234.TIF"},
     1},
    {"SqliteExactAsciiTwins",
     Engine::Sqlite,
     Index::Exact,
     {"100_0001.TIF", "ABC_1234.TIF", "abc_1234.TIF"},
     {},
     3},
    {"SqliteExactTwinsInTwoFolders",
     Engine::Sqlite,
     Index::Exact,
     {"K1/ABC_1234.TIF", "K2/abc_1234.TIF"},
     {},
     2},
    {"SqliteExactTwinOfARegisteredName",
     Engine::Sqlite,
     Index::Exact,
     {"abc_1234.TIF"},
     {"ABC_1234.TIF"},
     2},
    {"SqliteLowerUmlautTwins",
     Engine::Sqlite,
     Index::SqliteLower,
     {"100_0001.TIF", kUmlaut, kUmlautCapital},
     {},
     3},
    {"SqliteLowerAsciiTwins",
     Engine::Sqlite,
     Index::SqliteLower,
     {"100_0001.TIF", "ABC_1234.TIF", "abc_1234.TIF"},
     {},
     2},
    {"PostgresDefaultUmlautTwins",
     Engine::Postgres,
     Index::MadeByInitRegister,
     {"100_0001.TIF", kUmlaut, kUmlautCapital},
     {},
     2},
    {"PostgresDefaultDottedCapitalI",
     Engine::Postgres,
     Index::MadeByInitRegister,
     {"ix_1.TIF", kDottedCapitalI},
     {},
     1},
    {"PostgresDefaultDottedCapitalIInOneGroup",
     Engine::Postgres,
     Index::MadeByInitRegister,
     {"100_0001.TIF", "ix_1.TIF", kDottedCapitalI},
     {},
     2},
    {"PostgresDefaultTwinsInTwoFolders",
     Engine::Postgres,
     Index::MadeByInitRegister,
     {"K1/" + kUmlautCapital, "K2/" + kUmlaut},
     {},
     1},
    {"PostgresDefaultTwinOfARegisteredName",
     Engine::Postgres,
     Index::MadeByInitRegister,
     {kUmlaut},
     {kUmlautCapital},
     1},
    {"PostgresExactAsciiTwins",
     Engine::Postgres,
     Index::Exact,
     {"100_0001.TIF", "ABC_1234.TIF", "abc_1234.TIF"},
     {},
     3},
    {"PostgresExactUmlautTwinsInTwoFolders",
     Engine::Postgres,
     Index::Exact,
     {"K1/" + kUmlaut, "K2/" + kUmlautCapital},
     {},
     2},
    {"PostgresExactTwinOfARegisteredName",
     Engine::Postgres,
     Index::Exact,
     {"abc_1234.TIF"},
     {"ABC_1234.TIF"},
     2},
};

void PrintTo(const AgreementCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the built program on one register, scan folder and export root.
class Office {
  public:
    explicit Office(Engine engine) : scratch(engine) {}

    ProcessResult oplever(const QStringList& arguments) const {
        return runOplever(QStringList{"--register", scratch.locationText(), "--data-dir",
                                      work / QStringLiteral("data"), "--export-root",
                                      exportRoot()} +
                          arguments);
    }

    QString scans() const { return work / QStringLiteral("scans"); }
    QString exportRoot() const { return work / QStringLiteral("oplever"); }
    QString scan(const QString& relative) const { return scans() + QLatin1Char('/') + relative; }

    void seedDrawing(const QString& tiffnummer, const QString& batch) const {
        scratch.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER, "
                                    "TEKENINGNAAM) VALUES (?, ?, 'seeded')"),
                     {tiffnummer, batch});
    }

    TempFolder work;
    ScratchRegister scratch;
};

// What the dry run says of each file: "new", "registered", or "left: <detail>".
std::map<QString, QString> dryRunVerdicts(const QByteArray& out) {
    std::map<QString, QString> verdicts;
    for (const QString& line :
         QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3) {
            ADD_FAILURE() << "not a line of check: " << line.toStdString();
            continue;
        }
        const bool left =
            fields[0] != QLatin1String("new") && fields[0] != QLatin1String("registered");
        verdicts[fields[1]] = left ? QStringLiteral("left: ") + fields[2] : fields[0];
    }
    return verdicts;
}

// What the intake did with each scan, in the dry run's words: moved into
// `exportFolder` ("new"), listed as left with its reason, or left unlisted
// in its folder, as a registered name is.
std::map<QString, QString> intakeOutcomes(const Office& office, const QStringList& scans,
                                          const QString& exportFolder, const QByteArray& summary) {
    std::map<QString, QString> outcomes;
    for (const QString& relative : scans) {
        const QString path = office.scan(relative);
        const QString exported = exportFolder + QLatin1Char('/') + QFileInfo(path).fileName();
        const QString listed = QStringLiteral("\n  %1: ").arg(path);
        const QString text = QString::fromUtf8(summary);
        if (!QFileInfo::exists(path) && QFileInfo::exists(exported)) {
            outcomes[path] = QStringLiteral("new");
        } else if (const qsizetype at = text.indexOf(listed); at >= 0) {
            const qsizetype from = at + listed.size();
            outcomes[path] = QStringLiteral("left: ") +
                             text.mid(from, text.indexOf(QLatin1Char('\n'), from) - from);
        } else if (QFileInfo::exists(path)) {
            outcomes[path] = QStringLiteral("registered");
        } else {
            outcomes[path] = QStringLiteral("gone");
        }
    }
    return outcomes;
}

class CheckAgreesWithIntake : public testing::TestWithParam<AgreementCase> {};

TEST_P(CheckAgreesWithIntake, EveryVerdictIsWhatTheIntakeThenDoes) {
    SKIP_ON_WINDOWS("NTFS names ignore case: each case's twins would be one file");
    const AgreementCase& c = GetParam();
    OPLEVER_REQUIRE_ENGINE(c.engine);
    Office office(c.engine);
    const bool sqlite = c.engine == Engine::Sqlite;
    if (c.index != Index::MadeByInitRegister) {
        office.scratch.exec(QStringLiteral("DROP INDEX TIFFNUMMER"));
        office.scratch.exec(
            c.index == Index::SqliteLower
                ? QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                 "(lower(TIFFNUMMER))")
            : sqlite ? QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                      "(TIFFNUMMER COLLATE BINARY)")
                     : QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG "
                                      "(TIFFNUMMER)"));
    }
    for (const QString& name : c.registered) {
        office.seedDrawing(name, QStringLiteral("03"));
    }
    for (const QString& relative : c.scans) {
        putScan(office.scan(relative), relative);
    }

    const ProcessResult dry = office.oplever({"check", office.scans()});
    ASSERT_TRUE(dry.exitCode == 0 || dry.exitCode == 3) << dry.err.toStdString();
    const ProcessResult run = office.oplever({"intake", office.scans()});
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.err.toStdString();

    const auto predicted = dryRunVerdicts(dry.out);
    const auto done =
        intakeOutcomes(office, c.scans, office.exportRoot() + QStringLiteral("/00"), run.out);
    EXPECT_EQ(predicted, done) << "check said:\n"
                               << dry.out.toStdString() << "intake did:\n"
                               << run.out.toStdString();
    EXPECT_EQ(dry.exitCode, run.exitCode);
    EXPECT_EQ(office.scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG")).toInt(),
              c.records);
}

INSTANTIATE_TEST_SUITE_P(Indexes, CheckAgreesWithIntake, testing::ValuesIn(kAgreementCases),
                         [](const testing::TestParamInfo<AgreementCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// A duplicate names a scan that is in the register.

class DuplicateNames : public testing::TestWithParam<Engine> {};

TEST_P(DuplicateNames, TwoCopiesOfARegisteredScanBothNameTheRegisteredOne) {
    OPLEVER_REQUIRE_ENGINE(GetParam());
    Office office(GetParam());
    putScan(office.scan(QStringLiteral("old/650_0009.TIF")), QStringLiteral("drawing C"));
    ASSERT_EQ(office.oplever({"intake", office.scan(QStringLiteral("old"))}).exitCode, 0);
    // 600_0001 first, so that the intake takes the two copies in one group.
    putScan(office.scan(QStringLiteral("new/600_0001.TIF")), QStringLiteral("drawing D"));
    putScan(office.scan(QStringLiteral("new/650_0001.TIF")), QStringLiteral("drawing C"));
    putScan(office.scan(QStringLiteral("new/650_0002.TIF")), QStringLiteral("drawing C"));
    // And a content twice, of which the first goes in: the second names it.
    putScan(office.scan(QStringLiteral("new/700_0001.TIF")), QStringLiteral("drawing E"));
    putScan(office.scan(QStringLiteral("new/700_0002.TIF")), QStringLiteral("drawing E"));
    const QString folder = office.scan(QStringLiteral("new"));
    const QString registered = QStringLiteral("same content as 650_0009.TIF, batch 00");

    const ProcessResult dry = office.oplever({"check", folder});
    EXPECT_EQ(dry.exitCode, 3);
    const auto predicted = dryRunVerdicts(dry.out);
    EXPECT_EQ(predicted.at(folder + QStringLiteral("/650_0001.TIF")),
              QStringLiteral("left: ") + registered);
    EXPECT_EQ(predicted.at(folder + QStringLiteral("/650_0002.TIF")),
              QStringLiteral("left: ") + registered);
    EXPECT_EQ(predicted.at(folder + QStringLiteral("/700_0002.TIF")),
              QStringLiteral("left: same content as 700_0001.TIF"));

    const ProcessResult run = office.oplever({"intake", folder});

    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Left in their folders: 3\n"
                                                "  %1/650_0001.TIF: %2\n"
                                                "  %1/650_0002.TIF: %2\n"
                                                "  %1/700_0002.TIF: same content as "
                                                "700_0001.TIF, batch 01\n")
                                     .arg(folder, registered)
                                     .toUtf8()))
        << run.out.toStdString();
    EXPECT_EQ(office.scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM SCANBESTAND")).toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, DuplicateNames, kBothEngines, engineName);

} // namespace
