#pragma once

#include "register/location.h"

#include <QString>
#include <QStringList>

// The register's structure and the statements on it, for each engine.
// Identifiers are never quoted, so both engines match them without regard to case.
namespace oplever::schema {

inline constexpr auto kDrawingTable = "TEKENINGANALOOG";
inline constexpr auto kBatchTable = "batch";
inline constexpr auto kTiffIndex = "TIFFNUMMER";

// Every field of table TEKENINGANALOOG that the tool relies on.
const QStringList& drawingFields();
// Every field of table batch.
const QStringList& batchFields();

// Statements that create an empty register.
QStringList createStatements(Engine engine);

// Looks a drawing up by file name through the index TIFFNUMMER.
QString findDrawingSql(Engine engine);
QString insertDrawingSql(Engine engine, bool withTekToev);
QString markRegisteredSql();
QString removeDrawingSql();
QString drawingBatchSql();
QString drawingCountSql();
QString batchNumbersSql();
// The highest key of table batch: about as many records as the table holds.
QString highestBatchKeySql();
QString insertBatchSql();
QString deliverySql();

} // namespace oplever::schema
