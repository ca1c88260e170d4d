#pragma once

#include "register/engine_handles.h"

#include <QByteArray>
#include <QSqlError>
#include <QString>

#include <memory>
#include <sqlite3.h>
#include <type_traits>

// Running statements on the engine's own connection under Qt's driver, and
// reading their values as the driver would give them as text.
namespace oplever::engine {

// A failure on SQLite's own connection, described as Qt's driver describes it,
// so that it becomes the same Failure either way.
QSqlError sqliteError(sqlite3* db, const char* step, QSqlError::ErrorType type, int code);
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

// Reads a column into `into` as Qt's driver would give it as text: a null as
// empty text (the result is then true), a number as its digits. Other text
// than ASCII takes SQLite's own conversion to UTF-16, the one the driver uses.
bool readSqliteColumn(sqlite3_stmt* statement, int column, QString& into);

using PostgresResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A failure on PostgreSQL's own connection, described as Qt's driver describes it.
QSqlError postgresError(const SharedPostgres& postgres, const PGresult* result, const char* step);

// Whether a field type's text from the server is the text that Qt's driver
// makes of it (a boolean it spells out).
bool readAsSent(Oid type);

// Reads a field into `into` as Qt's driver would give it as text (see readAsSent).
void readPostgresField(const PostgresApi& api, const PGresult* result, int row, int column,
                       QString& into);

// The statement with its ? placeholders numbered as PostgreSQL wants them.
QByteArray numberedPlaceholders(const QString& sql);

// A name as the register gives it back, to match it with the name stored:
// a fixed-width field pads it with spaces.
QString storedKey(const QString& name);

} // namespace oplever::engine
