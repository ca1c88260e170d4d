// The operator's language: which one the environment picks, what a message
// reads like in each, and that the language never changes a byte the tool
// writes into the register or a delivery list.
#include "common/language.h"
#include "delivery/delivery_list.h"
#include "intake/intake.h"
#include "intake/scan_check.h"
#include "support/test_support.h"
#include "support/tiff_fixtures.h"

#include <QDir>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <map>

using namespace oplever;
using namespace oplever::test;

namespace {

// One environment for chooseLanguage: the variables set, the language it must pick, and the
// OPLEVER_LANGUAGE value it must report as not understood, empty when there is none.
struct LocaleCase {
    std::map<std::string, QString> variables;
    Language expected;
    QString unknownOverride;
};

TEST(LanguageTest, TheLocaleDecidesUnlessOpleverLanguageSaysNlOrEn) {
    // A locale counts as Dutch by its language part, so nl, nl_NL and nl_BE pick Dutch while
    // nds_DE does not; OPLEVER_LANGUAGE must match exactly, so "NL" is reported as unknown.
    const std::vector<LocaleCase> cases{
        {{}, Language::English, {}},
        {{{"LANG", "nl_NL.UTF-8"}}, Language::Dutch, {}},
        {{{"LANG", "nl_BE@euro"}}, Language::Dutch, {}},
        {{{"LANG", "nl"}}, Language::Dutch, {}},
        {{{"LANG", "C"}}, Language::English, {}},
        {{{"LANG", "C.UTF-8"}}, Language::English, {}},
        {{{"LANG", "en_GB.UTF-8"}}, Language::English, {}},
        {{{"LANG", "nds_DE.UTF-8"}}, Language::English, {}}, // Low German is not Dutch
        // LC_ALL wins over LC_MESSAGES, which wins over LANG; an empty one is unset.
        {{{"LC_ALL", "C"}, {"LANG", "nl_NL.UTF-8"}}, Language::English, {}},
        {{{"LC_ALL", "nl_NL.UTF-8"}, {"LC_MESSAGES", "C"}}, Language::Dutch, {}},
        {{{"LC_MESSAGES", "nl_NL.UTF-8"}, {"LANG", "en_US.UTF-8"}}, Language::Dutch, {}},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "nl_NL.UTF-8"}}, Language::Dutch, {}},
        // The program's own setting wins over any locale.
        {{{"OPLEVER_LANGUAGE", "en"}, {"LC_ALL", "nl_NL.UTF-8"}}, Language::English, {}},
        {{{"OPLEVER_LANGUAGE", "nl"}, {"LANG", "C"}}, Language::Dutch, {}},
        {{{"OPLEVER_LANGUAGE", ""}, {"LANG", "nl_NL.UTF-8"}}, Language::Dutch, {}},
        // A value it does not know is named, and the locale decides.
        {{{"OPLEVER_LANGUAGE", "fr"}, {"LANG", "nl_NL.UTF-8"}}, Language::Dutch, "fr"},
        {{{"OPLEVER_LANGUAGE", "NL"}}, Language::English, "NL"},
    };
    for (const LocaleCase& c : cases) {
        std::string shown;
        // Builds a trace such as "LANG=nl_NL.UTF-8 " so that a failing case names its variables;
        // the std::map lists them in name order.
        for (const auto& [name, value] : c.variables) {
            shown += name + "=" + value.toStdString() + " ";
        }
        SCOPED_TRACE(shown);
        // The lambda answers chooseLanguage's lookups from this case's map alone; a name not in it
        // gives an empty QString, the same as an unset variable.
        const LanguageChoice choice = chooseLanguage([&](const char* name) {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? QString() : found->second;
        });
        EXPECT_EQ(choice.language, c.expected);
        EXPECT_EQ(choice.unknownOverride, c.unknownOverride);
    }
}

// Puts the program's texts in `language` for one test, English again after.
class InLanguage {
  public:
    // The constructor fails the test if the translations cannot be installed. The destructor
    // always switches back to English, so a failed expectation in Dutch never leaves later tests
    // in Dutch. Copying is deleted, so the switch back happens only once.
    explicit InLanguage(Language language) { EXPECT_TRUE(installTranslations(language)); }
    ~InLanguage() { installTranslations(Language::English); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

// Produces a real failure message: the file name lacks the "_", and failureOf gives back the
// Failure the call raised. If nothing was raised, the result is empty and the comparison fails.
QString undecodableNameMessage() {
    const auto failure = failureOf([] { intake::ontleed_tiffnaam(QStringLiteral("123.TIF")); });
    return failure ? userMessage(*failure) : QString();
}

// Builds a DeliveryResult without writing any file and renders its report for batch 07. Lines
// minus fingerprinted is the count reported as lacking a fingerprint: 3 and 1 give "2 drawings".
QString deliveryLines(qint64 lines, qint64 fingerprinted) {
    delivery::DeliveryResult result;
    result.path = QStringLiteral("/data/inn07.txt");
    result.checksumPath = QStringLiteral("/data/inn07.sha256");
    result.lines = lines;
    result.fingerprinted = fingerprinted;
    result.fingerprintsKept = true;
    return delivery::deliveryReport(result, QStringLiteral("07")).join(QLatin1Char('\n'));
}

// make is called again in each language, because the text is formed at the time of the call.
struct MessageCase {
    const char* what;
    std::function<QString()> make;
    QString english;
    QString dutch;
};

TEST(LanguageTest, MessagesReadPlainlyInEitherLanguageWithTheirNumbersAndNames) {
    const std::vector<MessageCase> cases{
        {"a failure", undecodableNameMessage,
         QStringLiteral("Failure 30: The file name \"123.TIF\" lacks the \"_\" that separates the "
                        "map number from the sheet number. Rename the file like 123_4567.TIF and "
                        "take it in again."),
         QStringLiteral("Fout 30: In de bestandsnaam \"123.TIF\" ontbreekt de \"_\" tussen het "
                        "kaartnummer en het bladnummer. Geef het bestand een naam als "
                        "123_4567.TIF en lees het opnieuw in.")},
        {"a failure with its cause after the plain words",
         [] {
             return userMessage(Failure(FailureCode::MoveFailed, QStringLiteral("X."),
                                        QStringLiteral("Disk full")));
         },
         QStringLiteral("Failure 33: X. Cause: Disk full"),
         QStringLiteral("Fout 33: X. Oorzaak: Disk full")},
        {"one of a plural", [] { return deliveryLines(1, 1); },
         QStringLiteral("Wrote /data/inn07.txt: 1 drawing line\n"
                        "Wrote /data/inn07.sha256: 1 checksum (sha256sum -c checks it)"),
         QStringLiteral("/data/inn07.txt geschreven: 1 tekeningregel\n"
                        "/data/inn07.sha256 geschreven: 1 controlegetal (sha256sum -c "
                        "controleert het)")},
        {"several of a plural", [] { return deliveryLines(3, 1); },
         QStringLiteral("Wrote /data/inn07.txt: 3 drawing lines\n"
                        "Wrote /data/inn07.sha256: 1 checksum (sha256sum -c checks it)\n"
                        "2 drawings of the batch have no fingerprint: they were taken in before "
                        "fingerprints were kept."),
         QStringLiteral("/data/inn07.txt geschreven: 3 tekeningregels\n"
                        "/data/inn07.sha256 geschreven: 1 controlegetal (sha256sum -c "
                        "controleert het)\n"
                        "2 tekeningen van de batch hebben geen vingerafdruk: ze zijn ingelezen "
                        "voordat er vingerafdrukken werden bewaard.")},
    };
    // Each message is checked in English, then in Dutch inside a scope, then in English again,
    // which shows that the InLanguage destructor restored the texts.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fromShown(c.make()).toStdString(), c.english.toStdString());
        {
            const InLanguage dutch(Language::Dutch);
            EXPECT_EQ(fromShown(c.make()).toStdString(), c.dutch.toStdString());
        }
        EXPECT_EQ(fromShown(c.make()).toStdString(), c.english.toStdString()); // and back
    }
}

// A tiled scan cut to its first 3000 bytes ends before its image data; the byte count in the
// reason is grouped with a comma in English and a period in Dutch.
TEST(LanguageTest, ByteCountsAreGroupedTheLanguagesWay) {
    const QByteArray scan = makeScan(ScanKind::Tiled);
    // Only a scan longer than 3000 bytes is cut short by the check below.
    ASSERT_GT(scan.size(), 3000);
    const auto reason = [&] {
        return intake::checkTiffBytes(scan.constData(), 3000, false).reason;
    };
    EXPECT_TRUE(
        reason().startsWith(QStringLiteral("cut short: the image data ends at byte 3,000 of ")))
        << reason().toStdString();
    // The rest of the test runs in Dutch, and English returns when the test ends.
    const InLanguage dutch(Language::Dutch);
    EXPECT_TRUE(reason().startsWith(
        QStringLiteral("afgebroken: de beeldgegevens houden op bij byte 3.000 van ")))
        << reason().toStdString();
}

// The environment of a person working in `locale`, whatever the test's own.
QProcessEnvironment localeOf(const QString& locale) {
    // OPLEVER_LANGUAGE, LC_ALL and LC_MESSAGES are inserted empty, which counts as unset, so LANG
    // alone picks the language.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("OPLEVER_LANGUAGE"), QString());
    environment.insert(QStringLiteral("LC_ALL"), QString());
    environment.insert(QStringLiteral("LC_MESSAGES"), QString());
    environment.insert(QStringLiteral("LANG"), locale);
    return environment;
}

// What one locale's run produced: the texts shown to the operator, which differ by language, and
// the register rows, delivery list and checksum file, which must not.
struct LocaleRun {
    QString help;
    QString usage;
    QString intake;
    QString failure;
    QString deliver;
    std::vector<QVariantList> records;
    QByteArray list;
    QByteArray checksums;
};

// The comparison is parameterised over the register engine, so it must hold for both.
class LanguageRunTest : public testing::TestWithParam<Engine> {
  protected:
    // An intake and a delivery of the same two scans, at the same paths, in `locale`.
    LocaleRun runIn(const QString& locale) {
        // Each run gets its own scratch register and work folder, so both locales start from the
        // same empty state. Their paths differ, which is why the work folder is replaced with WORK
        // below.
        ScratchRegister scratch(GetParam());
        TempFolder work;
        const QString scans = work / QStringLiteral("scans");
        const QString data = work / QStringLiteral("data");
        EXPECT_TRUE(QDir().mkpath(scans) && QDir().mkpath(data));
        // Two bilevel scans with different contents, so that they give two distinct records.
        writeScan(scans + QStringLiteral("/123_4567.TIF"),
                  makeScan(ScanKind::BilevelG4, QStringLiteral("a")));
        writeScan(scans + QStringLiteral("/B124_5678.TIF"),
                  makeScan(ScanKind::BilevelG4, QStringLiteral("b")));
        const QProcessEnvironment environment = localeOf(locale);
        const QStringList settings{"--register",    scratch.locationText(),
                                   "--data-dir",    data,
                                   "--export-root", work / QStringLiteral("export")};
        LocaleRun run;
        // Help and the usage error for an unknown option are captured in the same locale.
        run.help = QString::fromUtf8(runOplever({"--help"}, environment).out);
        run.usage = QString::fromUtf8(runOplever({"--bogus"}, environment).err);
        const ProcessResult intake =
            runOplever(settings + QStringList{"intake", scans}, environment);
        EXPECT_EQ(intake.exitCode, 0) << intake.err.toStdString();
        // The same folder names as in every run, so the summary is comparable.
        run.intake = QString::fromUtf8(intake.out).replace(work.path(), QStringLiteral("WORK"));
        // An intake of a folder that does not exist gives a failure message to compare.
        run.failure =
            QString::fromUtf8(
                runOplever(settings + QStringList{"intake", work / QStringLiteral("nowhere")},
                           environment)
                    .err)
                .replace(work.path(), QStringLiteral("WORK"));
        // Batch 00 is delivered; the expected "2 drawing lines" below shows that both scans from
        // the intake landed in it.
        const ProcessResult deliver =
            runOplever(settings + QStringList{"deliver", "00"}, environment);
        EXPECT_EQ(deliver.exitCode, 0) << deliver.err.toStdString();
        run.deliver =
            fromShown(QString::fromUtf8(deliver.out)).replace(work.path(), QStringLiteral("WORK"));
        // The rows are sorted by TIFFNUMMER, so the comparison does not depend on the order in
        // which they were stored.
        run.records =
            scratch.rows(QStringLiteral("SELECT * FROM TEKENINGANALOOG ORDER BY TIFFNUMMER"));
        // Work paths in the list become WORK, as in the texts above; the checksum file is kept as
        // written.
        run.list =
            readFile(data + QStringLiteral("/inn00.txt")).replace(work.path().toUtf8(), "WORK");
        run.checksums = readFile(data + QStringLiteral("/inn00.sha256"));
        return run;
    }
};

TEST_P(LanguageRunTest, ADutchLocaleGetsDutchWordsAndTheSameBytes) {
    // English comes from the C locale and Dutch from nl_NL.UTF-8, each through LANG alone.
    const LocaleRun english = runIn(QStringLiteral("C"));
    const LocaleRun dutch = runIn(QStringLiteral("nl_NL.UTF-8"));

    EXPECT_TRUE(english.help.startsWith(QStringLiteral("Usage: oplever")))
        << english.help.toStdString();
    EXPECT_TRUE(dutch.help.startsWith(QStringLiteral("Gebruik: oplever")))
        << dutch.help.toStdString();
    EXPECT_EQ(english.usage.toStdString(),
              "oplever: unknown option --bogus\nTry 'oplever --help' for more information.\n");
    EXPECT_EQ(dutch.usage.toStdString(),
              "oplever: onbekende optie --bogus\nZie 'oplever --help' voor meer informatie.\n");
    EXPECT_TRUE(english.intake.contains(QStringLiteral("Registered and moved: 2\n")))
        << english.intake.toStdString();
    EXPECT_TRUE(dutch.intake.contains(QStringLiteral("Geregistreerd en verplaatst: 2\n")))
        << dutch.intake.toStdString();
    EXPECT_TRUE(english.failure.startsWith(
        QStringLiteral("Failure 31: The folder \"WORK/nowhere\" cannot be read.")))
        << english.failure.toStdString();
    EXPECT_TRUE(dutch.failure.startsWith(
        QStringLiteral("Fout 31: De map \"WORK/nowhere\" kan niet worden gelezen.")))
        << dutch.failure.toStdString();
    EXPECT_TRUE(fromShown(english.deliver)
                    .startsWith(QStringLiteral("Wrote WORK/data/inn00.txt: 2 drawing lines\n")))
        << english.deliver.toStdString();
    EXPECT_TRUE(
        fromShown(dutch.deliver)
            .startsWith(QStringLiteral("WORK/data/inn00.txt geschreven: 2 tekeningregels\n")))
        << dutch.deliver.toStdString();

    // The language may change only words: the register rows, delivery list and checksums must be
    // equal byte for byte. The list must not be empty, so that its equality proves something.
    ASSERT_EQ(english.records.size(), 2u);
    EXPECT_EQ(dutch.records, english.records);
    EXPECT_FALSE(english.list.isEmpty());
    EXPECT_EQ(dutch.list, english.list);
    EXPECT_EQ(dutch.checksums, english.checksums);
}

// kBothEngines supplies the engines, and engineName names each instance.
INSTANTIATE_TEST_SUITE_P(BothEngines, LanguageRunTest, kBothEngines, engineName);

} // namespace
