#include "register/shape.h"

#include "common/failure.h"
#include "common/translation.h"
#include "register/schema.h"

#include <algorithm>

namespace oplever {

namespace {

// PostgreSQL type numbers (pg_type.oid) that matter here.
constexpr qint64 kPgBool = 16;
// The two text types whose type modifier carries a declared width, which readPostgresTable turns
// into FieldShape::width.
constexpr qint64 kPgBpchar = 1042;
constexpr qint64 kPgVarchar = 1043;
// Any type number not listed here counts as not numeric, and so does a domain or array built on
// one of these, since each has its own oid.
bool isPgNumber(qint64 type) {
    switch (type) {
    case 20:   // bigint
    case 21:   // smallint
    case 23:   // integer
    case 26:   // oid
    case 700:  // real
    case 701:  // double precision
    case 1700: // numeric
        return true;
    default:
        return false;
    }
}

// SQLite's type affinity of a declared type, as far as it matters here: a
// field of integer, real or numeric affinity turns number-like text into a number.
bool isSqliteNumber(const QString& declared) {
    // The checks run in SQLite's own order of affinity rules, with INT tested first: "BIGINT" and
    // even "POINT" count as numbers, while "VARCHAR(20)" does not.
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT"))) {
        return true;
    }
    // Text affinity (CHAR, CLOB, TEXT) and blob affinity (BLOB, or no declared type at all) keep
    // text as text, so an empty declared type gives false.
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("BLOB")) ||
        type.isEmpty()) {
        return false;
    }
    return true; // REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL, BOOLEAN, DATE, ...
}

// Text of SQL made comparable: lower case, no blanks, no quoting of names.
QString normalisedSql(const QString& sql) {
    // Strips every space and quoting character anywhere, even inside string literals. For example,
    // CREATE INDEX "T" ON x (LOWER( "TIFFNUMMER" )) becomes createindextonx(lower(tiffnummer)),
    // which the index checks below match against fixed texts.
    QString out;
    out.reserve(sql.size());
    for (const QChar c : sql) {
        if (!c.isSpace() && c != QLatin1Char('"') && c != QLatin1Char('`') &&
            c != QLatin1Char('[') && c != QLatin1Char(']')) {
            out += c.toLower();
        }
    }
    return out;
}

// How a person types the name of a table or field in a statement: as the tool
// spells it, unless the register spells it in capitals in quotes.
QString typedName(Engine engine, const QString& name, const QString& ours) {
    // SQLite matches names without regard to case, so the tool's own spelling works there. On
    // PostgreSQL, a register name in plain lower case works unquoted, because unquoted names fold
    // to lower case. Any other spelling, such as TEKENINGANALOOG in capitals, must be quoted
    // exactly as the register spells it.
    if (engine == Engine::Sqlite || isPlainSqlName(name, false)) {
        return ours;
    }
    return quotedName(name);
}

// `sql` without its casts ("::text", "::character_varying").
QString withoutCasts(const QString& sql) {
    // A cast here is "::" followed by at least one lower-case letter or "_", so this expects
    // normalised text. For example, lower((tiffnummer)::text) becomes lower((tiffnummer)), and a
    // "::" followed by anything else stays as it is.
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size();) {
        if (sql.mid(i, 2) == QLatin1String("::")) {
            qsizetype end = i + 2;
            while (end < sql.size() &&
                   (sql[end] == u'_' || (sql[end] >= u'a' && sql[end] <= u'z'))) {
                ++end;
            }
            if (end > i + 2) {
                i = end;
                continue;
            }
        }
        out += sql[i++];
    }
    return out;
}

// A table as the catalog names it; on SQLite the key comes from the query's NULL column and stays
// null.
struct TableEntry {
    QString name;
    QVariant key; // PostgreSQL: the table's oid
};

// PostgreSQL's catalog as far as the shape needs it, read in one statement
// (one round trip): the tables of the current schema, the fields of those
// the tool uses, and the indexes of the drawing table. Each row starts with
// its kind ('t', 'f' or 'i') and its table's oid.
struct PostgresCatalog {
    // Each row keeps the statement's column order minus the kind column, so position 0 is always
    // the table's oid, by which fields and indexes are matched later.
    std::vector<QVariantList> tables, fields, indexes;
};

// The query has ten columns, so that it lines up with the field and index selects joined to it by
// UNION ALL; the typed NULLs give each column one type across the branches. The relkinds r, v, f
// and p are ordinary, view, foreign and partitioned tables. readTables also runs this statement
// alone, where the name is column 2 and the oid column 1.
const char* const kPostgresTablesSql =
    "SELECT 't', c.oid::bigint, c.relname::text, NULL::bigint, NULL::bigint, NULL::text, "
    "NULL::text, NULL::boolean, NULL::boolean, 0 FROM pg_catalog.pg_class c WHERE "
    "c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'f', 'p')";

// Only the fields of the three tables the tool uses are fetched, matched by lower-case name, so
// every case variant of a table comes back. System columns (attnum <= 0) and dropped columns are
// left out. ORDER BY kind, oid, attnum keeps each table's fields in column order. The usable
// column is false for a partial index and for an index not yet valid.
PostgresCatalog readPostgresCatalog(const CatalogQuery& query) {
    // The system catalogs directly: information_schema's views cost a new
    // session several times as much.
    const QString sql =
        QString::fromLatin1(kPostgresTablesSql) +
        QStringLiteral(
            " UNION ALL SELECT 'f', a.attrelid::bigint, a.attname::text, a.atttypid::bigint, "
            "a.atttypmod::bigint, quote_ident(n.nspname) || '.' || quote_ident(t.typname), "
            "pg_catalog.pg_get_expr(d.adbin, d.adrelid), NULL, NULL, a.attnum FROM "
            "pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid JOIN "
            "pg_catalog.pg_type t ON t.oid = a.atttypid JOIN pg_catalog.pg_namespace n ON n.oid = "
            "t.typnamespace LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND "
            "d.adnum = a.attnum WHERE c.relnamespace = current_schema()::regnamespace AND "
            "c.relkind IN ('r', 'v', 'f', 'p') AND lower(c.relname) IN ('%1', '%2', '%3') AND "
            "a.attnum > 0 AND NOT a.attisdropped"
            " UNION ALL SELECT 'i', x.indrelid::bigint, i.relname::text, NULL, NULL, "
            "pg_catalog.pg_get_indexdef(x.indexrelid, 1, true), NULL, x.indpred IS NULL AND "
            "x.indisvalid, x.indisunique, 0 FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class "
            "i ON i.oid = x.indexrelid JOIN pg_catalog.pg_class c ON c.oid = x.indrelid WHERE "
            "c.relnamespace = current_schema()::regnamespace AND lower(c.relname) = '%1'"
            " ORDER BY 1, 2, 10")
            .arg(QString::fromLatin1(schema::kDrawingTable).toLower(),
                 QString::fromLatin1(schema::kBatchTable).toLower(),
                 QString::fromLatin1(schema::kScanTable).toLower());
    // The kind is removed before a row is stored, so the positions shift by one: a field row has
    // its oid at 0, its name at 1 and its type at 2. Any kind other than 't' or 'f' goes to
    // indexes.
    PostgresCatalog catalog;
    for (QVariantList& row : query(sql, {})) {
        const QString kind = row[0].toString();
        row.removeFirst();
        (kind == QLatin1String("t")   ? catalog.tables
         : kind == QLatin1String("f") ? catalog.fields
                                      : catalog.indexes)
            .push_back(std::move(row));
    }
    return catalog;
}

// The tables by their lower-case names, from rows of (key, name).
QHash<QString, TableEntry> tablesOf(const std::vector<QVariantList>& rows, int nameColumn,
                                    int keyColumn) {
    // Among names that differ only in case, an all-lower-case name replaces any other. For rows
    // "Batch" then "batch", the second wins; for "batch" then "Batch", the first stays. Among
    // spellings that are both mixed, such as "BATCH" and "Batch", the first one seen stays.
    QHash<QString, TableEntry> tables;
    for (const QVariantList& row : rows) {
        const QString name = row[nameColumn].toString();
        // Where two names differ only in case, the one spelled in lower case wins.
        if (!tables.contains(name.toLower()) || name == name.toLower()) {
            tables.insert(name.toLower(), TableEntry{name, row[keyColumn]});
        }
    }
    return tables;
}

// On SQLite only entries of type 'table' count, so a view is never found there; on PostgreSQL,
// views and foreign tables count as tables.
QHash<QString, TableEntry> readTables(Engine engine, const CatalogQuery& query) {
    if (engine == Engine::Sqlite) {
        return tablesOf(
            query(QStringLiteral("SELECT name, NULL FROM sqlite_master WHERE type = 'table'"), {}),
            0, 1);
    }
    return tablesOf(query(QString::fromLatin1(kPostgresTablesSql), {}), 2, 1);
}

// An SQLite table's fields, and each field's column number.
TableShape readSqliteTable(const CatalogQuery& query, const TableEntry& table,
                           QHash<QString, qint64>* columns = nullptr) {
    // A declared type containing BOOL makes a field boolean and never numeric, although SQLite
    // gives it numeric affinity: "BOOLEAN" gives boolean, "INTEGER" numeric, and "TEXT" neither.
    // When a column map is passed, each field's cid is recorded, so that readSqliteIndex can tell
    // which column an index key is on.
    TableShape shape;
    shape.name = table.name;
    for (const QVariantList& row :
         query(QStringLiteral("SELECT name, type, cid FROM pragma_table_info(?)"), {table.name})) {
        FieldShape field;
        field.name = row[0].toString();
        const QString type = row[1].toString();
        field.boolean = type.contains(QLatin1String("BOOL"), Qt::CaseInsensitive);
        field.numeric = !field.boolean && isSqliteNumber(type);
        shape.fields.insert(field.name.toLower(), field);
        if (columns != nullptr) {
            columns->insert(field.name.toLower(), row[2].toLongLong());
        }
    }
    return shape;
}

// A PostgreSQL table's fields, from the catalog's rows
// (oid, name, type, modifier, type name, default, -, -, number).
TableShape readPostgresTable(const PostgresCatalog& catalog, const TableEntry& table) {
    TableShape shape;
    shape.name = table.name;
    for (const QVariantList& row : catalog.fields) {
        // catalog.fields holds the fields of all three tables; the oid keeps only this table's.
        if (row[0].toLongLong() != table.key.toLongLong()) {
            continue;
        }
        FieldShape field;
        field.name = row[1].toString();
        const qint64 type = row[2].toLongLong();
        const qint64 modifier = row[3].toLongLong();
        field.boolean = type == kPgBool;
        field.numeric = isPgNumber(type);
        field.sqlType = row[4].toString();
        field.defaultSql = row[5].toString();
        // For example, varchar(20) has the modifier 24 and gives the width 20. A varchar without a
        // length has the modifier -1 and keeps the width 0, meaning no limit.
        if ((type == kPgBpchar || type == kPgVarchar) && modifier > 4) {
            field.width = static_cast<int>(modifier - 4); // the modifier counts a 4-byte header
        }
        const QString key = field.name.toLower();
        // The same rule as tablesOf: a lower-case field name replaces a differently cased one,
        // never the other way round.
        if (!shape.fields.contains(key) || field.name == key) {
            shape.fields.insert(key, field);
        }
    }
    return shape;
}

// Always throws. The suggested statement spells the table and TIFFNUMMER as typedName gives them,
// and builds a unique index that ignores case, which the index readers below accept: COLLATE
// NOCASE on SQLite, lower() on PostgreSQL. `named` chooses between advice to replace an unusable
// index of that name and advice to create a missing one.
[[noreturn]] void indexMissing(Engine engine, const RegisterShape& shape, const QString& where,
                               bool named) {
    const QString table = typedName(engine, shape.drawings.name, QStringLiteral("TEKENINGANALOOG"));
    const QString field = typedName(engine, shape.drawings.field(QStringLiteral("TIFFNUMMER")).name,
                                    QStringLiteral("TIFFNUMMER"));
    const QString statement =
        engine == Engine::Sqlite
            ? QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON %1 (%2 COLLATE NOCASE)")
                  .arg(table, field)
            : QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON %1 (lower(%2))").arg(table, field);
    if (named) {
        throw Failure(FailureCode::RegisterIndexMissing,
                      RegisterText::tr("The index TIFFNUMMER of the table TEKENINGANALOOG in the "
                                       "register %1 cannot be used to find drawings by file "
                                       "name. Replace it with: DROP INDEX TIFFNUMMER; %2")
                          .arg(where, statement));
    }
    throw Failure(FailureCode::RegisterIndexMissing,
                  RegisterText::tr("The table TEKENINGANALOOG of the register %1 has no index "
                                   "TIFFNUMMER, which is needed to find drawings by file name. "
                                   "Create it with: %2")
                      .arg(where, statement));
}

// Finds how the lookup by file name goes through the index TIFFNUMMER.
void readSqliteIndex(const CatalogQuery& query, RegisterShape& shape,
                     const QHash<QString, qint64>& columns, const QString& where) {
    // Only indexes named TIFFNUMMER, in any case, are considered. The first one that is not
    // partial and whose first key is on the tiffnummer column, or on lower(tiffnummer), sets the
    // lookup and returns. When none qualifies, indexMissing throws and says whether an index by
    // that name existed.
    const QString tiff = QStringLiteral("tiffnummer");
    bool named = false;
    for (const QVariantList& index :
         query(QStringLiteral("SELECT name, partial, \"unique\" FROM pragma_index_list(?)"),
               {shape.drawings.name})) {
        const QString name = index[0].toString();
        if (name.toLower() != tiff) {
            continue;
        }
        named = true;
        if (index[1].toInt() != 0) {
            continue; // a partial index serves only some names
        }
        const auto keys = query(QStringLiteral("SELECT cid, coll FROM pragma_index_xinfo(?) WHERE "
                                               "key = 1 ORDER BY seqno LIMIT 1"),
                                {name});
        if (keys.empty()) {
            continue;
        }
        const qint64 column = keys[0][0].toLongLong();
        shape.tiffUnique = index[2].toInt() != 0;
        // An index directly on the column compares by its own collation, for example NOCASE; the
        // lookup then repeats that collation with COLLATE.
        if (column == columns.value(tiff, -1)) {
            shape.lookup = TiffLookup::Collation;
            shape.lookupCollation = keys[0][1].toString();
            return;
        }
        if (column == -2) { // an expression
            const auto sql = query(
                QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"),
                {name});
            const QString text = sql.empty() ? QString() : normalisedSql(sql[0][0].toString());
            // The normalised SQL must contain "(lower(tiffnummer)" followed by ")", "," or
            // "collate". So on tekeninganaloog(lower(tiffnummer)) matches, while
            // (lower(tiffnummer)||x) does not.
            const QString lowerKey = QStringLiteral("(lower(tiffnummer)");
            const bool lower = text.contains(lowerKey + QLatin1Char(')')) ||
                               text.contains(lowerKey + QLatin1Char(',')) ||
                               text.contains(lowerKey + QStringLiteral("collate"));
            if (lower) {
                shape.lookup = TiffLookup::Lower;
                return;
            }
        }
    }
    indexMissing(Engine::Sqlite, shape, where, named);
}

void readPostgresIndex(const PostgresCatalog& catalog, RegisterShape& shape, const QVariant& table,
                       const QString& where) {
    // Picks the index the same way as the SQLite reader, but from the catalog rows: named
    // tiffnummer in any case, on the drawing table, usable, and with a first key that is either
    // the bare column (Plain) or lower() of it (Lower).
    const QString tiff = QStringLiteral("tiffnummer");
    bool named = false;
    // Rows of (table oid, name, -, -, definition, -, usable, unique).
    for (const QVariantList& index : catalog.indexes) {
        if (index[0].toLongLong() != table.toLongLong() || index[1].toString().toLower() != tiff) {
            continue;
        }
        named = true;
        if (!index[6].toBool()) {
            continue; // partial, or not built yet
        }
        // The first key, without casts to text: "tiffnummer" or "lower(tiffnummer)".
        QString key = withoutCasts(normalisedSql(index[4].toString()));
        // A key read as lower((tiffnummer)::text) comes out of withoutCasts as
        // lower((tiffnummer)); this replacement turns it into lower(tiffnummer).
        key.replace(QStringLiteral("((tiffnummer))"), QStringLiteral("(tiffnummer)"));
        shape.tiffUnique = index[7].toBool();
        if (key == tiff) {
            shape.lookup = TiffLookup::Plain;
            return;
        }
        if (key == QStringLiteral("lower(tiffnummer)")) {
            shape.lookup = TiffLookup::Lower;
            return;
        }
    }
    indexMissing(Engine::Postgres, shape, where, named);
}

} // namespace

// A Lower lookup and the NOCASE collation both fold only ASCII A-Z, so "Ä1.TIF" gives the key
// "Ä1.tif". RTRIM drops only trailing spaces, so "a.tif  " gives "a.tif". Any other collation
// compares names exactly as given.
std::optional<QString> localNameKey(const RegisterShape& shape, const QString& name) {
    if (shape.engine != Engine::Sqlite) {
        return std::nullopt;
    }
    const bool asciiFolded =
        shape.lookup == TiffLookup::Lower ||
        shape.lookupCollation.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0;
    if (asciiFolded) {
        QString key = name;
        for (QChar& c : key) {
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
                c = QChar(c.unicode() + ('a' - 'A'));
            }
        }
        return key;
    }
    if (shape.lookupCollation.compare(QLatin1String("RTRIM"), Qt::CaseInsensitive) == 0) {
        qsizetype end = name.size();
        while (end > 0 && name[end - 1] == QLatin1Char(' ')) {
            --end;
        }
        return name.left(end);
    }
    return name; // BINARY
}

// Only ASCII letters count. "tabel_1" is plain; "", "1tabel" and "drawing-list" never are; and
// "Tabel" is plain only when `capitals` is true.
bool isPlainSqlName(const QString& name, bool capitals) {
    if (name.isEmpty() || name[0].isDigit()) {
        return false;
    }
    return std::all_of(name.cbegin(), name.cend(), [capitals](QChar c) {
        return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               (capitals && c >= u'A' && c <= u'Z');
    });
}

// Doubles each double quote inside the name, so a"b becomes "a""b".
QString quotedName(const QString& name) {
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

// For a field the table lacks, this gives the empty name quoted, that is two double quotes.
QString TableShape::sql(const QString& field) const {
    return quotedName(this->field(field).name);
}

// Looks a field up by its lower-case name, so "TIFFNUMMER" and "tiffnummer" find the same field. A
// missing field gives one shared empty FieldShape: an empty name, false flags and width 0, which a
// caller can test, as keyOf does.
const FieldShape& TableShape::field(const QString& name) const {
    static const FieldShape none;
    const auto found = fields.constFind(name.toLower());
    return found == fields.cend() ? none : *found;
}

// These are the keys of readTables, so each name is in lower case, appears once, and comes in
// QHash's own order.
QStringList tableNames(Engine engine, const CatalogQuery& query) {
    return readTables(engine, query).keys();
}

// The order of the steps matters. The catalog and the table list come first, because readChecked
// looks tables up in them. The drawing table must be read before its index, because
// readSqliteIndex needs drawingColumns and both index readers use shape.drawings.name.
RegisterShape readShape(Engine engine, const CatalogQuery& query, const QString& where) {
    RegisterShape shape;
    shape.engine = engine;
    const bool sqlite = engine == Engine::Sqlite;
    // On PostgreSQL one catalog statement serves the table list, the fields of all three tables
    // and the index; on SQLite the catalog stays empty and each table is queried separately.
    const PostgresCatalog catalog = sqlite ? PostgresCatalog{} : readPostgresCatalog(query);
    const QHash<QString, TableEntry> tables =
        sqlite ? readTables(engine, query) : tablesOf(catalog.tables, 1, 0);
    QHash<QString, qint64> drawingColumns;
    // Finds the table whatever its case and reads its fields, then throws at the first required
    // field that is missing. For BYTES the advice is a whole-number field; for any other field it
    // is a text field.
    const auto readChecked = [&](const QString& table, const QStringList& fields,
                                 QHash<QString, qint64>* columns) {
        const auto found = tables.constFind(table.toLower());
        if (found == tables.cend()) {
            throw Failure(FailureCode::RegisterTableMissing,
                          RegisterText::tr("The register %1 has no table %2. Check the setting "
                                           "--register (OPLEVER_REGISTER), or create a register "
                                           "in an empty database with: oplever init-register")
                              .arg(where, table));
        }
        TableShape read =
            sqlite ? readSqliteTable(query, *found, columns) : readPostgresTable(catalog, *found);
        for (const QString& field : fields) {
            if (!read.has(field)) {
                throw Failure(FailureCode::RegisterFieldMissing,
                              (field == QLatin1String("BYTES")
                                   ? RegisterText::tr("The table %1 of the register %2 has no "
                                                      "field %3. Add %3 to the table as a field "
                                                      "for whole numbers.")
                                   : RegisterText::tr("The table %1 of the register %2 has no "
                                                      "field %3. Add %3 to the table as a text "
                                                      "field."))
                                  .arg(table, where, field));
            }
        }
        return read;
    };
    shape.drawings = readChecked(QString::fromLatin1(schema::kDrawingTable),
                                 schema::drawingFields(), &drawingColumns);
    shape.batches =
        readChecked(QString::fromLatin1(schema::kBatchTable), schema::batchFields(), nullptr);
    // Optional: a register made before fingerprints works on without it.
    const QString scans = QString::fromLatin1(schema::kScanTable);
    // Scans are read, and their fields required, only when the table exists; otherwise shape.scans
    // keeps an empty name, so hasScans() is false.
    if (tables.contains(scans.toLower())) {
        shape.scans = readChecked(scans, schema::scanFields(), nullptr);
    }
    if (engine == Engine::Sqlite) {
        readSqliteIndex(query, shape, drawingColumns, where);
        // On SQLite the batch order is the rowid, and drawingOrder stays empty.
        shape.batchOrder = QStringLiteral("rowid");
    } else {
        // The drawing table's entry gives its oid, by which the index rows are filtered.
        readPostgresIndex(catalog, shape, tables.value(shape.drawings.name.toLower()).key, where);
        // The key id that init-register makes keeps the order in which
        // records were stored, also after an update wrote one anew.
        const auto keyOf = [](const TableShape& table) {
            const FieldShape& key = table.field(QStringLiteral("id"));
            return !key.name.isEmpty() && key.numeric ? table.sql(QStringLiteral("id")) : QString();
        };
        shape.batchOrder = keyOf(shape.batches);
        shape.drawingOrder = keyOf(shape.drawings);
    }
    // When reserve1 is boolean in the register, yes is stored as true; any other reserve1,
    // including a missing one, takes a number.
    shape.reserve1 = shape.drawings.field(QStringLiteral("reserve1")).boolean ? YesNoKind::Boolean
                                                                              : YesNoKind::Number;
    return shape;
}

} // namespace oplever
