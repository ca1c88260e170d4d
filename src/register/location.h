#pragma once

#include <QString>

namespace oplever {

enum class Engine { Sqlite, Postgres };

// Where the register lives: an SQLite file, or a database on a PostgreSQL server.
struct RegisterLocation {
    Engine engine = Engine::Sqlite;
    QString sqlitePath; // absolute path of the SQLite file

    QString host; // PostgreSQL server: host name or address
    int port = 5432;
    QString user;
    QString password; // empty: libpq looks in PGPASSWORD and the password file
    QString database;

    // An SQLite file path, or postgresql://user[:password]@host[:port]/dbname.
    // Throws SettingInvalid on a URL that cannot be used.
    static RegisterLocation parse(const QString& text);

    // The location for messages: a URL never shows its password.
    QString display() const;
};

} // namespace oplever
