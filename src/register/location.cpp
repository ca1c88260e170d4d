#include "register/location.h"

#include "common/failure.h"

#include <QDir>
#include <QUrl>

namespace oplever {

RegisterLocation RegisterLocation::parse(const QString& text) {
    RegisterLocation location;
    if (!text.contains(QStringLiteral("://"))) {
        location.engine = Engine::Sqlite;
        location.sqlitePath = QDir::cleanPath(QDir::current().absoluteFilePath(text));
        return location;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Never echo the text itself: it may hold a password.
    auto invalid = [&](const QString& why) {
        RegisterLocation masked;
        masked.engine = Engine::Postgres;
        masked.host = url.host();
        masked.user = url.userName();
        masked.password = url.password().isEmpty() ? QString() : QStringLiteral("x");
        masked.database = url.path().mid(1);
        masked.port = url.port(5432);
        return Failure(FailureCode::SettingInvalid,
                       QStringLiteral("The register location %1 cannot be used: %2. Write it as "
                                      "postgresql://user@host:port/dbname.")
                           .arg(quoted(masked.display()), why));
    };
    if (!url.isValid()) {
        throw Failure(FailureCode::SettingInvalid,
                      QStringLiteral("The register location is not a valid URL. Write it as "
                                     "postgresql://user@host:port/dbname."));
    }
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) {
        throw invalid(
            QStringLiteral("the scheme %1 is not known; use postgresql").arg(quoted(url.scheme())));
    }
    location.engine = Engine::Postgres;
    location.host = url.host();
    location.port = url.port(5432);
    location.user = url.userName();
    location.password = url.password();
    location.database = url.path().mid(1);
    if (location.host.isEmpty()) {
        throw invalid(QStringLiteral("it names no server"));
    }
    if (location.database.isEmpty() || location.database.contains(QLatin1Char('/'))) {
        throw invalid(QStringLiteral("it names no database"));
    }
    return location;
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
    return QStringLiteral("postgresql://%1%2:%3/%4")
        .arg(userPart, host, QString::number(port), database);
}

} // namespace oplever
