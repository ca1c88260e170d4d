#pragma once

#include "register/location.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

// What a register looks like: the names as it spells them, the types of the
// fields the tool writes, and the index the lookup by file name goes through.
// Read from the engine's catalog when a register opens; never changed.
namespace oplever {

// How a file name is compared so that the index TIFFNUMMER serves the lookup.
enum class TiffLookup {
    Collation, // SQLite: TIFFNUMMER = ? COLLATE <the index's collation>
    Lower,     // an index on lower(TIFFNUMMER): lower(TIFFNUMMER) = lower(?)
    Plain,     // an index on TIFFNUMMER itself: TIFFNUMMER = ?
};

// How reserve1 stores yes.
enum class YesNoKind {
    Boolean, // a boolean field: true
    Number,  // a number: 1, or -1 where the register keeps Jet's -1/0
};

struct FieldShape {
    QString name; // as the register spells it
    bool numeric = false;
    bool boolean = false;
    int width = 0; // the most characters a fixed-width text takes; 0: no limit
    // PostgreSQL: the field's type without its width, quoted and qualified
    // by its schema, for a value that must compare as the field's own type.
    QString sqlType;
    // PostgreSQL: the field's default as an expression, empty where it has none.
    QString defaultSql;
};

struct TableShape {
    QString name; // as the register spells it
    // Keyed by the lower-case field name.
    QHash<QString, FieldShape> fields;

    // The field as the register spells it, quoted for SQL.
    QString sql(const QString& field) const;
    const FieldShape& field(const QString& name) const;
    bool has(const QString& field) const { return fields.contains(field.toLower()); }
};

struct RegisterShape {
    Engine engine = Engine::Sqlite;
    TableShape drawings; // TEKENINGANALOOG
    TableShape batches;  // batch
    // SCANBESTAND, the fingerprints of the scans taken in; without a name
    // where the register has none (oplever upgrade-register adds it).
    TableShape scans;
    TiffLookup lookup = TiffLookup::Collation;
    QString lookupCollation; // SQLite: the collation of the index TIFFNUMMER
    // Whether the index TIFFNUMMER refuses a second record of a name. Where it
    // does not, the tool itself keeps two workstations from storing one name
    // twice (Register::addDrawings).
    bool tiffUnique = true;
    YesNoKind reserve1 = YesNoKind::Boolean;
    // What orders table batch as stored: SQLite's rowid, a key id where the
    // register has one, or nothing (a plain scan's order).
    QString batchOrder;
    // Likewise for the delivery list: PostgreSQL's key id where the register
    // has one; elsewhere the engine's own order (SQLite: its rowid order).
    QString drawingOrder;

    bool hasScans() const { return !scans.name.isEmpty(); }
};

// The key by which the index TIFFNUMMER compares a file name, where the tool
// knows the engine's rule: two names are one drawing's exactly where their
// keys are equal. SQLite: its collations BINARY (exact), NOCASE (A-Z folded,
// nothing else) and RTRIM (trailing spaces ignored), and its lower() (A-Z
// only; SQLite here has no ICU). None on PostgreSQL, whose lower() follows
// the database's locale: the server gives its keys (Register::findDrawings).
std::optional<QString> localNameKey(const RegisterShape& shape, const QString& name);

// Quotes a name for SQL, so that both engines take it exactly as spelled.
QString quotedName(const QString& name);

// Whether `name` is a plain SQL name: a letter or "_", then letters, digits
// and "_"; letters in lower case only unless `capitals`. (No regular
// expressions in the register: MinGW's Qt crashes at the end of a thread
// that matched one, and a workstation's register may live on any thread.)
bool isPlainSqlName(const QString& name, bool capitals);

// Runs a catalog query with bound values and gives its rows; a failure throws.
using CatalogQuery =
    std::function<std::vector<QVariantList>(const QString& sql, const QVariantList& values)>;

// Reads the shape of the register and checks that it has the tables, fields
// and index the tool relies on. Throws RegisterTableMissing,
// RegisterFieldMissing or RegisterIndexMissing naming what is missing;
// `where` names the register in those messages.
RegisterShape readShape(Engine engine, const CatalogQuery& query, const QString& where);

// The lower-case names of the tables of the register (for init-register).
QStringList tableNames(Engine engine, const CatalogQuery& query);

} // namespace oplever
