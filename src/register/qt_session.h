#pragma once

// The register's connection through Qt's driver: every statement runs here,
// save the reads an engine's own path serves faster (see EngineSession).

#include "common/failure.h"
#include "register/connection.h"
#include "register/location.h"
#include "register/shape.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace oplever {

// The failure an engine error becomes: locked, unreachable or refused,
// naming the register and what was being done.
[[noreturn]] void refuse(const RegisterLocation& location, bool connected, const QSqlError& error,
                         const QString& what);
// As refuse(), naming the field whose value did not fit where that was the cause.
[[noreturn]] void refuseValues(const RegisterLocation& location, bool connected,
                               const QSqlError& error, const QString& what, const TableShape& table,
                               const QList<std::pair<QString, QString>>& values);

// Thrown in place of a Failure inside a transaction tried again as a whole
// (see QtSession::retriedTransaction): the server undid it to end a wait
// between two workstations.
struct TransactionUndone {
    QSqlError error;
    QString what;
};

class QtSession {
  public:
    explicit QtSession(RegisterLocation location) : location(std::move(location)) {}
    ~QtSession() { release(); }
    QtSession(const QtSession&) = delete;
    QtSession& operator=(const QtSession&) = delete;

    // Opens the connection; an SQLite register is switched to durable writes.
    // ReadOnly opens an SQLite register that no connection has open as
    // ReadOnlyUnlocked (see there).
    void open(connection::OpenMode mode);

    // Opened ReadOnlyUnlocked: the register file's stamp just before it opened.
    std::optional<connection::FileStamp> unlockedSince;
    // Whether another connection wrote the file since this one opened unlocked.
    bool writtenSinceOpened() const {
        return unlockedSince && connection::stampOf(location.sqlitePath) != *unlockedSince;
    }
    // Finalizes every statement, then closes the connection.
    void release();

    QString where() const { return quoted(location.display()); }

    [[noreturn]] void refused(const QSqlError& error, const QString& what) const {
        throwIfUndone(error, what);
        refuse(location, db.isOpen(), error, what);
    }
    [[noreturn]] void refusedValues(const QSqlError& error, const QString& what,
                                    const TableShape& table,
                                    const QList<std::pair<QString, QString>>& values) const {
        throwIfUndone(error, what);
        refuseValues(location, db.isOpen(), error, what, table, values);
    }

    // Set while a PostgreSQL transaction runs that is tried again as a whole
    // where the server undoes it (deadlock, serialization failure): the
    // server has aborted it by then, so no statement in it is tried again on
    // its own, and the failure is thrown as TransactionUndone.
    bool retriedTransaction = false;

    // A statement kept prepared for the run. A run needs a few dozen sizes
    // at most; should a caller need more, the oldest are made anew.
    template <typename MakeWhat> QSqlQuery& kept(const QString& sql, MakeWhat&& makeWhat) {
        constexpr std::size_t kMostKept = 64;
        auto found = keptStatements.find(sql);
        if (found == keptStatements.end()) {
            if (keptStatements.size() >= kMostKept) {
                keptStatements.clear();
            }
            found =
                keptStatements.emplace(sql, std::make_unique<QSqlQuery>(prepare(sql, makeWhat())))
                    .first;
        }
        return *found->second;
    }

    QSqlQuery prepare(const QString& sql, const QString& what) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            refused(query.lastError(), what);
        }
        return query;
    }

    // Runs a statement that binds no value, in one round trip.
    void exec(QSqlQuery& query, const QString& sql, const QString& what) {
        if (!query.exec(sql)) {
            refused(query.lastError(), what);
        }
    }

    void exec(QSqlQuery& query, const QString& what) {
        if (!query.exec()) {
            refused(query.lastError(), what);
        }
    }

    template <typename MakeWhat>
    requires std::is_invocable_r_v<QString, MakeWhat>
    void exec(QSqlQuery& query, MakeWhat&& makeWhat) {
        if (!query.exec()) {
            refused(query.lastError(), makeWhat());
        }
    }

    void run(const QString& sql, const QString& what) {
        QSqlQuery query(db);
        exec(query, sql, what);
    }

    // Rows of a catalog query, for reading the register's shape.
    std::vector<QVariantList> catalogRows(const QString& sql, const QVariantList& values);
    CatalogQuery catalog() {
        return [this](const QString& sql, const QVariantList& values) {
            return catalogRows(sql, values);
        };
    }

    const RegisterLocation location;
    QSqlDatabase db;

  private:
    void throwIfUndone(const QSqlError& error, const QString& what) const {
        if (retriedTransaction && connection::isDeadlock(error)) {
            throw TransactionUndone{error, what};
        }
    }

    QString connectionName_;
    // Statements kept prepared for the run, by their text.
    std::map<QString, std::unique_ptr<QSqlQuery>> keptStatements;
};

} // namespace oplever
