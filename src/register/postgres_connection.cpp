// Connecting to a PostgreSQL register, and the statements that run once in a while.
#include "register/postgres_session.h"

#include "common/translation.h"
#include "register/schema.h"

namespace oplever {

using namespace connection;
using engine::PostgresResult;

namespace {

// A Query that keeps each bound value as UTF-8 text, or as an empty optional for SQL NULL, and
// runs the statement through libpq's extended protocol with text parameters and text results. Its
// rows live in result_; row_ starts at -1, so the first next() moves to row 0.
class PostgresQuery final : public Query {
  public:
    PostgresQuery(PGconn* connection, QByteArray sql)
        : connection_(connection), sql_(std::move(sql)) {}

    // Positions may be bound in any order. Binding position 3 first grows values_ to four slots,
    // and slots 0 to 2 stay empty and go to the server as NULL until they are bound.
    void bindValue(int position, const QVariant& value) override {
        if (position >= static_cast<int>(values_.size())) {
            values_.resize(static_cast<std::size_t>(position) + 1);
        }
        std::optional<QByteArray>& slot = values_[static_cast<std::size_t>(position)];
        switch (value.metaType().id()) {
        // An invalid QVariant binds SQL NULL.
        case QMetaType::UnknownType:
            slot.reset();
            break;
        case QMetaType::Bool:
            // Gives the server boolean text that it reads without any cast.
            slot = value.toBool() ? QByteArray("true") : QByteArray("false");
            break;
        default:
            slot = value.toString().toUtf8();
            break;
        }
        // libpq reads a text parameter only up to its first NUL byte, so such a value would arrive
        // cut short. The flag makes the next exec() or send() fail in start() and send nothing.
        if (slot && slot->contains('\0') && !badValue_) {
            badValue_ = true;
        }
    }

    bool exec() override {
        if (!start()) {
            return false;
        }
        const std::vector<const char*> parameters = this->parameters();
        // Passing null types lets the server infer each parameter's type. Null lengths and formats
        // mean text parameters, and the last 0 asks for text results.
        return take(PQexecParams(connection_, sql_.constData(), static_cast<int>(parameters.size()),
                                 nullptr, parameters.data(), nullptr, nullptr, 0));
    }

    // Sends it, its answer to be taken with take(); false where a value cannot go.
    bool send() {
        if (!start()) {
            return false;
        }
        const std::vector<const char*> parameters = this->parameters();
        if (PQsendQueryParams(connection_, sql_.constData(), static_cast<int>(parameters.size()),
                              nullptr, parameters.data(), nullptr, nullptr, 0) == 0) {
            // PQsendQueryParams returns 0 when the query cannot be dispatched. The reason is then
            // on the connection, so no result is passed.
            error_ = engine::postgresError(connection_, nullptr, "Unable to send query");
            return false;
        }
        return true;
    }

    // Takes its answer; false where it failed.
    bool take(PGresult* answer) {
        // The query takes ownership of the answer and frees any earlier one. A null answer (no
        // result) has a failing status in libpq, so it is reported as a failure with the
        // connection's message.
        result_.reset(answer);
        const ExecStatusType status = PQresultStatus(result_.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            error_ = engine::postgresError(connection_, result_.get(), "Unable to create query");
            // Dropped on failure so that next() and value() find no rows, columnCount() is 0 and
            // numRowsAffected() is -1.
            result_.reset();
            return false;
        }
        rows_ = PQntuples(result_.get());
        return true;
    }

    bool next() override {
        // Example: with rows_ = 3, row_ goes -1 → 0 → 1 → 2, and the fourth call stops because 2 +
        // 1 >= 3.
        if (!result_ || row_ + 1 >= rows_) {
            return false;
        }
        ++row_;
        return true;
    }

    QVariant value(int column) const override {
        // Before the first next(), after the last row, or after a failure, the answer is an
        // invalid QVariant.
        if (!result_ || row_ < 0 || row_ >= rows_ || column >= PQnfields(result_.get())) {
            return {};
        }
        return engine::postgresValue(result_.get(), row_, column);
    }
    int columnCount() const override { return result_ ? PQnfields(result_.get()) : 0; }
    qint64 numRowsAffected() const override {
        // PQcmdTuples gives an empty string for a command that reports no count, and that converts
        // to 0.
        return result_ ? QByteArray(PQcmdTuples(result_.get())).toLongLong() : -1;
    }
    void finish() override {
        result_.reset();
        row_ = -1;
        rows_ = 0;
    }

  private:
    bool start() {
        // Called before every run, so a failed exec() never leaves the previous statement's rows
        // readable.
        finish();
        added_ = 0;
        error_ = {};
        if (badValue_) {
            // The flag is cleared once it has been reported, so only the run after the bad binding
            // fails on it.
            badValue_ = false;
            error_ = engine::nulInValueError();
            return false;
        }
        return true;
    }

    std::vector<const char*> parameters() const {
        std::vector<const char*> given;
        given.reserve(values_.size());
        for (const std::optional<QByteArray>& value : values_) {
            // A null pointer is how libpq receives SQL NULL. The pointers point into values_ and
            // stay valid only while no value is rebound.
            given.push_back(value ? value->constData() : nullptr);
        }
        return given;
    }

    // Belongs to the session that made this query. PostgresSession::release() finishes it, so the
    // query must not be used afterwards.
    PGconn* connection_;
    QByteArray sql_;
    std::vector<std::optional<QByteArray>> values_;
    bool badValue_ = false;
    PostgresResult result_{nullptr, PQclear};
    int row_ = -1;
    int rows_ = 0;
};

// The connection's parameters: what the URL gives, and nothing it leaves
// out, so that libpq takes that from its environment (PGHOST, PGPORT, a
// service, ...) or its defaults, as psql does.
std::vector<std::pair<QByteArray, QByteArray>> connectParameters(const RegisterLocation& location,
                                                                 bool readOnly) {
    std::vector<std::pair<QByteArray, QByteArray>> given;
    const auto set = [&](const char* key, const QString& value) {
        // An empty value adds no key, so libpq falls back to its environment or its default for
        // that setting.
        if (!value.isEmpty()) {
            given.emplace_back(key, value.toUtf8());
        }
    };
    set("host", location.host);
    set("port", location.port >= 0 ? QString::number(location.port) : QString());
    set("dbname", location.database);
    set("user", location.user);
    set("password", location.password);
    // These defaults apply only when the URL names no value of its own for the setting. Any value
    // the URL gives is added by the loop below.
    if (location.parameter(QStringLiteral("connect_timeout")).isNull()) {
        set("connect_timeout", QStringLiteral("10"));
    }
    if (location.parameter(QStringLiteral("application_name")).isNull()) {
        set("application_name", QStringLiteral("oplever"));
    }
    // Every extra parameter from the URL goes to libpq as written, with no check on its key.
    for (const auto& [key, value] : location.parameters) {
        given.emplace_back(key.toUtf8(), value.toUtf8());
    }
    // Settings that travel with the login, costing no round trip: dates in
    // ISO form, text in UTF-8, and for a reader no transaction that writes.
    set("client_encoding", QStringLiteral("UTF8"));
    set("options", readOnly ? QStringLiteral("-c DateStyle=ISO -c default_transaction_read_only=on")
                            : QStringLiteral("-c DateStyle=ISO"));
    return given;
}

} // namespace

void PostgresSession::open(OpenMode mode) {
    // Drops any earlier connection and its kept statements, so open() can be called again on the
    // same session.
    release();
    unlockedSince.reset();
    // Both read-only modes open the same kind of connection here. The difference is in the options
    // string that connectParameters builds.
    const bool readOnly = mode == OpenMode::ReadOnly || mode == OpenMode::ReadOnlyUnlocked;
    const auto given = connectParameters(location, readOnly);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    // The pointers point into `given`, which stays alive until PQconnectdbParams has returned.
    for (const auto& [key, value] : given) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    // libpq finds the end of both arrays by these null entries.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // With expand_dbname 0, the dbname value is taken literally and is never parsed as a
    // connection string.
    connection_ = PQconnectdbParams(keys.data(), values.data(), 0);
    // libpq returns no connection object only when it could not allocate one.
    if (connection_ == nullptr) {
        refuseOpening(location, QStringLiteral("out of memory"));
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        // The message is copied first because PQfinish in release() frees it along with the
        // connection.
        const QString why = QString::fromUtf8(PQerrorMessage(connection_));
        release();
        refuseOpening(location, why);
    }
}

void PostgresSession::release() {
    // Kept statements are forgotten before the connection they were made on is finished.
    forgetKept();
    if (connection_ != nullptr) {
        PQfinish(connection_);
        // Clearing the pointer makes isOpen() false and makes a second release() do nothing.
        connection_ = nullptr;
    }
}

PGconn* PostgresSession::connection(const QString& what) const {
    if (connection_ == nullptr) {
        // `what` names the task the refusal reports.
        refused(closedError(), what);
    }
    return connection_;
}

std::unique_ptr<Query> PostgresSession::prepare(const QString& sql, const QString& what) {
    // The query keeps the raw connection pointer, not the session.
    return std::make_unique<PostgresQuery>(connection(what), engine::numberedPlaceholders(sql));
}

void PostgresSession::runSimple(const QString& sql, const QString& what,
                                const std::function<void(const PGresult*)>& rows) {
    PGconn* const link = connection(what);
    // The simple protocol takes several statements separated by semicolons and answers each one
    // with its own result.
    if (PQsendQuery(link, sql.toUtf8().constData()) == 0) {
        refused(engine::postgresError(link, nullptr, "Unable to create query"), what);
    }
    std::optional<EngineError> failed;
    // Every result is read until libpq returns null, even after a failure, so that no answer is
    // left pending on the connection. Only the first failure is kept.
    while (PGresult* next = PQgetResult(link)) {
        const PostgresResult result(next, PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK) {
            // Called once for each statement that returns rows, so a text with two SELECTs calls
            // `rows` twice.
            rows(result.get());
        } else if (!failed && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
            failed = engine::postgresError(link, result.get(), "Unable to create query");
        }
    }
    if (failed) {
        refused(*failed, what);
    }
}

void PostgresSession::run(const QString& sql, const QString& what) {
    // Rows are read and thrown away.
    runSimple(sql, what, [](const PGresult*) {});
}

bool PostgresSession::execThenCommit(Query& query, const QString& what, bool begin) {
    PGconn* const link = connection(what);
    // Only a PostgresQuery made by prepare() can be passed here.
    auto& statement = static_cast<PostgresQuery&>(query);
    // The statement and the commit (and the begin) travel together; should
    // the statement fail, the server skips the commit, and the transaction
    // stays open to be rolled back.
    if (PQenterPipelineMode(link) == 0) {
        refused(engine::postgresError(link, nullptr, "Unable to enter pipeline mode"), what);
    }
    const auto sendPlain = [&](const char* sql) {
        // A fixed statement with no parameters, sent through the same extended protocol as the
        // query.
        return PQsendQueryParams(link, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    };
    if (begin && !sendPlain("BEGIN")) {
        const EngineError error = engine::postgresError(link, nullptr, "Unable to send query");
        engine::leavePipeline(link);
        refused(error, what);
    }
    // Fails for a NUL in a bound value or for a dispatch error, and the reason is in the
    // statement's lastError. The sync sends whatever was queued, and leaving the pipeline settles
    // the connection before false is returned.
    if (!statement.send()) {
        PQpipelineSync(link);
        engine::leavePipeline(link);
        return false;
    }
    // One sync after all the queries makes them one pipeline, answered in the order they were
    // sent.
    if (!sendPlain("COMMIT") || PQpipelineSync(link) == 0) {
        const EngineError error = engine::postgresError(link, nullptr, "Unable to send query");
        engine::leavePipeline(link);
        refused(error, what);
    }
    if (begin) {
        // Should it fail, so does the statement after it.
        PQclear(PQgetResult(link));
        // In pipeline mode each query's answer ends with a null result, which has to be read
        // before the next query's answer comes.
        PQclear(PQgetResult(link)); // the end of its answer
    }
    // After an earlier failure in the pipeline this answer has an aborted status, and take() turns
    // that into false.
    const bool done = statement.take(PQgetResult(link));
    PQclear(PQgetResult(link)); // the end of the statement's answer
    const PostgresResult commit(PQgetResult(link), PQclear);
    PQclear(PQgetResult(link)); // the end of the commit's answer
    std::optional<EngineError> commitFailed;
    // The commit is judged only when the statement succeeded. After a failed statement the
    // commit's answer is an aborted one, and the statement's own error, returned as false, is the
    // cause.
    if (done && PQresultStatus(commit.get()) != PGRES_COMMAND_OK) {
        commitFailed = engine::postgresError(link, commit.get(), "Unable to commit");
    }
    // The connection leaves pipeline mode before any refusal, so later statements run normally.
    engine::leavePipeline(link);
    if (commitFailed) {
        refused(*commitFailed, what);
    }
    return done;
}

std::vector<std::optional<DrawingRef>>
PostgresSession::execThenFind(Query& query, const QString& what, const QStringList& names,
                              const std::function<QString()>& lookingUp, QStringList* keys) {
    PGconn* const link = connection(what);
    auto& statement = static_cast<PostgresQuery&>(query);
    // Built before the pipeline starts, so a name containing a NUL is refused while nothing has
    // been sent yet.
    const QByteArray array = postgresText(schema::textArray(names), lookingUp);
    const char* const parameters[] = {array.constData()};
    if (PQenterPipelineMode(link) == 0) {
        refused(engine::postgresError(link, nullptr, "Unable to enter pipeline mode"), what);
    }
    if (!statement.send()) {
        engine::leavePipeline(link);
        refused(statement.lastError(), what);
    }
    // The lookup always uses the cached statement, with all the names in one array parameter.
    if (PQsendQueryParams(link, lookupStatement().constData(), 1, nullptr, parameters, nullptr,
                          nullptr, 0) == 0 ||
        PQpipelineSync(link) == 0) {
        const EngineError error = engine::postgresError(link, nullptr, "Unable to send query");
        engine::leavePipeline(link);
        refused(error, what);
    }
    // Answers arrive in sending order: first the statement's result and its null, then the
    // lookup's result and its null.
    const bool done = statement.take(PQgetResult(link));
    PQclear(PQgetResult(link)); // the end of the statement's answer
    const PostgresResult lookup(PQgetResult(link), PQclear);
    PQclear(PQgetResult(link)); // the end of the lookup's answer
    engine::leavePipeline(link);
    // The statement's failure is checked first. Otherwise the lookup's aborted answer would be
    // reported in its place.
    if (!done) {
        refused(statement.lastError(), what);
    }
    if (PQresultStatus(lookup.get()) != PGRES_TUPLES_OK) {
        // A failed lookup is reported under the lookingUp() text, not under `what`.
        refused(engine::postgresError(link, lookup.get(), "Unable to create query"), lookingUp());
    }
    return foundIn(lookup.get(), names, keys);
}

std::vector<std::optional<QString>> PostgresSession::batchNumbersAfter(const QString& before,
                                                                       const QString& what) {
    std::vector<std::optional<QString>> numbers;
    // `before` and the batch-number query go in one simple-protocol round trip. Each statement
    // that returns rows overwrites `numbers`, so the last one wins. If `before` fails, the
    // statements after it are not run, and runSimple refuses.
    runSimple(before + QStringLiteral("; ") + schema::batchNumbersSql(*shape), what,
              [&](const PGresult* rows) { numbers = batchNumbersOf(rows); });
    return numbers;
}

void PostgresSession::runQuietly(const QString& sql) noexcept {
    // Does nothing when closed. Errors are neither reported nor thrown, and the result is only
    // freed.
    if (connection_ != nullptr) {
        PQclear(PQexec(connection_, sql.toUtf8().constData()));
    }
}

} // namespace oplever
