#include "common/failure.h"
#include "register/connection.h"
#include "register/location.h"
#include "register/register.h"
#include "register/session.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

QString script() {
    return QStringLiteral(OPLEVER_TLS_SERVER_SCRIPT);
}

// The servers of tests/pg/tls-server.sh, for one test: "good" (a certificate
// for localhost from the office's authority), "otherhost" (one for
// regserver.example from the same authority), "rogue" (one for localhost
// from another authority). Each takes TLS only, or its Unix socket.
class TlsServers {
  public:
    TlsServers() {
        QProcess start;
        start.start(QStringLiteral("bash"), {script(), QStringLiteral("start"), state_.path()});
        start.waitForFinished(180000);
        started_ = start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0;
        problem_ = QString::fromUtf8(start.readAllStandardError()).trimmed();
    }
    ~TlsServers() {
        QProcess::execute(QStringLiteral("bash"),
                          {script(), QStringLiteral("stop"), state_.path()});
    }
    TlsServers(const TlsServers&) = delete;
    TlsServers& operator=(const TlsServers&) = delete;

    bool started() const { return started_; }
    QString problem() const { return problem_; }
    // postgresql://oplever:PASSWORD@localhost:PORT/postgres
    QString url(const QString& server) const { return file(server + QStringLiteral(".url")); }
    QString socketFolder(const QString& server) const {
        return file(server + QStringLiteral(".socket"));
    }
    QString authority() const { return state_ / QStringLiteral("ca.crt"); }
    QString folder() const { return state_.path(); }

  private:
    QString file(const QString& name) const {
        return QString::fromUtf8(readFile(state_ / name)).trimmed();
    }
    TempFolder state_;
    bool started_ = false;
    QString problem_;
};

QString urlValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "/"));
}

struct Link {
    bool encrypted = false;
    QString applicationName;
};

// Opens the connection as the tool does and asks the server what it got.
Link linkOf(const RegisterLocation& location) {
    const std::unique_ptr<Session> session = Session::make(location);
    session->open(connection::OpenMode::ReadWrite);
    const QString what = QStringLiteral("asking what the connection got");
    const std::unique_ptr<Query> query =
        session->prepare(QStringLiteral("SELECT ssl, current_setting('application_name') FROM "
                                        "pg_stat_ssl WHERE pid = pg_backend_pid()"),
                         what);
    session->exec(*query, what);
    if (!query->next()) {
        throw std::runtime_error("the server knows no such connection");
    }
    return Link{query->value(0).toBool(), query->value(1).toString()};
}

QString passwordOf(const QString& url) {
    return QUrl(url).password();
}

} // namespace

TEST(TlsRegister, ConnectsOnlyWhereItCanVerifyTheServer) {
    // Under Wine the copy of the servers' authority failed and the test then
    // stalled until its time ran out; not understood yet.
    SKIP_ON_WINDOWS("under Wine it stalls with its Linux TLS servers");
    TlsServers servers;
    if (!servers.started()) {
        if (!qEnvironmentVariableIsEmpty("CI")) {
            FAIL() << "the TLS test servers did not start: " << servers.problem().toStdString();
        }
        GTEST_SKIP() << "the TLS test servers did not start: " << servers.problem().toStdString();
    }
    // The authority's certificate in a folder whose name the driver's quoting must carry.
    const TempFolder office;
#ifdef _WIN32
    const QString odd = office / QStringLiteral("it's our authority"); // "\\" separates there
#else
    const QString odd = office / QStringLiteral("it's our \\ authority");
#endif
    ASSERT_TRUE(QDir().mkpath(odd));
    const QString authority = odd + QStringLiteral("/ca.crt");
    ASSERT_TRUE(QFile::copy(servers.authority(), authority));
    const QString verifyFull =
        QStringLiteral("sslmode=verify-full&sslrootcert=") + urlValue(authority);
    const QString verifyCa = QStringLiteral("sslmode=verify-ca&sslrootcert=") + urlValue(authority);
    const QString missingAuthority =
        servers.folder() + QStringLiteral("/no-database/ca.crt"); // a path that says "database"

    const struct {
        const char* server;
        const char* host; // "socket": the server's socket folder as the parameter host
        QString query;
        bool connects;
        bool encrypted;
        QString applicationName; // connected: what the server was told
        QStringList cause;       // refused: what libpq's text says
    } cases[] = {
        {"good",
         "localhost",
         verifyFull + QStringLiteral("&application_name=scan%20desk%203"),
         true,
         true,
         QStringLiteral("scan desk 3"),
         {}},
        {"good", "127.0.0.1", verifyFull, true, true, QStringLiteral("oplever"), {}},
        {"otherhost", "localhost", verifyCa, true, true, QStringLiteral("oplever"), {}},
        {"otherhost",
         "localhost",
         verifyFull,
         false,
         false,
         {},
         {QStringLiteral("server certificate for \"regserver.example\" does not match host name "
                         "\"localhost\"")}},
        {"rogue",
         "localhost",
         verifyCa,
         false,
         false,
         {},
         {QStringLiteral("certificate verify failed")}},
        {"rogue",
         "localhost",
         verifyFull,
         false,
         false,
         {},
         {QStringLiteral("certificate verify failed")}},
        {"good",
         "localhost",
         QStringLiteral("sslmode=disable"),
         false,
         false,
         {},
         {QStringLiteral("no pg_hba.conf entry"), QStringLiteral("no encryption")}},
        {"good",
         "localhost",
         QStringLiteral("sslmode=verify-full&sslrootcert=") + urlValue(missingAuthority),
         false,
         false,
         {},
         {QStringLiteral("root certificate file \"%1\" does not exist").arg(missingAuthority)}},
        {"good", "socket", {}, true, false, QStringLiteral("oplever"), {}},
    };
    for (const auto& c : cases) {
        const QString server = QString::fromLatin1(c.server);
        const QUrl base(servers.url(server));
        const QString password = base.password();
        QString text;
        if (QLatin1String(c.host) == QLatin1String("socket")) {
            text = QStringLiteral("postgresql://oplever:%1@:%2/postgres?host=%3")
                       .arg(password, QString::number(base.port()),
                            urlValue(servers.socketFolder(server)));
        } else {
            text = QStringLiteral("postgresql://oplever:%1@%2:%3/postgres?%4")
                       .arg(password, QLatin1String(c.host), QString::number(base.port()), c.query);
        }
        const RegisterLocation location = RegisterLocation::parse(text);
        const std::string what = c.server + std::string(" ") + c.host + " " + c.query.toStdString();
        if (c.connects) {
            Link session;
            ASSERT_NO_THROW(session = linkOf(location)) << what;
            EXPECT_EQ(session.encrypted, c.encrypted) << what;
            EXPECT_EQ(session.applicationName, c.applicationName) << what;
            continue;
        }
        const auto failure = failureOf([&] { linkOf(location); });
        ASSERT_TRUE(failure) << "connected: " << what;
        EXPECT_EQ(failure->code(), FailureCode::RegisterUnreachable) << failure->what();
        EXPECT_TRUE(failure->text().contains(quoted(location.display()))) << failure->what();
        EXPECT_TRUE(failure->text().contains(QStringLiteral("postgresql://oplever:***@")))
            << failure->what();
        for (const QString& cause : c.cause) {
            EXPECT_TRUE(failure->text().contains(cause)) << failure->what();
        }
        EXPECT_FALSE(failure->text().contains(password)) << failure->what();
    }

    // The program itself, on a verified register and on one it cannot verify.
    const QString good = servers.url(QStringLiteral("good")) + QLatin1Char('?') + verifyFull;
    const QString password = passwordOf(good);
    const auto created =
        runOplever({QStringLiteral("--register"), good, QStringLiteral("init-register")});
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    const QString shown = QString::fromUtf8(created.out);
    EXPECT_TRUE(shown.contains(RegisterLocation::parse(good).display()))
        << created.out.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("?sslmode=verify-full&sslrootcert=")))
        << created.out.toStdString();
    EXPECT_FALSE(shown.contains(password)) << created.out.toStdString();
    const auto reg = Register::open(RegisterLocation::parse(good));
    EXPECT_EQ(reg->drawingCount(), 0);

    const QString rogue = servers.url(QStringLiteral("rogue")) + QLatin1Char('?') + verifyFull;
    const auto refused = runOplever(
        {QStringLiteral("--register"), rogue, QStringLiteral("deliver"), QStringLiteral("1")});
    EXPECT_EQ(refused.exitCode, 1);
    const QString said = QString::fromUtf8(refused.err);
    EXPECT_TRUE(said.contains(QStringLiteral("Failure 11: The register \"") +
                              RegisterLocation::parse(rogue).display()))
        << refused.err.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("certificate verify failed")))
        << refused.err.toStdString();
    EXPECT_FALSE(said.contains(password)) << refused.err.toStdString();
}

TEST(TlsRegister, RequiringTlsRefusesAServerWithoutIt) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    const RegisterLocation server = *postgresServer(); // the run's server: no TLS
    const struct {
        const char* query;
        bool connects;
    } cases[] = {
        {"", true}, // libpq's default, prefer, falls back to a plain connection
        {"?sslmode=require", false},
        {"?sslmode=verify-full", false},
    };
    for (const auto& c : cases) {
        const QString text =
            QStringLiteral("postgresql://%1:%2@%3:%4/%5%6")
                .arg(server.user, server.password, server.host, QString::number(server.port),
                     server.database, QLatin1String(c.query));
        const RegisterLocation location = RegisterLocation::parse(text);
        if (c.connects) {
            Link session;
            ASSERT_NO_THROW(session = linkOf(location)) << c.query;
            EXPECT_FALSE(session.encrypted);
            continue;
        }
        const auto failure = failureOf([&] { linkOf(location); });
        ASSERT_TRUE(failure) << "connected: " << c.query;
        EXPECT_EQ(failure->code(), FailureCode::RegisterUnreachable) << failure->what();
        EXPECT_TRUE(failure->text().contains(quoted(location.display()))) << failure->what();
        EXPECT_TRUE(failure->text().contains(QLatin1String(c.query))) << failure->what();
        EXPECT_TRUE(failure->text().contains(
            QStringLiteral("server does not support SSL, but SSL was required")))
            << failure->what();
        // The server's own words come after the plain ones, never first.
        EXPECT_TRUE(failure->text().startsWith(QStringLiteral("The register "))) << failure->what();
        EXPECT_TRUE(failure->cause().contains(QStringLiteral("SSL was required")))
            << failure->what();
        EXPECT_TRUE(failure->text().endsWith(failure->cause())) << failure->what();
        EXPECT_FALSE(failure->text().contains(server.password)) << failure->what();
    }
}
