#pragma once

#include "register/engine_access.h"
#include "register/engine_session.h"
#include "register/qt_session.h"

#include <map>

namespace oplever {

// SQLite's own connection under the driver: the same statements, read
// without the driver's conversions.
class SqliteSession : public EngineSession {
  public:
    SqliteSession(const QtSession& driver, const RegisterShape& shape, sqlite3* sqlite)
        : driver(driver), shape(shape), sqlite(sqlite) {}

    std::optional<std::vector<std::optional<QString>>> batchNumbers() override;
    std::optional<qint64> deliveryRows(const QString& batch,
                                       const std::function<void(const DeliveryRow&)>& row,
                                       const QString& what) override;

    std::optional<std::vector<std::optional<DrawingRef>>>
    findDrawings(const QStringList& names, const std::function<QString()>& what) override;
    bool storeRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                      std::size_t count, std::vector<std::optional<DrawingRef>>& stored,
                      const std::function<QString()>& what) override;

  private:
    using SqliteStatement = engine::SqliteStatement;

    // A statement kept prepared for the run, by its text.
    SqliteStatement& kept(const QString& sql, const std::function<QString()>& what);

    [[noreturn]] void refused(const QSqlError& error, const QString& what) const {
        driver.refused(error, what);
    }

    // Prepares `sql` into `into` unless it is prepared already. `kept` marks a
    // statement kept for the whole run.
    template <typename What>
    SqliteStatement& preparedSqlite(SqliteStatement& into, const QString& sql, What&& what,
                                    bool kept = false) {
        if (into.statement == nullptr) {
            const int code = sqlite3_prepare16_v3(
                sqlite, sql.utf16(), static_cast<int>(sql.size() * sizeof(QChar)),
                kept ? SQLITE_PREPARE_PERSISTENT : 0, &into.statement, nullptr);
            if (code != SQLITE_OK) {
                into.finalize();
                refused(engine::sqliteError(sqlite, "Unable to execute statement",
                                            QSqlError::StatementError, code),
                        engine::describe(what));
            }
        }
        return into;
    }

    template <typename What> void checkSqliteBind(int code, What&& what) const {
        if (code != SQLITE_OK) {
            refused(engine::sqliteError(sqlite, "Unable to bind parameters",
                                        QSqlError::StatementError, code),
                    engine::describe(what));
        }
    }

    // Binds a copy of `value`, never null. Short ASCII text, the usual case,
    // goes as the UTF-8 that SQLite would make of it; other text as the driver
    // binds it, UTF-16, so that SQLite makes its UTF-8 as before.
    template <typename What>
    void bindSqliteText(SqliteStatement& statement, int position, const QString& value,
                        What&& what) {
        char ascii[64];
        const qsizetype size = value.size();
        bool isAscii = size <= qsizetype(sizeof(ascii));
        for (qsizetype i = 0; isAscii && i < size; ++i) {
            const char16_t c = value[i].unicode();
            isAscii = c < 0x80;
            ascii[i] = static_cast<char>(c);
        }
        if (isAscii) {
            checkSqliteBind(sqlite3_bind_text(statement.statement, position, ascii,
                                              static_cast<int>(size), SQLITE_TRANSIENT),
                            what);
            return;
        }
        checkSqliteBind(sqlite3_bind_text16(statement.statement, position, value.utf16(),
                                            static_cast<int>(size * sizeof(QChar)),
                                            SQLITE_TRANSIENT),
                        what);
    }

    // SQLITE_ROW, SQLITE_DONE, or the failure's specific code.
    static int stepSqliteCode(SqliteStatement& statement) {
        const int code = sqlite3_step(statement.statement);
        return code == SQLITE_ERROR ? sqlite3_reset(statement.statement) : code;
    }

    QSqlError sqliteStepError(int code) const {
        return engine::sqliteError(sqlite, "Unable to fetch row", QSqlError::ConnectionError, code);
    }

    // True with a row in hand, false after the last one.
    template <typename What> bool stepSqlite(SqliteStatement& statement, What&& what) {
        const int code = stepSqliteCode(statement);
        if (code == SQLITE_ROW) {
            return true;
        }
        if (code == SQLITE_DONE) {
            return false;
        }
        refused(sqliteStepError(code), engine::describe(what));
    }

    const QtSession& driver;
    const RegisterShape& shape;
    sqlite3* const sqlite;
    std::map<QString, SqliteStatement> keptStatements;
};

} // namespace oplever
