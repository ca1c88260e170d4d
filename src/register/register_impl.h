#pragma once

// The register's state: its shape and its one session. Private to the register.

#include "common/failure.h"
#include "register/connection.h"
#include "register/register.h"
#include "register/schema.h"
#include "register/session.h"

#include "common/translation.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace oplever {

using namespace connection;

// Thrown where a rule of the table (CHECK) refused the value marking a record.
struct CheckRefusal {};

// What is done to `count` names from `first`, for a message: `one` where it
// is one, else `more` (its %n the count of the others); %1 takes the first name.
QString manyNames(const QString& first, qsizetype count, const QString& one, const QString& more);

// "looking up "A"" and the names after it, for a message.
QString lookingUpNames(const QStringList& names);

// "reading the fingerprints of batch "07"", and of its delivery rows, for a message.
QString readingFingerprints(const QString& batch);
QString readingDeliveryRows(const QString& batch);

// "storing the new drawing record for "A"" and the records after it, for a message.
QString storingRecords(const std::vector<DrawingRecord>& records, std::size_t first,
                       std::size_t count);

// `count` records from `first` that one insert statement stores.
struct RecordRun {
    std::size_t first;
    std::size_t count;
};
// The statements that store the records, in order.
std::vector<RecordRun> recordRuns(const std::vector<DrawingRecord>& records, bool sqlite);

// Register::lookUpAlong: the names to look up with the next lookup of
// fingerprints, and then what that found.
struct AlongLookup {
    QStringList names;
    std::optional<std::vector<std::optional<DrawingRef>>> found;
    QStringList keys;
};

struct Register::Impl {
    explicit Impl(const RegisterLocation& location)
        : sessionOwned(Session::make(location)), session(*sessionOwned) {
        session.shape = &shape;
    }
    ~Impl() { release(); }

    RegisterShape shape;
    // reserve1 as a number: 1, or -1 where the register keeps Jet's -1/0;
    // worked out at the first mark.
    std::optional<int> yesNumber;
    const std::unique_ptr<Session> sessionOwned;
    Session& session;
    bool closed = false;

    std::optional<AlongLookup> along;

    void release() { session.release(); }
    void open(OpenMode mode) { session.open(mode); }

    // Runs a read and gives its result. A register read without locks (see
    // OpenMode::ReadOnlyUnlocked) is opened again once another workstation
    // has written its file, which holds all the reader cached, and a read
    // during which it was written is made again.
    template <typename Read> auto consistently(Read&& read) -> decltype(read()) {
        for (int tried = 1;; ++tried) {
            if (session.writtenSinceOpened()) {
                release();
                open(OpenMode::ReadOnly);
            }
            auto result = read();
            if (!session.writtenSinceOpened()) {
                return result;
            }
            if (tried == kMostTries) {
                throw Failure(FailureCode::RegisterLocked,
                              RegisterText::tr("The register %1 was written by another "
                                               "workstation each time it was read. Try again "
                                               "in a moment.")
                                  .arg(where()));
            }
        }
    }

    QString where() const { return session.where(); }

    // Runs `work` in one transaction that commits once; a failure rolls it
    // back and passes on. SQLite takes the write lock at its start. On
    // PostgreSQL a transaction the server undid to end a wait between two
    // workstations is tried again as a whole (see Session::retriedTransaction),
    // so `work` must start from scratch each time.
    void inTransaction(const std::function<void()>& work, const std::function<QString()>& what);

    // Whether any drawing record can have `batch` as its BATCHNUMMER. Only a
    // PostgreSQL field for numbers cannot hold every text; where it cannot
    // hold `batch`, no record is of that batch (SQLite's field keeps such a
    // text as text, and compares it so).
    bool mayHoldBatch(const QString& batch, const QString& what);

    // PostgreSQL, the usual case of addDrawings with scan rows: the
    // transaction in one round trip. True where every record and its row
    // went in; false, with nothing stored, where anything else happened (a
    // name or a content another workstation stored meanwhile, a refused
    // value, a lost link): the careful way then tells each case.
    bool storedAllAtOnce(const std::vector<DrawingRecord>& records,
                         const std::vector<ScanRow>& scans, const std::function<QString()>& what);

    // Throws RegisterRefused, naming `what`, where the register has no table SCANBESTAND.
    void requireScans(const QString& what) const;

    // Stores the rows of SCANBESTAND in their order, each fingerprint once,
    // leaving out those the register holds already; gives the fingerprints stored.
    QSet<QString> insertScanRows(const std::vector<const ScanRow*>& rows,
                                 const std::function<QString()>& what);

    // Takes out drawing records stored in the running transaction.
    void removeRecords(const std::vector<DrawingRef>& drawings,
                       const std::function<QString()>& what);

    // Sets reserve1 of `count` drawings from `first` to `yes` (1 or -1; a
    // boolean field takes true). Throws CheckRefusal where a rule of the table
    // refuses that value.
    template <typename MakeWhat>
    void mark(const DrawingRef* first, int count, int yes, MakeWhat&& makeWhat) {
        Query& query = session.kept(schema::markRegisteredSql(shape, count), makeWhat);
        const bool sqliteKeys = shape.engine == Engine::Sqlite;
        query.bindValue(0, shape.reserve1 == YesNoKind::Boolean ? QVariant(true) : QVariant(yes));
        if (sqliteKeys) {
            for (int i = 0; i < count; ++i) {
                query.bindValue(i + 1, QVariant(first[i].rowid));
            }
        } else {
            QStringList names;
            for (int i = 0; i < count; ++i) {
                names << first[i].tiffnummer;
            }
            query.bindValue(1, schema::textArray(names));
        }
        // Two workstations marking the same records at once may each wait
        // for the other; the server then undoes one mark, which is tried
        // again: a mark changes nothing but reserve1, whenever it runs.
        for (int tried = 1;; ++tried) {
            if (query.exec()) {
                break;
            }
            const EngineError error = query.lastError();
            query.finish();
            if (isCheckViolation(shape.engine, error)) {
                throw CheckRefusal{};
            }
            if (tried == connection::kMostTries || !isDeadlock(error)) {
                session.refused(error, makeWhat());
            }
            connection::pauseBeforeTryingAgain();
        }
        query.finish();
    }
};

} // namespace oplever
