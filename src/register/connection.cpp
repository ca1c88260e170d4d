#include "register/connection.h"

#include "common/failure.h"
#include "common/translation.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>

namespace oplever::connection {

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("oplever-register-%1").arg(counter.fetchAndAddRelaxed(1));
}

namespace {

QString driverName(Engine engine) {
    return engine == Engine::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString driverPackage(Engine engine) {
    return engine == Engine::Sqlite ? QStringLiteral("libqt6sql6-sqlite")
                                    : QStringLiteral("libqt6sql6-psql");
}

// A value as libpq's connection string reads it: in single quotes, with \ and '
// escaped. Qt's driver hands the options to PQconnectdb as they stand, after
// turning each ';' into a space (RegisterLocation refuses ';' in a value).
QString conninfoValue(const QString& value) {
    QString quotedValue = value;
    quotedValue.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quotedValue.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quotedValue + QLatin1Char('\'');
}

// The URL's own parameters, after the defaults it does not set itself.
QString postgresConnectOptions(const RegisterLocation& location) {
    const std::pair<QString, QString> defaults[] = {
        {QStringLiteral("connect_timeout"), QStringLiteral("10")},
        {QStringLiteral("application_name"), QStringLiteral("oplever")},
    };
    QStringList options;
    for (const auto& [key, value] : defaults) {
        if (location.parameter(key).isNull()) {
            options << key + QLatin1Char('=') + conninfoValue(value);
        }
    }
    for (const auto& [key, value] : location.parameters) {
        options << key + QLatin1Char('=') + conninfoValue(value);
    }
    return options.join(QLatin1Char(';'));
}

} // namespace

QString errorText(const QSqlError& error) {
    // One line: libpq breaks its texts over lines and may end them with an
    // empty "()" where an error code would stand.
    QString text = error.databaseText().simplified();
    if (text.isEmpty()) {
        text = error.driverText().simplified();
    }
    if (text.endsWith(QLatin1String("()"))) {
        text.chop(2);
        text = text.trimmed();
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

// Text goes in as text: an empty batch box is the empty text, never SQL NULL.
QVariant text(const QString& value) {
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

bool isUniqueViolation(Engine engine, const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (engine == Engine::Postgres) {
        return code == QLatin1String("23505");
    }
    return (code == QLatin1String("19") || code == QLatin1String("2067") ||
            code == QLatin1String("1555")) &&
           error.databaseText().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
}

// SQLite's driver reports every failed step as a connection error; a full disk
// is the engine refusing the statement, not a register out of reach.
bool isDiskFull(Engine engine, const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return engine == Engine::Sqlite ? code == QLatin1String("13") : code == QLatin1String("53100");
}

bool isLockTimeout(Engine engine, const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (engine == Engine::Postgres) {
        return code == QLatin1String("55P03");
    }
    return code == QLatin1String("5") || code == QLatin1String("6") ||
           error.databaseText().contains(QLatin1String("locked"), Qt::CaseInsensitive);
}

bool isCheckViolation(Engine engine, const QSqlError& error) {
    if (engine == Engine::Postgres) {
        return error.nativeErrorCode() == QLatin1String("23514");
    }
    return error.databaseText().contains(QLatin1String("CHECK constraint failed"),
                                         Qt::CaseInsensitive);
}

bool isDeadlock(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("40P01") || code == QLatin1String("40001");
}

void pauseBeforeTryingAgain() {
    QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(5, 50)));
}

bool isValueMisfit(Engine engine, const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    // value too long; not a number; number out of range
    return engine == Engine::Postgres &&
           (code == QLatin1String("22001") || code == QLatin1String("22P02") ||
            code == QLatin1String("22003"));
}

bool hasWriteAheadLog(const QString& sqlitePath) {
    return QFileInfo::exists(sqlitePath + QStringLiteral("-wal"));
}

FileStamp stampOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino),
            std::int64_t(status.st_size),
            std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

QSqlDatabase connect(const RegisterLocation& location, const QString& name, OpenMode mode) {
    const bool allowCreate = mode == OpenMode::Create;
    const QString driver = driverName(location.engine);
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        throw Failure(FailureCode::RegisterDriverMissing,
                      RegisterText::tr("The database driver %1 for the register is not "
                                       "installed. Install the package %2.")
                          .arg(driver, driverPackage(location.engine)));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    if (location.engine == Engine::Sqlite) {
        const QFileInfo file(location.sqlitePath);
        if (!allowCreate && !file.exists()) {
            throw Failure::withCommandAdvice(
                FailureCode::RegisterMissing,
                RegisterText::tr("The register file %1 does not exist.")
                    .arg(quoted(location.sqlitePath)),
                RegisterText::tr("Check the setting --register (OPLEVER_REGISTER), or create an "
                                 "empty register with: oplever init-register"));
        }
        if (file.exists() && !file.isFile()) {
            throw Failure(FailureCode::RegisterUnreachable,
                          RegisterText::tr("The register %1 is not a file. Check the setting "
                                           "--register (OPLEVER_REGISTER).")
                              .arg(quoted(location.sqlitePath)));
        }
        // A URI with mode=rw opens the file without ever creating it.
        const bool readOnly = mode == OpenMode::ReadOnly || mode == OpenMode::ReadOnlyUnlocked;
        db.setDatabaseName(QUrl::fromLocalFile(location.sqlitePath).toString(QUrl::FullyEncoded) +
                           (allowCreate ? QStringLiteral("?mode=rwc")
                            : mode == OpenMode::ReadOnlyUnlocked
                                ? QStringLiteral("?mode=ro&immutable=1")
                            : readOnly ? QStringLiteral("?mode=ro")
                                       : QStringLiteral("?mode=rw")));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1%2")
                .arg(kLockWaitSeconds * 1000)
                .arg(readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    } else {
        // Qt's driver passes on only what is set (a port other than -1): what
        // the URL leaves out, libpq takes from its environment or defaults.
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setDatabaseName(location.database);
        db.setUserName(location.user);
        if (!location.password.isEmpty()) {
            db.setPassword(location.password);
        }
        db.setConnectOptions(postgresConnectOptions(location));
    }
    if (!db.open()) {
        const QString why = errorText(db.lastError());
        const QString where = quoted(location.display());
        if (location.engine == Engine::Postgres) {
            if (why.contains(QLatin1String("password authentication failed")) ||
                why.contains(QLatin1String("no password supplied")) ||
                why.contains(QLatin1String("authentication failed"))) {
                throw Failure(FailureCode::RegisterLoginRefused,
                              RegisterText::tr("The register server refused the login for %1. "
                                               "Check the user name and the password (PGPASSWORD "
                                               "or the password file ~/.pgpass).")
                                  .arg(where),
                              why);
            }
            // Not a certificate file that does not exist, whatever its path.
            static const QRegularExpression missingDatabase(
                QStringLiteral("database \".*\" does not exist"));
            if (why.contains(missingDatabase)) {
                throw Failure::withCommandAdvice(
                    FailureCode::RegisterMissing,
                    RegisterText::tr("The register database %1 does not exist.").arg(where),
                    RegisterText::tr("Create it on the server (createdb), then run oplever "
                                     "init-register."),
                    why);
            }
        }
        throw Failure(FailureCode::RegisterUnreachable,
                      RegisterText::tr("The register %1 cannot be opened. Check that "
                                       "the server or drive that holds it can be "
                                       "reached, then try again.")
                          .arg(where),
                      why);
    }
    return db;
}

} // namespace oplever::connection
