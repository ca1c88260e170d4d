#include "register/register.h"

#include "register/register_impl.h"

#include <QDir>
#include <QFileInfo>
#include <QVarLengthArray>

namespace oplever {

namespace {

using schema::InsertedField;
using schema::InsertedFields;

// The fields and values, for a message about one of them.
QList<std::pair<QString, QString>> namedValues(const InsertedFields& fields) {
    QList<std::pair<QString, QString>> named;
    for (const InsertedField& field : fields) {
        named.push_back({QString::fromLatin1(field.name), *field.value});
    }
    return named;
}

// A binding lasts from one run of a statement to the next, so only the values
// that changed since the last run are bound again. `bound` remembers them; a
// failed bind forgets them all, so the next run binds every value.
template <typename BindOne>
void bindChangedValues(std::vector<QString>& bound, const InsertedFields& values,
                       BindOne&& bindOne) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto position = static_cast<std::size_t>(i);
        const QString& value = *values[i].value;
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

Register::Register(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Register::~Register() = default;

std::unique_ptr<Register> Register::open(const RegisterLocation& location,
                                         const OpenOptions& options) {
    auto impl = std::make_unique<Impl>();
    impl->location = location;
    impl->connectionName = nextConnectionName();
    impl->db = connect(location, impl->connectionName, false);
    if (location.engine == Engine::Sqlite) {
        // A file that is not an SQLite database fails here, on its first read.
        impl->configureSqlite();
    }
    if (options.directEngineAccess) {
        if (location.engine == Engine::Sqlite) {
            impl->sqlite = sharedSqliteHandle(impl->db);
        } else {
            impl->postgres = sharedPostgresHandle(impl->db);
        }
    }
    impl->shape = readShape(location.engine, impl->catalog(), impl->where());
    return std::unique_ptr<Register>(new Register(std::move(impl)));
}

void Register::create(const RegisterLocation& location) {
    Impl impl;
    impl.location = location;
    impl.connectionName = nextConnectionName();
    if (location.engine == Engine::Sqlite) {
        // Never made here: a data folder on a share that is not mounted would
        // otherwise turn into a folder on the local disk.
        const QString folder = QFileInfo(location.sqlitePath).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            throw Failure(FailureCode::RegisterUnreachable,
                          QStringLiteral("The folder %1 for the register does not exist. Mount "
                                         "the share that holds it, or make the folder, then run "
                                         "oplever init-register again.")
                              .arg(quoted(folder)));
        }
    }
    impl.db = connect(location, impl.connectionName, true);
    if (location.engine == Engine::Sqlite) {
        impl.configureSqlite();
    }
    const QStringList tables = tableNames(location.engine, impl.catalog());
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

const RegisterShape& Register::shape() const {
    return impl_->shape;
}

qint64 Register::drawingCount() {
    QSqlQuery query = impl_->prepare(schema::drawingCountSql(impl_->shape),
                                     QStringLiteral("counting the drawings"));
    impl_->exec(query, QStringLiteral("counting the drawings"));
    query.next();
    return query.value(0).toLongLong();
}

std::vector<std::optional<QString>> Register::batchNumbers() {
    std::vector<std::optional<QString>> numbers;
    const RegisterShape& shape = impl_->shape;
    if (impl_->sqlite != nullptr) {
        const QString what = QStringLiteral("reading the batch numbers");
        {
            // Sized once from the highest rowid, a look-up in the table's tree:
            // on a table of many batches, growing step by step costs more than
            // the read itself. Beyond the cap it grows as usual.
            constexpr qint64 kMostReserved = qint64(1) << 20;
            SqliteStatement highest;
            impl_->preparedSqlite(highest, schema::highestBatchKeySql(shape), what);
            if (impl_->stepSqlite(highest, what)) {
                numbers.reserve(static_cast<std::size_t>(std::clamp<qint64>(
                    sqlite3_column_int64(highest.statement, 0), 0, kMostReserved)));
            }
        }
        SqliteStatement statement;
        impl_->preparedSqlite(statement, schema::batchNumbersSql(shape), what);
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
        impl_->prepare(schema::batchNumbersSql(shape), QStringLiteral("reading the batch numbers"));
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
            impl.run(schema::lockBatchesSql(impl.shape), QStringLiteral("locking table batch"));
        }
        const BatchRecord record = decide(batchNumbers());
        const QStringList values{record.batchnummer,          record.districtsnaamKort,
                                 record.organisatieOntvangst, record.adresOntvangst,
                                 record.plaatsOntvangst,      record.postcodeOntvangst};
        QSqlQuery insert = impl.prepare(schema::insertBatchSql(impl.shape), what);
        for (const QString& value : values) {
            insert.addBindValue(text(value));
        }
        if (!insert.exec()) {
            QList<std::pair<QString, QString>> fields;
            for (qsizetype i = 0; i < values.size(); ++i) {
                fields.push_back({schema::batchFields()[i], values[i]});
            }
            impl.refusedValues(insert.lastError(), what, impl.shape.batches, fields);
        }
        impl.run(QStringLiteral("COMMIT"), what);
        return record;
    } catch (...) {
        QSqlQuery(impl.db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

std::optional<DrawingRef> Register::findDrawing(const QString& tiffnummer,
                                                const std::optional<QString>& inBatch) {
    // The failure text is made only when a statement fails: this runs once per file.
    const auto what = [&] { return QStringLiteral("looking up %1").arg(quoted(tiffnummer)); };
    const RegisterShape& shape = impl_->shape;
    const bool sqlite = shape.engine == Engine::Sqlite;
    DrawingRef found{0, tiffnummer, QString()};
    if (inBatch) {
        // Rare (a stopped run's move): the batch is compared as the register compares it.
        const QString sql = schema::findDrawingSql(shape, true);
        QSqlQuery query = impl_->prepare(sql, what());
        query.addBindValue(text(tiffnummer));
        query.addBindValue(text(*inBatch));
        impl_->exec(query, what);
        if (!query.next()) {
            return std::nullopt;
        }
        found.batchnummer = query.value(0).toString();
        found.rowid = sqlite ? query.value(1).toLongLong() : 0;
        return found;
    }
    if (impl_->sqlite != nullptr) {
        SqliteStatement& statement =
            impl_->preparedSqlite(impl_->sqliteFind, schema::findDrawingSql(shape), what, true);
        const SqliteReset reset{statement.statement};
        impl_->bindSqliteText(statement, 1, tiffnummer, what);
        if (!impl_->stepSqlite(statement, what)) {
            return std::nullopt;
        }
        readSqliteColumn(statement.statement, 0, found.batchnummer);
        found.rowid = sqlite3_column_int64(statement.statement, 1);
        return found;
    }
    if (impl_->postgres.connection != nullptr) {
        const PostgresResult result =
            impl_->runPostgres(impl_->postgresFind, schema::findDrawingSql(shape),
                               {impl_->postgresText(tiffnummer, what)}, what);
        const PostgresApi& api = *impl_->postgres.api;
        if (api.ntuples(result.get()) == 0) {
            return std::nullopt;
        }
        readPostgresField(api, result.get(), 0, 0, found.batchnummer);
        return found;
    }
    QSqlQuery& query = impl_->prepared(impl_->findQuery, schema::findDrawingSql(shape), what);
    query.bindValue(0, text(tiffnummer));
    impl_->exec(query, what);
    std::optional<DrawingRef> result;
    if (query.next()) {
        found.batchnummer = query.value(0).toString();
        found.rowid = sqlite ? query.value(1).toLongLong() : 0;
        result = found;
    }
    query.finish();
    return result;
}

DrawingRef Register::addDrawing(const DrawingRecord& record) {
    const auto what = [&] {
        return QStringLiteral("the new drawing record for %1").arg(quoted(record.tiffnummer));
    };
    const RegisterShape& shape = impl_->shape;
    const Engine engine = shape.engine;
    const bool withToev = record.tekToev.has_value();
    std::vector<QString>& bound = withToev ? impl_->boundWithToev : impl_->boundWithoutToev;
    const InsertedFields values = schema::insertedFields(record);
    const auto fail = [&](const QSqlError& error) {
        if (isUniqueViolation(engine, error)) {
            throw Failure(FailureCode::DrawingAlreadyRegistered,
                          QStringLiteral("The register %1 already holds a drawing record for %2.")
                              .arg(impl_->where(), quoted(record.tiffnummer)));
        }
        impl_->refusedValues(error, what(), shape.drawings, namedValues(values));
    };
    DrawingRef stored{0, record.tiffnummer, record.batchnummer};
    if (impl_->sqlite != nullptr) {
        SqliteStatement& statement =
            withToev ? impl_->sqliteInsertWithToev : impl_->sqliteInsertWithoutToev;
        if (statement.statement == nullptr) {
            bound.clear();
        }
        impl_->preparedSqlite(statement, schema::insertDrawingSql(shape, withToev), what, true);
        const SqliteReset reset{statement.statement};
        bindChangedValues(bound, values, [&](int position, const QString& value) {
            impl_->bindSqliteText(statement, position + 1, value, what);
        });
        const int code = Impl::stepSqliteCode(statement);
        if (code != SQLITE_DONE) {
            fail(impl_->sqliteStepError(code));
        }
        stored.rowid = sqlite3_last_insert_rowid(impl_->sqlite);
        return stored;
    }
    if (impl_->postgres.connection != nullptr) {
        std::vector<QByteArray> texts;
        texts.reserve(values.size());
        for (const InsertedField& field : values) {
            texts.push_back(impl_->postgresText(*field.value, what));
        }
        QSqlError error;
        const PostgresResult result = impl_->tryPostgres(
            withToev ? impl_->postgresInsertWithToev : impl_->postgresInsertWithoutToev,
            schema::insertDrawingSql(shape, withToev), texts, error);
        if (!result) {
            fail(error);
        }
        return stored;
    }
    std::optional<QSqlQuery>& slot = withToev ? impl_->insertWithToev : impl_->insertWithoutToev;
    if (!slot) {
        bound.clear();
    }
    QSqlQuery& query = impl_->prepared(slot, schema::insertDrawingSql(shape, withToev), what);
    // Null and empty compare equal here and are both bound as the empty text.
    bindChangedValues(bound, values, [&](int position, const QString& value) {
        query.bindValue(position, text(value));
    });
    if (!query.exec()) {
        fail(query.lastError());
    }
    if (engine == Engine::Sqlite) {
        // SQLite hands the new row's rowid over without a result row.
        stored.rowid = query.lastInsertId().toLongLong();
    }
    query.finish();
    return stored;
}

void Register::markRegistered(const DrawingRef& drawing) {
    const auto what = [&] {
        return QStringLiteral("marking the drawing record of %1 as found again")
            .arg(quoted(drawing.tiffnummer));
    };
    Impl& impl = *impl_;
    if (impl.shape.reserve1 == YesNoKind::Boolean) {
        impl.mark(drawing, 1, what);
        return;
    }
    if (!impl.yesNumber) {
        // A register that keeps Jet's -1/0 says so by holding -1 somewhere.
        QSqlQuery probe = impl.prepare(schema::negativeYesSql(impl.shape), what());
        impl.exec(probe, what);
        impl.yesNumber = probe.next() ? -1 : 1;
    }
    try {
        impl.mark(drawing, *impl.yesNumber, what);
    } catch (const CheckRefusal&) {
        // A rule of the table allows the other form only.
        impl.yesNumber = -*impl.yesNumber;
        impl.mark(drawing, *impl.yesNumber, what);
    }
}

void Register::removeDrawing(const DrawingRef& drawing) {
    const auto what = [&] {
        return QStringLiteral("taking the drawing record of %1 out again")
            .arg(quoted(drawing.tiffnummer));
    };
    Impl& impl = *impl_;
    QSqlQuery query = impl.prepare(schema::removeDrawingSql(impl.shape), what());
    if (impl.shape.engine == Engine::Sqlite) {
        query.addBindValue(drawing.rowid);
    } else {
        query.addBindValue(text(drawing.tiffnummer));
        query.addBindValue(text(drawing.tiffnummer));
        query.addBindValue(text(drawing.batchnummer));
    }
    impl.exec(query, what);
}

qint64 Register::forEachDeliveryRow(const QString& batch,
                                    const std::function<void(const DeliveryRow&)>& row) {
    const QString what = QStringLiteral("the delivery query for batch %1").arg(quoted(batch));
    const QString sql = schema::deliverySql(impl_->shape);
    qint64 count = 0;
    DeliveryRow values;
    if (impl_->sqlite != nullptr) {
        SqliteStatement statement;
        impl_->preparedSqlite(statement, sql, what);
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
    QSqlQuery query = impl_->prepare(sql, what);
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
