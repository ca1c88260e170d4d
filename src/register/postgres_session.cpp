#include "register/postgres_session.h"

#include "register/schema.h"

#include <QScopeGuard>

#include <algorithm>

namespace oplever {

using namespace engine;

std::optional<qint64> PostgresSession::deliveryRows(
    const QString& batch, const std::function<void(const DeliveryRow&)>& row, const QString& what) {
    const PostgresApi& api = *postgres.api;
    PGconn* const connection = postgres.connection;
    const auto fail = [&](const PGresult* result, const char* step) {
        refused(postgresError(postgres, result, step), what);
    };
    // The unnamed statement, made anew each time: a field's type may have
    // changed since the last list. Made by a call that waits for its answer,
    // which also takes in what the driver left unread on the connection.
    const PostgresResult made(
        api.prepare(connection, "", numberedPlaceholders(schema::deliverySql(shape)).constData(), 0,
                    nullptr),
        api.clear);
    if (api.resultStatus(made.get()) != PGRES_COMMAND_OK) {
        fail(made.get(), "Unable to prepare statement");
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
        if (count == 0 &&
            !std::all_of(kDeliveryColumns.begin(), kDeliveryColumns.end(),
                         [&](int column) { return readAsSent(api.ftype(rows.get(), column)); })) {
            return std::nullopt; // no row given yet: the driver reads them all
        }
        const int received = api.ntuples(rows.get());
        for (int index = 0; index < received; ++index) {
            for (std::size_t field = 0; field < values.size(); ++field) {
                readPostgresField(api, rows.get(), index, kDeliveryColumns[field], values[field]);
            }
            row(values);
            ++count;
        }
    }
    return count;
}

} // namespace oplever
