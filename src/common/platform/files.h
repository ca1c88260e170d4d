#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The file calls that differ between POSIX systems and Windows, behind one
// set of names. Files are the C runtime's descriptors on both; failures are
// errno values (on Windows the system's error codes are turned into the
// nearest errno). Paths are native paths (see nativePath).
namespace oplever::platform {

// A path as this system's calls take it: the file system's bytes on POSIX
// (QFile::encodeName), UTF-8 on Windows, turned into UTF-16 at each call so
// that names outside the ANSI code page work.
QByteArray nativePath(const QString& path);
QString pathFromNative(const QByteArray& native);

// Whether the file system compares names without regard to case (NTFS).
bool namesIgnoreCase();

// What a path or an open file is.
struct FileStatus {
    bool exists = false;
    bool regular = false;
    bool folder = false;
    bool link = false; // a symbolic link or other reparse point, not followed
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // since the epoch
    std::uint64_t device = 0;    // with `identity`: the same file, where both are known
    std::uint64_t identity = 0;
};

// Status of `path`; links followed or not. Returns 0 or the error number.
int statusOfPath(const QByteArray& path, bool followLinks, FileStatus& status);
int statusOfFile(int fd, FileStatus& status);

// Opens for reading; -1 with `error` set where it fails.
int openForReading(const QByteArray& path, int& error);

// Whether another program has a file open for writing.
enum class Writers { None, Some, Unknown };

// Opens a scan for checking without waiting: where another program holds it
// (a lock, or on Windows an open for writing that lets no reader in) the open
// fails with EBUSY or EAGAIN. `folderFd` is an open folder (see openFolder)
// that `name` is relative to, or kNoFolder with `name` a full path. `writers`
// tells whether another program has the opened scan open for writing.
inline constexpr int kNoFolder = -1;
int openScan(int folderFd, const char* name, int& error, Writers& writers);

// A folder held open so that opening its files skips walking its path; -1
// where the system has no such thing or it cannot be opened.
int openFolder(const QByteArray& path);

// Makes a new file, failing with EEXIST where the name is taken; with
// `append` every write goes to its end. `ownerOnly`: readable and writable by
// its owner only, else by others too as far as the umask allows. It may be
// renamed and removed while open, on Windows too.
int createFile(const QByteArray& path, bool append, bool ownerOnly, int& error);

// Makes a new file under a unique name: `pathTemplate` ends in "XXXXXX",
// which is replaced. Returns the descriptor, or -1 with `error` set.
int createTemporaryFile(QByteArray& pathTemplate, int& error);

int closeFile(int fd);                                                             // 0 or errno
std::int64_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset); // -errno
std::int64_t readSome(int fd, char* buffer, std::size_t size);                     // -errno
int writeAll(int fd, const char* data, std::size_t size);                          // 0 or errno
// A hint that the file is read once from start to end.
void adviseSequential(int fd);

int removeFile(const QByteArray& path); // 0 or errno
// Makes a folder; `own` makes it reachable for this user only, else for the
// user's group too (as far as the umask allows). 0 or errno (EEXIST).
int makeFolder(const QByteArray& path, bool own);
// Gives `from` the name `to`, replacing a file there. 0 or errno.
int replaceFile(const QByteArray& from, const QByteArray& to);

// The file system offers no way to place a file without risking another.
inline constexpr int kNoSafePlacement = -1;
// Gives `from` the name `to` unless `to` exists (EEXIST); EXDEV where they lie
// on different file systems. 0, an errno, or kNoSafePlacement.
int moveWithoutReplacing(const QByteArray& from, const QByteArray& to);

// Gives `out` the permissions and times of the file `in`. A file system that keeps no such things
// may refuse: that is harmless.
void copyModeAndTimes(int in, int out);

// Whether the file system of `folder` takes a name this long (true where
// it cannot tell).
bool nameFitsIn(const QByteArray& folder, const QString& name);

// Locks an open file against the same lock from any other process; `wait`
// or fail at once with EWOULDBLOCK. Reading and writing stay open to all.
int lockFile(int fd, bool wait);

// The system's text for an error number.
QString errorText(int error);

} // namespace oplever::platform
