#pragma once

// An engine's own connection under Qt's driver, for the statements where the
// driver's conversions cost more than the work: the batch numbers of a start,
// the rows of a delivery list, and on SQLite an intake group's lookup and
// records. Each gives nullopt (or false) where this engine's path does not
// serve it; the register then runs the statement through the driver.

#include "register/register.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace oplever {

// The fields of the delivery query that a delivery line holds: columns 2 to 9
// of the ten selected (DRAGERNUMMER and BATCHNUMMER are not written).
inline constexpr std::array<int, 8> kDeliveryColumns{2, 3, 4, 5, 6, 7, 8, 9};

class QtSession;

class EngineSession {
  public:
    virtual ~EngineSession() = default;

    virtual std::optional<std::vector<std::optional<QString>>> batchNumbers() {
        return std::nullopt;
    }
    // Register::findDrawings for a statement's worth of names.
    virtual std::optional<std::vector<std::optional<DrawingRef>>>
    findDrawings(const QStringList& names, const std::function<QString()>& what) {
        (void)names, (void)what;
        return std::nullopt;
    }
    // findDrawings, and each name's key as the lookup compares it, into
    // `keys` (PostgreSQL: the server's; see Register::findDrawings).
    virtual std::optional<std::vector<std::optional<DrawingRef>>>
    findDrawingsAndKeys(const QStringList& names, const std::function<QString()>& what,
                        QStringList& keys) {
        (void)names, (void)what, (void)keys;
        return std::nullopt;
    }
    // Stores `count` records from `first` that set the same fields, in one
    // statement, into `stored`; false where this path does not serve it. An
    // error of the statement goes to `refuse`, which names the misfit value.
    virtual bool storeRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                              std::size_t count, std::vector<std::optional<DrawingRef>>& stored,
                              const std::function<QString()>& what,
                              const std::function<void(const QSqlError&)>& refuse) {
        (void)records, (void)first, (void)count, (void)stored, (void)what, (void)refuse;
        return false;
    }

    // Streams the delivery rows of `batch` to `row`; gives how many there were.
    virtual std::optional<qint64> deliveryRows(const QString& batch,
                                               const std::function<void(const DeliveryRow&)>& row,
                                               const QString& what) = 0;

    // The engine's own path for this register, or none where the driver
    // uses another copy of the engine's library.
    static std::unique_ptr<EngineSession> under(const QtSession& driver,
                                                const RegisterShape& shape);
};

} // namespace oplever
