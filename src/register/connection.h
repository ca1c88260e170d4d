#pragma once

#include "register/location.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

// Connecting to the register's engine, and what its failures mean.
namespace oplever::connection {

// How long a statement waits for another workstation's lock before it gives up.
inline constexpr int kLockWaitSeconds = 60;

QString nextConnectionName();

// The engine's reason, on one line; empty where it gives none.
QString errorText(const QSqlError& error);

// Text goes in as text: an empty batch box is the empty text, never SQL NULL.
QVariant text(const QString& value);

bool isUniqueViolation(Engine engine, const QSqlError& error);
bool isDiskFull(Engine engine, const QSqlError& error);
bool isLockTimeout(Engine engine, const QSqlError& error);
// A rule of the table (CHECK) refused a value.
bool isCheckViolation(Engine engine, const QSqlError& error);
// The server undid the statement to end a wait between two transactions
// (PostgreSQL's deadlock or serialization failure): it may be tried again.
bool isDeadlock(const QSqlError& error);
// How many times such a statement is tried in all, and the short pause,
// different each time, before it is tried again.
inline constexpr int kMostTries = 5;
void pauseBeforeTryingAgain();
// A value does not fit its field: too long, or not a number where one is wanted.
bool isValueMisfit(Engine engine, const QSqlError& error);

// Opens a connection without checking the structure. `allowCreate` lets
// SQLite make a missing file (init-register only).
// How a connection may use its register.
enum class OpenMode { ReadWrite, Create, ReadOnly };
QSqlDatabase connect(const RegisterLocation& location, const QString& name, OpenMode mode);

} // namespace oplever::connection
