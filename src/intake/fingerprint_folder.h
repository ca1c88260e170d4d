#pragma once

#include "intake/intake.h"
#include "register/register.h"

#include <QString>

#include <vector>

// Fingerprints for drawings taken in before the register kept them, from
// their files where they now are (an export folder, an archive).
namespace oplever::intake {

struct FingerprintCounts {
    qint64 stored = 0;                // rows stored with the file's path
    qint64 alreadyKept = 0;           // the drawing has its fingerprint already
    qint64 withoutRecord = 0;         // no drawing record of that name
    std::vector<LeftFile> duplicates; // same content as a scan with a fingerprint
    std::vector<LeftFile> unreadable; // could not be read
};

// For each TIFF file of `folder` and of the folders directly below it whose
// name has a drawing record and no fingerprint, stores the fingerprint row
// with that file's path. A file whose content another row holds is listed
// and not stored. Never changes a drawing record, never moves a file.
// Throws FolderUnreadable and the register's failures.
FingerprintCounts fingerprintFolder(Register& reg, const QString& folder);

} // namespace oplever::intake
