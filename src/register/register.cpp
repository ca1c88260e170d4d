#include "register/register.h"

#include "common/failure.h"
#include "register/schema.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

#include <type_traits>
#include <vector>

namespace oplever {

namespace {

// How long a start waits for another workstation's lock before it gives up.
constexpr int kLockWaitSeconds = 60;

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
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) {
        text = error.driverText().trimmed();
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

} // namespace

struct Register::Impl {
    RegisterLocation location;
    QString connectionName;
    QSqlDatabase db;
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
    QSqlQuery query =
        impl_->prepare(schema::batchNumbersSql(), QStringLiteral("reading the batch numbers"));
    impl_->exec(query, QStringLiteral("reading the batch numbers"));
    std::vector<std::optional<QString>> numbers;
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
    std::optional<QSqlQuery>& slot = withToev ? impl_->insertWithToev : impl_->insertWithoutToev;
    std::vector<QString>& bound = withToev ? impl_->boundWithToev : impl_->boundWithoutToev;
    if (!slot) {
        bound.clear();
    }
    QSqlQuery& query = impl_->prepared(slot, schema::insertDrawingSql(engine, withToev), what);
    std::size_t position = 0;
    const auto bind = [&](const QString& value) {
        // Null and empty compare equal here and are both bound as the empty text.
        if (position >= bound.size()) {
            bound.resize(position + 1);
        } else if (bound[position] == value) {
            ++position;
            return;
        }
        query.bindValue(static_cast<int>(position), text(value));
        bound[position] = value;
        ++position;
    };
    bind(record.tekeningnaam);
    bind(record.tiffnummer);
    bind(record.typetekening);
    bind(record.documentsoort);
    if (withToev) {
        bind(*record.tekToev);
    }
    bind(record.districtsnaamKort);
    bind(record.batchnummer);
    bind(record.datum);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        if (isUniqueViolation(engine, error)) {
            throw Failure(FailureCode::DrawingAlreadyRegistered,
                          QStringLiteral("The register %1 already holds a drawing record for %2.")
                              .arg(impl_->where(), quoted(record.tiffnummer)));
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
    QSqlQuery query = impl_->prepare(schema::deliverySql(), what);
    query.addBindValue(text(batch));
    impl_->exec(query, what);
    qint64 count = 0;
    DeliveryRow values;
    while (query.next()) {
        // Columns 2 to 9 of the ten selected; DRAGERNUMMER and BATCHNUMMER are not written.
        for (int column = 0; column < 8; ++column) {
            values[column] = query.value(column + 2).toString();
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
