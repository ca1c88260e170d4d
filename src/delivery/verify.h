#pragma once

#include "register/register.h"

#include <QString>

#include <functional>

// Checking a delivered batch: each fingerprinted scan read again where it
// went and compared with its fingerprint.
namespace oplever::delivery {

enum class FileState { Ok, Changed, Missing };

struct VerifiedFile {
    FileState state = FileState::Ok;
    QString tiffnummer;
    QString path;   // EXPORTPAD, where the scan was put
    QString detail; // Changed: its SHA-256 now; Missing: why it cannot be read
};

struct VerifyCounts {
    qint64 ok = 0;
    qint64 changed = 0;
    qint64 missing = 0;
};

// Reads the file of each fingerprinted drawing of `batch` at its EXPORTPAD,
// in the order of the batch's delivery list, and gives each to `each`. Only
// reads. Throws the register's failures.
VerifyCounts verifyBatch(Register& reg, const QString& batch,
                         const std::function<void(const VerifiedFile&)>& each);

} // namespace oplever::delivery
