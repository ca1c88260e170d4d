// Table SCANBESTAND: the fingerprint of each scan taken in, stored with its
// drawing record in one transaction, so that the same content is never taken
// in twice under two names, also by two workstations at once.
#include "register/register.h"

#include "common/translation.h"
#include "register/register_impl.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>

namespace oplever {

namespace {

// A SHA-256 as the register holds it: 64 lowercase hexadecimal digits. The
// unique index compares them as stored, so one in capitals would get in beside its twin.
bool isFingerprint(const QString& sha256) {
    // The test is exact: a 64-character text containing a capital letter or any other character
    // fails.
    return sha256.size() == 64 && std::all_of(sha256.begin(), sha256.end(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                      (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

// Throws on the first bad fingerprint. Both addDrawings and addScanRows call this before any
// transaction begins, so nothing has been written when it throws.
void checkFingerprints(const QString& where, const std::vector<ScanRow>& rows) {
    for (const ScanRow& row : rows) {
        if (!isFingerprint(row.sha256)) {
            throw Failure(FailureCode::RegisterRefused,
                          RegisterText::tr("The register %1 refused the fingerprint %2 of %3: a "
                                           "fingerprint has 64 characters, each a digit 0-9 or a "
                                           "small letter a-f.")
                              .arg(where, quoted(visible(row.sha256)), quoted(row.tiffnummer)));
        }
    }
}

// "looking up the fingerprint of "A"" and the scans after it, for a message.
QString lookingUpScans(const QString& first, int count) {
    // %n is count - 1 because the first scan is already named by %1. With count 3 the text reads
    // "… and the 2 scans after it".
    return manyNames(first, count, RegisterText::tr("looking up the fingerprint of %1"),
                     RegisterText::tr("looking up the fingerprint of %1 and the %n scan(s) after "
                                      "it",
                                      nullptr, count - 1));
}

// Each fingerprint once, the first row that holds it, in the order of the
// fingerprints: two workstations storing some of the same then take the
// index's locks in the same order and never wait on each other in a circle.
std::vector<std::size_t> firstOfEachInOrder(const std::vector<ScanRow>& rows,
                                            const std::vector<bool>& wanted) {
    // Keeps first occurrences only, then sorts by fingerprint. For example, with fingerprints "b",
    // "a", "b" all wanted, the dedupe gives places [0, 1] and the sort gives [1, 0]. Every kept
    // fingerprint is distinct, so the sorted order is fully fixed.
    std::vector<std::size_t> order;
    QSet<QString> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (wanted[i] && !seen.contains(rows[i].sha256)) {
            seen.insert(rows[i].sha256);
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return rows[a].sha256 < rows[b].sha256; });
    return order;
}

// The fields of a row of SCANBESTAND, from the answer's column `first` on
// (a null as empty text, or 0).
ScanRow readScanRow(const Query& query, int first) {
    // The answer's columns from `first` on must come in the order of ScanRow's fields. The third
    // is read as a number, so a null there gives 0.
    return ScanRow{query.value(first).toString(),       query.value(first + 1).toString(),
                   query.value(first + 2).toLongLong(), query.value(first + 3).toString(),
                   query.value(first + 4).toString(),   query.value(first + 5).toString()};
}

// Looks `values` up in few statements (SQLite: at most kMostPerStatement
// each; PostgreSQL: one array), giving each row of the answer with the place
// of its value among `values`.
// A lookup asked to come along (Register::lookUpAlong) travels with the
// first statement.
void lookUp(Session& session, const RegisterShape& shape, std::optional<AlongLookup>& along,
            const QStringList& values, const std::function<QString(int places)>& sqlFor,
            const std::function<QString(qsizetype first, int count)>& what,
            const std::function<void(qsizetype place, const Query& row)>& take) {
    const bool sqlite = shape.engine == Engine::Sqlite;
    // On PostgreSQL, `most` covers every value, so the loop runs once. Taking at least 1 keeps
    // `first += most` from stalling.
    const qsizetype most =
        sqlite ? schema::kMostPerStatement : std::max<qsizetype>(values.size(), 1);
    for (qsizetype first = 0; first < values.size(); first += most) {
        const auto count = static_cast<int>(std::min<qsizetype>(most, values.size() - first));
        const auto describe = [&] { return what(first, count); };
        // On SQLite the statement may have more slots than values. The slots past `count` are
        // bound null.
        const int places = sqlite ? schema::sqliteLookupSlots(count) : 0;
        Query& query = session.kept(sqlFor(places), describe);
        if (sqlite) {
            for (int i = 0; i < places; ++i) {
                query.bindValue(i, i < count ? text(values[first + i]) : QVariant());
            }
        } else {
            query.bindValue(0, schema::textArray(values.mid(first, count)));
        }
        // Only the first statement carries the lookup, because `found` is set after it and later
        // statements take the plain exec.
        if (along && !along->found) {
            const auto lookingUp = [&] { return lookingUpNames(along->names); };
            along->found =
                session.execThenFind(query, describe(), along->names, lookingUp, &along->keys);
        } else {
            session.exec(query, describe);
        }
        while (query.next()) {
            // Column 0 is a value's place within this statement. Rows whose place falls outside
            // this statement's values are skipped, so `take` never writes past its slice.
            const qsizetype place = first + query.value(0).toLongLong();
            if (place >= first && place < first + count) {
                take(place, query);
            }
        }
        // A failure can also surface while rows are being stepped through, after exec succeeded.
        // The statement is finished before the error is reported so that the kept statement can be
        // run again.
        if (query.lastError().isValid()) {
            const EngineError error = query.lastError();
            query.finish();
            session.refused(error, describe());
        }
        query.finish();
    }
}

} // namespace

// Runs `work` inside a transaction, retrying the whole of it up to kMostTries times when the work
// throws TransactionUndone. Because a retry repeats `work` from the start, callers reset their
// outputs at the top of it. Any other exception rolls back and is rethrown unchanged.
void Register::Impl::inTransaction(const std::function<void()>& work,
                                   const std::function<QString()>& what) {
    const bool sqlite = shape.engine == Engine::Sqlite;
    for (int tried = 1;; ++tried) {
        // IMMEDIATE takes SQLite's write lock at once: another workstation's
        // transaction waits for it on the busy timeout, never halfway.
        session.run(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), what());
        // On PostgreSQL, the flag is raised only while `work` runs, and the guard lowers it on
        // every exit.
        session.retriedTransaction = !sqlite;
        const auto retryEnds = qScopeGuard([&] { session.retriedTransaction = false; });
        try {
            work();
            session.run(QStringLiteral("COMMIT"), what());
            return;
        } catch (const TransactionUndone& undone) {
            session.runQuietly(QStringLiteral("ROLLBACK"));
            if (tried == kMostTries) {
                // Lowered before the last error is reported, so that error is not handled as one
                // to retry.
                session.retriedTransaction = false;
                session.refused(undone.error, undone.what);
            }
        } catch (...) {
            session.runQuietly(QStringLiteral("ROLLBACK"));
            throw;
        }
        pauseBeforeTryingAgain();
    }
}

// Stores records and fingerprints in one statement and commits it. Returning false sends
// addDrawings to the transaction-based path.
bool Register::Impl::storedAllAtOnce(const std::vector<DrawingRecord>& records,
                                     const std::vector<ScanRow>& scans,
                                     const std::function<QString()>& what) {
    // PostgreSQL with a unique index only: elsewhere the names are held first.
    if (shape.engine != Engine::Postgres || !shape.tiffUnique) {
        return false;
    }
    // The rows in the order of their fingerprints, as insertScanRows takes them.
    std::vector<const ScanRow*> rows;
    for (const std::size_t i : firstOfEachInOrder(scans, std::vector<bool>(scans.size(), true))) {
        rows.push_back(&scans[i]);
    }
    // Fewer distinct fingerprints than records means two records share content. Only the careful
    // path tells which of them stays.
    if (rows.size() != records.size()) {
        return false; // one content twice: the careful way tells which goes in
    }
    Query& query = session.kept(schema::storeDrawingsWithScansSql(shape), what);
    int position = 0;
    for (const QString& array : schema::recordArrays(records, 0, records.size())) {
        query.bindValue(position++, array);
    }
    for (const QString& array : schema::scanArrays(rows)) {
        query.bindValue(position++, array);
    }
    query.bindValue(position++, qint64(records.size()));
    query.bindValue(position++, qint64(records.size()));
    // On failure the transaction is rolled back here, so the careful path that follows starts
    // afresh.
    const bool stored = session.execThenCommit(query, what(), true);
    query.finish();
    if (!stored) {
        session.runQuietly(QStringLiteral("ROLLBACK"));
    }
    return stored;
}

// Throws instead of returning, so every caller that needs SCANBESTAND stops before touching the
// register.
void Register::Impl::requireScans(const QString& what) const {
    if (!shape.hasScans()) {
        throw Failure(FailureCode::RegisterRefused,
                      RegisterText::tr("The register %1 has no table SCANBESTAND, which holds the "
                                       "fingerprints of the scans and is needed for %2. Add the "
                                       "table with: oplever upgrade-register")
                          .arg(where(), what));
    }
}

QSet<QString> Register::Impl::insertScanRows(const std::vector<const ScanRow*>& rows,
                                             const std::function<QString()>& what) {
    const bool sqlite = shape.engine == Engine::Sqlite;
    // SQLite: statements of 128, 64, 32, … rows of six values each, so that
    // few sizes are compiled. PostgreSQL: all rows in one statement.
    std::vector<std::pair<std::size_t, std::size_t>> statements;
    // The statement sizes halve until they fit what is left. For 200 rows on SQLite, the first
    // statement takes 128 rows. With 72 left, 128 halves to 64. With 8 left, it halves down to 8.
    // The sizes are therefore 128, 64 and 8. On PostgreSQL one statement holds all rows, and no
    // rows means no statement.
    for (std::size_t at = 0; at < rows.size();) {
        std::size_t size = sqlite ? 128 : rows.size();
        while (size > rows.size() - at) {
            size /= 2;
        }
        statements.emplace_back(at, size);
        at += size;
    }
    QSet<QString> stored;
    for (const auto& [first, count] : statements) {
        Query& query = session.kept(
            schema::insertScanRowsSql(shape, sqlite ? static_cast<int>(count) : 0), what);
        if (sqlite) {
            int position = 0;
            for (std::size_t i = first; i < first + count; ++i) {
                const ScanRow& row = *rows[i];
                query.bindValue(position++, text(row.tiffnummer));
                query.bindValue(position++, text(row.sha256));
                query.bindValue(position++, QVariant(row.bytes));
                query.bindValue(position++, text(row.exportpad));
                query.bindValue(position++, text(row.ingenomen));
                query.bindValue(position++, text(row.werkstation));
            }
        } else {
            int position = 0;
            for (const QString& array : schema::scanArrays(rows)) {
                query.bindValue(position++, array);
            }
        }
        if (!query.exec()) {
            const EngineError error = query.lastError();
            query.finish();
            session.refused(error, what());
        }
        // Column 0 of the answer holds a fingerprint that was stored. addDrawings and addScanRows
        // treat only those as having gone in.
        while (query.next()) {
            stored.insert(query.value(0).toString());
        }
        if (query.lastError().isValid()) {
            const EngineError error = query.lastError();
            query.finish();
            session.refused(error, what());
        }
        query.finish();
    }
    return stored;
}

void Register::Impl::removeRecords(const std::vector<DrawingRef>& drawings,
                                   const std::function<QString()>& what) {
    // PostgreSQL removes every record by name and batch through two parallel arrays in one
    // statement. An empty list skips the statement altogether.
    if (shape.engine == Engine::Postgres) {
        if (drawings.empty()) {
            return;
        }
        QStringList names;
        QStringList batches;
        for (const DrawingRef& drawing : drawings) {
            names << drawing.tiffnummer;
            batches << drawing.batchnummer;
        }
        const std::unique_ptr<Query> query =
            session.prepare(schema::removeDrawingsSql(shape, 0), what());
        query->addBindValue(schema::textArray(names));
        query->addBindValue(schema::textArray(batches));
        session.exec(*query, what);
        return;
    }
    // SQLite removes by rowid, at most kMostPerStatement per statement. An empty list runs no
    // statement.
    const auto most = static_cast<std::size_t>(schema::kMostPerStatement);
    for (std::size_t first = 0; first < drawings.size(); first += most) {
        const std::size_t count = std::min(most, drawings.size() - first);
        const std::unique_ptr<Query> query =
            session.prepare(schema::removeDrawingsSql(shape, static_cast<int>(count)), what());
        for (std::size_t i = first; i < first + count; ++i) {
            query->addBindValue(drawings[i].rowid);
        }
        session.exec(*query, what);
    }
}

bool Register::hasFingerprints() const {
    return impl_->shape.hasScans();
}

QStringList Register::upgrade(const RegisterLocation& location) {
    // Opened as a run opens it: the register must have what the tool relies on.
    const std::unique_ptr<Register> opened = open(location, OpenOptions{});
    // Returns an empty list where the table is already present, without opening a transaction.
    if (opened->hasFingerprints()) {
        return {};
    }
    Impl& impl = *opened->impl_;
    const auto what = [] { return RegisterText::tr("adding the table SCANBESTAND"); };
    QStringList added;
    impl.inTransaction(
        [&] {
            // Cleared on each try, so a retried transaction does not list an addition twice.
            added.clear();
            // Another workstation's upgrade may have added it since.
            if (tableNames(location.engine, impl.session.catalog())
                    .contains(QString::fromLatin1(schema::kScanTable).toLower())) {
                return;
            }
            for (const auto& [addition, statement] : schema::addScanTableSql(impl.shape)) {
                impl.session.run(statement, what());
                added << addition;
            }
        },
        what);
    opened->close();
    return added;
}

std::vector<std::optional<FingerprintOwner>>
Register::findFingerprints(const QStringList& sha256s, const QStringList& fileNames) {
    return impl_->consistently([&] {
        Impl& impl = *impl_;
        impl.requireScans(RegisterText::tr("looking up fingerprints"));
        std::vector<std::optional<FingerprintOwner>> found(
            static_cast<std::size_t>(sha256s.size()));
        lookUp(
            impl.session, impl.shape, impl.along, sha256s,
            [&](int places) { return schema::fingerprintOwnersSql(impl.shape, places); },
            [&](qsizetype first, int count) {
                // File names appear in the message only when each fingerprint has one. Otherwise
                // the fingerprints themselves are named.
                if (fileNames.size() == sha256s.size()) {
                    return lookingUpScans(fileNames[first], count);
                }
                return manyNames(sha256s[first], count,
                                 RegisterText::tr("looking up the fingerprint %1"),
                                 RegisterText::tr("looking up the fingerprint %1 and the %n "
                                                  "fingerprint(s) after it",
                                                  nullptr, count - 1));
            },
            [&](qsizetype place, const Query& row) {
                std::optional<FingerprintOwner>& slot = found[static_cast<std::size_t>(place)];
                // Where several rows answer for one fingerprint, the first row read wins.
                if (!slot) {
                    slot = FingerprintOwner{row.value(1).toString(), row.value(2).toString()};
                }
            });
        return found;
    });
}

std::vector<std::optional<ScanRow>> Register::scanRowsOf(const QStringList& tiffnummers) {
    return impl_->consistently([&] {
        Impl& impl = *impl_;
        impl.requireScans(RegisterText::tr("looking up fingerprints by file name"));
        std::vector<std::optional<ScanRow>> found(static_cast<std::size_t>(tiffnummers.size()));
        lookUp(
            impl.session, impl.shape, impl.along, tiffnummers,
            [&](int places) { return schema::scanRowsSql(impl.shape, places); },
            [&](qsizetype first, int count) { return lookingUpScans(tiffnummers[first], count); },
            [&](qsizetype place, const Query& row) {
                std::optional<ScanRow>& slot = found[static_cast<std::size_t>(place)];
                if (!slot) {
                    // Columns 1 onward are read as a ScanRow, and again only the first row for a
                    // name is kept.
                    slot = readScanRow(row, 1);
                }
            });
        return found;
    });
}

std::vector<BatchDrawing> Register::fingerprintsOfBatch(const QString& batch) {
    return impl_->consistently([&] {
        Impl& impl = *impl_;
        const QString what = readingFingerprints(batch);
        impl.requireScans(what);
        // A batch that cannot be present gives an empty list without running the query.
        if (!impl.mayHoldBatch(batch, what)) {
            return std::vector<BatchDrawing>{};
        }
        const std::unique_ptr<Query> query =
            impl.session.prepare(schema::batchFingerprintsSql(impl.shape), what);
        query->addBindValue(text(batch));
        impl.session.exec(*query, what);
        std::vector<BatchDrawing> drawings;
        while (query->next()) {
            BatchDrawing drawing{query->value(0).toString(), std::nullopt};
            // SHA256 is never null in a row of SCANBESTAND: null means no row.
            if (!query->isNull(2)) {
                drawing.scan = readScanRow(*query, 1);
            }
            drawings.push_back(std::move(drawing));
        }
        // The batch's rows are returned only after checking that stepping through them raised no
        // error.
        if (query->lastError().isValid()) {
            impl.session.refused(query->lastError(), what);
        }
        return drawings;
    });
}

qint64 Register::forEachChecksumOfBatch(
    const QString& batch,
    const std::function<void(const QString& tiffnummer, const QString& sha256)>& each) {
    Impl& impl = *impl_;
    // Runs outside `consistently`. The count returned is the one that checksumsOf reports.
    Session::Checksums checksums{each, readingFingerprints(batch)};
    impl.requireScans(checksums.what);
    if (!impl.mayHoldBatch(batch, checksums.what)) {
        return 0;
    }
    return impl.session.checksumsOf(batch, checksums);
}

qint64 Register::forEachChecksumAndDeliveryRow(
    const QString& batch,
    const std::function<void(const QString& tiffnummer, const QString& sha256)>& each,
    const std::function<void(const DeliveryRow&)>& row, qint64& checksumCount) {
    Impl& impl = *impl_;
    Session::Checksums checksums{each, readingFingerprints(batch)};
    impl.requireScans(checksums.what);
    // Set to 0 first, so the early return below still leaves it defined.
    checksumCount = 0;
    if (!impl.mayHoldBatch(batch, checksums.what)) {
        return 0;
    }
    // One pass streams both the delivery rows and the checksums. The checksum count is read back
    // from `checksums` afterwards.
    const qint64 rows =
        impl.session.deliveryRows(batch, row, readingDeliveryRows(batch), &checksums);
    checksumCount = checksums.count;
    return rows;
}

std::vector<std::optional<DrawingRef>>
Register::addDrawings(const std::vector<DrawingRecord>& records, const std::vector<ScanRow>& scans,
                      std::vector<bool>& sameContent) {
    Impl& impl = *impl_;
    if (scans.size() != records.size()) {
        throw std::invalid_argument("addDrawings: one scan row per record");
    }
    std::vector<std::optional<DrawingRef>> stored(records.size());
    sameContent.assign(records.size(), false);
    // An empty call returns before requireScans, so it succeeds even on a register without
    // SCANBESTAND.
    if (records.empty()) {
        return stored;
    }
    const auto what = [&] { return storingRecords(records, 0, records.size()); };
    impl.requireScans(what());
    checkFingerprints(impl.where(), scans);
    if (impl.storedAllAtOnce(records, scans, what)) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            // The fast path gives each record a reference with rowid 0, built from its name and
            // batch.
            stored[i] = DrawingRef{0, records[i].tiffnummer, records[i].batchnummer};
        }
        return stored;
    }
    const std::vector<RecordRun> runs = recordRuns(records, impl.shape.engine == Engine::Sqlite);
    impl.inTransaction(
        [&] {
            // Reset on each try, so the outputs of an undone attempt do not leak into the next.
            stored.assign(records.size(), std::nullopt);
            sameContent.assign(records.size(), false);
            if (impl.shape.tiffUnique) {
                for (const RecordRun& run : runs) {
                    storeRun(records, run.first, run.count, stored);
                }
            } else {
                stored = storeUnheldNames(records);
            }
            // The rows of the records stored; a record whose fingerprint an
            // earlier one of them holds loses to it.
            std::vector<bool> wanted(records.size());
            for (std::size_t i = 0; i < records.size(); ++i) {
                wanted[i] = stored[i].has_value();
            }
            // For example, records A and B are both stored with fingerprint s. Only A, as the
            // first holder of s, goes into `rows`. If s goes in, A is kept and B is removed with
            // sameContent set. If the register held s already, A is removed as well.
            const std::vector<std::size_t> order = firstOfEachInOrder(scans, wanted);
            std::vector<const ScanRow*> rows;
            for (const std::size_t i : order) {
                rows.push_back(&scans[i]);
            }
            const QSet<QString> went = impl.insertScanRows(rows, what);
            // The records whose fingerprint the register holds already (or
            // another workstation stored a moment ago) go out again.
            QSet<std::size_t> kept;
            for (const std::size_t i : order) {
                if (went.contains(scans[i].sha256)) {
                    kept.insert(i);
                }
            }
            std::vector<DrawingRef> lost;
            for (std::size_t i = 0; i < records.size(); ++i) {
                if (stored[i] && !kept.contains(i)) {
                    lost.push_back(*stored[i]);
                    stored[i].reset();
                    sameContent[i] = true;
                }
            }
            // Runs inside the same transaction, so a record whose fingerprint was refused never
            // becomes visible to another workstation.
            impl.removeRecords(lost, what);
        },
        what);
    return stored;
}

std::vector<bool> Register::addScanRows(const std::vector<ScanRow>& rows) {
    Impl& impl = *impl_;
    std::vector<bool> stored(rows.size(), false);
    if (rows.empty()) {
        return stored;
    }
    const auto what = [&] {
        return manyNames(rows.front().tiffnummer, static_cast<qsizetype>(rows.size()),
                         RegisterText::tr("storing the fingerprint of %1"),
                         RegisterText::tr("storing the fingerprint of %1 and the %n scan(s) "
                                          "after it",
                                          nullptr, static_cast<int>(rows.size()) - 1));
    };
    impl.requireScans(what());
    checkFingerprints(impl.where(), rows);
    const std::vector<std::size_t> order =
        firstOfEachInOrder(rows, std::vector<bool>(rows.size(), true));
    std::vector<const ScanRow*> inOrder;
    for (const std::size_t i : order) {
        inOrder.push_back(&rows[i]);
    }
    QSet<QString> went;
    // Only the insert runs inside the transaction. The flags are set after it commits.
    impl.inTransaction([&] { went = impl.insertScanRows(inOrder, what); }, what);
    for (const std::size_t i : order) {
        stored[i] = went.contains(rows[i].sha256);
    }
    return stored;
}

void Register::removeDrawing(const DrawingRef& drawing) {
    const auto what = [&] {
        return RegisterText::tr("removing the drawing record of %1 again")
            .arg(quoted(drawing.tiffnummer));
    };
    Impl& impl = *impl_;
    const bool sqlite = impl.shape.engine == Engine::Sqlite;
    // SQLite binds the rowid. PostgreSQL binds the name twice and then the batch, in the order
    // that the statement's placeholders ask.
    const auto ours = [&](const QString& sql) {
        std::unique_ptr<Query> query = impl.session.prepare(sql, what());
        if (sqlite) {
            query->addBindValue(drawing.rowid);
        } else {
            query->addBindValue(text(drawing.tiffnummer));
            query->addBindValue(text(drawing.tiffnummer));
            query->addBindValue(text(drawing.batchnummer));
        }
        impl.session.exec(*query, what);
        return query;
    };
    // PostgreSQL points at the record by its place in the table, which
    // another workstation's change (a mark) moves between the statement's
    // look and its delete: the delete then takes nothing, and is made again
    // to find the record at its new place. Gives whether it stood.
    const auto removeRecord = [&] {
        for (int tried = 1;; ++tried) {
            if (ours(schema::removeDrawingSql(impl.shape))->numRowsAffected() > 0) {
                return true;
            }
            if (sqlite) {
                return false; // a rowid never moves
            }
            // Retried only while the record still exists. Zero or no row means someone else
            // already removed it.
            const auto stands = ours(schema::drawingStandsSql(impl.shape));
            if (!stands->next() || stands->value(0).toLongLong() == 0) {
                return false;
            }
            if (tried == kMostTries) {
                // After kMostTries deletes that removed nothing while the record still existed,
                // this throws RegisterLocked.
                throw Failure(FailureCode::RegisterLocked,
                              RegisterText::tr("The drawing record of %1 in the register %2 was "
                                               "changed by another workstation each time it was "
                                               "to be taken out again. Try again in a moment.")
                                  .arg(quoted(drawing.tiffnummer), impl.where()));
            }
        }
    };
    bool stood = false;
    if (!impl.shape.hasScans()) {
        stood = removeRecord();
    } else {
        // The record and its fingerprint go out together: a fingerprint left
        // behind would refuse the scan when it is taken in again. Also where
        // the record went another way: the fingerprint was its.
        impl.inTransaction(
            [&] {
                // A Failure thrown here rolls the transaction back, so the fingerprint is not
                // removed without its record.
                stood = removeRecord();
                const std::unique_ptr<Query> query =
                    impl.session.prepare(schema::removeScanRowSql(impl.shape), what());
                query->addBindValue(text(drawing.tiffnummer));
                query->addBindValue(text(drawing.tiffnummer));
                impl.session.exec(*query, what);
            },
            what);
    }
    // Reached only when no delete removed anything and the record was no longer found. The
    // fingerprint row has already been removed inside the transaction.
    if (!stood) {
        throw Failure(
            FailureCode::DrawingMissing,
            RegisterText::tr("The register %1 holds no drawing record of %2 in batch %3 "
                             "to take out again: someone else removed or changed it "
                             "meanwhile.")
                .arg(impl.where(), quoted(drawing.tiffnummer), quoted(drawing.batchnummer)));
    }
}

} // namespace oplever
