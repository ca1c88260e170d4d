#include "register/qt_session.h"

#include "common/translation.h"

namespace oplever {

using namespace connection;

void QtSession::open(connection::OpenMode mode) {
    connectionName_ = nextConnectionName();
    unlockedSince.reset();
    if (mode == OpenMode::ReadOnly && location.engine == Engine::Sqlite &&
        !hasWriteAheadLog(location.sqlitePath)) {
        // Stamped before it opens: a write from then on is seen.
        unlockedSince = stampOf(location.sqlitePath);
        mode = OpenMode::ReadOnlyUnlocked;
    }
    db = connect(location, connectionName_, mode);
    if (mode == OpenMode::ReadOnly || mode == OpenMode::ReadOnlyUnlocked) {
        // Nothing on this connection may change the register.
        if (location.engine == Engine::Postgres) {
            run(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"),
                RegisterText::tr("opening it for reading only"));
        }
        return;
    }
    if (location.engine == Engine::Sqlite) {
        // WAL with full sync: a stored record survives a crash or power loss
        // once the statement that stored it has returned. A file that is not
        // an SQLite database fails here, on its first read.
        const QString what = RegisterText::tr("opening it");
        run(QStringLiteral("PRAGMA journal_mode = WAL"), what);
        run(QStringLiteral("PRAGMA synchronous = FULL"), what);
    }
}

void QtSession::release() {
    // The driver closes the connection only once every statement on it is finalized.
    keptStatements.clear();
    if (db.isValid()) {
        db.close();
    }
    db = QSqlDatabase();
    if (!connectionName_.isEmpty()) {
        QSqlDatabase::removeDatabase(connectionName_);
        connectionName_.clear();
    }
}

std::vector<QVariantList> QtSession::catalogRows(const QString& sql, const QVariantList& values) {
    const QString what = RegisterText::tr("reading its tables and fields");
    // A table's key in the catalog is a number the catalog gave: written
    // into the statement, the query takes one round trip instead of three
    // (prepare, run, deallocate).
    QString text = sql;
    bool numbersOnly = true;
    for (const QVariant& value : values) {
        const int type = value.metaType().id();
        const bool number = type == QMetaType::Int || type == QMetaType::UInt ||
                            type == QMetaType::LongLong || type == QMetaType::ULongLong;
        numbersOnly = numbersOnly && number;
        if (number) {
            text.replace(text.indexOf(QLatin1Char('?')), 1, value.toString());
        }
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (numbersOnly) {
        exec(query, text, what);
    } else {
        query = prepare(sql, what);
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        exec(query, what);
    }
    std::vector<QVariantList> rows;
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < columns; ++column) {
            row.push_back(query.value(column));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace oplever
