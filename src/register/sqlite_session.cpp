/*
 * Runs the register's batch, delivery and drawing queries for SqliteSession on the sqlite3 API.
 * Each method prepares its statement through preparedSqlite, binds text through bindSqliteText
 * into an arena that makeRoom has sized beforehand, and walks the rows with stepSqlite. The
 * statements for the drawing look-up, the highest key, the read-back and each insert shape are
 * kept in members and prepared once, with a SqliteReset held around each use. batchNumbers and
 * deliveryRows prepare theirs anew on every call. storeRecords fills `stored` by name from the
 * rows an insert returns or from the rows read back after it.
 */
#include "register/sqlite_session.h"

#include "common/translation.h"

#include "register/schema.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace oplever {

using namespace engine;

std::vector<std::optional<QString>> SqliteSession::batchNumbers() {
    std::vector<std::optional<QString>> numbers;
    const QString what = RegisterText::tr("reading the batch numbers");
    {
        // Sized once from the highest rowid, a look-up in the table's tree:
        // on a table of many batches, growing step by step costs more than
        // the read itself. Beyond the cap it grows as usual.
        constexpr qint64 kMostReserved = qint64(1) << 20;
        SqliteStatement highest;
        preparedSqlite(highest, schema::highestBatchKeySql(*shape), what);
        // An empty table gives no row, so nothing is reserved. A highest rowid of 5,000,000
        // reserves 1,048,576 entries, and a negative one reserves none.
        if (stepSqlite(highest, what)) {
            numbers.reserve(static_cast<std::size_t>(
                std::clamp<qint64>(sqlite3_column_int64(highest.statement, 0), 0, kMostReserved)));
        }
    }
    SqliteStatement statement;
    preparedSqlite(statement, schema::batchNumbersSql(*shape), what);
    while (stepSqlite(statement, what)) {
        QString number;
        // Where readSqliteColumn returns true the entry is stored as a null. The list therefore
        // keeps one entry per row, in row order, nulls included.
        if (readSqliteColumn(statement.statement, 0, number)) {
            numbers.emplace_back(std::nullopt);
        } else {
            numbers.emplace_back(std::move(number));
        }
    }
    return numbers;
}

qint64 SqliteSession::deliveryRows(const QString& batch,
                                   const std::function<void(const DeliveryRow&)>& row,
                                   const QString& what, Checksums* checksums) {
    // The batch's checksums are gathered before the first row reaches `row`.
    if (checksums != nullptr) {
        checksumsOf(batch, *checksums);
    }
    qint64 count = 0;
    DeliveryRow values;
    SqliteStatement statement;
    preparedSqlite(statement, schema::deliverySql(*shape), what);
    std::string arena;
    // This leaves room for the batch's characters, so that the ASCII copy bindSqliteText makes
    // stays in place while the statement runs.
    makeRoom(arena, static_cast<std::size_t>(batch.size()));
    bindSqliteText(statement, 1, batch, arena, what);
    while (stepSqlite(statement, what)) {
        // Each field is read from the column that kDeliveryColumns names for it. The same
        // DeliveryRow is reused for every row, so `row` sees its values only for the length of the
        // call.
        for (std::size_t field = 0; field < values.size(); ++field) {
            readSqliteColumn(statement.statement, kDeliveryColumns[field], values[field]);
        }
        row(values);
        ++count;
    }
    // The number of rows handed to `row`.
    return count;
}

std::vector<std::optional<DrawingRef>>
SqliteSession::findDrawings(const QStringList& names, const std::function<QString()>& what,
                            QStringList* keys) {
    // One statement of a fixed number of names, run once per slice of them
    // (the last slice filled with nulls, which match nothing): it is
    // compiled once for the run, whatever the groups' sizes.
    constexpr int kSlice = 64;
    std::vector<std::optional<DrawingRef>> found(static_cast<std::size_t>(names.size()));
    SqliteStatement& statement = lookup;
    if (statement.statement == nullptr) {
        preparedSqlite(statement, schema::findDrawingsSql(*shape, kSlice), what, true);
    }
    for (qsizetype first = 0; first < names.size(); first += kSlice) {
        const SqliteReset reset{statement.statement};
        std::size_t bytes = 0;
        // Room for this slice's names is counted before any name is bound, because a growing arena
        // would move text that is already bound. With 130 names, slices start at 0, 64 and 128,
        // and the last slice binds 2 names and 62 nulls.
        for (qsizetype i = first; i < std::min(first + kSlice, names.size()); ++i) {
            bytes += static_cast<std::size_t>(names[i].size());
        }
        makeRoom(boundText, bytes);
        for (int i = 0; i < kSlice; ++i) {
            if (first + i < names.size()) {
                bindSqliteText(statement, i + 1, names[first + i], boundText, what);
            } else {
                checkSqliteBind(sqlite3_bind_null(statement.statement, i + 1), what);
            }
        }
        while (stepSqlite(statement, what)) {
            // Column 0 gives the name's place within the slice. A row giving 5 in the slice that
            // starts at 64 therefore fills found[69].
            const qsizetype at = first + sqlite3_column_int64(statement.statement, 0);
            std::optional<DrawingRef>& slot = found[static_cast<std::size_t>(at)];
            // Only the first row returned for a name is kept; later rows for the same name are
            // skipped.
            if (!slot) {
                DrawingRef drawing{sqlite3_column_int64(statement.statement, 2), names[at],
                                   QString()};
                readSqliteColumn(statement.statement, 1, drawing.batchnummer);
                slot = std::move(drawing);
            }
        }
    }
    // `keys` gets one entry per name, in the order of `names`, whether the name was found or not.
    if (keys != nullptr) {
        for (const QString& name : names) {
            *keys << *localNameKey(*shape, name);
        }
    }
    return found;
}

void SqliteSession::storeRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                                 std::size_t count, std::vector<std::optional<DrawingRef>>& stored,
                                 const std::function<QString()>& what,
                                 const std::function<void(const EngineError&)>& refuse) {
    (void)refuse; // SQLite checks no value's width
    // The new records are read back after the insert by their rowids, which
    // costs less than having the insert return them; where the highest rowid
    // leaves no room for them, SQLite picks rowids at random and the insert
    // returns what it stored.
    qint64 highest = 0;
    if (highestKey.statement == nullptr) {
        preparedSqlite(highestKey, schema::highestDrawingKeySql(*shape), what, true);
    }
    {
        const SqliteReset reset{highestKey.statement};
        if (stepSqlite(highestKey, what)) {
            highest = sqlite3_column_int64(highestKey.statement, 0);
        }
    }
    // This is true where count more rowids fit above the highest. With highest at the 64-bit
    // maximum less 2 and count 3, it is false, and the statement that returns its rows is used
    // instead.
    const bool readBack = highest <= std::numeric_limits<qint64>::max() - qint64(count);

    const bool withToev = records[first].tekToev.has_value();
    SqliteStatement& statement = insertStatements[{withToev, count, !readBack}];
    if (statement.statement == nullptr) { // its text is made once
        preparedSqlite(
            statement,
            schema::insertDrawingsSql(*shape, withToev, static_cast<int>(count), !readBack), what,
            true);
    }
    const SqliteReset reset{statement.statement};
    std::size_t bytes = 0;
    // The arena is sized for every field of every record first, so no text bound earlier moves.
    for (std::size_t i = first; i < first + count; ++i) {
        for (const schema::InsertedField& field : schema::insertedFields(records[i])) {
            bytes += static_cast<std::size_t>(field.value->size());
        }
    }
    makeRoom(boundText, bytes);
    int position = 0;
    QHash<QString, std::size_t> byName;
    byName.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = first; i < first + count; ++i) {
        for (const schema::InsertedField& field : schema::insertedFields(records[i])) {
            bindSqliteText(statement, ++position, *field.value, boundText, what);
        }
        // Each name maps to its record's position. Where two records share a tiffnummer, the later
        // position replaces the earlier one.
        byName.insert(records[i].tiffnummer, i);
    }

    QString name;
    const auto take = [&](SqliteStatement& rows) {
        qint64 taken = 0;
        while (stepSqlite(rows, what)) {
            readSqliteColumn(rows.statement, 0, name);
            const auto at = byName.constFind(name);
            // A name not among the records, or a slot already filled, is passed over, so `taken`
            // counts only the slots filled here.
            if (at != byName.constEnd() && !stored[*at]) {
                stored[*at] = DrawingRef{sqlite3_column_int64(rows.statement, 1),
                                         records[*at].tiffnummer, records[*at].batchnummer};
                ++taken;
            }
        }
        return taken;
    };
    if (!readBack) {
        take(statement);
        return;
    }
    // The insert without a returning clause yields no row, so a row here is refused.
    if (stepSqlite(statement, what)) {
        refused(engine::sqliteError(sqlite, "Unable to fetch row", EngineError::Kind::Statement,
                                    SQLITE_ROW),
                engine::describe(what));
    }
    // The number of rows the insert just made. With none made, there is nothing to read back.
    const qint64 made = sqlite3_changes64(sqlite);
    if (made == 0) {
        return;
    }
    if (afterKey.statement == nullptr) {
        preparedSqlite(afterKey, schema::drawingsAfterKeySql(*shape), what, true);
    }
    const SqliteReset resetAfter{afterKey.statement};
    // Rows with a rowid above the one read before the insert are the new ones. Each changed row
    // must fill exactly one slot; otherwise the records are refused.
    checkSqliteBind(sqlite3_bind_int64(afterKey.statement, 1, highest), what);
    if (take(afterKey) != made) {
        // Never so where SQLite numbers rows as documented; the records are
        // not committed, and the run stops here.
        refused(EngineError{EngineError::Kind::Statement, QString(),
                            RegisterText::tr("the new drawing records could not be read back"),
                            QStringLiteral("Unable to fetch row")},
                engine::describe(what));
    }
}

} // namespace oplever
