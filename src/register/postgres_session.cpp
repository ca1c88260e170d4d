/*
 * Reads batch numbers, streams a batch's delivery rows, looks up drawings by name and stores new
 * records, all through libpq. Each method asks the schema for its SQL, rewrites it with
 * numberedPlaceholders, runs it with text parameters and decodes the PGresult by column position.
 * The private run() backs batchNumbers, findDrawings and storeRecords, and it retries a statement
 * the server undid in a deadlock. deliveryRows drives libpq itself so that it can stream rows and,
 * given checksums, pipeline a second query. foundIn and batchNumbersOf only decode a result, so
 * execThenFind and batchNumbersAfter use them too.
 */
#include "register/postgres_session.h"

#include "register/connection.h"
#include "register/schema.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace oplever {

using namespace engine;

std::vector<std::optional<QString>> PostgresSession::batchNumbers() {
    // Only the error message uses this text.
    const QString what = RegisterText::tr("reading the batch numbers");
    const PostgresResult result =
        run(numberedPlaceholders(schema::batchNumbersSql(*shape)), {}, PGRES_TUPLES_OK,
            [&](const EngineError& error) { refused(error, what); });
    return batchNumbersOf(result.get());
}

std::vector<std::optional<QString>> PostgresSession::batchNumbersOf(const PGresult* result) {
    std::vector<std::optional<QString>> numbers;
    // Only column 0 is read, one entry per row.
    const int rows = PQntuples(result);
    numbers.reserve(static_cast<std::size_t>(rows));
    QString number;
    for (int row = 0; row < rows; ++row) {
        // A NULL batch number stays an empty optional, so it differs from an empty string.
        if (PQgetisnull(result, row, 0) != 0) {
            numbers.emplace_back(std::nullopt);
        } else {
            // `number` is reused for every row, and emplace_back stores a copy of it.
            readPostgresField(result, row, 0, number);
            numbers.emplace_back(number);
        }
    }
    return numbers;
}

qint64 PostgresSession::deliveryRows(const QString& batch,
                                     const std::function<void(const DeliveryRow&)>& row,
                                     const QString& what, Checksums* checksums) {
    PGconn* const connection = this->connection(what);
    const auto fail = [&](const PGresult* result, const char* step) {
        refused(postgresError(connection, result, step), what);
    };
    // The unnamed statement, parsed anew each time (a field's type may have
    // changed since the last list), sent with its value in one round trip.
    // With the checksums, both statements travel in one pipeline.
    const QByteArray value = postgresText(batch, [&] { return what; });
    // A null QByteArray would go to libpq as a null pointer, which means SQL NULL, so "" is passed
    // to compare as empty text.
    const char* const parameters[] = {value.isNull() ? "" : value.constData()};
    const bool pipeline = checksums != nullptr;
    if (pipeline && PQenterPipelineMode(connection) == 0) {
        fail(nullptr, "Unable to enter pipeline mode");
    }
    // Whatever ends the reading, the connection is left with no answer pending.
    const auto drain = qScopeGuard([&] {
        while (PGresult* left = PQgetResult(connection)) {
            PQclear(left);
        }
        engine::leavePipeline(connection);
    });
    // The checksum query is sent first, so its whole answer is read before the delivery rows.
    if (pipeline &&
        PQsendQueryParams(
            connection,
            numberedPlaceholders(schema::batchFingerprintsSql(*shape, true)).constData(), 1,
            nullptr, parameters, nullptr, nullptr, 0) == 0) {
        fail(nullptr, "Unable to send query");
    }
    if (PQsendQueryParams(connection, numberedPlaceholders(schema::deliverySql(*shape)).constData(),
                          1, nullptr, parameters, nullptr, nullptr, 0) == 0) {
        fail(nullptr, "Unable to send query");
    }
    if (pipeline) {
        if (PQpipelineSync(connection) == 0) {
            fail(nullptr, "Unable to send query");
        }
        // The first result in the pipeline is the checksum query's.
        const PostgresResult sums(PQgetResult(connection), PQclear);
        if (PQresultStatus(sums.get()) != PGRES_TUPLES_OK) {
            refused(postgresError(connection, sums.get(), "Unable to get result"), checksums->what);
        }
        QString name;
        QString sha256;
        // Column 0 is the name and column 1 the SHA-256 text. Each pair is passed to `each`, and
        // `count` goes up by one.
        for (int index = 0; index < PQntuples(sums.get()); ++index) {
            readPostgresField(sums.get(), index, 0, name);
            readPostgresField(sums.get(), index, 1, sha256);
            checksums->each(name, sha256);
            ++checksums->count;
        }
        PQclear(PQgetResult(connection)); // the end of the checksums' answer
    }
    // The checksum answer has already been read, so single-row mode applies to the delivery query.
    PQsetSingleRowMode(connection); // without it the rows come in one result
    qint64 count = 0;
    DeliveryRow values;
    // In single-row mode each PGRES_SINGLE_TUPLE result holds one row. A final PGRES_TUPLES_OK
    // with no rows ends the query, followed by a null result, or by the sync result when
    // pipelined.
    while (PGresult* next = PQgetResult(connection)) {
        const PostgresResult rows(next, PQclear);
        const ExecStatusType status = PQresultStatus(rows.get());
        if (status == PGRES_PIPELINE_SYNC) {
            break;
        }
        // A failure can come part way through. The rows already passed to `row` stay delivered,
        // and the guard drains the rest.
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            fail(rows.get(), "Unable to get result");
        }
        const int received = PQntuples(rows.get());
        for (int index = 0; index < received; ++index) {
            // kDeliveryColumns maps each DeliveryRow slot to its result column. The same `values`
            // is refilled for every row, so `row` must copy anything it keeps.
            for (std::size_t field = 0; field < values.size(); ++field) {
                readPostgresField(rows.get(), index, kDeliveryColumns[field], values[field]);
            }
            row(values);
            ++count;
        }
    }
    // The number of rows passed to `row`, not counting the checksum rows.
    return count;
}

PostgresResult PostgresSession::run(const QByteArray& sql, const std::vector<QByteArray>& values,
                                    ExecStatusType expected,
                                    const std::function<void(const EngineError&)>& refuse) const {
    // An empty `what`, so a closed connection is refused without naming any task.
    PGconn* const connection = this->connection(QString());
    std::vector<const char*> parameters;
    parameters.reserve(values.size());
    for (const QByteArray& value : values) {
        // No parameter reaches the server as NULL. A null value becomes empty text.
        parameters.push_back(value.isNull() ? "" : value.constData());
    }
    // The unnamed statement: parsed, run and answered in one round trip. It
    // commits by itself, so one the server undid to end a wait between two
    // workstations is tried again; within a transaction tried again as a
    // whole, the transaction is (the server has aborted it).
    for (int tried = 1;; ++tried) {
        PostgresResult result(PQexecParams(connection, sql.constData(),
                                           static_cast<int>(parameters.size()), nullptr,
                                           parameters.data(), nullptr, nullptr, 0),
                              PQclear);
        if (PQresultStatus(result.get()) == expected) {
            return result;
        }
        const EngineError error = postgresError(connection, result.get(), "Unable to create query");
        // A statement is tried again only when the server ended it as a deadlock, for at most
        // kMostTries attempts in all. Inside a transaction that is retried as a whole it is never
        // tried again on its own, because the server has aborted that transaction.
        if (tried == connection::kMostTries || !connection::isDeadlock(error) ||
            retriedTransaction) {
            refuse(error);
        }
        // The loop starts the next attempt after this pause.
        connection::pauseBeforeTryingAgain();
    }
}

std::vector<std::optional<DrawingRef>>
PostgresSession::findDrawings(const QStringList& names, const std::function<QString()>& what,
                              QStringList* keys) {
    const PostgresResult result =
        run(lookupStatement(), {postgresText(schema::textArray(names), what)}, PGRES_TUPLES_OK,
            [&](const EngineError& error) { refused(error, what()); });
    return foundIn(result.get(), names, keys);
}

const QByteArray& PostgresSession::lookupStatement() {
    // Built from the shape on first use and kept for the life of the session. It serves any number
    // of names, because they arrive as one array.
    if (lookupSql.isEmpty()) {
        lookupSql = numberedPlaceholders(schema::findDrawingsSql(*shape, 0));
    }
    return lookupSql;
}

std::vector<std::optional<DrawingRef>>
PostgresSession::foundIn(const PGresult* result, const QStringList& names, QStringList* keys) {
    std::vector<std::optional<DrawingRef>> found(static_cast<std::size_t>(names.size()));
    QStringList served = names; // each replaced by the server's key below
    const int rows = PQntuples(result);
    for (int row = 0; row < rows; ++row) {
        // Column 0 is the name's position in `names`. A row whose position falls outside 0 to size
        // - 1 is skipped.
        const qsizetype at = QByteArrayView(PQgetvalue(result, row, 0)).toLongLong();
        if (at < 0 || at >= names.size()) {
            continue;
        }
        // Column 2 is the server's key for that name, so `served` ends up holding the server's
        // keys where there are rows and the given names elsewhere.
        readPostgresField(result, row, 2, served[at]);
        std::optional<DrawingRef>& slot = found[static_cast<std::size_t>(at)];
        // A position is marked found only when column 3 is not NULL, and only the first such row
        // for a position counts. Example: names ["A","B"] and a row (1, "7", "b", non-NULL) set
        // found[1] to {0, "B", "7"} and served[1] to "b".
        if (!slot && PQgetisnull(result, row, 3) == 0) {
            DrawingRef drawing{0, names[at], QString()};
            readPostgresField(result, row, 1, drawing.batchnummer);
            slot = std::move(drawing);
        }
    }
    // The keys are added after whatever the caller already has in the list.
    if (keys != nullptr) {
        *keys += served;
    }
    return found;
}

void PostgresSession::storeRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                                   std::size_t count,
                                   std::vector<std::optional<DrawingRef>>& stored,
                                   const std::function<QString()>& what,
                                   const std::function<void(const EngineError&)>& refuse) {
    // The insert statement is built once from the shape and then reused for every call.
    if (insertSql.isEmpty()) {
        insertSql = numberedPlaceholders(schema::insertDrawingsSql(*shape, true, 0));
    }
    std::vector<QByteArray> arrays;
    // The records from first to first + count - 1 become text arrays, one per parameter, and any
    // NUL in them is refused under what().
    for (const QString& array : schema::recordArrays(records, first, count)) {
        arrays.push_back(postgresText(array, what));
    }
    const PostgresResult result = run(insertSql, arrays, PGRES_TUPLES_OK, refuse);
    QHash<QString, std::size_t> byName;
    byName.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = first; i < first + count; ++i) {
        // When two records share a storedKey, the later index wins.
        byName.insert(storedKey(records[i].tiffnummer), i);
    }
    QString name;
    const int rows = PQntuples(result.get());
    for (int row = 0; row < rows; ++row) {
        readPostgresField(result.get(), row, 0, name);
        // Each row returned names a stored record, and storedKey matches that name to its record
        // the same way it matched the input. Slots for records with no row keep their earlier
        // value.
        const auto at = byName.constFind(storedKey(name));
        if (at != byName.constEnd()) {
            stored[*at] = DrawingRef{0, records[*at].tiffnummer, records[*at].batchnummer};
        }
    }
}

} // namespace oplever
