#pragma once

#include "register/engine_access.h"
#include "register/session.h"

namespace oplever {

// A register on a PostgreSQL server, through libpq. Every statement is the
// unnamed one, parsed, run and answered in one round trip; a delivery list
// comes one row at a time.
class PostgresSession : public Session {
  public:
    explicit PostgresSession(const RegisterLocation& location) : Session(location) {}
    ~PostgresSession() override { release(); }

    void open(connection::OpenMode mode) override;
    void release() override;
    bool isOpen() const override { return connection_ != nullptr; }
    std::unique_ptr<Query> prepare(const QString& sql, const QString& what) override;
    void run(const QString& sql, const QString& what) override;
    void runQuietly(const QString& sql) noexcept override;
    bool execThenCommit(Query& query, const QString& what, bool begin) override;
    std::vector<std::optional<DrawingRef>> execThenFind(Query& query, const QString& what,
                                                        const QStringList& names,
                                                        const std::function<QString()>& lookingUp,
                                                        QStringList* keys) override;
    std::vector<std::optional<QString>> batchNumbersAfter(const QString& before,
                                                          const QString& what) override;

    std::vector<std::optional<QString>> batchNumbers() override;
    qint64 deliveryRows(const QString& batch, const std::function<void(const DeliveryRow&)>& row,
                        const QString& what, Checksums* checksums) override;
    std::vector<std::optional<DrawingRef>> findDrawings(const QStringList& names,
                                                        const std::function<QString()>& what,
                                                        QStringList* keys) override;
    void storeRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                      std::size_t count, std::vector<std::optional<DrawingRef>>& stored,
                      const std::function<QString()>& what,
                      const std::function<void(const EngineError&)>& refuse) override;

  private:
    // The connection, or a refusal naming `what` where it is closed.
    PGconn* connection(const QString& what) const;

    // Runs `sql` with text `values`; a result of any other status than
    // `expected` goes to `refuse`, which does not return.
    engine::PostgresResult run(const QByteArray& sql, const std::vector<QByteArray>& values,
                               ExecStatusType expected,
                               const std::function<void(const EngineError&)>& refuse) const;
    // The lookup's statement, made once for any number of names.
    const QByteArray& lookupStatement();
    // What the lookup of `names` found, from its answer (see findDrawings).
    static std::vector<std::optional<DrawingRef>>
    foundIn(const PGresult* result, const QStringList& names, QStringList* keys);
    // The batch numbers from the rows of `result`.
    static std::vector<std::optional<QString>> batchNumbersOf(const PGresult* result);
    // Runs `sql` in the simple protocol: several statements in one round
    // trip, each answered, the rows of each that gives some to `rows`; the
    // first that fails ends them and is refused.
    void runSimple(const QString& sql, const QString& what,
                   const std::function<void(const PGresult*)>& rows);

    // Text for a PostgreSQL parameter: UTF-8, never null. The server takes no
    // NUL character in text; such a value is refused here.
    template <typename MakeWhat>
    QByteArray postgresText(const QString& value, MakeWhat&& makeWhat) const {
        if (value.contains(QChar(0))) {
            refused(engine::nulInValueError(), makeWhat());
        }
        return value.toUtf8();
    }

    PGconn* connection_ = nullptr;
    QByteArray lookupSql, insertSql; // made once, for any number of names
};

} // namespace oplever
