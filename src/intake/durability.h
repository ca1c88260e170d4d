#pragma once

#include "common/platform/disk_flush.h"

#include <QByteArray>

namespace oplever::intake {

// The calls that put what was written on disk. The journal and the move make
// every flush through one of these, so a test can follow the flushes in their
// order against the writes, or make one of them fail.
class DiskFlush {
  public:
    virtual ~DiskFlush() = default;

    // A file's bytes and what reading them back needs (its size). Returns 0 or the error number.
    virtual int data(int fd) const { return platform::flushFileData(fd); }
    // A file or folder entirely; for a folder, the names it holds.
    virtual int all(int fd) const { return platform::flushFile(fd); }

    // The names a folder holds now. Returns 0 or the error number.
    int folder(const QByteArray& path) const {
        return platform::flushFolder(
            path,
            [](const void* self, int fd) { return static_cast<const DiskFlush*>(self)->all(fd); },
            this);
    }

    // The system's own flushes, which every run uses.
    static const DiskFlush& system() {
        static const DiskFlush flush;
        return flush;
    }
};

} // namespace oplever::intake
