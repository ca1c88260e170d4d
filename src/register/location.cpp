#include "register/location.h"

#include "common/failure.h"
#include "common/translation.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

namespace oplever {

namespace {

// The values libpq takes for a key, where they are few; an empty list takes any text.
QStringList allowedValues(const QString& key) {
    if (key == QLatin1String("sslmode")) {
        return {QStringLiteral("disable"),   QStringLiteral("allow"),
                QStringLiteral("prefer"),    QStringLiteral("require"),
                QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    }
    if (key == QLatin1String("target_session_attrs")) {
        return {QStringLiteral("any"),       QStringLiteral("read-write"),
                QStringLiteral("read-only"), QStringLiteral("primary"),
                QStringLiteral("standby"),   QStringLiteral("prefer-standby")};
    }
    if (key == QLatin1String("channel_binding")) {
        return {QStringLiteral("disable"), QStringLiteral("prefer"), QStringLiteral("require")};
    }
    if (key == QLatin1String("ssl_min_protocol_version")) {
        return {QStringLiteral("TLSv1"), QStringLiteral("TLSv1.1"), QStringLiteral("TLSv1.2"),
                QStringLiteral("TLSv1.3")};
    }
    if (key == QLatin1String("keepalives")) {
        return {QStringLiteral("0"), QStringLiteral("1")};
    }
    return {};
}

bool takesSeconds(const QString& key) {
    return key == QLatin1String("connect_timeout") || key == QLatin1String("keepalives_idle") ||
           key == QLatin1String("keepalives_interval") || key == QLatin1String("keepalives_count");
}

// A control character would not arrive as written (libpq's files and
// messages read a line break or NUL as an end). A ';' is refused too, as
// earlier versions had to, so that a location that works here works on
// every workstation.
bool passesThroughTheDriver(const QString& value) {
    for (const QChar c : value) {
        if (c == QLatin1Char(';') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

// What the value needs so that the URL shown reads back as the same URL.
QString queryValueForDisplay(const QString& value) {
    QString shown;
    for (const QChar c : value) {
        if (c == QLatin1Char('%') || c == QLatin1Char('&') || c == QLatin1Char('#') ||
            c == QLatin1Char(' ')) {
            shown += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace

const QStringList& RegisterLocation::acceptedParameters() {
    static const QStringList keys{
        QStringLiteral("sslmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslcrl"),
        QStringLiteral("sslcrldir"),
        QStringLiteral("ssl_min_protocol_version"),
        QStringLiteral("channel_binding"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("host"),
        QStringLiteral("hostaddr"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
    };
    return keys;
}

RegisterLocation RegisterLocation::parse(const QString& text) {
    RegisterLocation location;
    if (!text.contains(QStringLiteral("://"))) {
        location.engine = Engine::Sqlite;
        location.sqlitePath = QDir::cleanPath(QDir::current().absoluteFilePath(text));
        return location;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Never echo the text itself: it may hold a password. Nor the query: a
    // refused key may be a password under another name.
    const auto shown = [&] {
        RegisterLocation masked;
        masked.engine = Engine::Postgres;
        masked.host = url.host();
        masked.user = url.userName();
        masked.password = url.password().isEmpty() ? QString() : QStringLiteral("x");
        masked.database = url.path().mid(1);
        masked.port = url.port();
        return quoted(masked.display());
    };
    const auto invalid = [](const QString& message) {
        return Failure(FailureCode::SettingInvalid, message);
    };
    if (!url.isValid()) {
        throw invalid(RegisterText::tr("The register location is not a valid address. Write it "
                                       "as postgresql://user@host:port/dbname."));
    }
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) {
        throw invalid(RegisterText::tr("The register location %1 starts with %2, which this "
                                       "tool cannot use. Write it as "
                                       "postgresql://user@host:port/dbname.")
                          .arg(shown(), quoted(url.scheme())));
    }
    location.engine = Engine::Postgres;
    location.host = url.host();
    location.port = url.port();
    location.user = url.userName();
    location.password = url.password();
    location.database = url.path().mid(1);
    if (url.hasFragment()) {
        throw invalid(RegisterText::tr("The register location %1 may not hold a #. Write it as "
                                       "postgresql://user@host:port/dbname.")
                          .arg(shown()));
    }

    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [key, value] : items) {
        const QString name = quoted(visible(key));
        if (key == QLatin1String("password")) {
            throw invalid(RegisterText::tr("The register location %1 holds a password as a "
                                           "parameter. Give the password in ~/.pgpass, in "
                                           "PGPASSWORD or before the @ "
                                           "(postgresql://user:password@host/dbname).")
                              .arg(shown()));
        }
        if (!acceptedParameters().contains(key)) {
            throw invalid(RegisterText::tr("The register location %1 has the parameter %2, which "
                                           "it does not take. It takes: %3.")
                              .arg(shown(), name, acceptedParameters().join(QStringLiteral(", "))));
        }
        if (!location.parameter(key).isNull()) {
            throw invalid(RegisterText::tr("The register location %1 gives the parameter %2 "
                                           "twice. Give it once.")
                              .arg(shown(), name));
        }
        if (value.isEmpty()) {
            throw invalid(RegisterText::tr("The register location %1 gives no value for the "
                                           "parameter %2. Give a value, or leave the parameter "
                                           "out.")
                              .arg(shown(), name));
        }
        if (!passesThroughTheDriver(value)) {
            throw invalid(RegisterText::tr("In the register location %1, the value of the "
                                           "parameter %2 holds a ';' or a control character, "
                                           "which the database driver cannot take. Remove that "
                                           "character.")
                              .arg(shown(), name));
        }
        const QStringList allowed = allowedValues(key);
        if (!allowed.isEmpty() && !allowed.contains(value)) {
            throw invalid(
                RegisterText::tr("In the register location %1, the parameter %2 is %3. "
                                 "Use one of: %4.")
                    .arg(shown(), name, quoted(value), allowed.join(QStringLiteral(", "))));
        }
        if (takesSeconds(key)) {
            bool whole = value.size() <= 9;
            for (const QChar c : value) {
                whole = whole && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            }
            if (!whole) {
                throw invalid(RegisterText::tr("In the register location %1, the parameter %2 "
                                               "is %3. Use a whole number.")
                                  .arg(shown(), name, quoted(value)));
            }
        }
        location.parameters.append({key, value});
    }

    if (!location.host.isEmpty() && !location.parameter(QStringLiteral("host")).isNull()) {
        throw invalid(RegisterText::tr("The register location %1 names the server twice, before "
                                       "the database and as the parameter \"host\". Name it "
                                       "once.")
                          .arg(shown()));
    }
    if (location.database.contains(QLatin1Char('/'))) {
        throw invalid(RegisterText::tr("The register location %1 has a / in the name of the "
                                       "database. Write it as postgresql://user@host:port/dbname.")
                          .arg(shown()));
    }
    return location;
}

QString RegisterLocation::parameter(const QString& key) const {
    for (const auto& [k, value] : parameters) {
        if (k == key) {
            return value;
        }
    }
    return {};
}

QString RegisterLocation::display() const {
    if (engine == Engine::Sqlite) {
        return sqlitePath;
    }
    QString userPart = user;
    if (!password.isEmpty()) {
        userPart += QStringLiteral(":***");
    }
    if (!userPart.isEmpty()) {
        userPart += QLatin1Char('@');
    }
    QString server;
    if (!host.isEmpty()) {
        const bool ipv6 = host.contains(QLatin1Char(':'));
        server = ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    }
    if (port != -1) {
        server += QLatin1Char(':') + QString::number(port);
    }
    QString query;
    for (const auto& [key, value] : parameters) {
        query += (query.isEmpty() ? QLatin1Char('?') : QLatin1Char('&')) + key + QLatin1Char('=') +
                 queryValueForDisplay(value);
    }
    return QStringLiteral("postgresql://%1%2/%3%4").arg(userPart, server, database, query);
}

} // namespace oplever
