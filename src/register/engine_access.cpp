/*
 * Converts between the SQLite and libpq C APIs and the register's Qt values. It turns each
 * engine's failures into EngineError values, and it reads a column or field either as a typed
 * QVariant or straight into a reused QString. It also rewrites statement text for PostgreSQL. The
 * text readers copy plain ASCII through setAscii and fall back to a full decode otherwise. Types
 * they do not read directly go through the QVariant readers and toString.
 */
#include "register/engine_access.h"

#include "common/translation.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace oplever::engine {

// The message is read from the connection at the time of the call, so this must run before another
// call on `db` replaces it.
EngineError sqliteError(sqlite3* db, const char* step, EngineError::Kind kind, int code) {
    return EngineError{kind, QString::number(code), QString::fromUtf8(sqlite3_errmsg(db)),
                       QString::fromLatin1(step)};
}

// Widens each byte to one UTF-16 unit instead of decoding UTF-8, and resizes first so a QString
// reused across rows keeps its storage. It stops at the first byte of 0x80 or above, leaving
// `into` partly written.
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

// Text falls through to readSqliteColumn, so both readers share one text conversion.
QVariant sqliteValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        break;
    }
    QString text;
    readSqliteColumn(statement, column, text);
    return QVariant(text);
}

// Returns true only for null. For example, an integer 42 goes through sqliteValue and toString and
// becomes "42".
bool readSqliteColumn(sqlite3_stmt* statement, int column, QString& into) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        into.resize(0);
        return true;
    case SQLITE_TEXT:
        break;
    default:
        into = sqliteValue(statement, column).toString();
        return false;
    }
    // The text is fetched before its byte count, so the count is that of the UTF-8 form. A null
    // pointer is read as zero bytes.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = bytes == nullptr ? 0 : sqlite3_column_bytes(statement, column);
    if (!setAscii(into, bytes, size)) {
        // SQLite's own conversion to UTF-16, which keeps what UTF-8 cannot say.
        const void* wide = sqlite3_column_text16(statement, column);
        into = QString(static_cast<const QChar*>(wide),
                       sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar)));
    }
    return false;
}

// The connection's message is the fallback. A result's own non-empty message replaces it, and the
// SQLSTATE is appended in parentheses.
EngineError postgresError(PGconn* connection, const PGresult* result, const char* step) {
    QString text = QString::fromUtf8(PQerrorMessage(connection));
    QString code;
    if (result != nullptr) {
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        const QString words = QString::fromUtf8(PQresultErrorMessage(result));
        if (!words.isEmpty()) {
            text = words;
        }
        text += QLatin1Char('(') + code + QLatin1Char(')');
    }
    // A connection that broke, or a server that is shutting down, is no
    // refusal of the statement: the register could not be reached. The
    // server gives every error of its own a code; one without is libpq's,
    // from the connection.
    const bool lost = result == nullptr || PQstatus(connection) != CONNECTION_OK ||
                      code.isEmpty() || code.startsWith(QLatin1String("08")) ||
                      code.startsWith(QLatin1String("57P"));
    return EngineError{lost ? EngineError::Kind::Connection : EngineError::Kind::Statement, code,
                       text, QLatin1String("QPSQL: ") + QLatin1String(step)};
}

// Built as a Statement error, the same as a server refusal, so callers report a refused value and
// not a lost register.
EngineError nulInValueError() {
    return EngineError{EngineError::Kind::Statement, QStringLiteral("22021"),
                       RegisterText::tr("a value holds the character U+0000, which the server "
                                        "does not accept"),
                       QStringLiteral("QPSQL: Unable to create query")};
}

// Leaving pipeline mode fails while answers are still due, so each pass takes one pending result
// and clears it. A null result on a bad connection ends the loop, which would otherwise never
// finish.
void leavePipeline(PGconn* connection) {
    while (PQpipelineStatus(connection) != PQ_PIPELINE_OFF && PQexitPipelineMode(connection) == 0) {
        PGresult* left = PQgetResult(connection);
        if (left == nullptr && PQstatus(connection) != CONNECTION_OK) {
            return;
        }
        PQclear(left);
    }
}

namespace {

// PostgreSQL's built-in type numbers.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegproc = 24,
    kOid = 26,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

// A timestamp's text as the server writes it in the ISO style, its zone
// ("+01", "-03:30") made whole for Qt's reader.
QDateTime isoDateTime(QString text) {
    // The last sign found past position 10 lies beyond the date's own hyphens. In "yyyy-MM-dd
    // hh:mm:ss+01" the '+' is at 19 with two characters after it, so ":00" is appended. "-03:30"
    // and a text with no zone are left as they are.
    const qsizetype sign =
        std::max(text.lastIndexOf(QLatin1Char('+')), text.lastIndexOf(QLatin1Char('-')));
    if (sign > 10 && text.size() - sign == 3) {
        text += QLatin1String(":00");
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

// Reads libpq's text format: a boolean is 't' or 'f' and numbers are their digits. Any type not
// listed comes back as UTF-8 text.
QVariant postgresValue(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column) != 0) {
        return {};
    }
    const char* bytes = PQgetvalue(result, row, column);
    const int size = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
    case kBool:
        return QVariant(bytes[0] == 't');
    case kInt8:
        return QVariant(QByteArray::fromRawData(bytes, size).toLongLong());
    case kInt2:
    case kInt4:
        return QVariant(QByteArray::fromRawData(bytes, size).toInt());
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        const QByteArray number = QByteArray::fromRawData(bytes, size);
        // The server's own spellings of what is no finite number.
        if (number == "NaN") {
            return QVariant(qQNaN());
        }
        if (number == "Infinity") {
            return QVariant(qInf());
        }
        if (number == "-Infinity") {
            return QVariant(-qInf());
        }
        return QVariant(number.toDouble());
    }
    case kDate:
        return QVariant(QDate::fromString(QString::fromLatin1(bytes, size), Qt::ISODate));
    case kTime:
        return QVariant(QTime::fromString(QString::fromLatin1(bytes, size), Qt::ISODate));
    case kTimeTz:
        return QVariant(QTime());
    case kTimestamp:
        return QVariant(isoDateTime(QString::fromLatin1(bytes, size)));
    case kTimestampTz:
        return QVariant(isoDateTime(QString::fromLatin1(bytes, size)).toLocalTime());
    case kBytea: {
        std::size_t length = 0;
        unsigned char* raw =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(bytes), &length);
        const QByteArray value(reinterpret_cast<const char*>(raw), qsizetype(length));
        PQfreemem(raw);
        return QVariant(value);
    }
    case kRegproc:
    case kOid:
    case kXid:
    case kCid:
    default:
        return QVariant(QString::fromUtf8(bytes, size));
    }
}

// A null leaves `into` empty. Text types and integers are copied as they stand, a boolean becomes
// "true" or "false", and every other type goes through postgresValue and toString.
void readPostgresField(const PGresult* result, int row, int column, QString& into) {
    if (PQgetisnull(result, row, column) != 0) {
        into.resize(0);
        return;
    }
    switch (PQftype(result, column)) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case 18:   // char
    case 19:   // name
    case 25:   // text
    case 1042: // character
    case 1043: // character varying
        break;
    default:
        into = postgresValue(result, row, column).toString();
        return;
    }
    const char* bytes = PQgetvalue(result, row, column);
    if (PQftype(result, column) == kBool) {
        into = bytes[0] == 't' ? QStringLiteral("true") : QStringLiteral("false");
        return;
    }
    const int size = PQgetlength(result, row, column);
    if (!setAscii(into, bytes, size)) {
        into = QString::fromUtf8(bytes, size);
    }
}

// Numbers each ? outside quotes in order. A quote opened by ' or " lasts until the same character
// comes again. For example, "a = ? and b = '?' and c = ?" becomes "a = $1 and b = '?' and c = $2".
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

// Only trailing spaces are dropped: "AB  " gives "AB", and leading spaces are kept.
QString storedKey(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    return name.left(end);
}

} // namespace oplever::engine
