#pragma once

#include "register/location.h"
#include "register/register.h"
#include "register/shape.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <utility>
#include <vector>

// The register's structure and the statements on it. Every statement names
// the tables and fields as the register spells them (see RegisterShape), and
// needs no field beyond those the tool relies on.
namespace oplever::schema {

inline constexpr auto kDrawingTable = "TEKENINGANALOOG";
inline constexpr auto kBatchTable = "batch";
inline constexpr auto kTiffIndex = "TIFFNUMMER";
inline constexpr auto kScanTable = "SCANBESTAND";
// The first key of the tool's advisory locks on PostgreSQL ("OPLV").
inline constexpr int kNameLockClass = 0x4F504C56;

// Every field of table TEKENINGANALOOG that the tool relies on.
const QStringList& drawingFields();
// Every field of table batch.
const QStringList& batchFields();
// Every field of table SCANBESTAND, in the order its statements name them.
const QStringList& scanFields();

// Statements that create an empty register.
QStringList createStatements(Engine engine);

// The comparison of TIFFNUMMER with the bound name `placeholder` that the
// index TIFFNUMMER serves.
QString tiffLookup(const RegisterShape& shape, const QString& placeholder = QStringLiteral("?"));
// The same comparison of any name field, `field` as SQL (qualified where
// needed), of PostgreSQL type `fieldType` (see FieldShape::sqlType).
QString nameMatch(const RegisterShape& shape, const QString& field, const QString& fieldType,
                  const QString& value);

// PostgreSQL: the key by which the lookup compares the name `value`, as
// text: lower(value) where the index is on lower(TIFFNUMMER), else the value
// as TIFFNUMMER's type takes it. Names with equal keys find the same record.
// (A field with a collation that ignores case, which PostgreSQL allows for a
// plain index, has no such key: its names are taken as compared exactly.)
QString nameKeySql(const RegisterShape& shape, const QString& value);

// BATCHNUMMER (as `alias`.BATCHNUMMER where an alias is given) equal to the
// batch text `value`, compared as the register compares the field: a bound
// parameter converts to the field's type on either engine (PostgreSQL takes
// its type from the field, SQLite applies the field's affinity), so on a
// field for numbers "00" and "0" are one batch; a text expression is cast
// to the field's type on PostgreSQL.
QString batchMatch(const RegisterShape& shape, const QString& value = QStringLiteral("?"),
                   const QString& alias = QString());
// PostgreSQL: the bound batch text as BATCHNUMMER's type takes it; refused
// (a value that does not fit) where the field cannot hold it.
QString batchValueSql(const RegisterShape& shape);

// Looks a drawing up by file name: its BATCHNUMMER, then (SQLite) its rowid.
// `inBatch` adds a second bound value, the batch, compared as the register compares.
QString findDrawingSql(const RegisterShape& shape, bool inBatch = false);
// One field a new drawing record sets, with its value.
struct InsertedField {
    const char* name;
    const QString* value;
};
using InsertedFields = QVarLengthArray<InsertedField, 8>;
// The fields a new drawing record sets, in the order the insert names them
// (TEK_TOEV only where the record has one).
InsertedFields insertedFields(const DrawingRecord& record);
// The most names one SQLite lookup or mark takes: a whole group of the intake.
inline constexpr int kMostPerStatement = 1024;
// Looks `count` names up at once, each as findDrawingSql looks one up (the
// first match, through the index). SQLite: one row per name found, holding
// the name's place among them (from 0), its BATCHNUMMER and its rowid; it
// takes the names one by one. PostgreSQL: one row per name, holding its
// place, BATCHNUMMER, the name's key (nameKeySql) and whether a record was
// found (null where none); it takes the names as one text array (see
// textArray), in one statement for any number of names.
QString findDrawingsSql(const RegisterShape& shape, int count);
// A PostgreSQL text[] value of the names; those at the places `nulls` are null.
QString textArray(const QStringList& names, const QSet<qsizetype>& nulls = {});
// Stores `count` records in one statement, in order. A record whose name a
// unique index holds already is left out. Gives TIFFNUMMER (and on SQLite the
// rowid) of each record stored. SQLite takes the records' values one by one;
// PostgreSQL one text array per field (see textArray), for any number of
// records; with a supplement field whose null keeps the field's default.
// SQLite without `returning` gives nothing back (see drawingsAfterKeySql).
QString insertDrawingsSql(const RegisterShape& shape, bool withTekToev, int count,
                          bool returning = true);
// SQLite: the highest rowid of the drawing records, and TIFFNUMMER and rowid
// of the records after a rowid, in order. Within one write transaction, the
// records an insert made are those after the highest rowid before it, as
// long as that rowid leaves room for them: SQLite gives each new record the
// rowid after the highest.
QString highestDrawingKeySql(const RegisterShape& shape);
QString drawingsAfterKeySql(const RegisterShape& shape);
// Marks `count` records. SQLite: reserve1, then the rowids. PostgreSQL:
// reserve1, then the names as one text array (the first match of each).
QString markRegisteredSql(const RegisterShape& shape, int count = 1);
// PostgreSQL: takes, for the running transaction, a lock on each name of a
// text array as the index TIFFNUMMER compares it (and letter case aside), in
// one fixed order, so that two workstations storing names in common wait for
// each other in turn, never in a circle. Takes nothing that another program
// or a later session would see.
QString holdNamesSql(const RegisterShape& shape);
// SQLite: rowid. PostgreSQL: the name, the name, the batch.
QString removeDrawingSql(const RegisterShape& shape);
// Whether the record that removeDrawingSql takes out stands: PostgreSQL only,
// the same values.
QString drawingStandsSql(const RegisterShape& shape);
// Whether reserve1 holds Jet's -1 for yes anywhere.
QString negativeYesSql(const RegisterShape& shape);
QString drawingCountSql(const RegisterShape& shape);
// Every batchnummer in stored order.
QString batchNumbersSql(const RegisterShape& shape);
// SQLite: the highest rowid of table batch, about as many records as it holds.
QString highestBatchKeySql(const RegisterShape& shape);
QString insertBatchSql(const RegisterShape& shape);
QString lockBatchesSql(const RegisterShape& shape);
QString deliverySql(const RegisterShape& shape);

// What adds table SCANBESTAND and its two indexes to a register whose index
// TIFFNUMMER compares as `shape` tells (only its engine and lookup count):
// what each statement adds, as a person reads it ("table SCANBESTAND"), and
// the statement.
std::vector<std::pair<QString, QString>> addScanTableSql(const RegisterShape& shape);
// SQLite: the places a lookup of `count` values binds, rounded up so that
// few statements serve every count (the rest bound as null, which matches
// nothing); at most kMostPerStatement.
int sqliteLookupSlots(int count);
// The rows of SCANBESTAND whose TIFFNUMMER equals one of the names as the
// index TIFFNUMMER compares: the name's place (from 0), then the fields in
// the order of scanFields. SQLite takes `count` names one by one; PostgreSQL
// one text array, giving only the first row of each name.
QString scanRowsSql(const RegisterShape& shape, int count);
// The owners of fingerprints: the place of the fingerprint (from 0),
// TIFFNUMMER of its row, BATCHNUMMER of the drawing record of that name
// (null where none). Values as scanRowsSql takes the names.
QString fingerprintOwnersSql(const RegisterShape& shape, int count);
// The drawing records whose BATCHNUMMER equals the bound batch, as the
// delivery query finds and orders them: TIFFNUMMER of each, then the fields
// (as scanFields) of the first row of SCANBESTAND whose name the index
// TIFFNUMMER compares equal to it, null where there is none. With
// `checksumsOnly`, only the records that have such a row, each giving the
// row's TIFFNUMMER and SHA256 alone.
QString batchFingerprintsSql(const RegisterShape& shape, bool checksumsOnly = false);
// Stores `count` rows of SCANBESTAND in their order, leaving out those whose
// SHA256 the register holds already; gives SHA256 of each row stored. SQLite
// takes the rows' values one by one (fields as scanFields); PostgreSQL one
// text array per field, for any number of rows.
// PostgreSQL: where `onlyNamesIn` (a query of names) is given, only the rows
// whose TIFFNUMMER it gives.
QString insertScanRowsSql(const RegisterShape& shape, int count,
                          const QString& onlyNamesIn = QString());
// PostgreSQL's text arrays for insertScanRowsSql: one per field, the rows in order.
QStringList scanArrays(const std::vector<const ScanRow*>& rows);
// PostgreSQL's text arrays for insertDrawingsSql(shape, true, 0): one per
// field, `count` records from `first`; a record without a supplement has a
// null there.
QStringList recordArrays(const std::vector<DrawingRecord>& records, std::size_t first,
                         std::size_t count);
// PostgreSQL: new drawing records and their rows of SCANBESTAND in one
// statement, all or nothing. Takes the arrays of recordArrays, then those of
// scanArrays, then the number of records twice. A row goes in only where its
// record did; the statement fails (division by zero) unless every record and
// every row went in, so that the caller can take the way that tells each case.
QString storeDrawingsWithScansSql(const RegisterShape& shape);
// Takes the row of exactly that name out of SCANBESTAND: the name, twice.
QString removeScanRowSql(const RegisterShape& shape);
// Takes `count` drawing records out. SQLite: their rowids. PostgreSQL: an
// array of names and one of their batches, each the record removeDrawingSql
// takes out.
QString removeDrawingsSql(const RegisterShape& shape, int count);

} // namespace oplever::schema
