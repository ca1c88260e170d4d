#pragma once

#include "register/engine_access.h"
#include "register/session.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace oplever {

// A register in an SQLite file, through the sqlite3 library.
class SqliteSession : public Session {
  public:
    explicit SqliteSession(const RegisterLocation& location) : Session(location) {}
    ~SqliteSession() override { release(); }

    void open(connection::OpenMode mode) override;
    void release() override;
    bool isOpen() const override { return sqlite != nullptr; }
    std::unique_ptr<Query> prepare(const QString& sql, const QString& what) override;
    void run(const QString& sql, const QString& what) override;
    void runQuietly(const QString& sql) noexcept override;

    std::vector<std::optional<QString>> batchNumbers() override;
    qint64 deliveryRows(const QString& batch, const std::function<void(const DeliveryRow&)>& row,
                        const QString& what, Checksums* checksums) override;
    std::vector<std::optional<DrawingRef>> findDrawings(const QStringList& names,
                                                        const std::function<QString()>& what,
                                                        QStringList* keys) override;
    void storeRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                      std::size_t count, std::vector<std::optional<DrawingRef>>& stored,
                      const std::function<QString()>& what,
                      const std::function<void(const EngineError&)>& refuse) override;

  private:
    using SqliteStatement = engine::SqliteStatement;

    // Runs each statement of `sql` in turn; the first failure, if any.
    std::optional<EngineError> runEach(const QString& sql);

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
                                            EngineError::Kind::Statement, code),
                        engine::describe(what));
            }
        }
        return into;
    }

    template <typename What> void checkSqliteBind(int code, What&& what) const {
        if (code != SQLITE_OK) {
            refused(engine::sqliteError(sqlite, "Unable to bind parameters",
                                        EngineError::Kind::Statement, code),
                    engine::describe(what));
        }
    }

    // Binds `value`, never null, without a copy: short ASCII text, the usual
    // case, as the UTF-8 that SQLite would make of it, kept in `arena` (which
    // must have room, so that nothing bound before moves); other text as the
    // driver binds it, UTF-16 from `value` itself. Both must outlive the step.
    template <typename What>
    void bindSqliteText(SqliteStatement& statement, int position, const QString& value,
                        std::string& arena, What&& what) {
        const qsizetype size = value.size();
        const std::size_t start = arena.size();
        bool isAscii = arena.capacity() - start >= static_cast<std::size_t>(size);
        for (qsizetype i = 0; isAscii && i < size; ++i) {
            const char16_t c = value[i].unicode();
            isAscii = c < 0x80;
            arena.push_back(static_cast<char>(c));
        }
        if (isAscii) {
            checkSqliteBind(sqlite3_bind_text(statement.statement, position, arena.data() + start,
                                              static_cast<int>(size), SQLITE_STATIC),
                            what);
            return;
        }
        arena.resize(start);
        checkSqliteBind(sqlite3_bind_text16(statement.statement, position, value.utf16(),
                                            static_cast<int>(size * sizeof(QChar)), SQLITE_STATIC),
                        what);
    }

    // Room in `arena` for `bytes` more, emptied first: what a statement's
    // ASCII values take.
    static void makeRoom(std::string& arena, std::size_t bytes) {
        arena.clear();
        arena.reserve(bytes);
    }

    // SQLITE_ROW, SQLITE_DONE, or the failure's specific code.
    static int stepSqliteCode(SqliteStatement& statement) {
        const int code = sqlite3_step(statement.statement);
        return code == SQLITE_ERROR ? sqlite3_reset(statement.statement) : code;
    }

    EngineError sqliteStepError(int code) const {
        return engine::sqliteError(sqlite, "Unable to fetch row", EngineError::Kind::Connection,
                                   code);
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

    sqlite3* sqlite = nullptr;
    // The insert statements by whether they store a supplement, their number
    // of records and whether they return what they stored.
    std::map<std::tuple<bool, std::size_t, bool>, SqliteStatement> insertStatements;
    SqliteStatement highestKey, afterKey, lookup;
    std::string boundText;
};

} // namespace oplever
