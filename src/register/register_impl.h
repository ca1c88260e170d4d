#pragma once

// The register's state and the ways it runs statements: through Qt's driver,
// or on the engine's own connection under it. Private to the register.

#include "common/failure.h"
#include "register/connection.h"
#include "register/engine_access.h"
#include "register/register.h"
#include "register/schema.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace oplever {

using namespace connection;
using namespace engine;

// The fields of the delivery query that a delivery line holds: columns 2 to 9
// of the ten selected (DRAGERNUMMER and BATCHNUMMER are not written).
inline constexpr std::array<int, 8> kDeliveryColumns{2, 3, 4, 5, 6, 7, 8, 9};

// Thrown where a rule of the table (CHECK) refused the value marking a record.
struct CheckRefusal {};

inline // A value that a field of `table` cannot take, described for a message, or
       // empty where none is to blame: too long for a fixed-width text, or not a
       // number where the field holds numbers.
    QString
    misfit(const TableShape& table, const QList<std::pair<QString, QString>>& values) {
    for (const auto& [name, value] : values) {
        const FieldShape& field = table.field(name);
        if (field.width > 0 && value.size() > field.width) {
            return QStringLiteral("the value %1 is longer than the %2 characters its field %3 "
                                  "takes")
                .arg(quoted(value), QString::number(field.width), name);
        }
        bool number = false;
        value.trimmed().toDouble(&number);
        if (field.numeric && !number) {
            return QStringLiteral("the value %1 is not a number, which its field %2 holds")
                .arg(quoted(value), name);
        }
    }
    return QString();
}

struct Register::Impl {
    RegisterLocation location;
    RegisterShape shape;
    // reserve1 as a number: 1, or -1 where the register keeps Jet's -1/0;
    // worked out at the first mark.
    std::optional<int> yesNumber;
    QString connectionName;
    QSqlDatabase db;
    // The engine's connection under the driver, where it may be used directly.
    sqlite3* sqlite = nullptr;
    SharedPostgres postgres;
    // Statements kept prepared for the run, by their text: the grouped
    // statements come in a few sizes, each prepared once.
    std::map<QString, std::unique_ptr<QSqlQuery>> keptStatements;
    bool closed = false;

    ~Impl() { release(); }

    void release() {
        // The driver closes the connection only once every statement on it is finalized.
        keptStatements.clear();
        sqlite = nullptr;
        postgres = {};
        if (db.isValid()) {
            db.close();
        }
        db = QSqlDatabase();
        if (!connectionName.isEmpty()) {
            QSqlDatabase::removeDatabase(connectionName);
            connectionName.clear();
        }
    }

    QString where() const { return quoted(location.display()); }

    [[noreturn]] void refused(const QSqlError& error, const QString& what) const {
        if (isLockTimeout(location.engine, error)) {
            throw Failure(FailureCode::RegisterLocked,
                          QStringLiteral("The register %1 stayed locked by another workstation "
                                         "while %2: %3. Try again in a moment.")
                              .arg(where(), what, errorText(error)));
        }
        if (!db.isOpen() ||
            (error.type() == QSqlError::ConnectionError && !isDiskFull(location.engine, error))) {
            throw Failure(FailureCode::RegisterUnreachable,
                          QStringLiteral("The register %1 could not be reached while %2: %3.")
                              .arg(where(), what, errorText(error)));
        }
        throw Failure(
            FailureCode::RegisterRefused,
            QStringLiteral("The register %1 refused %2: %3.").arg(where(), what, errorText(error)));
    }

    // As refused(), naming the field whose value did not fit where that was the cause.
    [[noreturn]] void refusedValues(const QSqlError& error, const QString& what,
                                    const TableShape& table,
                                    const QList<std::pair<QString, QString>>& values) const {
        if (isValueMisfit(location.engine, error)) {
            const QString which = misfit(table, values);
            if (!which.isEmpty()) {
                throw Failure(
                    FailureCode::RegisterRefused,
                    QStringLiteral("The register %1 refused %2: %3.").arg(where(), what, which));
            }
        }
        refused(error, what);
    }

    // Sets reserve1 of `count` drawings from `first` to `yes` (1 or -1; a
    // boolean field takes true). Throws CheckRefusal where a rule of the table
    // refuses that value.
    template <typename MakeWhat>
    void mark(const DrawingRef* first, int count, int yes, MakeWhat&& makeWhat) {
        QSqlQuery& query = kept(schema::markRegisteredSql(shape, count), makeWhat);
        const bool sqliteKeys = location.engine == Engine::Sqlite;
        query.bindValue(0, shape.reserve1 == YesNoKind::Boolean ? QVariant(true) : QVariant(yes));
        if (sqliteKeys) {
            for (int i = 0; i < count; ++i) {
                query.bindValue(i + 1, QVariant(first[i].rowid));
            }
        } else {
            QStringList names;
            for (int i = 0; i < count; ++i) {
                names << first[i].tiffnummer;
            }
            query.bindValue(1, schema::textArray(names));
        }
        if (!query.exec()) {
            const QSqlError error = query.lastError();
            query.finish();
            if (isCheckViolation(location.engine, error)) {
                throw CheckRefusal{};
            }
            refused(error, makeWhat());
        }
        query.finish();
    }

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
        if (!query.exec(sql)) {
            refused(query.lastError(), what);
        }
    }

    // Rows of a catalog query, for reading the register's shape.
    std::vector<QVariantList> catalogRows(const QString& sql, const QVariantList& values) {
        const QString what = QStringLiteral("reading its structure");
        // A table's key in the catalog is a number the catalog gave: written
        // into the statement, the query takes one round trip instead of three
        // (prepare, run, deallocate).
        QString text = sql;
        bool numbersOnly = true;
        for (const QVariant& value : values) {
            bool number = false;
            const qint64 key = value.toLongLong(&number);
            numbersOnly = numbersOnly && number;
            if (number) {
                text.replace(text.indexOf(QLatin1Char('?')), 1, QString::number(key));
            }
        }
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (numbersOnly) {
            exec(query, text, what);
        } else {
            query = prepare(sql, what);
            for (const QVariant& value : values) {
                query.addBindValue(value);
            }
            exec(query, what);
        }
        std::vector<QVariantList> rows;
        const int columns = query.record().count();
        while (query.next()) {
            QVariantList row;
            for (int column = 0; column < columns; ++column) {
                row.push_back(query.value(column));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    CatalogQuery catalog() {
        return [this](const QString& sql, const QVariantList& values) {
            return catalogRows(sql, values);
        };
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
                refused(sqliteError(sqlite, "Unable to execute statement",
                                    QSqlError::StatementError, code),
                        describe(what));
            }
        }
        return into;
    }

    template <typename What> void checkSqliteBind(int code, What&& what) const {
        if (code != SQLITE_OK) {
            refused(
                sqliteError(sqlite, "Unable to bind parameters", QSqlError::StatementError, code),
                describe(what));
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
        return sqliteError(sqlite, "Unable to fetch row", QSqlError::ConnectionError, code);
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
        refused(sqliteStepError(code), describe(what));
    }

    // Text for a PostgreSQL parameter: UTF-8, never null. The server takes no
    // NUL character in text; such a value is refused here.
    template <typename MakeWhat>
    QByteArray postgresText(const QString& value, MakeWhat&& makeWhat) const {
        if (value.contains(QChar(0))) {
            refused(QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                              QStringLiteral("a text value holds the character U+0000"),
                              QSqlError::StatementError, QStringLiteral("22021")),
                    makeWhat());
        }
        return value.toUtf8();
    }

    // Streams the delivery rows of `batch`, one result per row as they come.
    // Returns nullopt, having asked for no row, where a listed field is of a
    // type that only the driver turns into its text.
    std::optional<qint64> postgresDeliveryRows(const QString& batch,
                                               const std::function<void(const DeliveryRow&)>& row,
                                               const QString& what) {
        const PostgresApi& api = *postgres.api;
        PGconn* const connection = postgres.connection;
        const auto fail = [&](const PGresult* result, const char* step) {
            refused(postgresError(postgres, result, step), what);
        };
        // The unnamed statement, made anew each time: a field's type may have
        // changed since the last list.
        const PostgresResult made(
            api.prepare(connection, "",
                        numberedPlaceholders(schema::deliverySql(shape)).constData(), 0, nullptr),
            api.clear);
        if (api.resultStatus(made.get()) != PGRES_COMMAND_OK) {
            fail(made.get(), "Unable to prepare statement");
        }
        const PostgresResult description(api.describePrepared(connection, ""), api.clear);
        if (api.resultStatus(description.get()) != PGRES_COMMAND_OK) {
            fail(description.get(), "Unable to create query");
        }
        if (!std::all_of(kDeliveryColumns.begin(), kDeliveryColumns.end(), [&](int column) {
                return readAsSent(api.ftype(description.get(), column));
            })) {
            return std::nullopt;
        }
        const QByteArray value = postgresText(batch, [&] { return what; });
        const char* const parameters[] = {value.isNull() ? "" : value.constData()};
        if (api.sendQueryPrepared(connection, "", 1, parameters, nullptr, nullptr, 0) == 0) {
            fail(nullptr, "Unable to send query");
        }
        api.setSingleRowMode(connection); // without it the rows come in one result
        // Whatever ends the reading, the connection is left with no answer pending.
        const auto drain = qScopeGuard([&] {
            while (PGresult* left = api.getResult(connection)) {
                api.clear(left);
            }
        });
        qint64 count = 0;
        DeliveryRow values;
        while (PGresult* next = api.getResult(connection)) {
            const PostgresResult rows(next, api.clear);
            const ExecStatusType status = api.resultStatus(rows.get());
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
                fail(rows.get(), "Unable to get result");
            }
            const int received = api.ntuples(rows.get());
            for (int index = 0; index < received; ++index) {
                for (std::size_t field = 0; field < values.size(); ++field) {
                    readPostgresField(api, rows.get(), index, kDeliveryColumns[field],
                                      values[field]);
                }
                row(values);
                ++count;
            }
        }
        return count;
    }

    void configureSqlite() {
        // WAL with full sync: a stored record survives a crash or power loss
        // once the statement that stored it has returned.
        run(QStringLiteral("PRAGMA journal_mode = WAL"),
            QStringLiteral("switching to WAL journaling"));
        run(QStringLiteral("PRAGMA synchronous = FULL"),
            QStringLiteral("switching to synchronous writes"));
    }
};

} // namespace oplever
