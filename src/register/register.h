#pragma once

#include "register/location.h"

#include <QString>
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

    // Opens an existing register and checks its tables, fields and index.
    // Never creates or changes its structure.
    static std::unique_ptr<Register> open(const RegisterLocation& location);

    // Creates both tables and their indexes in an empty SQLite file (made if
    // missing) or PostgreSQL database. Refuses where either table exists.
    static void create(const RegisterLocation& location);

    // Whether registers opened from now on may run their busiest statements on
    // the engine's own connection under Qt's driver (the default), where the
    // driver's conversions cost more than the work. Tests turn it off to run
    // the driver's path, which is also taken where the driver uses another
    // copy of the engine's library.
    static void setDirectEngineAccess(bool allowed);

    const RegisterLocation& location() const;

    qint64 drawingCount();

    // Every batchnummer of table batch in stored order; a null value is nullopt.
    std::vector<std::optional<QString>> batchNumbers();

    // Reads every batchnummer in stored order and stores the record that
    // `decide` builds from them, as one transaction holding the write lock of
    // table batch, so two starts never see the same numbers. If `decide`
    // throws, nothing is stored and the failure passes on.
    BatchRecord allocateBatch(
        const std::function<BatchRecord(const std::vector<std::optional<QString>>&)>& decide);

    // The drawing whose TIFFNUMMER equals `tiffnummer`, letters compared
    // without regard to case, through the index TIFFNUMMER.
    std::optional<qint64> findDrawing(const QString& tiffnummer);

    // Stores a new drawing record durably and returns its key. Throws
    // DrawingAlreadyRegistered where the unique index holds the name already.
    qint64 addDrawing(const DrawingRecord& record);

    // The BATCHNUMMER of a drawing record, or nullopt where the record does not exist.
    std::optional<QString> drawingBatch(qint64 drawing);

    // Sets reserve1 on a drawing record; nothing else changes.
    void markRegistered(qint64 drawing);

    // Removes a drawing record again (a file that could not be moved).
    void removeDrawing(qint64 drawing);

    // Streams the delivery rows of one batch (BATCHNUMMER equal to `batch`,
    // compared as text) to `row`, and returns how many there were.
    qint64 forEachDeliveryRow(const QString& batch,
                              const std::function<void(const DeliveryRow&)>& row);

    // Closes the drawing table's statements, then the database.
    void close();

  private:
    struct Impl;
    explicit Register(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace oplever
