#pragma once

#include "register/engine_error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <type_traits>

// Running statements on the engines' own libraries, and reading their values
// as the register gives them as text: a null as empty text, a whole number
// as its digits, a real number in its shortest form, a boolean as "true" or
// "false", a date as yyyy-MM-dd.
namespace oplever::engine {

// A failure on an SQLite connection. `step` says what was being done; a
// failed step of a statement is a Connection error (see connection.h).
EngineError sqliteError(sqlite3* db, const char* step, EngineError::Kind kind, int code);

struct SqliteStatement {
    sqlite3_stmt* statement = nullptr;
    SqliteStatement() = default;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement() { finalize(); }
    void finalize() {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
};

// Resets a kept statement when its use ends, so it holds no lock in between.
struct SqliteReset {
    sqlite3_stmt* statement;
    explicit SqliteReset(sqlite3_stmt* kept) : statement(kept) {}
    SqliteReset(const SqliteReset&) = delete;
    SqliteReset& operator=(const SqliteReset&) = delete;
    ~SqliteReset() { sqlite3_reset(statement); }
};

// A failure text given as text, or made by a callable only when needed.
template <typename What> QString describe(What&& what) {
    if constexpr (std::is_invocable_v<What>) {
        return what();
    } else {
        return what;
    }
}

// Puts ASCII `bytes` into `into`, reusing its storage; false (and `into` left
// undefined) where a byte is not ASCII.
bool setAscii(QString& into, const char* bytes, qsizetype size);

// An SQLite column's value: null, a whole number, a real number, text or bytes.
QVariant sqliteValue(sqlite3_stmt* statement, int column);

// Reads a column into `into` as text (see the top); true where it is null.
bool readSqliteColumn(sqlite3_stmt* statement, int column, QString& into);

using PostgresResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A failure on a PostgreSQL connection: a Connection error where the
// connection broke or the server is going away, else a Statement error.
EngineError postgresError(PGconn* connection, const PGresult* result, const char* step);

// A text value the server refuses: it holds U+0000.
EngineError nulInValueError();

// Leaves libpq's pipeline mode, taking in whatever answers are still due;
// a broken connection ends it where it is.
void leavePipeline(PGconn* connection);

// A PostgreSQL field's value as the kind its type holds (see Query::value).
QVariant postgresValue(const PGresult* result, int row, int column);

// Reads a field into `into` as text (see the top).
void readPostgresField(const PGresult* result, int row, int column, QString& into);

// The statement with its ? placeholders numbered as PostgreSQL wants them.
QByteArray numberedPlaceholders(const QString& sql);

// A name as the register gives it back, to match it with the name stored:
// a fixed-width field pads it with spaces.
QString storedKey(const QString& name);

} // namespace oplever::engine
