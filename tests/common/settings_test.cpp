#include "common/failure.h"
#include "common/settings.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace oplever;

namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    QProcessEnvironment env;
    for (const auto& [key, value] : values) {
        env.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    }
    return env;
}

TEST(Settings, DefaultsLiveUnderHome) {
    const Settings s = resolveSettings({}, environment({{"HOME", "/home/anna"}}));
    EXPECT_EQ(s.dataDir, QStringLiteral("/home/anna/.local/share/oplever"));
    EXPECT_EQ(s.registerLocation, QStringLiteral("/home/anna/.local/share/oplever/Zwm_tek.sqlite"));
    EXPECT_EQ(s.exportRoot, QStringLiteral("/home/anna/oplever"));
    EXPECT_EQ(resolveSettings({}, environment({{"HOME", "/home/anna"}, {"XDG_DATA_HOME", "/xdg"}}))
                  .dataDir,
              QStringLiteral("/xdg/oplever"));
}

TEST(Settings, VariablesOverrideDefaultsAndOptionsOverrideVariables) {
    const auto env = environment({{"HOME", "/home/anna"},
                                  {"OPLEVER_DATA_DIR", "/srv/data"},
                                  {"OPLEVER_REGISTER", "postgresql://scan@reg/register"},
                                  {"OPLEVER_EXPORT_ROOT", "/srv/export"}});
    const Settings fromEnv = resolveSettings({}, env);
    EXPECT_EQ(fromEnv.dataDir, QStringLiteral("/srv/data"));
    EXPECT_EQ(fromEnv.registerLocation, QStringLiteral("postgresql://scan@reg/register"));
    EXPECT_EQ(fromEnv.exportRoot, QStringLiteral("/srv/export"));

    SettingOverrides options;
    options.dataDir = QStringLiteral("/mnt/data");
    options.registerLocation = QStringLiteral("/mnt/data/other.sqlite");
    options.exportRoot = QStringLiteral("/mnt/export/");
    const Settings fromOptions = resolveSettings(options, env);
    EXPECT_EQ(fromOptions.dataDir, QStringLiteral("/mnt/data"));
    EXPECT_EQ(fromOptions.registerLocation, QStringLiteral("/mnt/data/other.sqlite"));
    EXPECT_EQ(fromOptions.exportRoot, QStringLiteral("/mnt/export"));
}

TEST(Settings, DataDirMovesTheDefaultRegisterAndRelativePathsBecomeAbsolute) {
    SettingOverrides options;
    options.dataDir = QStringLiteral("data");
    const Settings s = resolveSettings(options, environment({{"HOME", "/home/anna"}}));
    EXPECT_EQ(s.dataDir, QDir::current().absoluteFilePath(QStringLiteral("data")));
    EXPECT_EQ(s.registerLocation, s.dataDir + QStringLiteral("/Zwm_tek.sqlite"));
}

TEST(Settings, SettleTimeAndDeepCheckComeFromOptionOrVariableAndAreChecked) {
    const Settings plain = resolveSettings({}, environment({{"HOME", "/home/anna"}}));
    EXPECT_EQ(plain.settleSeconds, 5);
    EXPECT_FALSE(plain.deepCheck);

    const auto env = environment(
        {{"HOME", "/home/anna"}, {"OPLEVER_SETTLE_SECONDS", "12"}, {"OPLEVER_DEEP_CHECK", "1"}});
    const Settings fromEnv = resolveSettings({}, env);
    EXPECT_EQ(fromEnv.settleSeconds, 12);
    EXPECT_TRUE(fromEnv.deepCheck);
    SettingOverrides options;
    options.settleSeconds = QStringLiteral("0");
    EXPECT_EQ(resolveSettings(options, env).settleSeconds, 0);
    options.deepCheck = true;
    EXPECT_TRUE(resolveSettings(options, environment({{"OPLEVER_DEEP_CHECK", "0"}})).deepCheck);

    for (const char* settle : {"-1", "abc", "2.5", "86401"}) {
        SettingOverrides wrong;
        wrong.settleSeconds = QString::fromLatin1(settle);
        try {
            resolveSettings(wrong, env);
            ADD_FAILURE() << "settle time " << settle << " was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::SettingInvalid);
            EXPECT_TRUE(failure.text().contains(QString::fromLatin1(settle))) << settle;
        }
    }
    EXPECT_THROW(resolveSettings({}, environment({{"OPLEVER_DEEP_CHECK", "yes"}})), Failure);
}

} // namespace
