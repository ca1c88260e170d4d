#pragma once

#include "register/location.h"
#include "register/shape.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace oplever {

// One row of table batch, as a start stores it.
struct BatchRecord {
    QString batchnummer;
    QString districtsnaamKort;
    QString organisatieOntvangst;
    QString adresOntvangst;
    QString plaatsOntvangst;
    QString postcodeOntvangst;
};

// The fields the intake sets on a new drawing record. A field left unset keeps
// the table's default.
struct DrawingRecord {
    QString tekeningnaam;
    QString tiffnummer;
    QString typetekening;
    QString documentsoort;
    std::optional<QString> tekToev;
    QString districtsnaamKort;
    QString batchnummer;
    QString datum;
};

// A drawing record the tool has just found or stored, as the register can
// point at it again: SQLite by its rowid, PostgreSQL by its name through the
// index TIFFNUMMER within its batch. No other key is needed.
struct DrawingRef {
    qint64 rowid = 0;    // SQLite only
    QString tiffnummer;  // the name it was found or stored under
    QString batchnummer; // its BATCHNUMMER, as the register gives it as text
};

// One row of table SCANBESTAND: the fingerprint of a scan taken in.
struct ScanRow {
    QString tiffnummer;  // the file name, as in its drawing record
    QString sha256;      // 64 lowercase hexadecimal digits
    qint64 bytes = 0;    // the file's size
    QString exportpad;   // the file's full path in its export folder
    QString ingenomen;   // when it was taken in: UTC, ISO 8601 ("2026-12-13T22:58:48Z")
    QString werkstation; // the host name of the workstation
};

// The drawing a fingerprint in the register belongs to.
struct FingerprintOwner {
    QString tiffnummer;  // as SCANBESTAND holds it
    QString batchnummer; // BATCHNUMMER of its drawing record, as text; empty where none
};

// A drawing record of a batch with its fingerprint, where the register holds one.
struct BatchDrawing {
    QString tiffnummer;          // the record's, as the register gives it as text (with padding)
    std::optional<ScanRow> scan; // its row of SCANBESTAND: TIFFNUMMER is the scan file's name
};

// The eight values of one delivery line, in column order, as text (null reads
// as empty text, a whole number as its decimal digits).
using DeliveryRow = std::array<QString, 8>;

// The drawing register: tables TEKENINGANALOOG and batch, and where the
// register has it SCANBESTAND, behind either engine.
// Every value travels as a bound parameter; no value is spliced into SQL text.
// Not thread-safe: use a Register from the thread that opened it.
class Register {
  public:
    ~Register();
    Register(const Register&) = delete;
    Register& operator=(const Register&) = delete;

    struct OpenOptions {
        // Only read: nothing on the connection may change the register (a
        // dry run; a read-only file or a role that may only select). Nor
        // does it leave anything beside an SQLite register: one that no
        // connection has open is read without locks, and opened again
        // where another workstation writes it meanwhile.
        bool readOnly = false;
    };

    // Opens an existing register and reads its shape: the tables, fields and
    // index the tool relies on, as the register spells and types them. Never
    // creates or changes its structure.
    static std::unique_ptr<Register> open(const RegisterLocation& location,
                                          const OpenOptions& options);
    static std::unique_ptr<Register> open(const RegisterLocation& location) {
        return open(location, OpenOptions{});
    }

    // Creates the tables (SCANBESTAND too) and their indexes, in one
    // transaction, in an empty SQLite file (made if missing, in a folder that
    // must exist) or PostgreSQL database. Refuses where any of them exists.
    static void create(const RegisterLocation& location);

    const RegisterLocation& location() const;
    const RegisterShape& shape() const;

    qint64 drawingCount();

    // Every batchnummer of table batch in stored order; a null value is nullopt.
    std::vector<std::optional<QString>> batchNumbers();

    // Reads every batchnummer in stored order and stores the record that
    // `decide` builds from them, as one transaction holding the write lock of
    // table batch, so two starts never see the same numbers. If `decide`
    // throws, nothing is stored and the failure passes on.
    BatchRecord allocateBatch(
        const std::function<BatchRecord(const std::vector<std::optional<QString>>&)>& decide);

    // The first drawing record whose TIFFNUMMER equals `tiffnummer` as the
    // index TIFFNUMMER compares (see RegisterShape), and with `inBatch` in
    // BATCHNUMMER as the register compares, where given.
    std::optional<DrawingRef> findDrawing(const QString& tiffnummer,
                                          const std::optional<QString>& inBatch = std::nullopt);

    // findDrawing for many names at once, in few statements: one entry per
    // name, in their order. With `keys`, also each name's key as the index
    // TIFFNUMMER compares it, in the same order: two names are one drawing's
    // exactly where their keys are equal. This is the one rule by which an
    // intake and its dry run tell names apart. SQLite's keys follow its
    // collations (localNameKey); PostgreSQL's come from the server with the
    // lookup, as its own lower() makes them under the database's locale.
    std::vector<std::optional<DrawingRef>> findDrawings(const QStringList& names,
                                                        QStringList* keys = nullptr);

    // Asks findDrawings(names) along with the next lookup of fingerprints,
    // in the same round trip where the engine can (PostgreSQL's pipeline);
    // a findDrawings of the same names right after gives that answer, as
    // the register stood then. A caller that knows its next lookup before it
    // needs it saves a wait on the link.
    void lookUpAlong(const QStringList& names);

    // Stores a new drawing record durably. Throws DrawingAlreadyRegistered
    // where the unique index holds the name already.
    DrawingRef addDrawing(const DrawingRecord& record);

    // Stores new drawing records in their order, durably, in one transaction
    // that commits once. A record whose name the register holds already
    // (another workstation stored it meanwhile) is left out, row by row: its
    // entry is nullopt. A unique index TIFFNUMMER tells; where the index lets
    // a name in twice, the names are held against other workstations for the
    // transaction and looked up again within it, and a record whose name an
    // earlier one of them has is left out too. Where the register refuses a
    // record, none is stored and the failure names that record where it can
    // be told.
    std::vector<std::optional<DrawingRef>> addDrawings(const std::vector<DrawingRecord>& records);

    // Whether the register holds table SCANBESTAND (oplever upgrade-register
    // adds it to a register made before it). Without it, no fingerprint is
    // stored or looked up: the calls below that need it throw RegisterRefused.
    bool hasFingerprints() const;

    // Adds table SCANBESTAND and its indexes to an existing register, in one
    // transaction, and nothing else. Gives what it added ("table SCANBESTAND",
    // "index ..."), or nothing where the table exists already: it then
    // changes nothing. Throws as open() does where the register lacks what
    // the tool relies on.
    static QStringList upgrade(const RegisterLocation& location);

    // One entry per fingerprint, in their order: the drawing whose row holds
    // it. `fileNames`, where given (one per fingerprint), name the scans in a
    // failure's message.
    std::vector<std::optional<FingerprintOwner>>
    findFingerprints(const QStringList& sha256s, const QStringList& fileNames = {});

    // One entry per name, in their order: the row of SCANBESTAND whose
    // TIFFNUMMER equals the name as the index TIFFNUMMER compares.
    std::vector<std::optional<ScanRow>> scanRowsOf(const QStringList& tiffnummers);

    // addDrawings, each record stored with its row `scans[i]` (same name) in
    // the same transaction. A record whose fingerprint the register holds
    // already (unique index on SHA256; another workstation may have stored
    // it a moment ago) is not stored either: its entry is nullopt and
    // `sameContent[i]` true. `scans` and `sameContent` have one entry per record.
    std::vector<std::optional<DrawingRef>> addDrawings(const std::vector<DrawingRecord>& records,
                                                       const std::vector<ScanRow>& scans,
                                                       std::vector<bool>& sameContent);

    // The drawing records of `batch` (BATCHNUMMER compared as the delivery
    // query compares it), in the delivery list's order, each with the first
    // row of SCANBESTAND whose TIFFNUMMER equals the record's as the index
    // TIFFNUMMER compares names. The engine matches them, so the padding of a
    // fixed-width field and letter case count as they count for the register.
    std::vector<BatchDrawing> fingerprintsOfBatch(const QString& batch);

    // The fingerprints of `batch` as fingerprintsOfBatch pairs them, only of
    // the records that have one, streamed to `each` as the row's TIFFNUMMER
    // (the scan file's name) and SHA256; gives how many there were.
    qint64 forEachChecksumOfBatch(
        const QString& batch,
        const std::function<void(const QString& tiffnummer, const QString& sha256)>& each);

    // forEachChecksumOfBatch (its count into `checksumCount`), then
    // forEachDeliveryRow, of one batch: PostgreSQL answers both in one round
    // trip. Gives the number of delivery rows.
    qint64 forEachChecksumAndDeliveryRow(
        const QString& batch,
        const std::function<void(const QString& tiffnummer, const QString& sha256)>& each,
        const std::function<void(const DeliveryRow&)>& row, qint64& checksumCount);

    // Stores rows of SCANBESTAND for drawings taken in before fingerprints
    // existed, durably: one entry per row, false where the register holds
    // its fingerprint already (that row is not stored).
    std::vector<bool> addScanRows(const std::vector<ScanRow>& rows);

    // Sets reserve1 to yes (as the field stores it) on drawing records;
    // nothing else changes.
    void markRegistered(const DrawingRef& drawing);
    void markRegistered(const std::vector<DrawingRef>& drawings);

    // Removes a drawing record this run stored again (a file that could not be
    // moved), and in the same transaction the row of SCANBESTAND of exactly
    // its name, where the register has that table. A record another
    // workstation changed meanwhile (a mark) is found again by its name and
    // batch. Throws DrawingMissing where the register holds no such record
    // (its fingerprint goes out all the same), and RegisterLocked where it
    // kept changing: it returns only once it took the record out.
    void removeDrawing(const DrawingRef& drawing);

    // Streams the delivery rows of one batch (BATCHNUMMER equal to `batch`,
    // compared as text) to `row`, and returns how many there were.
    qint64 forEachDeliveryRow(const QString& batch,
                              const std::function<void(const DeliveryRow&)>& row);

    // Closes the drawing table's statements, then the database.
    void close();

  private:
    // batchNumbers and findDrawings, each read once.
    std::vector<std::optional<QString>> readBatchNumbers();
    std::vector<std::optional<DrawingRef>> lookUpDrawings(const QStringList& names,
                                                          QStringList* keys);

    // addDrawings' records within its transaction, on a register whose index
    // TIFFNUMMER lets a name in twice: holds their names, then stores those
    // the register does not hold (nor an earlier record of them).
    std::vector<std::optional<DrawingRef>>
    storeUnheldNames(const std::vector<DrawingRecord>& records);

    // Stores `count` records from `first` that set the same fields, in one statement.
    void storeRun(const std::vector<DrawingRecord>& records, std::size_t first, std::size_t count,
                  std::vector<std::optional<DrawingRef>>& stored);

    struct Impl;
    explicit Register(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace oplever
