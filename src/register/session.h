#pragma once

// The register's one connection, speaking the engine's own client library:
// sqlite3 for an SQLite file, libpq for a PostgreSQL server. Statements that
// run once in a while go through Query; the busy ones (a start's batch
// numbers, an intake group's lookup and records, a delivery list's rows)
// have a path of their own in each engine's session.

#include "common/failure.h"
#include "register/connection.h"
#include "register/engine_error.h"
#include "register/location.h"
#include "register/register.h"
#include "register/shape.h"

#include <QVariant>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace oplever {

// The failure an engine error becomes: locked, unreachable or refused,
// naming the register and what was being done.
[[noreturn]] void refuse(const RegisterLocation& location, bool connected, const EngineError& error,
                         const QString& what);
// As refuse(), naming the field whose value did not fit where that was the cause.
[[noreturn]] void refuseValues(const RegisterLocation& location, bool connected,
                               const EngineError& error, const QString& what,
                               const TableShape& table,
                               const QList<std::pair<QString, QString>>& values);
// The failure of a connection that could not be opened, from the engine's words.
[[noreturn]] void refuseOpening(const RegisterLocation& location, const QString& why);

// Thrown in place of a Failure inside a transaction tried again as a whole
// (see Session::retriedTransaction): the server undid it to end a wait
// between two workstations.
struct TransactionUndone {
    EngineError error;
    QString what;
};

// The fields of the delivery query that a delivery line holds: columns 2 to 9
// of the ten selected (DRAGERNUMMER and BATCHNUMMER are not written).
inline constexpr std::array<int, 8> kDeliveryColumns{2, 3, 4, 5, 6, 7, 8, 9};

// One statement with ? placeholders, its values bound by position from 0.
// A value is read as a QVariant of the kind the field holds: null, text, a
// whole number, a real number, a boolean, a date or time.
class Query {
  public:
    virtual ~Query() = default;

    // Text, a whole number, a boolean or null (an invalid QVariant).
    virtual void bindValue(int position, const QVariant& value) = 0;
    void addBindValue(const QVariant& value) { bindValue(added_++, value); }

    // Runs it; false where it failed, and lastError() says why.
    virtual bool exec() = 0;
    // The next row of its answer; false after the last one, or on a failure.
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    bool isNull(int column) const { return value(column).isNull(); }
    virtual int columnCount() const = 0;
    // The rows an insert, update or delete changed.
    virtual qint64 numRowsAffected() const = 0;
    // Lets go of the answer; the statement may run again.
    virtual void finish() = 0;

    const EngineError& lastError() const { return error_; }

  protected:
    EngineError error_;
    int added_ = 0;
};

class Session {
  public:
    // The session for the register's engine, not yet open.
    static std::unique_ptr<Session> make(const RegisterLocation& location);

    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the connection; an SQLite register is switched to durable writes.
    // ReadOnly opens an SQLite register that no connection has open as
    // ReadOnlyUnlocked (see there).
    virtual void open(connection::OpenMode mode) = 0;
    // Finalizes every statement, then closes the connection.
    virtual void release() = 0;
    virtual bool isOpen() const = 0;

    // Opened ReadOnlyUnlocked: the register file's stamp just before it opened.
    std::optional<connection::FileStamp> unlockedSince;
    // Whether another connection wrote the file since this one opened unlocked.
    bool writtenSinceOpened() const {
        return unlockedSince && connection::stampOf(location.sqlitePath) != *unlockedSince;
    }

    QString where() const { return quoted(location.display()); }

    [[noreturn]] void refused(const EngineError& error, const QString& what) const {
        throwIfUndone(error, what);
        refuse(location, isOpen(), error, what);
    }
    [[noreturn]] void refusedValues(const EngineError& error, const QString& what,
                                    const TableShape& table,
                                    const QList<std::pair<QString, QString>>& values) const {
        throwIfUndone(error, what);
        refuseValues(location, isOpen(), error, what, table, values);
    }

    // Set while a PostgreSQL transaction runs that is tried again as a whole
    // where the server undoes it (deadlock, serialization failure): the
    // server has aborted it by then, so no statement in it is tried again on
    // its own, and the failure is thrown as TransactionUndone.
    bool retriedTransaction = false;

    // A statement, ready to bind and run; refused where the engine will not
    // take its text.
    virtual std::unique_ptr<Query> prepare(const QString& sql, const QString& what) = 0;

    // Runs statements that bind no value; PostgreSQL takes several, separated
    // by semicolons, in one round trip.
    virtual void run(const QString& sql, const QString& what) = 0;
    // Runs such a statement where a failure changes nothing (a rollback after one).
    virtual void runQuietly(const QString& sql) noexcept = 0;

    // A statement kept prepared for the run. A run needs a few dozen sizes
    // at most; should a caller need more, the oldest are made anew.
    template <typename MakeWhat> Query& kept(const QString& sql, MakeWhat&& makeWhat) {
        constexpr std::size_t kMostKept = 64;
        auto found = keptStatements_.find(sql);
        if (found == keptStatements_.end()) {
            if (keptStatements_.size() >= kMostKept) {
                keptStatements_.clear();
            }
            found = keptStatements_.emplace(sql, prepare(sql, makeWhat())).first;
        }
        return *found->second;
    }

    template <typename MakeWhat> void exec(Query& query, MakeWhat&& makeWhat) {
        if (!query.exec()) {
            if constexpr (std::is_invocable_r_v<QString, MakeWhat>) {
                refused(query.lastError(), makeWhat());
            } else {
                refused(query.lastError(), makeWhat);
            }
        }
    }

    // Runs `query` and then commits the transaction it runs in (with
    // `begin`, one begun just before it), in one round trip where the engine
    // can (PostgreSQL's pipeline). False where the statement failed: nothing
    // is committed, the transaction is left to be rolled back, and
    // lastError() says why.
    virtual bool execThenCommit(Query& query, const QString& what, bool begin = false);

    // Runs `query`, then findDrawings(names, lookingUp, keys), in one round
    // trip where the engine can (PostgreSQL's pipeline); gives what the
    // lookup found, and `query` holds its own answer.
    virtual std::vector<std::optional<DrawingRef>>
    execThenFind(Query& query, const QString& what, const QStringList& names,
                 const std::function<QString()>& lookingUp, QStringList* keys);

    // The batch numbers (see batchNumbers), after `before`, statements that
    // bind no value: PostgreSQL sends them together, in one round trip.
    virtual std::vector<std::optional<QString>> batchNumbersAfter(const QString& before,
                                                                  const QString& what);

    // Rows of a catalog query, for reading the register's shape.
    std::vector<QVariantList> catalogRows(const QString& sql, const QVariantList& values);
    CatalogQuery catalog() {
        return [this](const QString& sql, const QVariantList& values) {
            return catalogRows(sql, values);
        };
    }

    // The busy statements, each on the engine's own path. They need the
    // register's shape, set once it is read.
    const RegisterShape* shape = nullptr;

    // Every batchnummer of table batch in stored order; a null value is nullopt.
    virtual std::vector<std::optional<QString>> batchNumbers() = 0;
    // Register::findDrawings for a statement's worth of names, and where
    // `keys` is given, each name's key as the lookup compares it
    // (PostgreSQL's come from the server; see Register::findDrawings).
    virtual std::vector<std::optional<DrawingRef>>
    findDrawings(const QStringList& names, const std::function<QString()>& what,
                 QStringList* keys) = 0;
    // Stores `count` records from `first` that set the same fields, in one
    // statement, into `stored`. An error of the statement goes to `refuse`,
    // which names the misfit value and does not return.
    virtual void storeRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                              std::size_t count, std::vector<std::optional<DrawingRef>>& stored,
                              const std::function<QString()>& what,
                              const std::function<void(const EngineError&)>& refuse) = 0;
    // The fingerprints of a batch's drawings, each as its scan file's name
    // and its SHA256 (see Register::forEachChecksumOfBatch).
    struct Checksums {
        std::function<void(const QString& tiffnummer, const QString& sha256)> each;
        QString what;
        qint64 count = 0;
    };
    // Streams the checksums of `batch` to `checksums`; gives how many there were.
    qint64 checksumsOf(const QString& batch, Checksums& checksums);
    // Streams the delivery rows of `batch` to `row`; gives how many there
    // were. With `checksums`, they are read first: PostgreSQL asks both in
    // one round trip.
    virtual qint64 deliveryRows(const QString& batch,
                                const std::function<void(const DeliveryRow&)>& row,
                                const QString& what, Checksums* checksums = nullptr) = 0;

    const RegisterLocation location;

  protected:
    explicit Session(RegisterLocation location) : location(std::move(location)) {}

    // What a statement meets on a session that is not open.
    static EngineError closedError() {
        return EngineError{EngineError::Kind::Connection, QString(), QString(),
                           QStringLiteral("Driver not loaded")};
    }

    // Statements kept for the run; finalized before the connection closes.
    void forgetKept() { keptStatements_.clear(); }

  private:
    void throwIfUndone(const EngineError& error, const QString& what) const {
        if (retriedTransaction && connection::isDeadlock(error)) {
            throw TransactionUndone{error, what};
        }
    }

    std::map<QString, std::unique_ptr<Query>> keptStatements_;
};

} // namespace oplever
