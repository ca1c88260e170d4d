#include "register/engine_access.h"

#include <QVariant>

namespace oplever::engine {

QSqlError sqliteError(sqlite3* db, const char* step, QSqlError::ErrorType type, int code) {
    return QSqlError(QString::fromLatin1(step), QString::fromUtf8(sqlite3_errmsg(db)), type,
                     QString::number(code));
}

// Puts ASCII `bytes` into `into`, reusing its storage; false (and `into` left
// undefined) where a byte is not ASCII.
bool setAscii(QString& into, const char* bytes, qsizetype size) {
    into.resize(size);
    char16_t* out = reinterpret_cast<char16_t*>(into.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80) {
            return false;
        }
        out[i] = byte;
    }
    return true;
}

// Reads a column into `into` as Qt's driver would give it as text: a null as
// empty text (the result is then true), a number as its digits. Other text
// than ASCII takes SQLite's own conversion to UTF-16, the one the driver uses.
bool readSqliteColumn(sqlite3_stmt* statement, int column, QString& into) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        into.resize(0);
        return true;
    case SQLITE_INTEGER:
        into = QString::number(sqlite3_column_int64(statement, column));
        return false;
    case SQLITE_FLOAT:
        into = QVariant(sqlite3_column_double(statement, column)).toString();
        return false;
    case SQLITE_BLOB:
        into = QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)))
                   .toString();
        return false;
    default:
        break;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = bytes == nullptr ? 0 : sqlite3_column_bytes(statement, column);
    if (!setAscii(into, bytes, size)) {
        const void* wide = sqlite3_column_text16(statement, column);
        into = QString(static_cast<const QChar*>(wide),
                       sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar)));
    }
    return false;
}

// A failure on PostgreSQL's own connection, described as Qt's driver describes it.
QSqlError postgresError(const SharedPostgres& postgres, const PGresult* result, const char* step) {
    QString text = QString::fromUtf8(postgres.api->errorMessage(postgres.connection));
    QString code;
    if (result != nullptr) {
        code = QString::fromLatin1(postgres.api->resultErrorField(result, PG_DIAG_SQLSTATE));
        text += QLatin1Char('(') + code + QLatin1Char(')');
    }
    // A connection that broke, or a server that is shutting down, is no
    // refusal of the statement: the register could not be reached. The
    // server gives every error of its own a code; one without is libpq's,
    // from the connection.
    const bool lost = result == nullptr ||
                      postgres.api->status(postgres.connection) != CONNECTION_OK ||
                      code.isEmpty() || code.startsWith(QLatin1String("08")) ||
                      code.startsWith(QLatin1String("57P"));
    return QSqlError(QLatin1String("QPSQL: ") + QLatin1String(step), text,
                     lost ? QSqlError::ConnectionError : QSqlError::StatementError, code);
}

// Field types whose text from the server is the text that Qt's driver makes
// of them; a boolean it spells out.
constexpr Oid kBoolType = 16;
bool readAsSent(Oid type) {
    switch (type) {
    case kBoolType:
    case 18:   // char
    case 19:   // name
    case 20:   // bigint
    case 21:   // smallint
    case 23:   // integer
    case 25:   // text
    case 1042: // character
    case 1043: // character varying
        return true;
    default:
        return false;
    }
}

// Reads a field into `into` as Qt's driver would give it as text (see readAsSent).
void readPostgresField(const PostgresApi& api, const PGresult* result, int row, int column,
                       QString& into) {
    if (api.getisnull(result, row, column) != 0) {
        into.resize(0);
        return;
    }
    const char* bytes = api.getvalue(result, row, column);
    if (api.ftype(result, column) == kBoolType) {
        into = bytes[0] == 't' ? QStringLiteral("true") : QStringLiteral("false");
        return;
    }
    const int size = api.getlength(result, row, column);
    if (!setAscii(into, bytes, size)) {
        into = QString::fromUtf8(bytes, size);
    }
}

// The statement with its ? placeholders numbered as PostgreSQL wants them.
QByteArray numberedPlaceholders(const QString& sql) {
    QString numbered;
    QChar quote;
    int count = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            numbered += QLatin1Char('$') + QString::number(++count);
            continue;
        }
        numbered += c;
    }
    return numbered.toUtf8();
}

QString storedKey(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    return name.left(end);
}

} // namespace oplever::engine
