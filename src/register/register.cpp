/*
 * Implements the Register operations on top of its Impl, whose session runs every statement.
 * Opening reads the register's shape once, and later reads and writes build their SQL from that
 * shape. Engine errors pass through refuse or refuseValues, which turn them into a Failure:
 * locked, unreachable, or refused, and where misfitOf can tell, naming the field and value that do
 * not fit. addDrawings splits its records with recordRuns and stores each run through storeRun.
 * create and allocateBatch start their own transactions and roll back on any exception before
 * passing it on.
 */
#include "register/register.h"

#include "register/engine_access.h"
#include "register/register_impl.h"

#include "common/translation.h"

#include <QDir>
#include <QFileInfo>
#include <QVarLengthArray>

#include <cstring>

namespace oplever {

namespace {

using schema::InsertedField;
using schema::InsertedFields;

// The fields and values, for a message about one of them.
QList<std::pair<QString, QString>> namedValues(const InsertedFields& fields) {
    QList<std::pair<QString, QString>> named;
    for (const InsertedField& field : fields) {
        // Names are Latin-1 C strings; the value is reached through the field's value member, so
        // each InsertedField given here must carry one.
        named.push_back({QString::fromLatin1(field.name), *field.value});
    }
    return named;
}

// A value that a field cannot take: too long for a fixed-width text (`width`
// its most characters), or not a number where the field holds numbers (`width` 0).
struct Misfit {
    QString field;
    QString value;
    // Zero picks the "only numbers" message; a positive width picks the length message and fills
    // its %n plural.
    int width = 0;
};

// The first value that its field of `table` cannot take, where one is to blame.
std::optional<Misfit> misfitOf(const TableShape& table,
                               const QList<std::pair<QString, QString>>& values) {
    // Only the first misfit in the given order is reported. Width is tested before the numeric
    // check, so a too-long value in a numeric fixed-width field is blamed for its length.
    for (const auto& [name, value] : values) {
        const FieldShape& field = table.field(name);
        if (field.width > 0 && value.size() > field.width) {
            return Misfit{name, value, field.width};
        }
        bool number = false;
        // The text is trimmed before parsing, so " 12 " counts as a number and "12a" does not. The
        // parse runs for every field, but its result is used only where the field is numeric.
        value.trimmed().toDouble(&number);
        if (field.numeric && !number) {
            return Misfit{name, value, 0};
        }
    }
    // Without a misfit the caller falls back to the general refusal.
    return std::nullopt;
}

} // namespace

// A count of 0 or 1 picks `one`; anything above 1 picks `more`. %1 becomes the quoted first name,
// and the caller fills the plural's %n with count - 1 beforehand.
QString manyNames(const QString& first, qsizetype count, const QString& one, const QString& more) {
    return (count > 1 ? more : one).arg(quoted(first));
}

// `names` must not be empty, since front() is read. For three names the text becomes "looking up X
// and the 2 name(s) after it".
QString lookingUpNames(const QStringList& names) {
    return manyNames(names.front(), names.size(), RegisterText::tr("looking up %1"),
                     RegisterText::tr("looking up %1 and the %n name(s) after it", nullptr,
                                      static_cast<int>(names.size()) - 1));
}

QString readingFingerprints(const QString& batch) {
    return RegisterText::tr("reading the fingerprints of batch %1").arg(quoted(batch));
}

QString readingDeliveryRows(const QString& batch) {
    return RegisterText::tr("reading the drawings of batch %1 for the delivery list")
        .arg(quoted(batch));
}

QString storingRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                       std::size_t count) {
    // `first` must index into `records`. The plural counts the records after it, so count 1 gives
    // the singular text.
    return manyNames(records[first].tiffnummer, static_cast<qsizetype>(count),
                     RegisterText::tr("storing the new drawing record for %1"),
                     RegisterText::tr("storing the new drawing record for %1 and the %n "
                                      "record(s) after it",
                                      nullptr, static_cast<int>(count) - 1));
}

std::vector<RecordRun> recordRuns(const std::vector<DrawingRecord>& records, bool sqlite) {
    // On SQLite, runs of records that set the same fields, in order (a field
    // a record leaves unset keeps the table's default), of at most 128.
    // PostgreSQL takes them all in one statement.
    constexpr std::size_t kSqliteRowsPerStatement = 128;
    std::vector<RecordRun> runs;
    // On PostgreSQL a run starts only at i = 0, so every record falls in one run. On SQLite a new
    // run starts where tekToev's presence differs from the run's first record, or the run already
    // holds 128.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (runs.empty() || (sqlite && (records[i].tekToev.has_value() !=
                                            records[runs.back().first].tekToev.has_value() ||
                                        runs.back().count == kSqliteRowsPerStatement))) {
            // A run opens with count 0; the increment below counts the record that opened it.
            runs.push_back({i, 0});
        }
        ++runs.back().count;
    }
    if (sqlite) {
        // Statements of 128, 64, 32, … records: a run compiles few sizes.
        std::vector<RecordRun> pieces;
        for (const RecordRun& run : runs) {
            std::size_t at = run.first;
            // Each run is cut into halving sizes that fit what remains of it. A run of 200 gives
            // pieces of 128, 64 and 8: after 128, 72 remain, so 64 fits; 8 remain, so 32 and 16
            // are skipped and 8 fits.
            for (std::size_t size = kSqliteRowsPerStatement; size > 0; size /= 2) {
                if (run.first + run.count - at >= size) {
                    pieces.push_back({at, size});
                    at += size;
                }
            }
        }
        runs = std::move(pieces);
    }
    return runs;
}

[[noreturn]] void refuse(const RegisterLocation& location, bool connected, const EngineError& error,
                         const QString& what) {
    const QString where = quoted(location.display());
    const QString cause = errorText(error);
    // A lock timeout is tested first, so it reports RegisterLocked even where it also looks like a
    // connection problem.
    if (isLockTimeout(location.engine, error)) {
        throw Failure(FailureCode::RegisterLocked,
                      RegisterText::tr("The register %1 stayed locked by another "
                                       "workstation while %2. Try again in a moment.")
                          .arg(where, what),
                      cause);
    }
    // Any error on a connection that never opened counts as unreachable. A connection error the
    // engine calls a full disk falls through to RegisterRefused, so the user is not sent to check
    // the link.
    if (!connected ||
        (error.kind == EngineError::Kind::Connection && !isDiskFull(location.engine, error))) {
        throw Failure(FailureCode::RegisterUnreachable,
                      RegisterText::tr("The register %1 could not be reached while %2. "
                                       "Check that the server or drive that holds it "
                                       "can be reached, then try again.")
                          .arg(where, what),
                      cause);
    }
    throw Failure(FailureCode::RegisterRefused,
                  RegisterText::tr("The register %1 reported an error while %2.").arg(where, what),
                  cause);
}

[[noreturn]] void refuseValues(const RegisterLocation& location, bool connected,
                               const EngineError& error, const QString& what,
                               const TableShape& table,
                               const QList<std::pair<QString, QString>>& values) {
    // The field is named only when the engine calls the error a value misfit and misfitOf finds
    // the value. Otherwise the general refusal below applies, with its cause text.
    if (isValueMisfit(location.engine, error)) {
        if (const std::optional<Misfit> misfit = misfitOf(table, values)) {
            const QString where = quoted(location.display());
            throw Failure(
                FailureCode::RegisterRefused,
                misfit->width > 0
                    ? RegisterText::tr("The register %1 refused the value %2 while %3: the field "
                                       "%4 takes at most %n character(s).",
                                       nullptr, misfit->width)
                          .arg(where, quoted(misfit->value), what, misfit->field)
                    : RegisterText::tr("The register %1 refused the value %2 while %3: the field "
                                       "%4 takes only numbers.")
                          .arg(where, quoted(misfit->value), what, misfit->field));
        }
    }
    // This is also reached when no misfit is found. refuse never returns, so neither does this
    // function.
    refuse(location, connected, error, what);
}

Register::Register(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Register::~Register() = default;

std::unique_ptr<Register> Register::open(const RegisterLocation& location,
                                         const OpenOptions& options) {
    auto impl = std::make_unique<Impl>(location);
    // A read-only open stops the connection from changing anything. This is the dry-run path.
    impl->open(options.readOnly ? connection::OpenMode::ReadOnly : connection::OpenMode::ReadWrite);
    // The shape is read once here and kept in impl. Every later statement is built from it.
    impl->shape = impl->consistently(
        [&] { return readShape(location.engine, impl->session.catalog(), impl->where()); });
    // The constructor is private, so make_unique cannot reach it; the pointer is wrapped directly
    // instead.
    return std::unique_ptr<Register>(new Register(std::move(impl)));
}

void Register::create(const RegisterLocation& location) {
    const std::unique_ptr<Session> session = Session::make(location);
    if (location.engine == Engine::Sqlite) {
        // Never made here: a data folder on a share that is not mounted would
        // otherwise turn into a folder on the local disk.
        const QString folder = QFileInfo(location.sqlitePath).absolutePath();
        // Only the folder's existence is checked. The file itself may be missing, since opening
        // with Create makes it.
        if (!QFileInfo(folder).isDir()) {
            throw Failure(FailureCode::RegisterUnreachable,
                          RegisterText::tr("The folder %1 for the register does not exist. "
                                           "Connect the drive or share that holds it, or create "
                                           "the folder, then run oplever init-register again.")
                              .arg(quoted(folder)));
        }
    }
    session->open(connection::OpenMode::Create);
    const QStringList tables = tableNames(location.engine, session->catalog());
    QStringList existing;
    for (const char* table : {schema::kDrawingTable, schema::kBatchTable, schema::kScanTable}) {
        // Each schema name is looked up in its lower-case spelling.
        if (tables.contains(QString::fromLatin1(table).toLower())) {
            existing.push_back(QString::fromLatin1(table));
        }
    }
    // If even one of the three tables is there, nothing is created; all the existing ones are
    // listed.
    if (!existing.isEmpty()) {
        throw Failure(FailureCode::RegisterExists,
                      RegisterText::tr("The database %1 already holds %n register table(s) (%2), "
                                       "so nothing was changed. A register can only be created "
                                       "in an empty database.",
                                       nullptr, static_cast<int>(existing.size()))
                          .arg(session->where(), existing.join(QStringLiteral(", "))));
    }
    // The explicit BEGIN makes every create statement commit together, or none of them.
    session->run(QStringLiteral("BEGIN"), RegisterText::tr("starting to create the tables"));
    try {
        const QString what = RegisterText::tr("creating the tables");
        for (const QString& statement : schema::createStatements(location.engine)) {
            session->run(statement, what);
        }
        session->run(QStringLiteral("COMMIT"), RegisterText::tr("saving the new tables"));
    } catch (...) {
        // Runs without reporting, so that the original failure is the one passed on.
        session->runQuietly(QStringLiteral("ROLLBACK"));
        throw;
    }
}

const RegisterLocation& Register::location() const {
    return impl_->session.location;
}

const RegisterShape& Register::shape() const {
    return impl_->shape;
}

qint64 Register::drawingCount() {
    return impl_->consistently([&] {
        const QString what = RegisterText::tr("counting the drawings");
        const std::unique_ptr<Query> query =
            impl_->session.prepare(schema::drawingCountSql(impl_->shape), what);
        impl_->session.exec(*query, what);
        // The count query yields one row; its first column is the count.
        query->next();
        return query->value(0).toLongLong();
    });
}

std::vector<std::optional<QString>> Register::batchNumbers() {
    // Wraps the single read in impl's consistently.
    return impl_->consistently([&] { return readBatchNumbers(); });
}

std::vector<std::optional<QString>> Register::readBatchNumbers() {
    return impl_->session.batchNumbers();
}

BatchRecord Register::allocateBatch(
    const std::function<BatchRecord(const std::vector<std::optional<QString>>&)>& decide) {
    Impl& impl = *impl_;
    const QString what = RegisterText::tr("adding the new batch record");
    const QString reserving = RegisterText::tr("reserving a new batch number");
    // On SQLite the lock is taken before try. If BEGIN IMMEDIATE fails, no ROLLBACK is sent.
    if (impl.shape.engine == Engine::Sqlite) {
        // IMMEDIATE takes the write lock at once; the busy timeout makes a
        // second start wait for it.
        impl.session.run(QStringLiteral("BEGIN IMMEDIATE"), reserving);
    }
    try {
        // PostgreSQL: the transaction, its wait for the lock, the lock and
        // the read in one round trip.
        const BatchRecord record =
            decide(impl.shape.engine == Engine::Postgres
                       ? impl.session.batchNumbersAfter(
                             QStringLiteral("BEGIN; SET LOCAL lock_timeout = '%1s'; %2")
                                 .arg(kLockWaitSeconds)
                                 .arg(schema::lockBatchesSql(impl.shape)),
                             reserving)
                       : batchNumbers());
        // This order must match both the insert's bind order and schema::batchFields(), whose
        // index i pairs each name with values[i] below.
        const QStringList values{record.batchnummer,          record.districtsnaamKort,
                                 record.organisatieOntvangst, record.adresOntvangst,
                                 record.plaatsOntvangst,      record.postcodeOntvangst};
        const std::unique_ptr<Query> insert =
            impl.session.prepare(schema::insertBatchSql(impl.shape), what);
        for (const QString& value : values) {
            insert->addBindValue(text(value));
        }
        // The record and the commit in one round trip.
        if (!impl.session.execThenCommit(*insert, what)) {
            // These field-and-value pairs let refusedValues name the value that did not fit.
            QList<std::pair<QString, QString>> fields;
            for (qsizetype i = 0; i < values.size(); ++i) {
                fields.push_back({schema::batchFields()[i], values[i]});
            }
            impl.session.refusedValues(insert->lastError(), what, impl.shape.batches, fields);
        }
        return record;
    } catch (...) {
        // This covers a throw from decide, the insert, the commit, or refusedValues.
        impl.session.runQuietly(QStringLiteral("ROLLBACK"));
        throw;
    }
}

DrawingRef Register::addDrawing(const DrawingRecord& record) {
    // A one-element call; its only entry is nullopt when the name is held already.
    const std::optional<DrawingRef> stored = addDrawings({record}).front();
    if (!stored) {
        throw Failure(FailureCode::DrawingAlreadyRegistered,
                      RegisterText::tr("The register %1 already holds a drawing record for %2.")
                          .arg(impl_->where(), quoted(record.tiffnummer)));
    }
    return *stored;
}

std::vector<std::optional<DrawingRef>>
Register::addDrawings(const std::vector<DrawingRecord>& records) {
    Impl& impl = *impl_;
    const RegisterShape& shape = impl.shape;
    const bool sqlite = shape.engine == Engine::Sqlite;
    // Every entry starts as nullopt and is filled by its run. Entries left nullopt mark records
    // that were not stored.
    std::vector<std::optional<DrawingRef>> stored(records.size());
    // The runs share one transaction.
    const std::vector<RecordRun> runs = recordRuns(records, sqlite);
    // No records means no runs; the empty result returns without touching the register.
    if (runs.empty()) {
        return stored;
    }
    // This is a lambda, so the message text is built only when a statement needs it.
    const auto what = [&] { return storingRecords(records, 0, records.size()); };
    if (!shape.tiffUnique) {
        // Without a unique index, duplicates cannot be told by the insert. The names are held and
        // looked up again inside inTransaction instead.
        impl.inTransaction([&] { stored = storeUnheldNames(records); }, what);
        return stored;
    }
    // One statement commits by itself; more share one transaction. On SQLite
    // even one takes the write lock first: the records it made are read back
    // as the rows after the highest before it, which no other workstation
    // may add to meanwhile.
    const bool transaction = runs.size() > 1 || sqlite;
    // On PostgreSQL a single run goes as one self-committing statement, without BEGIN.
    if (transaction) {
        impl.session.run(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"),
                         what());
    }
    try {
        for (const RecordRun& run : runs) {
            storeRun(records, run.first, run.count, stored);
        }
        if (transaction) {
            impl.session.run(QStringLiteral("COMMIT"), what());
        }
    } catch (...) {
        // ROLLBACK is sent only if this call sent BEGIN.
        if (transaction) {
            impl.session.runQuietly(QStringLiteral("ROLLBACK"));
        }
        throw;
    }
    return stored;
}

void Register::storeRun(const std::vector<DrawingRecord>& records, std::size_t first,
                        std::size_t count, std::vector<std::optional<DrawingRef>>& stored) {
    Impl& impl = *impl_;
    const RegisterShape& shape = impl.shape;
    const auto what = [&] { return storingRecords(records, first, count); };
    // Names the record whose value does not fit, where one is to blame.
    const auto refuse = [&](const EngineError& error) {
        // The loop runs only for a value-misfit error. It walks the run's records in order, and
        // the first record with a misfit is named alone through storingRecords(records, i, 1).
        for (std::size_t i = first; isValueMisfit(shape.engine, error) && i < first + count; ++i) {
            const auto values = namedValues(schema::insertedFields(records[i]));
            if (misfitOf(shape.drawings, values)) {
                impl.session.refusedValues(error, storingRecords(records, i, 1), shape.drawings,
                                           values);
            }
        }
        // This is reached when no record of the run has a misfit, or when refusedValues returns.
        // The error is then reported for the whole run.
        impl.session.refused(error, what());
    };
    // storeRecords fills this run's entries of `stored` and calls `refuse` on an engine error.
    impl.session.storeRecords(records, first, count, stored, what, refuse);
}

void Register::markRegistered(const DrawingRef& drawing) {
    markRegistered(std::vector<DrawingRef>{drawing});
}

void Register::markRegistered(const std::vector<DrawingRef>& drawings) {
    // An empty list sends no statement, not even the probe below.
    if (drawings.empty()) {
        return;
    }
    Impl& impl = *impl_;
    // SQLite marks at most kMostPerStatement drawings per statement. PostgreSQL marks them all in
    // one chunk.
    const std::size_t most = impl.shape.engine == Engine::Sqlite
                                 ? static_cast<std::size_t>(schema::kMostPerStatement)
                                 : drawings.size();
    for (std::size_t first = 0; first < drawings.size(); first += most) {
        const auto count = static_cast<int>(std::min(most, drawings.size() - first));
        const auto what = [&] {
            return manyNames(drawings[first].tiffnummer, count,
                             RegisterText::tr("marking the drawing record of %1 as found again"),
                             RegisterText::tr("marking the drawing record of %1 and the %n "
                                              "record(s) after it as found again",
                                              nullptr, count - 1));
        };
        if (impl.shape.reserve1 == YesNoKind::Boolean) {
            // A Boolean field always takes 1, so no probe or retry is needed.
            impl.mark(&drawings[first], count, 1, what);
            continue;
        }
        // yesNumber is cached in impl. The probe runs once per Register, not once per chunk.
        if (!impl.yesNumber) {
            // A register that keeps Jet's -1/0 says so by holding -1 somewhere.
            const std::unique_ptr<Query> probe =
                impl.session.prepare(schema::negativeYesSql(impl.shape), what());
            impl.session.exec(*probe, what);
            // Any row holding -1 selects -1; otherwise 1 is tried first.
            impl.yesNumber = probe->next() ? -1 : 1;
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
                              RegisterText::tr("The register %1 refused both 1 and -1 in the "
                                               "field reserve1 while %2: a rule of the table "
                                               "TEKENINGANALOOG allows neither. Ask whoever "
                                               "manages the register to allow one of them.")
                                  .arg(impl.where(), what()));
            }
        }
    }
}

qint64 Register::forEachDeliveryRow(const QString& batch,
                                    const std::function<void(const DeliveryRow&)>& row) {
    const QString what = readingDeliveryRows(batch);
    // A batch the register cannot hold returns 0 without reading any rows, so `row` is never
    // called.
    if (!impl_->mayHoldBatch(batch, what)) {
        return 0;
    }
    return impl_->session.deliveryRows(batch, row, what);
}

void Register::close() {
    // The flag makes close idempotent: release runs at most once, however often close is called.
    if (!impl_->closed) {
        impl_->closed = true;
        impl_->release();
    }
}

} // namespace oplever
