#pragma once

#include "register/register.h"

#include <QString>

#include <functional>

// Checking a delivered batch: each fingerprinted scan read again where it
// went and compared with its fingerprint; a drawing without one is named too.
namespace oplever::delivery {

enum class FileState { Ok, Changed, Missing, Unverified };

struct VerifiedFile {
    FileState state = FileState::Ok;
    QString tiffnummer; // the drawing record's
    QString path;       // EXPORTPAD, where the scan was put; empty when Unverified
    // Changed: its SHA-256 now; Missing: why it cannot be read; Unverified:
    // why it was not checked.
    QString detail;
};

struct VerifyCounts {
    qint64 ok = 0;
    qint64 changed = 0;
    qint64 missing = 0;
    qint64 unverified = 0; // drawings of the batch without a fingerprint

    qint64 drawings() const { return ok + changed + missing + unverified; }
    // Every drawing of the batch checked, and each as it was taken in.
    bool allOk() const { return drawings() > 0 && ok == drawings(); }
};

// Goes through the drawings of `batch` in the order of its delivery list:
// reads the file of each fingerprinted one at its EXPORTPAD, and gives each
// drawing to `each` (one without a fingerprint as Unverified). Only reads.
// Throws the register's failures.
VerifyCounts verifyBatch(Register& reg, const QString& batch,
                         const std::function<void(const VerifiedFile&)>& each);

} // namespace oplever::delivery
