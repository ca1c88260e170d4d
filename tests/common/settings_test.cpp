/*
 * Tests resolveSettings, which turns command-line overrides and an environment into Settings: the
 * data folder, the register location, the export root, the settle time and whether the deep check
 * runs. Each value comes from its option if one is given, else from its OPLEVER_ variable, else
 * from a default built from the home folder variables. Folder paths come back absolute, with
 * forward slashes and no trailing separator. Unusable values throw a Failure with code
 * SettingInvalid that names the value or the variable. The environment is always built by
 * environment() and never read from the process, so the host's own variables cannot change the
 * results.
 */
#include "common/failure.h"
#include "common/settings.h"

#include <QDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace oplever;

namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    // A default QProcessEnvironment is empty, so the result holds only the pairs given: keys are
    // read as Latin-1 and values as UTF-8.
    QProcessEnvironment env;
    for (const auto& [key, value] : values) {
        env.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    }
    return env;
}

#ifndef _WIN32
TEST(Settings, DefaultsLiveUnderHome) {
    // Without XDG_DATA_HOME, the data folder is .local/share/oplever under HOME and the register
    // defaults to Zwm_tek.sqlite inside it. The export root is oplever directly under HOME.
    const Settings s = resolveSettings({}, environment({{"HOME", "/home/anna"}}));
    EXPECT_EQ(s.dataDir, QStringLiteral("/home/anna/.local/share/oplever"));
    EXPECT_EQ(s.registerLocation, QStringLiteral("/home/anna/.local/share/oplever/Zwm_tek.sqlite"));
    EXPECT_EQ(s.exportRoot, QStringLiteral("/home/anna/oplever"));
    // XDG_DATA_HOME, when set, takes the place of HOME/.local/share as the base of the data
    // folder.
    EXPECT_EQ(resolveSettings({}, environment({{"HOME", "/home/anna"}, {"XDG_DATA_HOME", "/xdg"}}))
                  .dataDir,
              QStringLiteral("/xdg/oplever"));
}

TEST(Settings, VariablesOverrideDefaultsAndOptionsOverrideVariables) {
    const auto env = environment({{"HOME", "/home/anna"},
                                  {"OPLEVER_DATA_DIR", "/srv/data"},
                                  {"OPLEVER_REGISTER", "postgresql://scan@reg/register"},
                                  {"OPLEVER_EXPORT_ROOT", "/srv/export"}});
    // Each OPLEVER_ variable replaces its default. The register location is not a path here and
    // passes through unchanged.
    const Settings fromEnv = resolveSettings({}, env);
    EXPECT_EQ(fromEnv.dataDir, QStringLiteral("/srv/data"));
    EXPECT_EQ(fromEnv.registerLocation, QStringLiteral("postgresql://scan@reg/register"));
    EXPECT_EQ(fromEnv.exportRoot, QStringLiteral("/srv/export"));

    SettingOverrides options;
    options.dataDir = QStringLiteral("/mnt/data");
    options.registerLocation = QStringLiteral("/mnt/data/other.sqlite");
    options.exportRoot = QStringLiteral("/mnt/export/");
    // Options win over the variables, and the trailing slash of /mnt/export/ is removed.
    const Settings fromOptions = resolveSettings(options, env);
    EXPECT_EQ(fromOptions.dataDir, QStringLiteral("/mnt/data"));
    EXPECT_EQ(fromOptions.registerLocation, QStringLiteral("/mnt/data/other.sqlite"));
    EXPECT_EQ(fromOptions.exportRoot, QStringLiteral("/mnt/export"));
}

#else
// Drive letters and UNC paths as the office writes them, with backslashes.
TEST(Settings, DefaultsLiveUnderTheUsersProfile) {
    // The data folder is built under LOCALAPPDATA and the export root under USERPROFILE. The
    // backslashes given come back as forward slashes.
    const Settings s =
        resolveSettings({}, environment({{"USERPROFILE", "C:\\Users\\anna"},
                                         {"LOCALAPPDATA", "C:\\Users\\anna\\AppData\\Local"}}));
    EXPECT_EQ(s.dataDir, QStringLiteral("C:/Users/anna/AppData/Local/oplever"));
    EXPECT_EQ(s.registerLocation,
              QStringLiteral("C:/Users/anna/AppData/Local/oplever/Zwm_tek.sqlite"));
    EXPECT_EQ(s.exportRoot, QStringLiteral("C:/Users/anna/oplever"));
}

TEST(Settings, VariablesOverrideDefaultsAndOptionsOverrideVariables) {
    const auto env =
        environment({{"USERPROFILE", "C:\\Users\\anna"},
                     {"OPLEVER_DATA_DIR", "\\\\server\\SCANROOT\\DISTRICTEN\\INN\\DATA"},
                     {"OPLEVER_REGISTER", "postgresql://scan@reg/register"},
                     {"OPLEVER_EXPORT_ROOT", "D:\\EXPORT\\"}});
    const Settings fromEnv = resolveSettings({}, env);
    EXPECT_EQ(fromEnv.dataDir, QStringLiteral("//server/SCANROOT/DISTRICTEN/INN/DATA"));
    EXPECT_EQ(fromEnv.registerLocation, QStringLiteral("postgresql://scan@reg/register"));
    EXPECT_EQ(fromEnv.exportRoot, QStringLiteral("D:/EXPORT"));

    SettingOverrides options;
    options.dataDir = QStringLiteral("E:\\data");
    options.registerLocation = QStringLiteral("e:\\data\\other.sqlite");
    options.exportRoot = QStringLiteral("\\\\server\\SCANROOT\\EXPORT\\");
    const Settings fromOptions = resolveSettings(options, env);
    EXPECT_EQ(fromOptions.dataDir, QStringLiteral("E:/data"));
    // The case of the drive letter is kept: e: stays lower case.
    EXPECT_EQ(fromOptions.registerLocation, QStringLiteral("e:/data/other.sqlite"));
    EXPECT_EQ(fromOptions.exportRoot, QStringLiteral("//server/SCANROOT/EXPORT"));
}
#endif

TEST(Settings, DataDirMovesTheDefaultRegisterAndRelativePathsBecomeAbsolute) {
    SettingOverrides options;
    options.dataDir = QStringLiteral("data");
    const Settings s = resolveSettings(options, environment({{"HOME", "/home/anna"}}));
    // A relative data folder is made absolute against the current folder. The default register
    // then follows the data folder rather than HOME.
    EXPECT_EQ(s.dataDir, QDir::current().absoluteFilePath(QStringLiteral("data")));
    EXPECT_EQ(s.registerLocation, s.dataDir + QStringLiteral("/Zwm_tek.sqlite"));
}

TEST(Settings, SettleTimeAndDeepCheckComeFromOptionOrVariableAndAreChecked) {
    const Settings plain = resolveSettings({}, environment({{"HOME", "/home/anna"}}));
    // Without an option or a variable, the settle time is 5 seconds and the deep check is on.
    EXPECT_EQ(plain.settleSeconds, 5);
    EXPECT_TRUE(plain.deepCheck); // decoding is the default

    const auto env = environment(
        {{"HOME", "/home/anna"}, {"OPLEVER_SETTLE_SECONDS", "12"}, {"OPLEVER_DEEP_CHECK", "1"}});
    const Settings fromEnv = resolveSettings({}, env);
    EXPECT_EQ(fromEnv.settleSeconds, 12);
    EXPECT_TRUE(fromEnv.deepCheck);
    SettingOverrides options;
    // Zero is a valid settle time, and the option wins over the variable's 12.
    options.settleSeconds = QStringLiteral("0");
    EXPECT_EQ(resolveSettings(options, env).settleSeconds, 0);
    options.deepCheck = true;
    // The deep option wins over both DEEP_CHECK=0 and QUICK_CHECK=1.
    EXPECT_TRUE(resolveSettings(options, environment({{"OPLEVER_DEEP_CHECK", "0"}})).deepCheck);
    EXPECT_TRUE(resolveSettings(options, environment({{"OPLEVER_QUICK_CHECK", "1"}})).deepCheck);

    // A negative, non-numeric or fractional value is refused, and so is 86401, one more than the
    // seconds in a day.
    for (const char* settle : {"-1", "abc", "2.5", "86401"}) {
        SettingOverrides wrong;
        wrong.settleSeconds = QString::fromLatin1(settle);
        // try and catch, rather than EXPECT_THROW, let the test check the code and that the text
        // repeats the refused value.
        try {
            resolveSettings(wrong, env);
            ADD_FAILURE() << "settle time " << settle << " was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::SettingInvalid);
            EXPECT_TRUE(failure.text().contains(QString::fromLatin1(settle))) << settle;
        }
    }
    // A deep-check variable other than 0 or 1 is refused.
    EXPECT_THROW(resolveSettings({}, environment({{"OPLEVER_DEEP_CHECK", "yes"}})), Failure);
}

// Which check the options and variables ask for: the full decode, or the
// quick check of the structure alone; or a failure naming the setting.
struct CheckKindCase {
    // The name also becomes the test name, so it may hold only letters, digits and underscores.
    std::string name;
    std::optional<bool> option; // --deep (true), --quick (false)
    // These variables are added after HOME, so a case can set either check variable or both.
    std::vector<std::pair<const char*, const char*>> variables;
    std::optional<bool> deep; // nullopt: refused
    // This is read only when deep is nullopt.
    const char* named = "";   // what the refusal names
};

// gtest prints a parameter through a PrintTo it finds for the type, so a failure shows the case
// name rather than the struct's raw bytes.
void PrintTo(const CheckKindCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckKind : public testing::TestWithParam<CheckKindCase> {};

TEST_P(CheckKind, ComesFromTheOptionElseTheVariables) {
    const CheckKindCase& c = GetParam();
    SettingOverrides options;
    options.deepCheck = c.option;
    // HOME is set in every case, so the cases differ only in the option and the check variables.
    QProcessEnvironment env = environment({{"HOME", "/home/anna"}});
    for (const auto& [name, value] : c.variables) {
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    // A case with deep set expects that result; a case without it expects a refusal.
    if (c.deep) {
        EXPECT_EQ(resolveSettings(options, env).deepCheck, *c.deep);
        return;
    }
    try {
        resolveSettings(options, env);
        ADD_FAILURE() << "taken";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::SettingInvalid);
        EXPECT_TRUE(failure.text().contains(QString::fromLatin1(c.named)))
            << failure.text().toStdString();
    }
}

// An option decides on its own. Without one, QUICK_CHECK=1 or DEEP_CHECK=0 asks for the quick
// check, QUICK_CHECK=0 or DEEP_CHECK=1 for the deep one, and no setting at all means the deep one.
// Two variables that agree are taken, two that contradict are refused with both named, and a value
// other than 0 or 1 is refused with its variable named.
INSTANTIATE_TEST_SUITE_P(
    Settings, CheckKind,
    testing::Values(
        CheckKindCase{"NothingGivenDecodes", std::nullopt, {}, true},
        CheckKindCase{"QuickOption", false, {}, false}, CheckKindCase{"DeepOption", true, {}, true},
        CheckKindCase{"QuickVariable", std::nullopt, {{"OPLEVER_QUICK_CHECK", "1"}}, false},
        CheckKindCase{"QuickVariableOff", std::nullopt, {{"OPLEVER_QUICK_CHECK", "0"}}, true},
        CheckKindCase{"DeepVariable", std::nullopt, {{"OPLEVER_DEEP_CHECK", "1"}}, true},
        CheckKindCase{"DeepVariableOffAsksForTheQuickCheck",
                      std::nullopt,
                      {{"OPLEVER_DEEP_CHECK", "0"}},
                      false},
        CheckKindCase{
            "DeepOptionWinsOverTheQuickVariable", true, {{"OPLEVER_QUICK_CHECK", "1"}}, true},
        CheckKindCase{
            "QuickOptionWinsOverTheDeepVariable", false, {{"OPLEVER_DEEP_CHECK", "1"}}, false},
        CheckKindCase{"VariablesAgreeing",
                      std::nullopt,
                      {{"OPLEVER_QUICK_CHECK", "1"}, {"OPLEVER_DEEP_CHECK", "0"}},
                      false},
        CheckKindCase{"VariablesContradicting",
                      std::nullopt,
                      {{"OPLEVER_QUICK_CHECK", "1"}, {"OPLEVER_DEEP_CHECK", "1"}},
                      std::nullopt,
                      "OPLEVER_QUICK_CHECK=1 and OPLEVER_DEEP_CHECK=1"},
        CheckKindCase{"QuickVariableNeitherZeroNorOne",
                      std::nullopt,
                      {{"OPLEVER_QUICK_CHECK", "yes"}},
                      std::nullopt,
                      "OPLEVER_QUICK_CHECK"}),
    [](const testing::TestParamInfo<CheckKindCase>& info) { return info.param.name; });

} // namespace
