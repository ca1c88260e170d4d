#pragma once

// The register's state: its connection through Qt's driver and, where it
// pays, the engine's own path under it. Private to the register.

#include "common/failure.h"
#include "register/connection.h"
#include "register/engine_session.h"
#include "register/qt_session.h"
#include "register/register.h"
#include "register/schema.h"

#include <memory>
#include <optional>

namespace oplever {

using namespace connection;

// Thrown where a rule of the table (CHECK) refused the value marking a record.
struct CheckRefusal {};

struct Register::Impl {
    explicit Impl(const RegisterLocation& location) : driver(location) {}
    ~Impl() { release(); }

    RegisterShape shape;
    // reserve1 as a number: 1, or -1 where the register keeps Jet's -1/0;
    // worked out at the first mark.
    std::optional<int> yesNumber;
    QtSession driver;
    // The engine's own path for the reads it serves faster, if any.
    std::unique_ptr<EngineSession> own;
    bool closed = false;

    void release() {
        own.reset();
        driver.release();
    }

    QString where() const { return driver.where(); }

    // Sets reserve1 of `count` drawings from `first` to `yes` (1 or -1; a
    // boolean field takes true). Throws CheckRefusal where a rule of the table
    // refuses that value.
    template <typename MakeWhat>
    void mark(const DrawingRef* first, int count, int yes, MakeWhat&& makeWhat) {
        QSqlQuery& query = driver.kept(schema::markRegisteredSql(shape, count), makeWhat);
        const bool sqliteKeys = shape.engine == Engine::Sqlite;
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
        // Two workstations marking the same records at once may each wait
        // for the other; the server then undoes one mark, which is tried
        // again: a mark changes nothing but reserve1, whenever it runs.
        for (int tried = 1;; ++tried) {
            if (query.exec()) {
                break;
            }
            const QSqlError error = query.lastError();
            query.finish();
            if (isCheckViolation(shape.engine, error)) {
                throw CheckRefusal{};
            }
            if (tried == connection::kMostTries || !isDeadlock(error)) {
                driver.refused(error, makeWhat());
            }
            connection::pauseBeforeTryingAgain();
        }
        query.finish();
    }
};

} // namespace oplever
