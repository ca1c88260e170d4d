#include "register/connection.h"

#include "common/failure.h"
#include "common/platform/files.h"
#include "common/translation.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

namespace oplever::connection {

QString errorText(const EngineError& error) {
    // One line: libpq breaks its texts over lines and may end them with an
    // empty "()" where an error code would stand.
    QString text = error.text.simplified();
    if (text.isEmpty()) {
        text = error.step.simplified();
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

bool isUniqueViolation(Engine engine, const EngineError& error) {
    const QString code = error.code;
    if (engine == Engine::Postgres) {
        return code == QLatin1String("23505");
    }
    return (code == QLatin1String("19") || code == QLatin1String("2067") ||
            code == QLatin1String("1555")) &&
           error.text.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
}

// A failed SQLite step counts as a connection error; a full disk is the
// engine refusing the statement, not a register out of reach.
bool isDiskFull(Engine engine, const EngineError& error) {
    const QString code = error.code;
    return engine == Engine::Sqlite ? code == QLatin1String("13") : code == QLatin1String("53100");
}

bool isLockTimeout(Engine engine, const EngineError& error) {
    const QString code = error.code;
    if (engine == Engine::Postgres) {
        return code == QLatin1String("55P03");
    }
    return code == QLatin1String("5") || code == QLatin1String("6") ||
           error.text.contains(QLatin1String("locked"), Qt::CaseInsensitive);
}

bool isCheckViolation(Engine engine, const EngineError& error) {
    if (engine == Engine::Postgres) {
        return error.code == QLatin1String("23514");
    }
    return error.text.contains(QLatin1String("CHECK constraint failed"), Qt::CaseInsensitive);
}

bool isDeadlock(const EngineError& error) {
    const QString code = error.code;
    return code == QLatin1String("40P01") || code == QLatin1String("40001");
}

void pauseBeforeTryingAgain() {
    QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(5, 50)));
}

bool isValueMisfit(Engine engine, const EngineError& error) {
    const QString code = error.code;
    // value too long; not a number; number out of range
    return engine == Engine::Postgres &&
           (code == QLatin1String("22001") || code == QLatin1String("22P02") ||
            code == QLatin1String("22003"));
}

bool hasWriteAheadLog(const QString& sqlitePath) {
    return QFileInfo::exists(sqlitePath + QStringLiteral("-wal"));
}

FileStamp stampOf(const QString& path) {
    platform::FileStatus status;
    if (platform::statusOfPath(platform::nativePath(path), true, status) != 0) {
        return {};
    }
    return {status.device, status.identity, std::int64_t(status.size), status.modifiedNs};
}

} // namespace oplever::connection
