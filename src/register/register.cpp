#include "register/register.h"

#include "common/failure.h"
#include "register/engine_handles.h"
#include "register/schema.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVarLengthArray>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <type_traits>
#include <vector>

namespace oplever {

namespace {

// How long a start waits for another workstation's lock before it gives up.
constexpr int kLockWaitSeconds = 60;

// The fields of the delivery query that a delivery line holds: columns 2 to 9
// of the ten selected (DRAGERNUMMER and BATCHNUMMER are not written).
constexpr std::array<int, 8> kDeliveryColumns{2, 3, 4, 5, 6, 7, 8, 9};

std::atomic<bool> directEngineAccess{true};

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("oplever-register-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString driverName(Engine engine) {
    return engine == Engine::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString driverPackage(Engine engine) {
    return engine == Engine::Sqlite ? QStringLiteral("libqt6sql6-sqlite")
                                    : QStringLiteral("libqt6sql6-psql");
}

QString errorText(const QSqlError& error) {
    // One line: libpq breaks its texts over lines and may end them with an
    // empty "()" where an error code would stand.
    QString text = error.databaseText().simplified();
    if (text.isEmpty()) {
        text = error.driverText().simplified();
    }
    if (text.endsWith(QLatin1String("()"))) {
        text.chop(2);
        text = text.trimmed();
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text.isEmpty() ? QStringLiteral("no reason given") : text;
}

// Text goes in as text: an empty batch box is the empty text, never SQL NULL.
QVariant text(const QString& value) {
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

bool isUniqueViolation(Engine engine, const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (engine == Engine::Postgres) {
        return code == QLatin1String("23505");
    }
    return (code == QLatin1String("19") || code == QLatin1String("2067") ||
            code == QLatin1String("1555")) &&
           error.databaseText().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
}

// SQLite's driver reports every failed step as a connection error; a full disk
// is the engine refusing the statement, not a register out of reach.
bool isDiskFull(Engine engine, const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return engine == Engine::Sqlite ? code == QLatin1String("13") : code == QLatin1String("53100");
}

bool isLockTimeout(Engine engine, const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (engine == Engine::Postgres) {
        return code == QLatin1String("55P03");
    }
    return code == QLatin1String("5") || code == QLatin1String("6") ||
           error.databaseText().contains(QLatin1String("locked"), Qt::CaseInsensitive);
}

// Opens a connection without checking the structure. `allowCreate` lets
// SQLite make a missing file (init-register only).
QSqlDatabase connect(const RegisterLocation& location, const QString& name, bool allowCreate) {
    const QString driver = driverName(location.engine);
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        throw Failure(FailureCode::RegisterDriverMissing,
                      QStringLiteral("The database driver %1 for the register is not installed. "
                                     "Install the package %2.")
                          .arg(driver, driverPackage(location.engine)));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    if (location.engine == Engine::Sqlite) {
        const QFileInfo file(location.sqlitePath);
        if (!allowCreate && !file.exists()) {
            throw Failure(FailureCode::RegisterMissing,
                          QStringLiteral("The register file %1 does not exist. Check the setting "
                                         "--register (OPLEVER_REGISTER), or create an empty "
                                         "register with: oplever init-register")
                              .arg(quoted(location.sqlitePath)));
        }
        if (file.exists() && !file.isFile()) {
            throw Failure(
                FailureCode::RegisterUnreachable,
                QStringLiteral("The register %1 is not a file.").arg(quoted(location.sqlitePath)));
        }
        // A URI with mode=rw opens the file without ever creating it.
        db.setDatabaseName(
            QUrl::fromLocalFile(location.sqlitePath).toString(QUrl::FullyEncoded) +
            (allowCreate ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                 .arg(kLockWaitSeconds * 1000));
    } else {
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setDatabaseName(location.database);
        db.setUserName(location.user);
        if (!location.password.isEmpty()) {
            db.setPassword(location.password);
        }
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=oplever"));
    }
    if (!db.open()) {
        const QString why = errorText(db.lastError());
        const QString where = quoted(location.display());
        if (location.engine == Engine::Postgres) {
            if (why.contains(QLatin1String("password authentication failed")) ||
                why.contains(QLatin1String("no password supplied")) ||
                why.contains(QLatin1String("authentication failed"))) {
                throw Failure(FailureCode::RegisterLoginRefused,
                              QStringLiteral("The register server refused the login for %1: %2. "
                                             "Check the user and the password (PGPASSWORD or the "
                                             "password file ~/.pgpass).")
                                  .arg(where, why));
            }
            if (why.contains(QLatin1String("does not exist")) &&
                why.contains(QLatin1String("database"))) {
                throw Failure(FailureCode::RegisterMissing,
                              QStringLiteral("The register database %1 does not exist: %2. Create "
                                             "it on the server (createdb), then run: oplever "
                                             "init-register")
                                  .arg(where, why));
            }
        }
        throw Failure(FailureCode::RegisterUnreachable,
                      QStringLiteral("The register %1 cannot be opened: %2.").arg(where, why));
    }
    return db;
}

// A failure on SQLite's own connection, described as Qt's driver describes it,
// so that it becomes the same Failure either way.
QSqlError sqliteError(sqlite3* db, const char* step, QSqlError::ErrorType type, int code) {
    return QSqlError(QString::fromLatin1(step), QString::fromUtf8(sqlite3_errmsg(db)), type,
                     QString::number(code));
}

struct SqliteStatement {
    sqlite3_stmt* statement = nullptr;
    SqliteStatement() = default;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement() { finalize(); }
    void finalize() {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
};

// Resets a kept statement when its use ends, so it holds no lock in between.
struct SqliteReset {
    sqlite3_stmt* statement;
    explicit SqliteReset(sqlite3_stmt* kept) : statement(kept) {}
    SqliteReset(const SqliteReset&) = delete;
    SqliteReset& operator=(const SqliteReset&) = delete;
    ~SqliteReset() { sqlite3_reset(statement); }
};

// A failure text given as text, or made by a callable only when needed.
template <typename What> QString describe(What&& what) {
    if constexpr (std::is_invocable_v<What>) {
        return what();
    } else {
        return what;
    }
}

// Puts ASCII `bytes` into `into`, reusing its storage; false (and `into` left
// undefined) where a byte is not ASCII.
bool setAscii(QString& into, const char* bytes, qsizetype size) {
    into.resize(size);
    char16_t* out = reinterpret_cast<char16_t*>(into.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80) {
            return false;
        }
        out[i] = byte;
    }
    return true;
}

// Reads a column into `into` as Qt's driver would give it as text: a null as
// empty text (the result is then true), a number as its digits. Other text
// than ASCII takes SQLite's own conversion to UTF-16, the one the driver uses.
bool readSqliteColumn(sqlite3_stmt* statement, int column, QString& into) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        into.resize(0);
        return true;
    case SQLITE_INTEGER:
        into = QString::number(sqlite3_column_int64(statement, column));
        return false;
    case SQLITE_FLOAT:
        into = QVariant(sqlite3_column_double(statement, column)).toString();
        return false;
    case SQLITE_BLOB:
        into = QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)))
                   .toString();
        return false;
    default:
        break;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = bytes == nullptr ? 0 : sqlite3_column_bytes(statement, column);
    if (!setAscii(into, bytes, size)) {
        const void* wide = sqlite3_column_text16(statement, column);
        into = QString(static_cast<const QChar*>(wide),
                       sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar)));
    }
    return false;
}

using PostgresResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A statement prepared on the server under its own name the first time it runs.
struct PostgresStatement {
    const char* name;
    bool prepared = false;
};

// A failure on PostgreSQL's own connection, described as Qt's driver describes it.
QSqlError postgresError(const SharedPostgres& postgres, const PGresult* result, const char* step) {
    QString text = QString::fromUtf8(postgres.api->errorMessage(postgres.connection));
    QString code;
    if (result != nullptr) {
        code = QString::fromLatin1(postgres.api->resultErrorField(result, PG_DIAG_SQLSTATE));
        text += QLatin1Char('(') + code + QLatin1Char(')');
    }
    return QSqlError(QLatin1String("QPSQL: ") + QLatin1String(step), text,
                     QSqlError::StatementError, code);
}

// Field types whose text from the server is the text that Qt's driver makes
// of them; a boolean it spells out.
constexpr Oid kBoolType = 16;
bool readAsSent(Oid type) {
    switch (type) {
    case kBoolType:
    case 18:   // char
    case 19:   // name
    case 20:   // bigint
    case 21:   // smallint
    case 23:   // integer
    case 25:   // text
    case 1042: // character
    case 1043: // character varying
        return true;
    default:
        return false;
    }
}

// Reads a field into `into` as Qt's driver would give it as text (see readAsSent).
void readPostgresField(const PostgresApi& api, const PGresult* result, int row, int column,
                       QString& into) {
    if (api.getisnull(result, row, column) != 0) {
        into.resize(0);
        return;
    }
    const char* bytes = api.getvalue(result, row, column);
    if (api.ftype(result, column) == kBoolType) {
        into = bytes[0] == 't' ? QStringLiteral("true") : QStringLiteral("false");
        return;
    }
    const int size = api.getlength(result, row, column);
    if (!setAscii(into, bytes, size)) {
        into = QString::fromUtf8(bytes, size);
    }
}

// The statement with its ? placeholders numbered as PostgreSQL wants them.
QByteArray numberedPlaceholders(const QString& sql) {
    QString numbered;
    QChar quote;
    int count = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            numbered += QLatin1Char('$') + QString::number(++count);
            continue;
        }
        numbered += c;
    }
    return numbered.toUtf8();
}

// The new record's values in the order the insert statement names its fields
// (TEK_TOEV only where the record has one).
using InsertedValues = QVarLengthArray<const QString*, 8>;

InsertedValues insertedValues(const DrawingRecord& record) {
    InsertedValues values{&record.tekeningnaam, &record.tiffnummer, &record.typetekening,
                          &record.documentsoort};
    if (record.tekToev) {
        values.push_back(&*record.tekToev);
    }
    for (const QString* value : {&record.districtsnaamKort, &record.batchnummer, &record.datum}) {
        values.push_back(value);
    }
    return values;
}

// A binding lasts from one run of a statement to the next, so only the values
// that changed since the last run are bound again. `bound` remembers them; a
// failed bind forgets them all, so the next run binds every value.
template <typename BindOne>
void bindChangedValues(std::vector<QString>& bound, const InsertedValues& values,
                       BindOne&& bindOne) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto position = static_cast<std::size_t>(i);
        const QString& value = *values[i];
        if (position < bound.size() && bound[position] == value) {
            continue;
        }
        if (position >= bound.size()) {
            bound.resize(position + 1);
        }
        try {
            bindOne(static_cast<int>(i), value);
        } catch (...) {
            bound.clear();
            throw;
        }
        bound[position] = value;
    }
}

} // namespace

struct Register::Impl {
    RegisterLocation location;
    QString connectionName;
    QSqlDatabase db;
    // The engine's connection under the driver, where it may be used directly.
    sqlite3* sqlite = nullptr;
    SqliteStatement sqliteFind;
    SqliteStatement sqliteInsertWithToev;
    SqliteStatement sqliteInsertWithoutToev;
    SqliteStatement sqliteMark;
    SharedPostgres postgres;
    PostgresStatement postgresFind{"oplever_find"};
    PostgresStatement postgresInsertWithToev{"oplever_insert_with_toev"};
    PostgresStatement postgresInsertWithoutToev{"oplever_insert_without_toev"};
    PostgresStatement postgresMark{"oplever_mark"};
    std::optional<QSqlQuery> findQuery;
    std::optional<QSqlQuery> insertWithToev;
    std::optional<QSqlQuery> insertWithoutToev;
    // What each insert has bound: a prepared query keeps its values between
    // runs, and most fields are the same for every file of a run.
    std::vector<QString> boundWithToev;
    std::vector<QString> boundWithoutToev;
    std::optional<QSqlQuery> markQuery;
    bool closed = false;

    ~Impl() { release(); }

    void release() {
        findQuery.reset();
        insertWithToev.reset();
        insertWithoutToev.reset();
        boundWithToev.clear();
        boundWithoutToev.clear();
        markQuery.reset();
        // The driver closes the connection only once every statement on it is finalized.
        for (SqliteStatement* statement :
             {&sqliteFind, &sqliteInsertWithToev, &sqliteInsertWithoutToev, &sqliteMark}) {
            statement->finalize();
        }
        sqlite = nullptr;
        postgres = {};
        if (db.isValid()) {
            db.close();
        }
        db = QSqlDatabase();
        if (!connectionName.isEmpty()) {
            QSqlDatabase::removeDatabase(connectionName);
            connectionName.clear();
        }
    }

    QString where() const { return quoted(location.display()); }

    [[noreturn]] void refused(const QSqlError& error, const QString& what) const {
        if (isLockTimeout(location.engine, error)) {
            throw Failure(FailureCode::RegisterLocked,
                          QStringLiteral("The register %1 stayed locked by another workstation "
                                         "while %2: %3. Try again in a moment.")
                              .arg(where(), what, errorText(error)));
        }
        if (!db.isOpen() ||
            (error.type() == QSqlError::ConnectionError && !isDiskFull(location.engine, error))) {
            throw Failure(FailureCode::RegisterUnreachable,
                          QStringLiteral("The register %1 could not be reached while %2: %3.")
                              .arg(where(), what, errorText(error)));
        }
        throw Failure(
            FailureCode::RegisterRefused,
            QStringLiteral("The register %1 refused %2: %3.").arg(where(), what, errorText(error)));
    }

    QSqlQuery prepare(const QString& sql, const QString& what) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            refused(query.lastError(), what);
        }
        return query;
    }

    // `makeWhat` makes the failure text; it runs only when a statement fails.
    template <typename MakeWhat>
    QSqlQuery& prepared(std::optional<QSqlQuery>& slot, const QString& sql, MakeWhat&& makeWhat) {
        if (!slot) {
            slot.emplace(prepare(sql, makeWhat()));
        }
        return *slot;
    }

    void exec(QSqlQuery& query, const QString& what) {
        if (!query.exec()) {
            refused(query.lastError(), what);
        }
    }

    template <typename MakeWhat>
    requires std::is_invocable_r_v<QString, MakeWhat>
    void exec(QSqlQuery& query, MakeWhat&& makeWhat) {
        if (!query.exec()) {
            refused(query.lastError(), makeWhat());
        }
    }

    void run(const QString& sql, const QString& what) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            refused(query.lastError(), what);
        }
    }

    QStringList lowerNames(const QString& sql, const QVariantList& values, const QString& what) {
        QSqlQuery query = prepare(sql, what);
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        exec(query, what);
        QStringList names;
        while (query.next()) {
            names.push_back(query.value(0).toString().toLower());
        }
        return names;
    }

    QStringList tableNames() {
        if (location.engine == Engine::Sqlite) {
            return lowerNames(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
                              {}, QStringLiteral("listing its tables"));
        }
        // The system catalogs directly: information_schema's views cost a new
        // session several times as much.
        return lowerNames(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c WHERE "
                                         "c.relnamespace = current_schema()::regnamespace AND "
                                         "c.relkind IN ('r', 'v', 'f', 'p')"),
                          {}, QStringLiteral("listing its tables"));
    }

    QStringList fieldNames(const QString& table) {
        if (location.engine == Engine::Sqlite) {
            return lowerNames(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table},
                              QStringLiteral("listing the fields of table %1").arg(table));
        }
        return lowerNames(
            QStringLiteral("SELECT a.attname FROM pg_catalog.pg_attribute a JOIN "
                           "pg_catalog.pg_class c ON c.oid = a.attrelid WHERE "
                           "c.relnamespace = current_schema()::regnamespace AND "
                           "c.relkind IN ('r', 'v', 'f', 'p') AND lower(c.relname) = lower(?) "
                           "AND a.attnum > 0 AND NOT a.attisdropped"),
            {table}, QStringLiteral("listing the fields of table %1").arg(table));
    }

    QStringList indexNames(const QString& table) {
        if (location.engine == Engine::Sqlite) {
            return lowerNames(QStringLiteral("SELECT name FROM pragma_index_list(?)"), {table},
                              QStringLiteral("listing the indexes of table %1").arg(table));
        }
        return lowerNames(
            QStringLiteral("SELECT i.relname FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class "
                           "i ON i.oid = x.indexrelid JOIN pg_catalog.pg_class t ON t.oid = "
                           "x.indrelid WHERE t.relnamespace = current_schema()::regnamespace "
                           "AND lower(t.relname) = lower(?)"),
            {table}, QStringLiteral("listing the indexes of table %1").arg(table));
    }

    void checkStructure() {
        const QStringList tables = tableNames();
        const auto requireFields = [&](const QString& table, const QStringList& fields) {
            if (!tables.contains(table.toLower())) {
                throw Failure(FailureCode::RegisterTableMissing,
                              QStringLiteral("The register %1 has no table %2. Point the setting "
                                             "--register at a register, or create one in an empty "
                                             "database with: oplever init-register")
                                  .arg(where(), table));
            }
            const QStringList present = fieldNames(table);
            for (const QString& field : fields) {
                if (!present.contains(field.toLower())) {
                    throw Failure(FailureCode::RegisterFieldMissing,
                                  QStringLiteral("The table %1 of the register %2 has no field %3. "
                                                 "Add the field (text) to the table.")
                                      .arg(table, where(), field));
                }
            }
        };
        requireFields(QString::fromLatin1(schema::kDrawingTable), schema::drawingFields());
        requireFields(QString::fromLatin1(schema::kBatchTable), schema::batchFields());
        const QStringList indexes = indexNames(QString::fromLatin1(schema::kDrawingTable));
        if (!indexes.contains(QString::fromLatin1(schema::kTiffIndex).toLower())) {
            throw Failure(
                FailureCode::RegisterIndexMissing,
                QStringLiteral("The table TEKENINGANALOOG of the register %1 has no index "
                               "TIFFNUMMER. Create it: CREATE UNIQUE INDEX TIFFNUMMER ON "
                               "TEKENINGANALOOG (TIFFNUMMER).")
                    .arg(where()));
        }
    }

    // Prepares `sql` into `into` unless it is prepared already. `kept` marks a
    // statement kept for the whole run.
    template <typename What>
    SqliteStatement& preparedSqlite(SqliteStatement& into, const QString& sql, What&& what,
                                    bool kept = false) {
        if (into.statement == nullptr) {
            const int code = sqlite3_prepare16_v3(
                sqlite, sql.utf16(), static_cast<int>(sql.size() * sizeof(QChar)),
                kept ? SQLITE_PREPARE_PERSISTENT : 0, &into.statement, nullptr);
            if (code != SQLITE_OK) {
                into.finalize();
                refused(sqliteError(sqlite, "Unable to execute statement",
                                    QSqlError::StatementError, code),
                        describe(what));
            }
        }
        return into;
    }

    template <typename What> void checkSqliteBind(int code, What&& what) const {
        if (code != SQLITE_OK) {
            refused(
                sqliteError(sqlite, "Unable to bind parameters", QSqlError::StatementError, code),
                describe(what));
        }
    }

    // Binds a copy of `value`, never null. Short ASCII text, the usual case,
    // goes as the UTF-8 that SQLite would make of it; other text as the driver
    // binds it, UTF-16, so that SQLite makes its UTF-8 as before.
    template <typename What>
    void bindSqliteText(SqliteStatement& statement, int position, const QString& value,
                        What&& what) {
        char ascii[64];
        const qsizetype size = value.size();
        bool isAscii = size <= qsizetype(sizeof(ascii));
        for (qsizetype i = 0; isAscii && i < size; ++i) {
            const char16_t c = value[i].unicode();
            isAscii = c < 0x80;
            ascii[i] = static_cast<char>(c);
        }
        if (isAscii) {
            checkSqliteBind(sqlite3_bind_text(statement.statement, position, ascii,
                                              static_cast<int>(size), SQLITE_TRANSIENT),
                            what);
            return;
        }
        checkSqliteBind(sqlite3_bind_text16(statement.statement, position, value.utf16(),
                                            static_cast<int>(size * sizeof(QChar)),
                                            SQLITE_TRANSIENT),
                        what);
    }

    // SQLITE_ROW, SQLITE_DONE, or the failure's specific code.
    static int stepSqliteCode(SqliteStatement& statement) {
        const int code = sqlite3_step(statement.statement);
        return code == SQLITE_ERROR ? sqlite3_reset(statement.statement) : code;
    }

    QSqlError sqliteStepError(int code) const {
        return sqliteError(sqlite, "Unable to fetch row", QSqlError::ConnectionError, code);
    }

    // True with a row in hand, false after the last one.
    template <typename What> bool stepSqlite(SqliteStatement& statement, What&& what) {
        const int code = stepSqliteCode(statement);
        if (code == SQLITE_ROW) {
            return true;
        }
        if (code == SQLITE_DONE) {
            return false;
        }
        refused(sqliteStepError(code), describe(what));
    }

    // Text for a PostgreSQL parameter: UTF-8, never null. The server takes no
    // NUL character in text; such a value is refused here.
    template <typename MakeWhat>
    QByteArray postgresText(const QString& value, MakeWhat&& makeWhat) const {
        if (value.contains(QChar(0))) {
            refused(QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                              QStringLiteral("a text value holds the character U+0000"),
                              QSqlError::StatementError, QStringLiteral("22021")),
                    makeWhat());
        }
        return value.toUtf8();
    }

    // Makes `statement` from `sql` unless made already; on failure returns
    // false and describes it in `error`.
    bool preparePostgres(PostgresStatement& statement, const QString& sql, QSqlError& error) {
        if (statement.prepared) {
            return true;
        }
        const PostgresApi& api = *postgres.api;
        const PostgresResult made(api.prepare(postgres.connection, statement.name,
                                              numberedPlaceholders(sql).constData(), 0, nullptr),
                                  api.clear);
        if (api.resultStatus(made.get()) != PGRES_COMMAND_OK) {
            error = postgresError(postgres, made.get(), "Unable to prepare statement");
            return false;
        }
        statement.prepared = true;
        return true;
    }

    // Runs `statement` (made from `sql` on first use) with text parameters.
    // On failure returns null and describes it in `error`.
    PostgresResult tryPostgres(PostgresStatement& statement, const QString& sql,
                               const std::vector<QByteArray>& values, QSqlError& error) {
        const PostgresApi& api = *postgres.api;
        if (!preparePostgres(statement, sql, error)) {
            return PostgresResult(nullptr, api.clear);
        }
        std::vector<const char*> parameters;
        parameters.reserve(values.size());
        for (const QByteArray& value : values) {
            parameters.push_back(value.isNull() ? "" : value.constData());
        }
        PostgresResult result(api.execPrepared(postgres.connection, statement.name,
                                               static_cast<int>(parameters.size()),
                                               parameters.data(), nullptr, nullptr, 0),
                              api.clear);
        const ExecStatusType status = api.resultStatus(result.get());
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            return result;
        }
        error = postgresError(postgres, result.get(),
                              result ? "Unable to create query" : "Unable to send query");
        return PostgresResult(nullptr, api.clear);
    }

    template <typename MakeWhat>
    PostgresResult runPostgres(PostgresStatement& statement, const QString& sql,
                               const std::vector<QByteArray>& values, MakeWhat&& makeWhat) {
        QSqlError error;
        PostgresResult result = tryPostgres(statement, sql, values, error);
        if (!result) {
            refused(error, makeWhat());
        }
        return result;
    }

    // Streams the delivery rows of `batch`, one result per row as they come.
    // Returns nullopt, having asked for no row, where a listed field is of a
    // type that only the driver turns into its text.
    std::optional<qint64> postgresDeliveryRows(const QString& batch,
                                               const std::function<void(const DeliveryRow&)>& row,
                                               const QString& what) {
        const PostgresApi& api = *postgres.api;
        PGconn* const connection = postgres.connection;
        const auto fail = [&](const PGresult* result, const char* step) {
            refused(postgresError(postgres, result, step), what);
        };
        // The unnamed statement, made anew each time: a field's type may have
        // changed since the last list.
        const PostgresResult made(
            api.prepare(connection, "", numberedPlaceholders(schema::deliverySql()).constData(), 0,
                        nullptr),
            api.clear);
        if (api.resultStatus(made.get()) != PGRES_COMMAND_OK) {
            fail(made.get(), "Unable to prepare statement");
        }
        const PostgresResult description(api.describePrepared(connection, ""), api.clear);
        if (api.resultStatus(description.get()) != PGRES_COMMAND_OK) {
            fail(description.get(), "Unable to create query");
        }
        if (!std::all_of(kDeliveryColumns.begin(), kDeliveryColumns.end(), [&](int column) {
                return readAsSent(api.ftype(description.get(), column));
            })) {
            return std::nullopt;
        }
        const QByteArray value = postgresText(batch, [&] { return what; });
        const char* const parameters[] = {value.isNull() ? "" : value.constData()};
        if (api.sendQueryPrepared(connection, "", 1, parameters, nullptr, nullptr, 0) == 0) {
            fail(nullptr, "Unable to send query");
        }
        api.setSingleRowMode(connection); // without it the rows come in one result
        // Whatever ends the reading, the connection is left with no answer pending.
        const auto drain = qScopeGuard([&] {
            while (PGresult* left = api.getResult(connection)) {
                api.clear(left);
            }
        });
        qint64 count = 0;
        DeliveryRow values;
        while (PGresult* next = api.getResult(connection)) {
            const PostgresResult rows(next, api.clear);
            const ExecStatusType status = api.resultStatus(rows.get());
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
                fail(rows.get(), "Unable to get result");
            }
            const int received = api.ntuples(rows.get());
            for (int index = 0; index < received; ++index) {
                for (std::size_t field = 0; field < values.size(); ++field) {
                    readPostgresField(api, rows.get(), index, kDeliveryColumns[field],
                                      values[field]);
                }
                row(values);
                ++count;
            }
        }
        return count;
    }

    void configureSqlite() {
        // WAL with full sync: a stored record survives a crash or power loss
        // once the statement that stored it has returned.
        run(QStringLiteral("PRAGMA journal_mode = WAL"),
            QStringLiteral("switching to WAL journaling"));
        run(QStringLiteral("PRAGMA synchronous = FULL"),
            QStringLiteral("switching to synchronous writes"));
    }
};

Register::Register(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Register::~Register() = default;

std::unique_ptr<Register> Register::open(const RegisterLocation& location) {
    auto impl = std::make_unique<Impl>();
    impl->location = location;
    impl->connectionName = nextConnectionName();
    impl->db = connect(location, impl->connectionName, false);
    if (location.engine == Engine::Sqlite) {
        // A file that is not an SQLite database fails here, on its first read.
        impl->configureSqlite();
    }
    if (directEngineAccess) {
        if (location.engine == Engine::Sqlite) {
            impl->sqlite = sharedSqliteHandle(impl->db);
        } else {
            impl->postgres = sharedPostgresHandle(impl->db);
        }
    }
    impl->checkStructure();
    return std::unique_ptr<Register>(new Register(std::move(impl)));
}

void Register::create(const RegisterLocation& location) {
    Impl impl;
    impl.location = location;
    impl.connectionName = nextConnectionName();
    if (location.engine == Engine::Sqlite) {
        const QString folder = QFileInfo(location.sqlitePath).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw Failure(FailureCode::RegisterUnreachable,
                          QStringLiteral("The folder %1 for the register cannot be created.")
                              .arg(quoted(folder)));
        }
    }
    impl.db = connect(location, impl.connectionName, true);
    if (location.engine == Engine::Sqlite) {
        impl.configureSqlite();
    }
    const QStringList tables = impl.tableNames();
    QStringList existing;
    for (const char* table : {schema::kDrawingTable, schema::kBatchTable}) {
        if (tables.contains(QString::fromLatin1(table).toLower())) {
            existing.push_back(QString::fromLatin1(table));
        }
    }
    if (!existing.isEmpty()) {
        throw Failure(FailureCode::RegisterExists,
                      QStringLiteral("The register %1 already holds the table %2; nothing was "
                                     "changed. A register is created only in an empty database.")
                          .arg(impl.where(), existing.join(QStringLiteral(" and "))));
    }
    impl.run(QStringLiteral("BEGIN"), QStringLiteral("starting to create the tables"));
    try {
        for (const QString& statement : schema::createStatements(location.engine)) {
            impl.run(statement, QStringLiteral("creating the tables"));
        }
        impl.run(QStringLiteral("COMMIT"), QStringLiteral("storing the new tables"));
    } catch (...) {
        QSqlQuery(impl.db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void Register::setDirectEngineAccess(bool allowed) {
    directEngineAccess = allowed;
}

const RegisterLocation& Register::location() const {
    return impl_->location;
}

qint64 Register::drawingCount() {
    QSqlQuery query =
        impl_->prepare(schema::drawingCountSql(), QStringLiteral("counting the drawings"));
    impl_->exec(query, QStringLiteral("counting the drawings"));
    query.next();
    return query.value(0).toLongLong();
}

std::vector<std::optional<QString>> Register::batchNumbers() {
    std::vector<std::optional<QString>> numbers;
    if (impl_->sqlite != nullptr) {
        const QString what = QStringLiteral("reading the batch numbers");
        {
            // Sized once from the highest key, a look-up in the key's tree: on
            // a table of many batches, growing step by step costs more than the
            // read itself. Beyond the cap it grows as usual.
            constexpr qint64 kMostReserved = qint64(1) << 20;
            SqliteStatement highest;
            impl_->preparedSqlite(highest, schema::highestBatchKeySql(), what);
            if (impl_->stepSqlite(highest, what)) {
                numbers.reserve(static_cast<std::size_t>(std::clamp<qint64>(
                    sqlite3_column_int64(highest.statement, 0), 0, kMostReserved)));
            }
        }
        SqliteStatement statement;
        impl_->preparedSqlite(statement, schema::batchNumbersSql(), what);
        while (impl_->stepSqlite(statement, what)) {
            QString number;
            if (readSqliteColumn(statement.statement, 0, number)) {
                numbers.emplace_back(std::nullopt);
            } else {
                numbers.emplace_back(std::move(number));
            }
        }
        return numbers;
    }
    QSqlQuery query =
        impl_->prepare(schema::batchNumbersSql(), QStringLiteral("reading the batch numbers"));
    impl_->exec(query, QStringLiteral("reading the batch numbers"));
    while (query.next()) {
        const QVariant value = query.value(0);
        if (value.isNull()) {
            numbers.emplace_back(std::nullopt);
        } else {
            numbers.emplace_back(value.toString());
        }
    }
    return numbers;
}

BatchRecord Register::allocateBatch(
    const std::function<BatchRecord(const std::vector<std::optional<QString>>&)>& decide) {
    Impl& impl = *impl_;
    const QString what = QStringLiteral("adding the new batch record");
    if (impl.location.engine == Engine::Sqlite) {
        // IMMEDIATE takes the write lock at once; the busy timeout makes a
        // second start wait for it.
        impl.run(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("locking table batch"));
    } else {
        impl.run(QStringLiteral("BEGIN"), QStringLiteral("locking table batch"));
    }
    try {
        if (impl.location.engine == Engine::Postgres) {
            impl.run(QStringLiteral("SET LOCAL lock_timeout = '%1s'").arg(kLockWaitSeconds),
                     QStringLiteral("locking table batch"));
            impl.run(QStringLiteral("LOCK TABLE batch IN SHARE ROW EXCLUSIVE MODE"),
                     QStringLiteral("locking table batch"));
        }
        const BatchRecord record = decide(batchNumbers());
        QSqlQuery insert = impl.prepare(schema::insertBatchSql(), what);
        for (const QString& value :
             {record.batchnummer, record.districtsnaamKort, record.organisatieOntvangst,
              record.adresOntvangst, record.plaatsOntvangst, record.postcodeOntvangst}) {
            insert.addBindValue(text(value));
        }
        impl.exec(insert, what);
        impl.run(QStringLiteral("COMMIT"), what);
        return record;
    } catch (...) {
        QSqlQuery(impl.db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

std::optional<qint64> Register::findDrawing(const QString& tiffnummer) {
    // The failure text is made only when a statement fails: this runs once per file.
    const auto what = [&] { return QStringLiteral("looking up %1").arg(quoted(tiffnummer)); };
    if (impl_->sqlite != nullptr) {
        SqliteStatement& statement = impl_->preparedSqlite(
            impl_->sqliteFind, schema::findDrawingSql(Engine::Sqlite), what, true);
        const SqliteReset reset{statement.statement};
        impl_->bindSqliteText(statement, 1, tiffnummer, what);
        if (!impl_->stepSqlite(statement, what)) {
            return std::nullopt;
        }
        return sqlite3_column_int64(statement.statement, 0);
    }
    if (impl_->postgres.connection != nullptr) {
        const PostgresResult result =
            impl_->runPostgres(impl_->postgresFind, schema::findDrawingSql(Engine::Postgres),
                               {impl_->postgresText(tiffnummer, what)}, what);
        if (impl_->postgres.api->ntuples(result.get()) == 0) {
            return std::nullopt;
        }
        return QByteArray(impl_->postgres.api->getvalue(result.get(), 0, 0)).toLongLong();
    }
    QSqlQuery& query =
        impl_->prepared(impl_->findQuery, schema::findDrawingSql(impl_->location.engine), what);
    query.bindValue(0, text(tiffnummer));
    impl_->exec(query, what);
    std::optional<qint64> found;
    if (query.next()) {
        found = query.value(0).toLongLong();
    }
    query.finish();
    return found;
}

qint64 Register::addDrawing(const DrawingRecord& record) {
    const auto what = [&] {
        return QStringLiteral("the new drawing record for %1").arg(quoted(record.tiffnummer));
    };
    const Engine engine = impl_->location.engine;
    const bool withToev = record.tekToev.has_value();
    const auto alreadyRegistered = [&] {
        return Failure(FailureCode::DrawingAlreadyRegistered,
                       QStringLiteral("The register %1 already holds a drawing record for %2.")
                           .arg(impl_->where(), quoted(record.tiffnummer)));
    };
    std::vector<QString>& bound = withToev ? impl_->boundWithToev : impl_->boundWithoutToev;
    const InsertedValues values = insertedValues(record);
    if (impl_->sqlite != nullptr) {
        SqliteStatement& statement =
            withToev ? impl_->sqliteInsertWithToev : impl_->sqliteInsertWithoutToev;
        if (statement.statement == nullptr) {
            bound.clear();
        }
        impl_->preparedSqlite(statement, schema::insertDrawingSql(engine, withToev), what, true);
        const SqliteReset reset{statement.statement};
        bindChangedValues(bound, values, [&](int position, const QString& value) {
            impl_->bindSqliteText(statement, position + 1, value, what);
        });
        const int code = Impl::stepSqliteCode(statement);
        if (code != SQLITE_DONE) {
            const QSqlError error = impl_->sqliteStepError(code);
            if (isUniqueViolation(engine, error)) {
                throw alreadyRegistered();
            }
            impl_->refused(error, what());
        }
        return sqlite3_last_insert_rowid(impl_->sqlite);
    }
    if (impl_->postgres.connection != nullptr) {
        std::vector<QByteArray> texts;
        texts.reserve(values.size());
        for (const QString* value : values) {
            texts.push_back(impl_->postgresText(*value, what));
        }
        QSqlError error;
        const PostgresResult result = impl_->tryPostgres(
            withToev ? impl_->postgresInsertWithToev : impl_->postgresInsertWithoutToev,
            schema::insertDrawingSql(engine, withToev), texts, error);
        if (!result) {
            if (isUniqueViolation(engine, error)) {
                throw alreadyRegistered();
            }
            impl_->refused(error, what());
        }
        return QByteArray(impl_->postgres.api->getvalue(result.get(), 0, 0)).toLongLong();
    }
    std::optional<QSqlQuery>& slot = withToev ? impl_->insertWithToev : impl_->insertWithoutToev;
    if (!slot) {
        bound.clear();
    }
    QSqlQuery& query = impl_->prepared(slot, schema::insertDrawingSql(engine, withToev), what);
    // Null and empty compare equal here and are both bound as the empty text.
    bindChangedValues(bound, values, [&](int position, const QString& value) {
        query.bindValue(position, text(value));
    });
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        if (isUniqueViolation(engine, error)) {
            throw alreadyRegistered();
        }
        impl_->refused(error, what());
    }
    qint64 id = 0;
    if (engine == Engine::Sqlite) {
        // SQLite hands the new row's key over without a result row.
        id = query.lastInsertId().toLongLong();
    } else {
        query.next();
        id = query.value(0).toLongLong();
    }
    query.finish();
    return id;
}

std::optional<QString> Register::drawingBatch(qint64 drawing) {
    const QString what = QStringLiteral("reading drawing record %1").arg(drawing);
    QSqlQuery query = impl_->prepare(schema::drawingBatchSql(), what);
    query.addBindValue(drawing);
    impl_->exec(query, what);
    if (!query.next()) {
        return std::nullopt;
    }
    return query.value(0).toString();
}

void Register::markRegistered(qint64 drawing) {
    const auto what = [&] {
        return QStringLiteral("marking drawing record %1 as found again").arg(drawing);
    };
    if (impl_->sqlite != nullptr) {
        SqliteStatement& statement =
            impl_->preparedSqlite(impl_->sqliteMark, schema::markRegisteredSql(), what, true);
        const SqliteReset reset{statement.statement};
        impl_->checkSqliteBind(sqlite3_bind_int(statement.statement, 1, 1), what);
        impl_->checkSqliteBind(sqlite3_bind_int64(statement.statement, 2, drawing), what);
        impl_->stepSqlite(statement, what);
        return;
    }
    if (impl_->postgres.connection != nullptr) {
        impl_->runPostgres(impl_->postgresMark, schema::markRegisteredSql(),
                           {QByteArrayLiteral("true"), QByteArray::number(drawing)}, what);
        return;
    }
    QSqlQuery& query = impl_->prepared(impl_->markQuery, schema::markRegisteredSql(), what);
    query.bindValue(0, true);
    query.bindValue(1, drawing);
    impl_->exec(query, what);
    query.finish();
}

void Register::removeDrawing(qint64 drawing) {
    const QString what = QStringLiteral("removing drawing record %1").arg(drawing);
    QSqlQuery query = impl_->prepare(schema::removeDrawingSql(), what);
    query.addBindValue(drawing);
    impl_->exec(query, what);
}

qint64 Register::forEachDeliveryRow(const QString& batch,
                                    const std::function<void(const DeliveryRow&)>& row) {
    const QString what = QStringLiteral("the delivery query for batch %1").arg(quoted(batch));
    qint64 count = 0;
    DeliveryRow values;
    if (impl_->sqlite != nullptr) {
        SqliteStatement statement;
        impl_->preparedSqlite(statement, schema::deliverySql(), what);
        impl_->bindSqliteText(statement, 1, batch, what);
        while (impl_->stepSqlite(statement, what)) {
            for (std::size_t field = 0; field < values.size(); ++field) {
                readSqliteColumn(statement.statement, kDeliveryColumns[field], values[field]);
            }
            row(values);
            ++count;
        }
        return count;
    }
    if (impl_->postgres.connection != nullptr) {
        if (const auto streamed = impl_->postgresDeliveryRows(batch, row, what)) {
            return *streamed;
        }
    }
    QSqlQuery query = impl_->prepare(schema::deliverySql(), what);
    query.addBindValue(text(batch));
    impl_->exec(query, what);
    while (query.next()) {
        for (std::size_t field = 0; field < values.size(); ++field) {
            values[field] = query.value(kDeliveryColumns[field]).toString();
        }
        row(values);
        ++count;
    }
    if (query.lastError().isValid()) {
        impl_->refused(query.lastError(), what);
    }
    return count;
}

void Register::close() {
    if (!impl_->closed) {
        impl_->closed = true;
        impl_->release();
    }
}

} // namespace oplever
