#pragma once

#include "register/location.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The invariant every reliability test checks after whatever it did to a run:
// every scan that was in a scan folder is either still in its scan folder
// under its name, or in an export folder under its full name with its drawing
// record in the register; and no content has two records (each fingerprint
// once, each with its record). Names and folders are file-system bytes, so names
// that are not valid UTF-8 are checked as they stand on disk.
namespace oplever::reliability {

// One scan as the test laid it down.
struct ScanFile {
    QByteArray folder; // absolute path of its scan folder
    QByteArray name;   // its file name
    QByteArray content;

    QByteArray path() const { return folder + '/' + name; }
    QString shown() const; // for messages: the path, undecodable bytes as \xNN
};

// A file the test placed itself (a file of a scan's name already in the export
// folder, the target of a link): it must stay exactly as it was.
struct PlacedFile {
    QByteArray path;
    QByteArray content;
};

struct InvariantInput {
    std::vector<ScanFile> scans;
    QStringList exportRoots;     // every batch folder below these is an export folder
    RegisterLocation registerAt; // opened again through Register::open
    QStringList preRegistered;   // TIFFNUMMERs stored before the run, not by it
    std::vector<PlacedFile> placed;
};

// Right after a kill the next start has not yet had its chance to finish the
// move in hand; at rest it has.
enum class Moment { AfterInterruption, AtRest };

struct InvariantReport {
    qint64 inScanFolder = 0; // scans only in their scan folder
    qint64 exported = 0;     // scans only in an export folder, with their record
    qint64 records = 0;      // drawing records in the register
    // A scan registered while still in its scan folder (no export folder holds
    // its name), or in both its scan folder and an export folder: tolerated
    // only right after an interruption, for the next start to finish.
    QStringList awaitingRecovery;
    QStringList violations;
    // Hidden entries left in export folders (.oplever-move-* temporaries,
    // journals); they never stand under a scan's name.
    QStringList leftovers;

    bool holds() const { return violations.isEmpty(); }
    std::string describe() const;
};

InvariantReport checkInvariant(const InvariantInput& input, Moment moment);

// SHA256 and TIFFNUMMER of every fingerprint row, read past the tool; none
// where the register keeps no fingerprints.
std::vector<std::pair<QString, QString>> fingerprintRows(const RegisterLocation& location);

// Every TIFFNUMMER of the register, read past the tool.
QStringList registeredNames(const RegisterLocation& location);

// `name` for a message: valid UTF-8 as it is, other bytes as \xNN.
QString shownName(const QByteArray& name);

} // namespace oplever::reliability
