#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace oplever {

enum class Engine { Sqlite, Postgres };

// Where the register lives: an SQLite file, or a database on a PostgreSQL server.
struct RegisterLocation {
    Engine engine = Engine::Sqlite;
    QString sqlitePath; // absolute path of the SQLite file

    // PostgreSQL: what the URL leaves out is not set here, so that libpq
    // takes it from its environment (PGHOST, PGPORT, PGUSER, PGDATABASE, a
    // service) or its defaults, as psql does.
    QString host;  // host name or address; empty where not given, or given in `parameters`
    int port = -1; // -1: not given
    QString user;
    QString password; // empty: libpq looks in PGPASSWORD and the password file
    QString database;
    // libpq connection parameters from the URL's query, in the URL's order
    // (sslmode, sslrootcert, ...); each key once, never a password.
    QList<std::pair<QString, QString>> parameters;

    // An SQLite file path, or
    // postgresql://[user[:password]@][host][:port][/dbname][?key=value&...]. Throws SettingInvalid
    // on a URL that cannot be used.
    static RegisterLocation parse(const QString& text);

    // The keys a URL's query may hold.
    static const QStringList& acceptedParameters();

    // The value of the connection parameter `key`, or a null QString.
    QString parameter(const QString& key) const;

    // The location for messages: a URL never shows its password.
    QString display() const;
};

} // namespace oplever
