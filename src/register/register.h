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

// The eight values of one delivery line, in column order, as text (null reads
// as empty text, a whole number as its decimal digits).
using DeliveryRow = std::array<QString, 8>;

// The drawing register: tables TEKENINGANALOOG and batch, behind either engine.
// Every value travels as a bound parameter; no value is spliced into SQL text.
// Not thread-safe: use a Register from the thread that opened it.
class Register {
  public:
    ~Register();
    Register(const Register&) = delete;
    Register& operator=(const Register&) = delete;

    struct OpenOptions {
        // Run the busiest statements on the engine's own connection under
        // Qt's driver, where the driver's conversions cost more than the
        // work. Off: only Qt's driver, the path also taken where the driver
        // uses another copy of the engine's library.
        bool directEngineAccess = true;
        // Only read: nothing on the connection may change the register (a
        // dry run; a read-only file or a role that may only select).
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

    // Creates both tables and their indexes in an empty SQLite file (made if
    // missing, in a folder that must exist) or PostgreSQL database. Refuses
    // where either table exists.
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
    // name, in their order.
    std::vector<std::optional<DrawingRef>> findDrawings(const QStringList& names);

    // Stores a new drawing record durably. Throws DrawingAlreadyRegistered
    // where the unique index holds the name already.
    DrawingRef addDrawing(const DrawingRecord& record);

    // Stores new drawing records in their order, durably, in one transaction
    // that commits once. A record whose name a unique index holds already
    // (another workstation stored it meanwhile) is left out, row by row: its
    // entry is nullopt. Where the register refuses a record, none is stored
    // and the failure names that record where it can be told.
    std::vector<std::optional<DrawingRef>> addDrawings(const std::vector<DrawingRecord>& records);

    // Sets reserve1 to yes (as the field stores it) on drawing records;
    // nothing else changes.
    void markRegistered(const DrawingRef& drawing);
    void markRegistered(const std::vector<DrawingRef>& drawings);

    // Removes a drawing record this run stored again (a file that could not be moved).
    void removeDrawing(const DrawingRef& drawing);

    // Streams the delivery rows of one batch (BATCHNUMMER equal to `batch`,
    // compared as text) to `row`, and returns how many there were.
    qint64 forEachDeliveryRow(const QString& batch,
                              const std::function<void(const DeliveryRow&)>& row);

    // Closes the drawing table's statements, then the database.
    void close();

  private:
    // Stores `count` records from `first` that set the same fields, in one statement.
    void storeRun(const std::vector<DrawingRecord>& records, std::size_t first, std::size_t count,
                  std::vector<std::optional<DrawingRef>>& stored);

    struct Impl;
    explicit Register(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace oplever
