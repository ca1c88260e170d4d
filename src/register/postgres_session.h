#pragma once

#include "common/translation.h"
#include "register/engine_access.h"
#include "register/engine_session.h"
#include "register/qt_session.h"

namespace oplever {

// PostgreSQL's own connection under the driver (libpq, found through it): a
// delivery list streamed one row at a time, and an intake group's lookup and
// records, each one round trip. Batch numbers go through the driver.
class PostgresSession : public EngineSession {
  public:
    PostgresSession(const QtSession& driver, const RegisterShape& shape, SharedPostgres postgres)
        : driver(driver), shape(shape), postgres(postgres) {}

    // Returns nullopt, having given no row, where a listed field is of a
    // type that only the driver turns into its text.
    std::optional<qint64> deliveryRows(const QString& batch,
                                       const std::function<void(const DeliveryRow&)>& row,
                                       const QString& what) override;

    std::optional<std::vector<std::optional<DrawingRef>>>
    findDrawings(const QStringList& names, const std::function<QString()>& what) override;
    std::optional<std::vector<std::optional<DrawingRef>>>
    findDrawingsAndKeys(const QStringList& names, const std::function<QString()>& what,
                        QStringList& keys) override;
    bool storeRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                      std::size_t count, std::vector<std::optional<DrawingRef>>& stored,
                      const std::function<QString()>& what,
                      const std::function<void(const QSqlError&)>& refuse) override;

  private:
    // Runs `sql` with text `values`; a result of any other status than
    // `expected` goes to `refuse`, which does not return.
    engine::PostgresResult run(const QByteArray& sql, const std::vector<QByteArray>& values,
                               ExecStatusType expected,
                               const std::function<void(const QSqlError&)>& refuse) const;
    // Reads and drops the answers the driver left on the connection.
    void takeInLeftovers() const;

    [[noreturn]] void refused(const QSqlError& error, const QString& what) const {
        driver.refused(error, what);
    }

    // Text for a PostgreSQL parameter: UTF-8, never null. The server takes no
    // NUL character in text; such a value is refused here.
    template <typename MakeWhat>
    QByteArray postgresText(const QString& value, MakeWhat&& makeWhat) const {
        if (value.contains(QChar(0))) {
            refused(QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                              RegisterText::tr("a value holds the character U+0000, which the "
                                               "server does not accept"),
                              QSqlError::StatementError, QStringLiteral("22021")),
                    makeWhat());
        }
        return value.toUtf8();
    }

    const QtSession& driver;
    const RegisterShape& shape;
    const SharedPostgres postgres;
    QByteArray lookupSql, insertSql; // made once, for any number of names
};

} // namespace oplever
