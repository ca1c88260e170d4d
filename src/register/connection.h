#pragma once

#include "register/location.h"

#include "register/engine_error.h"

#include <QString>
#include <QVariant>

#include <cstdint>

// Connecting to the register's engine, and what its failures mean.
namespace oplever::connection {

// How long a statement waits for another workstation's lock before it gives up.
inline constexpr int kLockWaitSeconds = 60;

// The engine's reason, on one line; empty where it gives none.
QString errorText(const EngineError& error);

// Text goes in as text: an empty batch box is the empty text, never SQL NULL.
QVariant text(const QString& value);

bool isUniqueViolation(Engine engine, const EngineError& error);
bool isDiskFull(Engine engine, const EngineError& error);
bool isLockTimeout(Engine engine, const EngineError& error);
// A rule of the table (CHECK) refused a value.
bool isCheckViolation(Engine engine, const EngineError& error);
// The server undid the statement to end a wait between two transactions
// (PostgreSQL's deadlock or serialization failure): it may be tried again.
bool isDeadlock(const EngineError& error);
// How many times such a statement is tried in all, and the short pause,
// different each time, before it is tried again.
inline constexpr int kMostTries = 5;
void pauseBeforeTryingAgain();
// A value does not fit its field: too long, or not a number where one is wanted.
bool isValueMisfit(Engine engine, const EngineError& error);

// How a connection may use its register. ReadOnlyUnlocked is ReadOnly on an
// SQLite register that no connection has open (no write-ahead log beside
// it): the file is read as it stands, without locks and without making the
// log and its index, which would stand beside the register owned by this
// user and keep its owner from writing it. Such a reader must see for itself
// when a writer changes the file meanwhile (see FileStamp).
enum class OpenMode { ReadWrite, Create, ReadOnly, ReadOnlyUnlocked };

// Whether an SQLite register has its write-ahead log beside it: some
// connection has it open, or left it so.
bool hasWriteAheadLog(const QString& sqlitePath);

// What tells that a file was written: where it lies, its size and when it
// was last written, to the nanosecond.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t writtenNs = 0;
    bool operator==(const FileStamp&) const = default;
};
// The file's stamp now; one that never matches where it cannot be read.
FileStamp stampOf(const QString& path);

} // namespace oplever::connection
