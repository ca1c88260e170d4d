/*
 * Builds the SQL text for the register's tables TEKENINGANALOOG and batch, for SQLite and
 * PostgreSQL, from a RegisterShape that gives the engine, how the register spells its tables and
 * fields, and how it compares names. Name lookups go through nameMatch and tiffLookup, so each
 * statement compares names as the index TIFFNUMMER does; batchMatch does the same for batch
 * numbers. On PostgreSQL, statements over many records take one text array per field (textArray,
 * recordArrays), so their text is the same for any number of records and they point at rows by
 * ctid within the statement. On SQLite they take `count` placeholders and rowids. createStatements
 * makes a fresh register, adding SCANBESTAND through addScanTableSql.
 */
#include "register/schema.h"

#include <cstring>

namespace oplever::schema {

const QStringList& drawingFields() {
    static const QStringList fields{QStringLiteral("DRAGERNUMMER"),
                                    QStringLiteral("BATCHNUMMER"),
                                    QStringLiteral("DISTRICTSNAAM_KORT"),
                                    QStringLiteral("VERZORGINGSGEBIEDKRT"),
                                    QStringLiteral("TYPETEKENING"),
                                    QStringLiteral("DOCUMENTSOORT"),
                                    QStringLiteral("TEKENINGNAAM"),
                                    QStringLiteral("TEK_TOEV"),
                                    QStringLiteral("TIFFNUMMER"),
                                    QStringLiteral("STATUSAANW"),
                                    QStringLiteral("DATUM"),
                                    QStringLiteral("reserve1")};
    return fields;
}

const QStringList& batchFields() {
    static const QStringList fields{
        QStringLiteral("batchnummer"),           QStringLiteral("districtsnaam_kort"),
        QStringLiteral("Organisatie_ontvangst"), QStringLiteral("adres_ontvangst"),
        QStringLiteral("plaats_ontvangst"),      QStringLiteral("postcodeontvangst")};
    return fields;
}

// Its order is the order in which scanArrays fills its six arrays and in which the inserts name
// their columns, so these must change together.
const QStringList& scanFields() {
    static const QStringList fields{QStringLiteral("TIFFNUMMER"), QStringLiteral("SHA256"),
                                    QStringLiteral("BYTES"),      QStringLiteral("EXPORTPAD"),
                                    QStringLiteral("INGENOMEN"),  QStringLiteral("WERKSTATION")};
    return fields;
}

QStringList createStatements(Engine engine) {
    const bool sqlite = engine == Engine::Sqlite;
    // The surrogate key id keeps the rows' stored order.
    const QString key = sqlite
                            ? QStringLiteral("id INTEGER PRIMARY KEY")
                            : QStringLiteral("id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
    // File names compare without regard to case, as on the office's Windows shares.
    const QString tiffColumn = sqlite ? QStringLiteral("TIFFNUMMER TEXT COLLATE NOCASE")
                                      : QStringLiteral("TIFFNUMMER TEXT");
    // The unique index holds the name as the register compares it: through the column's NOCASE
    // collation on SQLite, through lower() on PostgreSQL. So "A.tif" and "a.TIF" cannot both be
    // stored, and the inserts' ON CONFLICT DO NOTHING skips such a name.
    const QString tiffIndex =
        sqlite ? QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)")
               : QStringLiteral(
                     "CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))");
    // On SQLite the CHECK admits only 0 and 1, so a statement writing -1 into reserve1 here is
    // refused.
    const QString reserve1 =
        sqlite ? QStringLiteral("reserve1 BOOLEAN NOT NULL DEFAULT 0 CHECK (reserve1 IN (0, 1))")
               : QStringLiteral("reserve1 BOOLEAN NOT NULL DEFAULT FALSE");
    QStringList statements{
        QStringLiteral("CREATE TABLE TEKENINGANALOOG (%1, DRAGERNUMMER TEXT, BATCHNUMMER TEXT, "
                       "DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, TYPETEKENING TEXT, "
                       "DOCUMENTSOORT TEXT, TEKENINGNAAM TEXT, TEK_TOEV TEXT, %2, STATUSAANW TEXT, "
                       "DATUM TEXT, %3)")
            .arg(key, tiffColumn, reserve1),
        tiffIndex,
        QStringLiteral("CREATE INDEX TEKENINGANALOOG_BATCHNUMMER ON TEKENINGANALOOG (BATCHNUMMER)"),
        QStringLiteral("CREATE TABLE batch (%1, batchnummer TEXT, districtsnaam_kort TEXT, "
                       "Organisatie_ontvangst TEXT, adres_ontvangst TEXT, plaats_ontvangst TEXT, "
                       "postcodeontvangst TEXT)")
            .arg(key),
    };
    // SCANBESTAND compares names as the index TIFFNUMMER made here does.
    RegisterShape made;
    made.engine = engine;
    made.lookup = sqlite ? TiffLookup::Collation : TiffLookup::Lower;
    made.lookupCollation = QStringLiteral("NOCASE");
    for (const auto& [added, statement] : addScanTableSql(made)) {
        statements << statement;
    }
    return statements;
}

// The drawing table's TIFFNUMMER matched against `placeholder`, compared as the register's lookup
// compares names.
QString tiffLookup(const RegisterShape& shape, const QString& placeholder) {
    return nameMatch(shape, shape.drawings.sql(QStringLiteral("TIFFNUMMER")),
                     shape.drawings.field(QStringLiteral("TIFFNUMMER")).sqlType, placeholder);
}

// For example, with Lower, field d.TIFFNUMMER and value wanted.name, this gives
// "lower(d.TIFFNUMMER) = lower(wanted.name)". With Plain and field type varchar(40), it gives
// "d.TIFFNUMMER = CAST(wanted.name AS varchar(40))". With Plain and "?", it gives a bare equality.
QString nameMatch(const RegisterShape& shape, const QString& field, const QString& fieldType,
                  const QString& value) {
    switch (shape.lookup) {
    case TiffLookup::Collation:
        return QStringLiteral("%1 = %2 COLLATE %3")
            .arg(field, value, quotedName(shape.lookupCollation));
    case TiffLookup::Lower:
        return QStringLiteral("lower(%1) = lower(%2)").arg(field, value);
    case TiffLookup::Plain:
        break;
    }
    if (value != QStringLiteral("?") && !fieldType.isEmpty()) {
        // A value that is not a bound parameter compares as the field's type,
        // so the field's own index serves.
        return QStringLiteral("%1 = CAST(%2 AS %3)").arg(field, value, fieldType);
    }
    return QStringLiteral("%1 = %2").arg(field, value);
}

// The key that holdNamesSql locks a name by: lower(value) for Lower, the value as is for Collation
// or an untyped Plain field. For a typed Plain field, "A1  " cast to a padded type and then to
// text comes out as "A1".
QString nameKeySql(const RegisterShape& shape, const QString& value) {
    if (shape.lookup == TiffLookup::Lower) {
        return QStringLiteral("lower(%1)").arg(value);
    }
    const QString& type = shape.drawings.field(QStringLiteral("TIFFNUMMER")).sqlType;
    if (shape.lookup == TiffLookup::Plain && !type.isEmpty()) {
        // As the lookup compares it: a padded type's trailing spaces do not count.
        return QStringLiteral("CAST(CAST(%1 AS %2) AS text)").arg(value, type);
    }
    return value;
}

namespace {

QString drawingTable(const RegisterShape& shape) {
    return quotedName(shape.drawings.name);
}

QString batchTable(const RegisterShape& shape) {
    return quotedName(shape.batches.name);
}

// The first record of that name, as the engine can point at it within one
// statement: SQLite's rowid, PostgreSQL's ctid.
QString firstMatch(const RegisterShape& shape, const QString& extra = QString()) {
    return QStringLiteral("(SELECT ctid FROM %1 WHERE %2%3 LIMIT 1)")
        .arg(drawingTable(shape), tiffLookup(shape), extra);
}

// PostgreSQL: ours is the record of exactly that name in our batch, found
// through the index: the name, the name, the batch.
QString ownRecord(const RegisterShape& shape) {
    // Binds three values in turn: the name for the index lookup, the same name compared exactly,
    // then the batch. A twin name in other letter case, or the same name in another batch, is left
    // alone.
    return firstMatch(shape, QStringLiteral(" AND %1 = ? AND %2 = ?")
                                 .arg(shape.drawings.sql(QStringLiteral("TIFFNUMMER")),
                                      shape.drawings.sql(QStringLiteral("BATCHNUMMER"))));
}

} // namespace

// A bound "?" takes the field's type from the comparison, so it stays bare. A value of the
// statement such as wanted.batch is cast on PostgreSQL: with an integer field, "00" becomes 0 and
// matches a record stored as batch "00".
QString batchMatch(const RegisterShape& shape, const QString& value, const QString& alias) {
    const QString field = (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) +
                          shape.drawings.sql(QStringLiteral("BATCHNUMMER"));
    const QString& type = shape.drawings.field(QStringLiteral("BATCHNUMMER")).sqlType;
    if (value == QStringLiteral("?") || shape.engine == Engine::Sqlite || type.isEmpty()) {
        return QStringLiteral("%1 = %2").arg(field, value);
    }
    // A text of the statement would compare as text: the field's type decides instead.
    return QStringLiteral("%1 = CAST(%2 AS %3)").arg(field, value, type);
}

// Lets the server convert a batch text as BATCHNUMMER's type takes it.
QString batchValueSql(const RegisterShape& shape) {
    return QStringLiteral("SELECT CAST(? AS %1)")
        .arg(shape.drawings.field(QStringLiteral("BATCHNUMMER")).sqlType);
}

// Selects BATCHNUMMER, and on SQLite also the rowid, of the first record found. It binds the name,
// then the batch where `inBatch` is set.
QString findDrawingSql(const RegisterShape& shape, bool inBatch) {
    return QStringLiteral("SELECT %1%2 FROM %3 WHERE %4%5 LIMIT 1")
        .arg(shape.drawings.sql(QStringLiteral("BATCHNUMMER")),
             shape.engine == Engine::Sqlite ? QStringLiteral(", rowid") : QString(),
             drawingTable(shape), tiffLookup(shape),
             inBatch ? QStringLiteral(" AND ") + batchMatch(shape) : QString());
}

// The order here sets the column order of insertDrawingsSql and the array order of recordArrays.
// TEK_TOEV is only present where the record has one, which shifts the fields after it. The entries
// point into `record`, so it must outlive the list.
InsertedFields insertedFields(const DrawingRecord& record) {
    InsertedFields fields{{"TEKENINGNAAM", &record.tekeningnaam},
                          {"TIFFNUMMER", &record.tiffnummer},
                          {"TYPETEKENING", &record.typetekening},
                          {"DOCUMENTSOORT", &record.documentsoort}};
    if (record.tekToev) {
        fields.push_back({"TEK_TOEV", &*record.tekToev});
    }
    fields.push_back({"DISTRICTSNAAM_KORT", &record.districtsnaamKort});
    fields.push_back({"batchnummer", &record.batchnummer});
    fields.push_back({"DATUM", &record.datum});
    return fields;
}

// PostgreSQL gives a row for every name: the zero-based place, the batch, the key and hit. Batch
// and hit are null where no record was found, since the join is a LEFT JOIN.
QString findDrawingsSql(const RegisterShape& shape, int count) {
    const QString batch = shape.drawings.sql(QStringLiteral("BATCHNUMMER"));
    if (shape.engine == Engine::Postgres) {
        // The names as one array, each looked up through the index; the
        // statement is the same for any number of names. Each name's key
        // comes back too, as the server's own lower() makes it.
        return QStringLiteral("SELECT wanted.place - 1, found.%1, %4, found.hit FROM "
                              "unnest(CAST(? AS text[])) WITH ORDINALITY AS wanted(name, place) "
                              "LEFT JOIN LATERAL (SELECT true AS hit, %1 FROM %2 WHERE %3 LIMIT "
                              "1) AS found ON true")
            .arg(batch, drawingTable(shape), tiffLookup(shape, QStringLiteral("wanted.name")),
                 nameKeySql(shape, QStringLiteral("wanted.name")));
    }
    // The names as a table of their own, each looked up through the index.
    QStringList wanted;
    // SQLite gives rows only for names found, as it uses an inner join. Each name gets its place,
    // from 0 to count-1, and one placeholder; names must be bound in place order, exactly `count`
    // of them.
    wanted.reserve(count);
    for (int place = 0; place < count; ++place) {
        wanted << QStringLiteral("(%1, ?)").arg(place);
    }
    return QStringLiteral("WITH wanted(place, name) AS (VALUES %1) SELECT wanted.place, %3.%2, "
                          "%3.rowid FROM wanted JOIN %3 ON %4")
        .arg(wanted.join(QStringLiteral(", ")), batch, drawingTable(shape),
             tiffLookup(shape, QStringLiteral("wanted.name")));
}

QString textArray(const QStringList& names, const QSet<qsizetype>& nulls) {
    QString array = QStringLiteral("{");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        // Only the "{" is there before the first element, and every element adds characters, so
        // each element after the first is preceded by a comma.
        if (array.size() > 1) {
            array += QLatin1Char(',');
        }
        if (nulls.contains(i)) {
            array += QStringLiteral("NULL");
            continue;
        }
        array += QLatin1Char('"');
        for (const QChar c : name) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
                array += QLatin1Char('\\');
            }
            array += c;
        }
        array += QLatin1Char('"');
    }
    return array + QLatin1Char('}');
}

// Turns records first to first+count-1 into one array per inserted field. A record without a
// supplement gets an empty one, so every record yields the same fields including TEK_TOEV, and its
// slot is marked null. Records with "A" and without one give TEK_TOEV {"A",NULL}. A count of zero
// gives an empty list.
QStringList recordArrays(const std::vector<DrawingRecord>& records, std::size_t first,
                         std::size_t count) {
    std::vector<QStringList> columns;
    std::vector<QSet<qsizetype>> nulls;
    for (std::size_t i = first; i < first + count; ++i) {
        DrawingRecord full = records[i];
        const bool withoutToev = !full.tekToev;
        if (withoutToev) {
            full.tekToev.emplace();
        }
        const InsertedFields values = insertedFields(full);
        // Every copy has TEK_TOEV, so each record gives the same number of fields and the resize
        // only matters the first time.
        columns.resize(static_cast<std::size_t>(values.size()));
        nulls.resize(static_cast<std::size_t>(values.size()));
        for (qsizetype field = 0; field < values.size(); ++field) {
            columns[static_cast<std::size_t>(field)] << *values[field].value;
            if (withoutToev && std::strcmp(values[field].name, "TEK_TOEV") == 0) {
                nulls[static_cast<std::size_t>(field)].insert(static_cast<qsizetype>(i - first));
            }
        }
    }
    QStringList arrays;
    for (std::size_t field = 0; field < columns.size(); ++field) {
        arrays << textArray(columns[field], nulls[field]);
    }
    return arrays;
}

// The `fieldsOnly` record serves only for its field names; `withTekToev` decides whether TEK_TOEV
// is a column. On PostgreSQL, `count` and `returning` do not count: the arrays bind in
// insertedFields order, as recordArrays makes them. ON CONFLICT DO NOTHING leaves a record out of
// the names RETURNING gives where its name is stored already.
QString insertDrawingsSql(const RegisterShape& shape, bool withTekToev, int count, bool returning) {
    DrawingRecord fieldsOnly;
    if (withTekToev) {
        fieldsOnly.tekToev.emplace();
    }
    QStringList named;
    for (const InsertedField& field : insertedFields(fieldsOnly)) {
        named << shape.drawings.sql(QString::fromLatin1(field.name));
    }
    const QString tiff = shape.drawings.sql(QStringLiteral("TIFFNUMMER"));
    if (shape.engine == Engine::Postgres) {
        // One array per field: the statement is the same for any number of records.
        QStringList fromArrays;
        QStringList arrays;
        QStringList columns;
        for (const InsertedField& field : insertedFields(fieldsOnly)) {
            const QString name = QString::fromLatin1(field.name);
            // Each value is converted as the field's type takes it; a width is
            // checked as the record is stored, never cut.
            QString value = QStringLiteral("CAST(stored.%1 AS %2)")
                                .arg(name.toLower(), shape.drawings.field(name).sqlType);
            const QString& fallback = shape.drawings.field(name).defaultSql;
            if (name == QLatin1String("TEK_TOEV") && !fallback.isEmpty()) {
                // A record without a supplement (null in its array) keeps the
                // field's default, so records with and without one share a statement.
                value = QStringLiteral("COALESCE(%1, %2)").arg(value, fallback);
            }
            fromArrays << value;
            arrays << QStringLiteral("CAST(? AS text[])");
            columns << name.toLower();
        }
        return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM unnest(%4) AS stored(%5) "
                              "ON CONFLICT DO NOTHING RETURNING %6")
            .arg(drawingTable(shape), named.join(QStringLiteral(", ")),
                 fromArrays.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")),
                 columns.join(QStringLiteral(", ")), tiff);
    }
    // SQLite: `count` rows of placeholders, bound record by record in insertedFields order. With
    // `returning`, each stored record gives its name and rowid.
    const QStringList placeholders(named.size(), QStringLiteral("?"));
    const QString row =
        QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QStringList rows(count, row);
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT DO NOTHING")
                               .arg(drawingTable(shape), named.join(QStringLiteral(", ")),
                                    rows.join(QStringLiteral(", ")));
    return returning ? insert + QStringLiteral(" RETURNING %1, rowid").arg(tiff) : insert;
}

// max(rowid) gives NULL where the table is empty.
QString highestDrawingKeySql(const RegisterShape& shape) {
    return QStringLiteral("SELECT max(rowid) FROM %1").arg(drawingTable(shape));
}

// Binds a rowid, such as the one highestDrawingKeySql gave, and gives the names and rowids of
// records above it in rowid order.
QString drawingsAfterKeySql(const RegisterShape& shape) {
    return QStringLiteral("SELECT %1, rowid FROM %2 WHERE rowid > ? ORDER BY rowid")
        .arg(shape.drawings.sql(QStringLiteral("TIFFNUMMER")), drawingTable(shape));
}

// Binds the reserve1 value first, then `count` rowids on SQLite or one text array of names on
// PostgreSQL, as Register::Impl::mark does. On PostgreSQL, a name found nowhere yields a NULL
// ctid, which matches no row.
QString markRegisteredSql(const RegisterShape& shape, int count) {
    const QString set =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE ")
            .arg(drawingTable(shape), shape.drawings.sql(QStringLiteral("reserve1")));
    if (shape.engine == Engine::Sqlite) {
        const QStringList placeholders(count, QStringLiteral("?"));
        return set + QStringLiteral("rowid IN (%1)").arg(placeholders.join(QStringLiteral(", ")));
    }
    // The first record of each name, as the lookup finds it, within one statement.
    return set + QStringLiteral("ctid = ANY(ARRAY(SELECT (SELECT ctid FROM %1 WHERE %2 LIMIT 1) "
                                "FROM unnest(CAST(? AS text[])) AS wanted(name)))")
                     .arg(drawingTable(shape), tiffLookup(shape, QStringLiteral("wanted.name")));
}

// The distinct keys are sorted, so every workstation takes its locks in the same order and two
// cannot each wait on the other. count() makes each lock call run. pg_advisory_xact_lock holds
// until the transaction ends.
QString holdNamesSql(const RegisterShape& shape) {
    // Keyed apart from other programs' advisory locks by the first number;
    // a name's hash may meet another's, which only makes them wait in turn.
    return QStringLiteral("SELECT count(pg_advisory_xact_lock(%1, held.key)) FROM (SELECT DISTINCT "
                          "hashtext(lower(%2)) AS key FROM unnest(CAST(? AS text[])) AS "
                          "wanted(name) ORDER BY 1) AS held")
        .arg(kNameLockClass)
        .arg(nameKeySql(shape, QStringLiteral("wanted.name")));
}

// SQLite binds a rowid; PostgreSQL binds name, name and batch, as ownRecord takes them.
QString removeDrawingSql(const RegisterShape& shape) {
    if (shape.engine == Engine::Sqlite) {
        return QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(drawingTable(shape));
    }
    return QStringLiteral("DELETE FROM %1 WHERE ctid = %2")
        .arg(drawingTable(shape), ownRecord(shape));
}

// Gives 1 where our own record still stands and 0 where it does not, with the same three bound
// values as ownRecord.
QString drawingStandsSql(const RegisterShape& shape) {
    return QStringLiteral("SELECT count(*) FROM %1 WHERE ctid = %2")
        .arg(drawingTable(shape), ownRecord(shape));
}

// Gives one row where any record holds reserve1 below zero, and none otherwise.
QString negativeYesSql(const RegisterShape& shape) {
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2 < 0 LIMIT 1")
        .arg(drawingTable(shape), shape.drawings.sql(QStringLiteral("reserve1")));
}

QString drawingCountSql(const RegisterShape& shape) {
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(drawingTable(shape));
}

// The engine's own order, unless the shape gives batchOrder.
QString batchNumbersSql(const RegisterShape& shape) {
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(shape.batches.sql(QStringLiteral("batchnummer")), batchTable(shape));
    if (!shape.batchOrder.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ") + shape.batchOrder;
    }
    return sql;
}

QString highestBatchKeySql(const RegisterShape& shape) {
    return QStringLiteral("SELECT max(rowid) FROM %1").arg(batchTable(shape));
}

// The six placeholders take the values in batchFields order, one per field.
QString insertBatchSql(const RegisterShape& shape) {
    QStringList named;
    for (const QString& field : batchFields()) {
        named << shape.batches.sql(field);
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?)")
        .arg(batchTable(shape), named.join(QStringLiteral(", ")));
}

// SHARE ROW EXCLUSIVE conflicts with itself, so two transactions taking it run in turn; it is held
// until the transaction ends.
QString lockBatchesSql(const RegisterShape& shape) {
    return QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(batchTable(shape));
}

// Ten fields, without DATUM and reserve1, for the records whose BATCHNUMMER equals the bound
// batch.
QString deliverySql(const RegisterShape& shape) {
    // The lines follow the order the engine returns, or the key id where the
    // register has one (see RegisterShape).
    const QString table = drawingTable(shape);
    QStringList selected;
    for (const char* field : {"DRAGERNUMMER", "BATCHNUMMER", "DISTRICTSNAAM_KORT",
                              "VERZORGINGSGEBIEDKRT", "TYPETEKENING", "DOCUMENTSOORT",
                              "TEKENINGNAAM", "TEK_TOEV", "TIFFNUMMER", "STATUSAANW"}) {
        selected << table + QLatin1Char('.') + shape.drawings.sql(QString::fromLatin1(field));
    }
    QString sql = QStringLiteral("SELECT %1 From %2 WHERE (((%2.%3)=?))")
                      .arg(selected.join(QStringLiteral(", ")), table,
                           shape.drawings.sql(QStringLiteral("BATCHNUMMER")));
    if (!shape.drawingOrder.isEmpty()) {
        sql += QStringLiteral(" ORDER BY %1.%2").arg(table, shape.drawingOrder);
    }
    return sql;
}

} // namespace oplever::schema
