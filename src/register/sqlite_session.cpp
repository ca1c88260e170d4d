#include "register/sqlite_session.h"

#include "register/schema.h"

#include <algorithm>

namespace oplever {

using namespace engine;

std::optional<std::vector<std::optional<QString>>> SqliteSession::batchNumbers() {
    std::vector<std::optional<QString>> numbers;
    const QString what = QStringLiteral("reading the batch numbers");
    {
        // Sized once from the highest rowid, a look-up in the table's tree:
        // on a table of many batches, growing step by step costs more than
        // the read itself. Beyond the cap it grows as usual.
        constexpr qint64 kMostReserved = qint64(1) << 20;
        SqliteStatement highest;
        preparedSqlite(highest, schema::highestBatchKeySql(shape), what);
        if (stepSqlite(highest, what)) {
            numbers.reserve(static_cast<std::size_t>(
                std::clamp<qint64>(sqlite3_column_int64(highest.statement, 0), 0, kMostReserved)));
        }
    }
    SqliteStatement statement;
    preparedSqlite(statement, schema::batchNumbersSql(shape), what);
    while (stepSqlite(statement, what)) {
        QString number;
        if (readSqliteColumn(statement.statement, 0, number)) {
            numbers.emplace_back(std::nullopt);
        } else {
            numbers.emplace_back(std::move(number));
        }
    }
    return numbers;
}

std::optional<qint64> SqliteSession::deliveryRows(
    const QString& batch, const std::function<void(const DeliveryRow&)>& row, const QString& what) {
    qint64 count = 0;
    DeliveryRow values;
    SqliteStatement statement;
    preparedSqlite(statement, schema::deliverySql(shape), what);
    bindSqliteText(statement, 1, batch, what);
    while (stepSqlite(statement, what)) {
        for (std::size_t field = 0; field < values.size(); ++field) {
            readSqliteColumn(statement.statement, kDeliveryColumns[field], values[field]);
        }
        row(values);
        ++count;
    }
    return count;
}

} // namespace oplever
