// The statements on table SCANBESTAND, the fingerprints of the scans taken in.
#include "register/schema.h"

#include <array>

#include "common/translation.h"

#include <algorithm>

namespace oplever::schema {

namespace {

QString scanTable(const RegisterShape& shape) {
    return quotedName(shape.scans.name);
}

// A field of SCANBESTAND as `alias.field`, the field as the register spells it.
QString scanField(const RegisterShape& shape, const QString& alias, const QString& field) {
    return alias + QLatin1Char('.') + shape.scans.sql(field);
}

// A collation name as a statement of ours takes it: as it stands where it
// is a plain name (NOCASE, as the other tables show it), else quoted.
QString collationSql(const QString& name) {
    return isPlainSqlName(name, true) ? name : quotedName(name);
}

// The values as a table of their own, (place, value), `count` of them bound one by one.
QString sqliteWanted(const QString& value, int count) {
    QStringList wanted;
    wanted.reserve(count);
    for (int place = 0; place < count; ++place) {
        wanted << QStringLiteral("(%1, ?)").arg(place);
    }
    return QStringLiteral("WITH wanted(place, %1) AS (VALUES %2) ")
        .arg(value, wanted.join(QStringLiteral(", ")));
}

// A value of the statement compared as the field's type, so that the field's index serves.
QString asFieldType(const FieldShape& field, const QString& value) {
    return field.sqlType.isEmpty() ? value
                                   : QStringLiteral("CAST(%1 AS %2)").arg(value, field.sqlType);
}

} // namespace

std::vector<std::pair<QString, QString>> addScanTableSql(const RegisterShape& shape) {
    QString column = QStringLiteral("TIFFNUMMER TEXT");
    QString key = QStringLiteral("TIFFNUMMER");
    if (shape.lookup == TiffLookup::Collation && !shape.lookupCollation.isEmpty()) {
        // The field itself compares as the index does, in any statement.
        const QString collation = collationSql(shape.lookupCollation);
        column += QStringLiteral(" COLLATE ") + collation;
        key += QStringLiteral(" COLLATE ") + collation;
    } else if (shape.lookup == TiffLookup::Lower) {
        key = QStringLiteral("lower(TIFFNUMMER)");
    }
    const QString bytes =
        shape.engine == Engine::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    return {
        {RegisterText::tr("table %1").arg(QStringLiteral("SCANBESTAND")),
         QStringLiteral("CREATE TABLE SCANBESTAND (%1, SHA256 TEXT NOT NULL, BYTES %2, "
                        "EXPORTPAD TEXT, INGENOMEN TEXT, WERKSTATION TEXT)")
             .arg(column, bytes)},
        {RegisterText::tr("index %1").arg(QStringLiteral("SCANBESTAND_SHA256")),
         QStringLiteral("CREATE UNIQUE INDEX SCANBESTAND_SHA256 ON SCANBESTAND (SHA256)")},
        {RegisterText::tr("index %1").arg(QStringLiteral("SCANBESTAND_TIFFNUMMER")),
         QStringLiteral("CREATE INDEX SCANBESTAND_TIFFNUMMER ON SCANBESTAND (%1)").arg(key)},
    };
}

int sqliteLookupSlots(int count) {
    int places = 8;
    while (places < count && places < kMostPerStatement) {
        places *= 2;
    }
    return std::min(places, kMostPerStatement);
}

QString scanRowsSql(const RegisterShape& shape, int count) {
    QStringList fields;
    for (const QString& field : scanFields()) {
        fields << scanField(shape, QStringLiteral("s"), field);
    }
    const QString tiff = scanField(shape, QStringLiteral("s"), QStringLiteral("TIFFNUMMER"));
    const QString& type = shape.scans.field(QStringLiteral("TIFFNUMMER")).sqlType;
    if (shape.engine == Engine::Postgres) {
        return QStringLiteral("SELECT wanted.place - 1, found.* FROM unnest(CAST(? AS text[])) "
                              "WITH ORDINALITY AS wanted(name, place) CROSS JOIN LATERAL (SELECT "
                              "%1 FROM %2 AS s WHERE %3 LIMIT 1) AS found")
            .arg(fields.join(QStringLiteral(", ")), scanTable(shape),
                 nameMatch(shape, tiff, type, QStringLiteral("wanted.name")));
    }
    return sqliteWanted(QStringLiteral("name"), count) +
           QStringLiteral("SELECT wanted.place, %1 FROM wanted JOIN %2 AS s ON %3")
               .arg(fields.join(QStringLiteral(", ")), scanTable(shape),
                    nameMatch(shape, tiff, type, QStringLiteral("wanted.name")));
}

QString fingerprintOwnersSql(const RegisterShape& shape, int count) {
    const QString tiff = scanField(shape, QStringLiteral("s"), QStringLiteral("TIFFNUMMER"));
    const QString sha = scanField(shape, QStringLiteral("s"), QStringLiteral("SHA256"));
    const bool sqlite = shape.engine == Engine::Sqlite;
    const QString wanted =
        sqlite ? QStringLiteral("wanted")
               : QStringLiteral("unnest(CAST(? AS text[])) WITH ORDINALITY AS wanted(sha, place)");
    const QString shaMatch = sqlite ? QStringLiteral("wanted.sha")
                                    : asFieldType(shape.scans.field(QStringLiteral("SHA256")),
                                                  QStringLiteral("wanted.sha"));
    // The drawing record of the row's name, as the index TIFFNUMMER finds it.
    const QString owner =
        nameMatch(shape, QStringLiteral("d.") + shape.drawings.sql(QStringLiteral("TIFFNUMMER")),
                  shape.drawings.field(QStringLiteral("TIFFNUMMER")).sqlType, tiff);
    const QString select =
        QStringLiteral("SELECT wanted.place%1, %2, d.%3 FROM %4 JOIN %5 AS s ON %6 = %7 LEFT JOIN "
                       "%8 AS d ON %9")
            .arg(sqlite ? QString() : QStringLiteral(" - 1"), tiff,
                 shape.drawings.sql(QStringLiteral("BATCHNUMMER")), wanted, scanTable(shape), sha,
                 shaMatch, quotedName(shape.drawings.name), owner);
    return sqlite ? sqliteWanted(QStringLiteral("sha"), count) + select : select;
}

QString batchFingerprintsSql(const RegisterShape& shape, bool checksumsOnly) {
    const QString table = quotedName(shape.drawings.name);
    const QString drawingTiff =
        QStringLiteral("d.") + shape.drawings.sql(QStringLiteral("TIFFNUMMER"));
    // The records as the delivery query finds and orders them.
    const QString batch = batchMatch(shape, QStringLiteral("?"), QStringLiteral("d"));
    const QString order = shape.drawingOrder.isEmpty()
                              ? QString()
                              : QStringLiteral(" ORDER BY d.") + shape.drawingOrder;
    QStringList fields;
    for (const QString& field :
         checksumsOnly ? QStringList{QStringLiteral("TIFFNUMMER"), QStringLiteral("SHA256")}
                       : scanFields()) {
        fields << scanField(shape, QStringLiteral("s"), field);
    }
    // Each record's row through SCANBESTAND's index on the name, the engine
    // comparing as the index TIFFNUMMER does (a padded CHAR is cast to text,
    // which drops the padding); one row at most, so each record comes once.
    const auto match = [&](const QString& alias) {
        return nameMatch(shape, scanField(shape, alias, QStringLiteral("TIFFNUMMER")),
                         shape.scans.field(QStringLiteral("TIFFNUMMER")).sqlType, drawingTiff);
    };
    // The records stay the outer loop, so their rows come in the records'
    // order: a lateral join on PostgreSQL, on SQLite a left join or CROSS
    // JOIN, whose left table SQLite never moves inward.
    if (shape.engine == Engine::Postgres) {
        return QStringLiteral("SELECT %1found.* FROM %2 AS d %3 JOIN LATERAL (SELECT %4 FROM %5 AS "
                              "s WHERE %6 LIMIT 1) AS found ON true WHERE %7")
                   .arg(checksumsOnly ? QString() : drawingTiff + QStringLiteral(", "), table,
                        checksumsOnly ? QStringLiteral("INNER") : QStringLiteral("LEFT"),
                        fields.join(QStringLiteral(", ")), scanTable(shape),
                        match(QStringLiteral("s")), batch) +
               order;
    }
    const QString row = QStringLiteral("s.rowid = (SELECT f.rowid FROM %1 AS f WHERE %2 LIMIT 1)")
                            .arg(scanTable(shape), match(QStringLiteral("f")));
    if (checksumsOnly) {
        return QStringLiteral("SELECT %1 FROM %2 AS d CROSS JOIN %3 AS s WHERE %4 AND %5")
                   .arg(fields.join(QStringLiteral(", ")), table, scanTable(shape), batch, row) +
               order;
    }
    return QStringLiteral("SELECT %1, %2 FROM %3 AS d LEFT JOIN %4 AS s ON %5 WHERE %6")
               .arg(drawingTiff, fields.join(QStringLiteral(", ")), table, scanTable(shape), row,
                    batch) +
           order;
}

QString insertScanRowsSql(const RegisterShape& shape, int count, const QString& onlyNamesIn) {
    QStringList named;
    for (const QString& field : scanFields()) {
        named << shape.scans.sql(field);
    }
    const QString sha = shape.scans.sql(QStringLiteral("SHA256"));
    const QString onConflict = QStringLiteral(" ON CONFLICT (%1) DO NOTHING RETURNING %1").arg(sha);
    if (shape.engine == Engine::Postgres) {
        // One array per field: the statement is the same for any number of
        // rows, which go in in the arrays' order.
        QStringList values;
        QStringList arrays;
        QStringList columns;
        for (const QString& field : scanFields()) {
            const QString column = field.toLower();
            values << asFieldType(shape.scans.field(field), QStringLiteral("r.") + column);
            arrays << QStringLiteral("CAST(? AS text[])");
            columns << column;
        }
        const QString only = onlyNamesIn.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" WHERE r.tiffnummer IN (%1)").arg(onlyNamesIn);
        return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM unnest(%4) WITH ORDINALITY AS "
                              "r(%5, place)%6 ORDER BY r.place")
                   .arg(scanTable(shape), named.join(QStringLiteral(", ")),
                        values.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")),
                        columns.join(QStringLiteral(", ")), only) +
               onConflict;
    }
    const QStringList placeholders(named.size(), QStringLiteral("?"));
    const QStringList rows(count, QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) +
                                      QLatin1Char(')'));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
               .arg(scanTable(shape), named.join(QStringLiteral(", ")),
                    rows.join(QStringLiteral(", "))) +
           onConflict;
}

QStringList scanArrays(const std::vector<const ScanRow*>& rows) {
    std::array<QStringList, 6> columns;
    for (const ScanRow* row : rows) {
        columns[0] << row->tiffnummer;
        columns[1] << row->sha256;
        columns[2] << QString::number(row->bytes);
        columns[3] << row->exportpad;
        columns[4] << row->ingenomen;
        columns[5] << row->werkstation;
    }
    QStringList arrays;
    for (const QStringList& column : columns) {
        arrays << textArray(column);
    }
    return arrays;
}

QString storeDrawingsWithScansSql(const RegisterShape& shape) {
    const QString names = QStringLiteral("SELECT CAST(%1 AS text) FROM new_records")
                              .arg(shape.drawings.sql(QStringLiteral("TIFFNUMMER")));
    return QStringLiteral("WITH new_records AS (%1), new_scans AS (%2) SELECT 1 / CASE WHEN "
                          "(SELECT count(*) FROM new_records) = CAST(? AS bigint) AND (SELECT "
                          "count(*) FROM new_scans) = CAST(? AS bigint) THEN 1 ELSE 0 END")
        .arg(insertDrawingsSql(shape, true, 0), insertScanRowsSql(shape, 0, names));
}

QString removeScanRowSql(const RegisterShape& shape) {
    const QString tiff = shape.scans.sql(QStringLiteral("TIFFNUMMER"));
    // Through the index, then exactly that name: a twin in other letter case
    // keeps its row where the register holds both.
    const QString exact = shape.engine == Engine::Sqlite
                              ? QStringLiteral("%1 = ? COLLATE BINARY").arg(tiff)
                              : QStringLiteral("CAST(%1 AS text) = ?").arg(tiff);
    return QStringLiteral("DELETE FROM %1 WHERE %2 AND %3")
        .arg(scanTable(shape),
             nameMatch(shape, tiff, shape.scans.field(QStringLiteral("TIFFNUMMER")).sqlType,
                       QStringLiteral("?")),
             exact);
}

QString removeDrawingsSql(const RegisterShape& shape, int count) {
    const QString table = quotedName(shape.drawings.name);
    if (shape.engine == Engine::Sqlite) {
        const QStringList placeholders(count, QStringLiteral("?"));
        return QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)")
            .arg(table, placeholders.join(QStringLiteral(", ")));
    }
    // Each the first record of exactly that name in that batch, as removeDrawingSql finds it.
    // The batch compares as the field's own type: a record stored as batch
    // "00" holds 0 where the field keeps numbers.
    return QStringLiteral("DELETE FROM %1 WHERE ctid = ANY(ARRAY(SELECT (SELECT ctid FROM %1 "
                          "WHERE %2 AND CAST(%3 AS text) = wanted.name AND %4 LIMIT 1) FROM "
                          "unnest(CAST(? AS text[]), CAST(? AS text[])) AS wanted(name, batch)))")
        .arg(table, tiffLookup(shape, QStringLiteral("wanted.name")),
             shape.drawings.sql(QStringLiteral("TIFFNUMMER")),
             batchMatch(shape, QStringLiteral("wanted.batch")));
}

} // namespace oplever::schema
