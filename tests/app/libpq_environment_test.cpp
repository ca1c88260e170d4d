// What a register URL leaves out, libpq takes from its environment (PGHOST,
// PGPORT, PGUSER, PGDATABASE, PGSSLMODE) or its defaults, as psql does.
#include "support/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

TEST(LibpqEnvironment, WhatTheUrlLeavesOutComesFromTheEnvironment) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    // The cases that reach the server through its Unix socket need the folder it listens in.
    const auto socket = postgresSocketFolder();
    ASSERT_TRUE(socket.has_value()) << "the test server keeps no socket folder";
    const ScratchRegister scratch(Engine::Postgres);
    // The scratch register's location gives the real port, user and database, which each URL below
    // either leaves out or gets wrong on purpose.
    const RegisterLocation& server = scratch.location();
    const QString port = QString::number(server.port);
    const QString user = server.user;
    const QString database = server.database;

    // Each case pairs a URL that leaves some part out with the variables that fill it in. The
    // socket file's name carries the port, so PGPORT=1 shows up as .s.PGSQL.1 in the refusal; with
    // sslmode=require from PGSSLMODE, the refusal must name SSL.
    const struct {
        const char* name;
        QString url;
        QList<std::pair<QString, QString>> environment;
        // Empty: the register opens; else what the failure must name.
        QString refusal;
    } cases[] = {
        {"port from PGPORT",
         QStringLiteral("postgresql://%1@127.0.0.1/%2").arg(user, database),
         {{"PGPORT", port}},
         {}},
        {"socket folder in the URL, port from PGPORT",
         QStringLiteral("postgresql://%1@/%2?host=%3").arg(user, database, *socket),
         {{"PGPORT", port}},
         {}},
        {"server and port from PGHOST and PGPORT",
         QStringLiteral("postgresql://%1@/%2").arg(user, database),
         {{"PGHOST", *socket}, {"PGPORT", port}},
         {}},
        {"user and database from PGUSER and PGDATABASE",
         QStringLiteral("postgresql://127.0.0.1:%1").arg(port),
         {{"PGUSER", user}, {"PGDATABASE", database}},
         {}},
        {"the URL's port before PGPORT",
         QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user, port, database),
         {{"PGPORT", QStringLiteral("1")}},
         {}},
        {"a wrong PGPORT is the port tried",
         QStringLiteral("postgresql://%1@127.0.0.1/%2").arg(user, database),
         {{"PGPORT", QStringLiteral("1")}},
         QStringLiteral("port 1 failed")},
        {"a wrong PGPORT is the socket tried",
         QStringLiteral("postgresql://%1@/%2?host=%3").arg(user, database, *socket),
         {{"PGPORT", QStringLiteral("1")}},
         QStringLiteral("%1/.s.PGSQL.1\"").arg(*socket)},
        {"PGSSLMODE where the URL gives no sslmode",
         QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user, port, database),
         {{"PGSSLMODE", QStringLiteral("require")}},
         QStringLiteral("SSL")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // Wine's sockets have no Unix domain: the server is reached over TCP only.
        const bool viaSocket = c.url.contains(*socket) ||
                               std::any_of(c.environment.begin(), c.environment.end(),
                                           [&](const auto& v) { return v.second == *socket; });
        // Cases that need the socket are skipped on that platform, not failed.
        if (viaSocket) {
            continue;
        }
#endif
        // None of the URLs carries a password, so PGPASSWORD supplies it; the case's variables are
        // then added on top.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PGPASSWORD"), server.password);
        for (const auto& [key, value] : c.environment) {
            environment.insert(key, value);
        }
        // upgrade-register on a current register changes nothing, so its success only shows that
        // the register opened with the settings the URL and the environment gave together.
        const ProcessResult result = runOplever(
            {QStringLiteral("--register"), c.url, QStringLiteral("upgrade-register")}, environment);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_TRUE(result.out.contains("nothing was changed")) << result.out.toStdString();
        } else {
            // A connection that cannot be made exits 1 with a "Failure 11: " message, and the
            // refusal text must appear in it.
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.err.startsWith("Failure 11: ")) << result.err.toStdString();
            EXPECT_TRUE(result.err.contains(c.refusal.toUtf8())) << result.err.toStdString();
        }
    }
}

} // namespace
