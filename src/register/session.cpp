/*
 * Picks the session for a register's engine and gives the engine-neutral paths of Session:
 * streaming a batch's checksums, reading catalog rows, and plain versions of the combined calls
 * that run their steps one after another instead of in one round trip. Each path prepares through
 * the engine's session, binds values in order, runs, reads the rows and then checks lastError.
 * refuseOpening turns the engine's words about a connection that would not open into one of three
 * failures.
 */
#include "register/session.h"

#include "common/translation.h"
#include "register/postgres_session.h"
#include "register/schema.h"
#include "register/sqlite_session.h"

namespace oplever {

// Any engine other than Sqlite gets a PostgreSQL session.
std::unique_ptr<Session> Session::make(const RegisterLocation& location) {
    if (location.engine == Engine::Sqlite) {
        return std::make_unique<SqliteSession>(location);
    }
    return std::make_unique<PostgresSession>(location);
}

// Column 0 is the row's TIFFNUMMER and column 1 its SHA256; count adds to whatever checksums held
// already, so the result is a running total across calls.
qint64 Session::checksumsOf(const QString& batch, Checksums& checksums) {
    const std::unique_ptr<Query> query =
        prepare(schema::batchFingerprintsSql(*shape, true), checksums.what);
    query->addBindValue(connection::text(batch));
    exec(*query, checksums.what);
    while (query->next()) {
        checksums.each(query->value(0).toString(), query->value(1).toString());
        ++checksums.count;
    }
    // next() also gives false on a failure, so a stream that broke off midway is told apart from
    // one that ended here.
    if (query->lastError().isValid()) {
        refused(query->lastError(), checksums.what);
    }
    return checksums.count;
}

// Up to three round trips (BEGIN, the statement, COMMIT); run throws where BEGIN or COMMIT fails,
// while a failing statement only gives false.
bool Session::execThenCommit(Query& query, const QString& what, bool begin) {
    if (begin) {
        run(QStringLiteral("BEGIN"), what);
    }
    if (!query.exec()) {
        return false;
    }
    run(QStringLiteral("COMMIT"), what);
    return true;
}

std::vector<std::optional<DrawingRef>>
Session::execThenFind(Query& query, const QString& what, const QStringList& names,
                      const std::function<QString()>& lookingUp, QStringList* keys) {
    exec(query, what);
    return findDrawings(names, lookingUp, keys);
}

std::vector<std::optional<QString>> Session::batchNumbersAfter(const QString& before,
                                                               const QString& what) {
    run(before, what);
    return batchNumbers();
}

std::vector<QVariantList> Session::catalogRows(const QString& sql, const QVariantList& values) {
    const QString what = RegisterText::tr("reading its tables and fields");
    const std::unique_ptr<Query> query = prepare(sql, what);
    for (const QVariant& value : values) {
        query->addBindValue(value);
    }
    exec(*query, what);
    std::vector<QVariantList> rows;
    // Every column of every row is kept as a QVariant, in column order.
    const int columns = query->columnCount();
    while (query->next()) {
        QVariantList row;
        for (int column = 0; column < columns; ++column) {
            row.push_back(query->value(column));
        }
        rows.push_back(std::move(row));
    }
    if (query->lastError().isValid()) {
        refused(query->lastError(), what);
    }
    return rows;
}

void refuseOpening(const RegisterLocation& location, const QString& reason) {
    // why is the engine's reason as errorText renders it, and every test below reads that text.
    const QString why = connection::errorText(EngineError{{}, {}, reason, {}});
    const QString where = quoted(location.display());
    if (location.engine == Engine::Postgres) {
        if (why.contains(QLatin1String("password authentication failed")) ||
            why.contains(QLatin1String("no password supplied")) ||
            why.contains(QLatin1String("authentication failed"))) {
            throw Failure(FailureCode::RegisterLoginRefused,
                          RegisterText::tr("The register server refused the login for %1. "
                                           "Check the user name and the password (PGPASSWORD "
                                           "or the password file ~/.pgpass).")
                              .arg(where),
                          why);
        }
        // Not a certificate file that does not exist, whatever its path.
        const qsizetype named = why.indexOf(QLatin1String("database \""));
        const qsizetype told =
            named < 0 ? -1 : why.indexOf(QLatin1String("\" does not exist"), named + 10);
        // named + 10 skips the ten characters of `database "`; for `database "reg" does not
        // exist`, named is 0 and told is 13, and the span `database "reg` holds no line break, so
        // it counts as a missing database.
        if (told >= 0 && !why.mid(named, told - named).contains(QLatin1Char('\n'))) {
            throw Failure::withCommandAdvice(
                FailureCode::RegisterMissing,
                RegisterText::tr("The register database %1 does not exist.").arg(where),
                RegisterText::tr("Create it on the server (createdb), then run oplever "
                                 "init-register."),
                why);
        }
    }
    // Every other PostgreSQL reason, and every SQLite one, ends as an unreachable register.
    throw Failure(FailureCode::RegisterUnreachable,
                  RegisterText::tr("The register %1 cannot be opened. Check that "
                                   "the server or drive that holds it can be "
                                   "reached, then try again.")
                      .arg(where),
                  why);
}

} // namespace oplever
