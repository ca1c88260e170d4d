#include "common/failure.h"
#include "register/location.h"

#include <gtest/gtest.h>

using namespace oplever;

TEST(RegisterLocation, ReadsSqlitePathsAndPostgresUrls) {
    const auto file = RegisterLocation::parse(QStringLiteral("/srv/data/Zwm_tek.sqlite"));
    EXPECT_EQ(file.engine, Engine::Sqlite);
    EXPECT_EQ(file.sqlitePath, QStringLiteral("/srv/data/Zwm_tek.sqlite"));

    const auto server =
        RegisterLocation::parse(QStringLiteral("postgresql://scan:geheim@regserver:5433/register"));
    EXPECT_EQ(server.engine, Engine::Postgres);
    EXPECT_EQ(server.host, QStringLiteral("regserver"));
    EXPECT_EQ(server.port, 5433);
    EXPECT_EQ(server.user, QStringLiteral("scan"));
    EXPECT_EQ(server.password, QStringLiteral("geheim"));
    EXPECT_EQ(server.database, QStringLiteral("register"));

    const auto defaults =
        RegisterLocation::parse(QStringLiteral("postgres://scan@regserver/register"));
    EXPECT_EQ(defaults.port, 5432);
    EXPECT_TRUE(defaults.password.isEmpty());
}

TEST(RegisterLocation, DisplayNeverShowsThePassword) {
    const auto server =
        RegisterLocation::parse(QStringLiteral("postgresql://scan:geheim@regserver:5433/register"));
    EXPECT_EQ(server.display(), QStringLiteral("postgresql://scan:***@regserver:5433/register"));
}

TEST(RegisterLocation, RefusesUnusableUrlsWithoutEchoingThePassword) {
    for (const char* text :
         {"mysql://scan:geheim@host/db", "postgresql://scan:geheim@/db",
          "postgresql://scan:geheim@host/", "postgresql://scan:geheim@host/a/b"}) {
        try {
            RegisterLocation::parse(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::SettingInvalid) << text;
            EXPECT_FALSE(failure.text().contains(QStringLiteral("geheim"))) << failure.what();
        }
    }
}
