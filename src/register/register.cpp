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

// "looking up "A"", or "looking up "A" and the 9 names after it".
QString manyNames(const QString& action, const QString& first, qsizetype count,
                  const QString& others) {
    QString text = action.arg(quoted(first));
    if (count > 1) {
        text += QStringLiteral(" and the %1 %2 after it").arg(QString::number(count - 1), others);
    }
    return text;
}

// A name as the register gives it back, to match it with the name stored:
// a fixed-width field pads it with spaces.
QString storedKey(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    return name.left(end);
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
    QSqlQuery query(impl_->db);
    impl_->exec(query, schema::drawingCountSql(impl_->shape),
                QStringLiteral("counting the drawings"));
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
    QSqlQuery query(impl_->db);
    query.setForwardOnly(true);
    impl_->exec(query, schema::batchNumbersSql(shape), QStringLiteral("reading the batch numbers"));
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
    }
    try {
        if (impl.location.engine == Engine::Postgres) {
            // The transaction, its wait for the lock and the lock in one round trip.
            impl.run(QStringLiteral("BEGIN; SET LOCAL lock_timeout = '%1s'; %2")
                         .arg(kLockWaitSeconds)
                         .arg(schema::lockBatchesSql(impl.shape)),
                     QStringLiteral("locking table batch"));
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
    if (!inBatch) {
        return findDrawings({tiffnummer}).front();
    }
    // Rare (a stopped run's move): the batch is compared as the register compares it.
    const QString what = QStringLiteral("looking up %1").arg(quoted(tiffnummer));
    const RegisterShape& shape = impl_->shape;
    QSqlQuery query = impl_->prepare(schema::findDrawingSql(shape, true), what);
    query.addBindValue(text(tiffnummer));
    query.addBindValue(text(*inBatch));
    impl_->exec(query, what);
    if (!query.next()) {
        return std::nullopt;
    }
    return DrawingRef{shape.engine == Engine::Sqlite ? query.value(1).toLongLong() : 0, tiffnummer,
                      query.value(0).toString()};
}

std::vector<std::optional<DrawingRef>> Register::findDrawings(const QStringList& names) {
    Impl& impl = *impl_;
    const bool sqlite = impl.shape.engine == Engine::Sqlite;
    std::vector<std::optional<DrawingRef>> found(static_cast<std::size_t>(names.size()));
    // PostgreSQL takes every name in one array; SQLite a statement's worth at a time.
    const qsizetype most =
        sqlite ? schema::kMostPerStatement : std::max<qsizetype>(names.size(), 1);
    for (qsizetype first = 0; first < names.size(); first += most) {
        const auto count = static_cast<int>(std::min<qsizetype>(most, names.size() - first));
        const auto what = [&] {
            return manyNames(QStringLiteral("looking up %1"), names[first], count,
                             QStringLiteral("names"));
        };
        QSqlQuery& query = impl.kept(schema::findDrawingsSql(impl.shape, count), what);
        if (sqlite) {
            for (int i = 0; i < count; ++i) {
                query.bindValue(i, text(names[first + i]));
            }
        } else {
            query.bindValue(0, schema::textArray(names.mid(first, count)));
        }
        impl.exec(query, what);
        while (query.next()) {
            const qsizetype at = first + query.value(0).toInt();
            std::optional<DrawingRef>& slot = found[static_cast<std::size_t>(at)];
            if (!slot) {
                slot = DrawingRef{sqlite ? query.value(2).toLongLong() : 0, names[at],
                                  query.value(1).toString()};
            }
        }
        if (query.lastError().isValid()) {
            impl.refused(query.lastError(), what());
        }
        query.finish();
    }
    return found;
}

DrawingRef Register::addDrawing(const DrawingRecord& record) {
    const std::optional<DrawingRef> stored = addDrawings({record}).front();
    if (!stored) {
        throw Failure(FailureCode::DrawingAlreadyRegistered,
                      QStringLiteral("The register %1 already holds a drawing record for %2.")
                          .arg(impl_->where(), quoted(record.tiffnummer)));
    }
    return *stored;
}

std::vector<std::optional<DrawingRef>>
Register::addDrawings(const std::vector<DrawingRecord>& records) {
    Impl& impl = *impl_;
    const RegisterShape& shape = impl.shape;
    const bool sqlite = shape.engine == Engine::Sqlite;
    std::vector<std::optional<DrawingRef>> stored(records.size());
    // Runs of records that set the same fields, in order: a field a record
    // leaves unset keeps the table's default.
    struct Run {
        std::size_t first;
        std::size_t count;
    };
    // Qt's SQLite driver looks each bound value's name up among all of the
    // statement's, so its statements stay short; they share one transaction.
    const std::size_t mostPerRun = sqlite ? 32 : records.size();
    std::vector<Run> runs;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (runs.empty() ||
            records[i].tekToev.has_value() != records[runs.back().first].tekToev.has_value() ||
            runs.back().count == mostPerRun) {
            runs.push_back({i, 0});
        }
        ++runs.back().count;
    }
    if (runs.empty()) {
        return stored;
    }
    const auto what = [&] {
        return manyNames(QStringLiteral("the new drawing record for %1"),
                         records.front().tiffnummer, static_cast<qsizetype>(records.size()),
                         QStringLiteral("records"));
    };
    // One statement commits by itself; more share one transaction.
    const bool transaction = runs.size() > 1;
    if (transaction) {
        impl.run(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), what());
    }
    try {
        for (const Run& run : runs) {
            storeRun(records, run.first, run.count, stored);
        }
        if (transaction) {
            impl.run(QStringLiteral("COMMIT"), what());
        }
    } catch (...) {
        if (transaction) {
            QSqlQuery(impl.db).exec(QStringLiteral("ROLLBACK"));
        }
        throw;
    }
    return stored;
}

void Register::storeRun(const std::vector<DrawingRecord>& records, std::size_t first,
                        std::size_t count, std::vector<std::optional<DrawingRef>>& stored) {
    Impl& impl = *impl_;
    const RegisterShape& shape = impl.shape;
    const bool withToev = records[first].tekToev.has_value();
    const auto what = [&] {
        return manyNames(QStringLiteral("the new drawing record for %1"), records[first].tiffnummer,
                         static_cast<qsizetype>(count), QStringLiteral("records"));
    };
    QSqlQuery& query = impl.kept(
        schema::insertDrawingsSql(shape, withToev,
                                  shape.engine == Engine::Sqlite ? static_cast<int>(count) : 0),
        what);
    QHash<QString, std::size_t> byName;
    if (shape.engine == Engine::Sqlite) {
        int position = 0;
        for (std::size_t i = first; i < first + count; ++i) {
            for (const InsertedField& field : schema::insertedFields(records[i])) {
                query.bindValue(position++, text(*field.value));
            }
        }
    } else {
        // One array per field.
        std::vector<QStringList> columns;
        for (std::size_t i = first; i < first + count; ++i) {
            const InsertedFields values = schema::insertedFields(records[i]);
            columns.resize(static_cast<std::size_t>(values.size()));
            for (qsizetype field = 0; field < values.size(); ++field) {
                columns[static_cast<std::size_t>(field)] << *values[field].value;
            }
        }
        for (std::size_t field = 0; field < columns.size(); ++field) {
            query.bindValue(static_cast<int>(field), schema::textArray(columns[field]));
        }
    }
    for (std::size_t i = first; i < first + count; ++i) {
        byName.insert(storedKey(records[i].tiffnummer), i);
    }

    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        // Name the record whose value does not fit, where one is to blame.
        for (std::size_t i = first; i < first + count; ++i) {
            const InsertedFields values = schema::insertedFields(records[i]);
            if (isValueMisfit(shape.engine, error) &&
                !misfit(shape.drawings, namedValues(values)).isEmpty()) {
                impl.refusedValues(error,
                                   QStringLiteral("the new drawing record for %1")
                                       .arg(quoted(records[i].tiffnummer)),
                                   shape.drawings, namedValues(values));
            }
        }
        impl.refused(error, what());
    }
    while (query.next()) {
        const auto at = byName.constFind(storedKey(query.value(0).toString()));
        if (at != byName.constEnd()) {
            const DrawingRecord& record = records[*at];
            stored[*at] =
                DrawingRef{shape.engine == Engine::Sqlite ? query.value(1).toLongLong() : 0,
                           record.tiffnummer, record.batchnummer};
        }
    }
    if (query.lastError().isValid()) {
        const QSqlError error = query.lastError();
        query.finish();
        impl.refused(error, what());
    }
    query.finish();
}

void Register::markRegistered(const DrawingRef& drawing) {
    markRegistered(std::vector<DrawingRef>{drawing});
}

void Register::markRegistered(const std::vector<DrawingRef>& drawings) {
    if (drawings.empty()) {
        return;
    }
    Impl& impl = *impl_;
    const std::size_t most = impl.shape.engine == Engine::Sqlite
                                 ? static_cast<std::size_t>(schema::kMostPerStatement)
                                 : drawings.size();
    for (std::size_t first = 0; first < drawings.size(); first += most) {
        const auto count = static_cast<int>(std::min(most, drawings.size() - first));
        const auto what = [&] {
            return manyNames(QStringLiteral("marking the drawing record of %1 as found again"),
                             drawings[first].tiffnummer, count, QStringLiteral("records"));
        };
        if (impl.shape.reserve1 == YesNoKind::Boolean) {
            impl.mark(&drawings[first], count, 1, what);
            continue;
        }
        if (!impl.yesNumber) {
            // A register that keeps Jet's -1/0 says so by holding -1 somewhere.
            QSqlQuery probe = impl.prepare(schema::negativeYesSql(impl.shape), what());
            impl.exec(probe, what);
            impl.yesNumber = probe.next() ? -1 : 1;
        }
        try {
            impl.mark(&drawings[first], count, *impl.yesNumber, what);
        } catch (const CheckRefusal&) {
            // A rule of the table allows the other form only.
            impl.yesNumber = -*impl.yesNumber;
            try {
                impl.mark(&drawings[first], count, *impl.yesNumber, what);
            } catch (const CheckRefusal&) {
                throw Failure(FailureCode::RegisterRefused,
                              QStringLiteral("The register %1 refused %2: a rule of the table "
                                             "takes neither 1 nor -1 in its field reserve1.")
                                  .arg(impl.where(), what()));
            }
        }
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
