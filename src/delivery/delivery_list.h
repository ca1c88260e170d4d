#pragma once

#include "register/register.h"

#include <QString>
#include <QStringList>

// The delivery list of one batch: "inn" + batch + ".txt" in the data folder.
namespace oplever::delivery {

// The place of TIFFNUMMER among a delivery line's values (DeliveryRow).
inline constexpr std::size_t kTiffnummerColumn = 6;

struct DeliveryResult {
    QString path;                  // the list written
    qint64 lines = 0;              // drawing lines (the header not counted)
    qint64 replacedCharacters = 0; // characters Windows-1252 cannot hold, written as "?"
    // Where the register keeps fingerprints: how many of the list's drawings
    // have one, and the checksum file written beside the list with their
    // lines ("inn" + batch + ".sha256"; empty where none was written: no
    // drawing has a fingerprint, or a batch text that long leaves no room).
    bool fingerprintsKept = false;
    QString checksumPath;
    qint64 fingerprinted = 0;
    // An earlier checksum file of the batch, taken away as no new one replaced it.
    QString removedChecksumPath;
};

// The list's path for `batch`. Throws BatchTextUnsafe where the batch text
// cannot safely form a file name in the data folder.
QString deliveryListPath(const QString& dataDir, const QString& batch);

// The checksum file beside the list of `batch`, as deliveryListPath checks it.
QString checksumFilePath(const QString& dataDir, const QString& batch);

// Writes the whole list, replacing an earlier list of the batch only once the
// new one is complete. Throws a Failure; a failed write leaves the earlier list as it was.
// Where the register keeps fingerprints, writes the checksum file beside it in
// the same way: one line "<SHA256>  <TIFFNUMMER>" per drawing line whose
// record has a fingerprint (the register pairs them as its index TIFFNUMMER
// compares names), in the list's order, as sha256sum -c reads it; the name
// is the scan file's, as its fingerprint row holds it. Where no drawing has
// one, writes no checksum file (sha256sum -c refuses an empty one) and
// removes an earlier one of the batch.
DeliveryResult writeDeliveryList(Register& reg, const QString& dataDir, const QString& batch);

// A checksum file's line for one file, ending in LF: a name holding a
// backslash or a line end is escaped as sha256sum writes and reads it.
QByteArray checksumLine(const QString& sha256, const QString& fileName);

// What the user is told once the list of `batch` is written, one entry per
// line: where it went and how many drawing lines it holds, that the batch has
// no drawings, how many characters were written as "?", the checksum file
// (or why there is none, and an earlier one removed) and how many drawings
// have no fingerprint.
QStringList deliveryReport(const DeliveryResult& result, const QString& batch);

} // namespace oplever::delivery
