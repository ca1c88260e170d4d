#pragma once

#include <QByteArray>

// Putting what was written on disk.
namespace oplever::platform {

// A file's bytes and what reading them back needs (its size). 0 or errno.
int flushFileData(int fd);
// A file entirely: its bytes and all it is known by.
int flushFile(int fd);
// The names a folder holds now. 0 or errno.
//
// POSIX: the folder is opened and flushed with `flushFolderFd`, so a caller
// can follow or fail it. Windows: NTFS cannot flush a folder. Its names live
// in the file system's own journal, which a file's flush and a write-through
// rename (every move and replace here is one) commit; nothing is left to do.
using FolderFlush = int (*)(const void* context, int fd);
int flushFolder(const QByteArray& path, FolderFlush flushFolderFd, const void* context);

} // namespace oplever::platform
