#include "common/failure.h"
#include "register/location.h"

#include <gtest/gtest.h>

using namespace oplever;

TEST(RegisterLocation, ReadsSqlitePathsAndPostgresUrls) {
#ifdef _WIN32
    const auto file = RegisterLocation::parse(QStringLiteral("D:\\SCANS\\Zwm_tek.sqlite"));
    EXPECT_EQ(file.engine, Engine::Sqlite);
    EXPECT_EQ(file.sqlitePath, QStringLiteral("D:/SCANS/Zwm_tek.sqlite"));
#else
    const auto file = RegisterLocation::parse(QStringLiteral("/srv/data/Zwm_tek.sqlite"));
    EXPECT_EQ(file.engine, Engine::Sqlite);
    EXPECT_EQ(file.sqlitePath, QStringLiteral("/srv/data/Zwm_tek.sqlite"));
#endif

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
    EXPECT_EQ(defaults.port, -1);
    EXPECT_TRUE(defaults.password.isEmpty());
}

// What the URL leaves out stays unset, for libpq to take from its
// environment or defaults; what is shown reads back as the same URL.
TEST(RegisterLocation, LeavesOutWhatTheUrlDoesNotGive) {
    const struct {
        const char* text;
        const char* host;
        int port;
        const char* user;
        const char* database;
        const char* shown;
    } cases[] = {
        {"postgresql://scan@regserver/register", "regserver", -1, "scan", "register",
         "postgresql://scan@regserver/register"},
        {"postgresql://scan@/register?host=/var/run/postgresql", "", -1, "scan", "register",
         "postgresql://scan@/register?host=/var/run/postgresql"},
        {"postgresql://scan@/register", "", -1, "scan", "register", "postgresql://scan@/register"},
        {"postgresql://regserver:5433", "regserver", 5433, "", "", "postgresql://regserver:5433/"},
        {"postgresql://scan:geheim@regserver/", "regserver", -1, "scan", "",
         "postgresql://scan:***@regserver/"},
        {"postgresql://", "", -1, "", "", "postgresql:///"},
    };
    for (const auto& c : cases) {
        const auto location = RegisterLocation::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(location.host, QLatin1String(c.host)) << c.text;
        EXPECT_EQ(location.port, c.port) << c.text;
        EXPECT_EQ(location.user, QLatin1String(c.user)) << c.text;
        EXPECT_EQ(location.database, QLatin1String(c.database)) << c.text;
        EXPECT_EQ(location.display(), QLatin1String(c.shown)) << c.text;
        const auto again = RegisterLocation::parse(location.display());
        EXPECT_EQ(again.host, location.host) << c.text;
        EXPECT_EQ(again.port, location.port) << c.text;
        EXPECT_EQ(again.database, location.database) << c.text;
    }
}

TEST(RegisterLocation, DisplayNeverShowsThePassword) {
    const auto server =
        RegisterLocation::parse(QStringLiteral("postgresql://scan:geheim@regserver:5433/register"));
    EXPECT_EQ(server.display(), QStringLiteral("postgresql://scan:***@regserver:5433/register"));
}

TEST(RegisterLocation, RefusesUnusableUrlsWithoutEchoingThePassword) {
    for (const char* text : {"mysql://scan:geheim@host/db", "postgresql://scan:geheim@host/a/b",
                             "postgresql://scan:geheim@host/db#part"}) {
        try {
            RegisterLocation::parse(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::SettingInvalid) << text;
            EXPECT_FALSE(failure.text().contains(QStringLiteral("geheim"))) << failure.what();
        }
    }
}

TEST(RegisterLocation, ReadsTheConnectionParametersOfTheQuery) {
    using Parameters = QList<std::pair<QString, QString>>;
    const struct {
        const char* text;
        const char* host;
        Parameters parameters;
    } cases[] = {
        {"postgresql://oplever@regserver/register?sslmode=verify-full&sslrootcert=/etc/oplever/"
         "ca.crt",
         "regserver",
         {{"sslmode", "verify-full"}, {"sslrootcert", "/etc/oplever/ca.crt"}}},
        {"postgresql:///register?host=/var/run/postgresql", "", {{"host", "/var/run/postgresql"}}},
        {"postgresql://oplever@regserver/register?sslcert=/home/anna/my%20cert.crt&sslkey=/home/"
         "anna/it's.key&sslcrl=/etc/oplever/crl.pem&connect_timeout=5&application_name=scan%20"
         "desk%202&target_session_attrs=read-write",
         "regserver",
         {{"sslcert", "/home/anna/my cert.crt"},
          {"sslkey", "/home/anna/it's.key"},
          {"sslcrl", "/etc/oplever/crl.pem"},
          {"connect_timeout", "5"},
          {"application_name", "scan desk 2"},
          {"target_session_attrs", "read-write"}}},
        {"postgresql://oplever@/register?hostaddr=192.168.10.5&keepalives=1&keepalives_idle=60",
         "",
         {{"hostaddr", "192.168.10.5"}, {"keepalives", "1"}, {"keepalives_idle", "60"}}},
        {"postgresql://oplever@regserver/register", "regserver", {}},
    };
    for (const auto& c : cases) {
        const auto location = RegisterLocation::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(location.engine, Engine::Postgres) << c.text;
        EXPECT_EQ(location.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(location.database, QStringLiteral("register")) << c.text;
        EXPECT_EQ(location.parameters, c.parameters) << c.text;
    }
}

TEST(RegisterLocation, RefusesParametersItCannotPassOnNamingThem) {
    const struct {
        const char* query;
        const char* named; // what the message must hold
    } cases[] = {
        {"sslmod=require", "\"sslmod\""},
        {"sslmode=require&user=x", "\"user\""},
        {"password=geheim", "password"},
        {"sslmode=requir", "\"requir\""},
        {"sslmode=VERIFY-FULL", "verify-full"},
        {"connect_timeout=10s", "\"connect_timeout\""},
        {"connect_timeout=-1", "\"connect_timeout\""},
        {"application_name=a%3Bsslmode%3Ddisable", "\"application_name\""},
        {"sslrootcert=/etc/ca.crt%0Asslmode=disable", "\"sslrootcert\""},
        {"sslmode=", "\"sslmode\""},
        {"sslmode=require&sslmode=disable", "\"sslmode\""},
        {"host=/var/run/postgresql", "twice"},
    };
    for (const auto& c : cases) {
        const QString text =
            QStringLiteral("postgresql://scan:geheim@regserver/register?") + QLatin1String(c.query);
        try {
            RegisterLocation::parse(text);
            ADD_FAILURE() << "accepted " << c.query;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::SettingInvalid) << c.query;
            EXPECT_TRUE(failure.text().contains(QLatin1String(c.named))) << failure.what();
            EXPECT_TRUE(failure.text().contains(QLatin1String("postgresql://scan:***@regserver")))
                << failure.what();
            EXPECT_FALSE(failure.text().contains(QStringLiteral("geheim"))) << failure.what();
        }
    }
}

TEST(RegisterLocation, DisplayShowsTheParametersButNeverThePassword) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"postgresql://scan:geheim@regserver:5433/register?sslmode=verify-full&sslrootcert=/etc/"
         "oplever/ca.crt",
         "postgresql://scan:***@regserver:5433/register?sslmode=verify-full&sslrootcert=/etc/"
         "oplever/ca.crt"},
        {"postgresql:///register?host=/var/run/postgresql",
         "postgresql:///register?host=/var/run/postgresql"},
        {"postgresql://scan:geheim@:5433/register?host=/srv/pg",
         "postgresql://scan:***@:5433/register?host=/srv/pg"},
        {"postgresql://scan@regserver/register?application_name=scan%20desk%20%232%20%26%20more",
         "postgresql://scan@regserver/register?application_name=scan%20desk%20%232%20%26%20"
         "more"},
    };
    for (const auto& c : cases) {
        const auto location = RegisterLocation::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(location.display(), QString::fromUtf8(c.shown));
        // What is shown reads back as the same place.
        const auto again = RegisterLocation::parse(location.display());
        EXPECT_EQ(again.host, location.host) << c.text;
        EXPECT_EQ(again.port, location.port) << c.text;
        EXPECT_EQ(again.parameters, location.parameters) << c.text;
    }
}
