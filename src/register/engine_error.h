#pragma once

#include <QString>

namespace oplever {

// What the engine said when a statement or the connection failed.
struct EngineError {
    // Connection: the statement could not be carried out (the link broke,
    // the file could not be read); Statement: the engine refused it.
    enum class Kind { Statement, Connection };
    Kind kind = Kind::Statement;
    QString code; // SQLite: its result code as digits; PostgreSQL: the SQLSTATE
    QString text; // the engine's own words
    QString step; // what was being done, for where the engine gives no words

    bool isValid() const { return !code.isEmpty() || !text.isEmpty() || !step.isEmpty(); }
};

} // namespace oplever
