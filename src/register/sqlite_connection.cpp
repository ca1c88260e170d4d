// Opening an SQLite register, and the statements that run once in a while.
#include "register/sqlite_session.h"

#include "common/translation.h"

#include <QFileInfo>
#include <QUrl>

namespace oplever {

using namespace connection;

namespace {

// Owns one prepared statement and finalizes it in the destructor. exec() takes the first step and
// keeps any row it finds as pending, so the first next() returns that row without stepping; later
// calls step until SQLITE_DONE or a failure. Binding rewinds first, since SQLite accepts new
// values only on a statement that has been reset.
class SqliteQuery final : public Query {
  public:
    SqliteQuery(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    ~SqliteQuery() override { sqlite3_finalize(statement_); }

    // Positions count from 0 here but from 1 in SQLite. An invalid QVariant binds NULL, a bool
    // binds 1 or 0, and integer types bind as 64-bit. Anything else binds as UTF-16 text, with its
    // length given in bytes and copied by SQLite because of SQLITE_TRANSIENT.
    void bindValue(int position, const QVariant& value) override {
        rewind();
        const int at = position + 1;
        int code = SQLITE_OK;
        switch (value.metaType().id()) {
        case QMetaType::UnknownType:
            code = sqlite3_bind_null(statement_, at);
            break;
        case QMetaType::Bool:
            code = sqlite3_bind_int(statement_, at, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            code = sqlite3_bind_int64(statement_, at, value.toLongLong());
            break;
        case QMetaType::Double:
            code = sqlite3_bind_double(statement_, at, value.toDouble());
            break;
        default: {
            const QString text = value.toString();
            code = sqlite3_bind_text16(statement_, at, text.utf16(),
                                       static_cast<int>(text.size() * sizeof(QChar)),
                                       SQLITE_TRANSIENT);
            break;
        }
        }
        // Only the first bind failure is kept. The next exec() reports it and clears it without
        // running the statement.
        if (code != SQLITE_OK && !bindError_) {
            bindError_ = engine::sqliteError(db_, "Unable to bind parameters",
                                             EngineError::Kind::Statement, code);
        }
    }

    bool exec() override {
        rewind();
        added_ = 0;
        error_ = {};
        if (bindError_) {
            error_ = *std::exchange(bindError_, std::nullopt);
            return false;
        }
        // stepped_ marks that a reset is needed before the next run or bind. exec() returns false
        // only on a failure, so a statement that gives no rows still returns true.
        stepped_ = true;
        return step(pending_);
    }

    bool next() override {
        if (pending_) {
            pending_ = false;
            return true;
        }
        // Once SQLITE_DONE or a failure has been reached, or before any exec(), no more rows come
        // and the statement is not stepped again.
        if (done_ || !stepped_) {
            return false;
        }
        bool row = false;
        return step(row) && row;
    }

    QVariant value(int column) const override { return engine::sqliteValue(statement_, column); }
    int columnCount() const override { return sqlite3_column_count(statement_); }
    qint64 numRowsAffected() const override { return changes_; }
    void finish() override { rewind(); }

  private:
    // One step: `row` tells whether it gave a row; false on a failure.
    bool step(bool& row) {
        const int code = sqlite3_step(statement_);
        row = code == SQLITE_ROW;
        // changes_ is read from the connection only when a step ends with SQLITE_DONE.
        if (code == SQLITE_DONE) {
            done_ = true;
            changes_ = sqlite3_changes64(db_);
        } else if (code != SQLITE_ROW) {
            // The specific code comes with the reset.
            error_ = engine::sqliteError(db_, "Unable to fetch row", EngineError::Kind::Connection,
                                         code == SQLITE_ERROR ? sqlite3_reset(statement_) : code);
            done_ = true;
            return false;
        }
        return true;
    }

    // Back to the start, holding no lock, with its values still bound.
    void rewind() {
        // The statement is reset only after it has been stepped; its bindings survive, since
        // sqlite3_reset does not clear them.
        if (stepped_) {
            sqlite3_reset(statement_);
        }
        stepped_ = pending_ = done_ = false;
    }

    sqlite3* db_;
    sqlite3_stmt* statement_;
    std::optional<EngineError> bindError_;
    bool stepped_ = false;
    bool pending_ = false; // exec() read the first row, which next() gives
    bool done_ = false;
    qint64 changes_ = 0;
};

} // namespace

// Each open first releases any earlier connection. A read-only open of a register without a
// write-ahead log becomes ReadOnlyUnlocked. It opens with immutable=1, so SQLite takes no locks,
// and unlockedSince keeps the file's stamp from before the open, so a later write can be noticed.
void SqliteSession::open(OpenMode mode) {
    release();
    unlockedSince.reset();
    if (mode == OpenMode::ReadOnly && !hasWriteAheadLog(location.sqlitePath)) {
        // Stamped before it opens: a write from then on is seen.
        unlockedSince = stampOf(location.sqlitePath);
        mode = OpenMode::ReadOnlyUnlocked;
    }
    const QFileInfo file(location.sqlitePath);
    // Only Create may start from a missing file; every other mode needs the file to exist already.
    if (mode != OpenMode::Create && !file.exists()) {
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
    // The path becomes a file: URI with its special characters percent-encoded, followed by the
    // mode: rwc only for Create, and rw for any other writable open.
    const QString uri =
        QUrl::fromLocalFile(location.sqlitePath).toString(QUrl::FullyEncoded) +
        (mode == OpenMode::Create             ? QStringLiteral("?mode=rwc")
         : mode == OpenMode::ReadOnlyUnlocked ? QStringLiteral("?mode=ro&immutable=1")
         : readOnly                           ? QStringLiteral("?mode=ro")
                                              : QStringLiteral("?mode=rw"));
    // The flags agree with the URI's mode. NOMUTEX leaves it to the caller to use the connection
    // from one thread at a time.
    const int flags =
        SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int code = sqlite3_open_v2(uri.toUtf8().constData(), &sqlite, flags, nullptr);
    if (code != SQLITE_OK) {
        // sqlite3_open_v2 may return a handle even when it fails, and that handle's message is the
        // more specific one. Without a handle, only the code's generic text is available. The
        // handle is closed and nulled either way.
        const QString why = sqlite == nullptr ? QString::fromUtf8(sqlite3_errstr(code))
                                              : QString::fromUtf8(sqlite3_errmsg(sqlite));
        sqlite3_close(sqlite);
        sqlite = nullptr;
        refuseOpening(location, why);
    }
    // Waits up to kLockWaitSeconds for another connection's lock before giving a busy error;
    // extended result codes make errors name the exact cause.
    sqlite3_busy_timeout(sqlite, kLockWaitSeconds * 1000);
    sqlite3_extended_result_codes(sqlite, 1);
    // A read-only connection changes neither the journal mode nor the sync setting.
    if (readOnly) {
        return;
    }
    // WAL with full sync: a stored record survives a crash or power loss
    // once the statement that stored it has returned. A file that is not
    // an SQLite database fails here, on its first read.
    const QString what = RegisterText::tr("opening it");
    run(QStringLiteral("PRAGMA journal_mode = WAL"), what);
    run(QStringLiteral("PRAGMA synchronous = FULL"), what);
}

// Finalizes the statements the session keeps before closing, because sqlite3_close refuses to
// close while statements are left unfinalized. Closing a null handle does nothing, so release()
// may also run on a session that is already closed.
void SqliteSession::release() {
    forgetKept();
    insertStatements.clear();
    highestKey.finalize();
    afterKey.finalize();
    lookup.finalize();
    sqlite3_close(sqlite);
    sqlite = nullptr;
}

std::unique_ptr<Query> SqliteSession::prepare(const QString& sql, const QString& what) {
    if (sqlite == nullptr) {
        refused(closedError(), what);
    }
    SqliteStatement statement;
    preparedSqlite(statement, sql, what, true);
    // The raw statement moves into the SqliteQuery, which finalizes it; the exchange leaves the
    // local SqliteStatement empty.
    return std::make_unique<SqliteQuery>(sqlite, std::exchange(statement.statement, nullptr));
}

// Runs a text holding several statements one after another: each prepare takes one statement and
// sets rest to the remainder. Any rows are stepped through and dropped. The first failure stops
// the run and is returned, while the statements before it stay done.
std::optional<EngineError> SqliteSession::runEach(const QString& sql) {
    const QByteArray text = sql.toUtf8();
    const char* at = text.constData();
    const char* const end = at + text.size();
    while (at < end) {
        sqlite3_stmt* statement = nullptr;
        const char* rest = nullptr;
        const int prepared =
            sqlite3_prepare_v2(sqlite, at, static_cast<int>(end - at), &statement, &rest);
        if (prepared != SQLITE_OK) {
            sqlite3_finalize(statement);
            return engine::sqliteError(sqlite, "Unable to execute statement",
                                       EngineError::Kind::Statement, prepared);
        }
        at = rest;
        if (statement == nullptr) {
            continue; // only spaces or a comment
        }
        int code = SQLITE_ROW;
        while (code == SQLITE_ROW) {
            code = sqlite3_step(statement);
        }
        if (code != SQLITE_DONE) {
            // As in SqliteQuery::step, SQLITE_ERROR is replaced by the more specific code that the
            // reset returns.
            code = code == SQLITE_ERROR ? sqlite3_reset(statement) : code;
            const EngineError error = sqliteStepError(code);
            sqlite3_finalize(statement);
            return error;
        }
        sqlite3_finalize(statement);
    }
    return std::nullopt;
}

void SqliteSession::run(const QString& sql, const QString& what) {
    if (sqlite == nullptr) {
        refused(closedError(), what);
    }
    if (const std::optional<EngineError> error = runEach(sql)) {
        refused(*error, what);
    }
}

// Serves steps whose failure must not stop the caller: an error returned by runEach and anything
// thrown are both dropped, and on a closed session nothing runs at all.
void SqliteSession::runQuietly(const QString& sql) noexcept {
    if (sqlite != nullptr) {
        try {
            runEach(sql);
        } catch (...) {
        }
    }
}

} // namespace oplever
