#pragma once

#include <QSqlDatabase>

#include <libpq-fe.h>

struct sqlite3;

namespace oplever {

// The SQLite connection under Qt's driver, for reads of many rows and the
// statements run once per file: the driver turns every value into a QVariant
// and UTF-16, which costs more than the work itself. Null unless the driver
// uses the very SQLite library this program calls, so a handle never crosses
// from one copy of the library into another.
sqlite3* sharedSqliteHandle(const QSqlDatabase& db);

// The libpq functions the register calls directly, taken from the library that
// Qt's driver loaded: linking libpq would load it and its two dozen
// dependencies into every start, SQLite ones included.
struct PostgresApi {
    decltype(&PQexecParams) execParams;
    decltype(&PQsendQueryParams) sendQueryParams;
    decltype(&PQsetSingleRowMode) setSingleRowMode;
    decltype(&PQgetResult) getResult;
    decltype(&PQresultStatus) resultStatus;
    decltype(&PQresultErrorField) resultErrorField;
    decltype(&PQntuples) ntuples;
    decltype(&PQftype) ftype;
    decltype(&PQgetisnull) getisnull;
    decltype(&PQgetvalue) getvalue;
    decltype(&PQgetlength) getlength;
    decltype(&PQclear) clear;
    decltype(&PQerrorMessage) errorMessage;
    decltype(&PQstatus) status;
};

// Likewise the PostgreSQL connection, for the delivery rows (the driver
// makes a result per row) and an intake group's statements (the driver
// prepares and later drops each, two round trips more).
struct SharedPostgres {
    PGconn* connection = nullptr;
    const PostgresApi* api = nullptr; // set wherever `connection` is
};
SharedPostgres sharedPostgresHandle(const QSqlDatabase& db);

} // namespace oplever
