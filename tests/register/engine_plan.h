#pragma once

// The plan an engine makes for one of the register's statements, as the
// register runs it, so a test can see which index the engine uses.

#include "support/test_support.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

namespace oplever::test {

// The statement with its ? placeholders numbered as PostgreSQL wants them.
inline QString numbered(const QString& sql) {
    QString out;
    int count = 0;
    for (const QChar c : sql) {
        out += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++count) : QString(c);
    }
    return out;
}

// The engine's plan for `sql` run with `values`, as one text.
inline QString enginePlan(const ScratchRegister& scratch, const QString& sql,
                          const QVariantList& values) {
    QString plan;
    if (scratch.engine() == Engine::Sqlite) {
        for (const QVariantList& row :
             scratch.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, values)) {
            plan += row.back().toString() + QLatin1Char('\n');
        }
        return plan;
    }
    // Prepared as the register prepares it, with parameters whose types the
    // server works out; asked for the plan it keeps for any value.
    const QString connection = QStringLiteral("plan-probe");
    QStringList lines;
    {
        QSqlDatabase db = addRegisterConnection(scratch.location(), connection);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        QStringList literals;
        for (const QVariant& value : values) {
            literals << QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
        }
        for (const QString& statement :
             {QStringLiteral("SET plan_cache_mode = force_generic_plan"),
              QStringLiteral("PREPARE probe AS ") + numbered(sql),
              QStringLiteral("EXPLAIN EXECUTE probe(%1)").arg(literals.join(QLatin1Char(',')))}) {
            EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        while (query.next()) {
            lines << query.value(0).toString();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return lines.join(QLatin1Char('\n'));
}

} // namespace oplever::test
