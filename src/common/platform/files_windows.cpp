/*
 * Implements the platform file layer on Windows. UTF-8 native paths go through widePath to the
 * wide-character Win32 calls, and each handle opened is handed to the C runtime by descriptorOf,
 * so callers deal only in int descriptors and errno-style codes. Later operations recover the
 * handle with handleOf, and Win32 failures reach callers through errnoFromSystem, where every
 * unlisted code becomes EIO. Folder descriptors are not supported: openFolder returns -1 and
 * flushFolder does nothing, so callers work with full paths. Reads and writes go in chunks of at
 * most 1 GiB (1 << 30 bytes), because the Win32 calls take a 32-bit length.
 */
#include "common/platform/disk_flush.h"
#include "common/platform/files.h"
#include "common/platform/windows_calls.h"

#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace oplever::platform {

namespace windows {

// Decodes the whole UTF-8 string through QString before touching separators, then turns every
// slash into a backslash, e.g. "C:/a/b" becomes "C:\a\b".
std::wstring widePath(const QByteArray& native) {
    std::wstring path = QString::fromUtf8(native).toStdWString();
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}

// Several Win32 codes share one errno, and any code not listed falls back to EIO, so callers
// cannot tell those codes apart.
int errnoFromSystem(unsigned long error) {
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOTSUP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

// Must run straight after the failing call, before any other Win32 call can replace the thread's
// last error.
int lastError() {
    return errnoFromSystem(::GetLastError());
}

} // namespace windows

namespace {

using windows::lastError;
using windows::widePath;

// The descriptor keeps owning the handle, so callers only borrow it and must not close it.
HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// A handle as a C runtime descriptor, which owns it from then on.
int descriptorOf(HANDLE handle, int flags, int& error) {
    // An invalid handle means CreateFileW failed; its last error is read here before anything else
    // can replace it.
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    // When the runtime cannot take the handle, its descriptor table is taken as full, and the
    // handle is closed here because no descriptor will own it.
    if (fd < 0) {
        error = EMFILE;
        ::CloseHandle(handle);
        return -1;
    }
    error = 0;
    return fd;
}

// Opens made with this share every kind of access, so they block no other reader, writer, rename
// or delete of the same file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Joins the two 32-bit halves into one count of 100 ns ticks since 1601, then subtracts the ticks
// between 1601 and 1970 and scales to nanoseconds; ticks equal to that offset give 0.
std::int64_t nanosecondsSinceEpoch(const FILETIME& time) {
    const std::int64_t ticks =
        (std::int64_t(time.dwHighDateTime) << 32) | std::int64_t(time.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100; // from 1601 in 100 ns steps
}

// A reparse point counts as a link and never as regular, so one that is also a directory sets both
// folder and link. Size and file index are joined from 32-bit halves, and the volume serial with
// the file index identifies one file.
void fill(const BY_HANDLE_FILE_INFORMATION& info, FileStatus& status) {
    status.exists = true;
    status.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    status.regular = !status.folder && !status.link;
    status.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.modifiedNs = nanosecondsSinceEpoch(info.ftLastWriteTime);
    status.device = info.dwVolumeSerialNumber;
    status.identity = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

} // namespace

// Native paths are UTF-8 on Windows; pathFromNative below is the inverse.
QByteArray nativePath(const QString& path) {
    return path.toUtf8();
}

QString pathFromNative(const QByteArray& native) {
    return QString::fromUtf8(native);
}

bool namesIgnoreCase() {
    return true;
}

// FILE_FLAG_BACKUP_SEMANTICS lets folders open as well as files, and without followLinks
// FILE_FLAG_OPEN_REPARSE_POINT describes the link itself rather than its target. On any failure,
// status keeps its default values, with exists false.
int statusOfPath(const QByteArray& path, bool followLinks, FileStatus& status) {
    status = {};
    // No read or write access asked: the open conflicts with no other program's.
    const HANDLE handle = ::CreateFileW(
        widePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The error is read before CloseHandle, which could replace the last error.
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    const int error = known ? 0 : lastError();
    ::CloseHandle(handle);
    if (known) {
        fill(info, status);
    }
    return error;
}

// Describes the file the descriptor has open, even if its name has changed since it was opened.
int statusOfFile(int fd, FileStatus& status) {
    status = {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handleOf(fd), &info) == 0) {
        return lastError();
    }
    fill(info, status);
    return 0;
}

// Read-only, binary (no newline translation) and not inherited by child processes.
int openForReading(const QByteArray& path, int& error) {
    return descriptorOf(::CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                        _O_RDONLY | _O_BINARY | _O_NOINHERIT, error);
}

int openScan(int /*folderFd*/, const char* name, int& error, Writers& writers) {
    // Shared with readers only: the open fails while another program has the
    // file open for writing, and none can start writing while it is checked.
    const std::wstring path = widePath(QByteArray(name));
    writers = Writers::None;
    const HANDLE alone =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any outcome other than a sharing violation ends here: success, or another failure that
    // descriptorOf reads from the still-current last error.
    if (alone != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION) {
        return descriptorOf(alone, _O_RDONLY | _O_BINARY | _O_NOINHERIT, error);
    }
    // Held: opened beside the writer where it lets readers in, so that the
    // check tells why; otherwise "in use" (EBUSY).
    writers = Writers::Some;
    // Writers::Some is already set, so a caller sees it even when this second open also fails, for
    // example when the writer shares no reading.
    return descriptorOf(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr),
                        _O_RDONLY | _O_BINARY | _O_NOINHERIT, error);
}

int openFolder(const QByteArray& /*path*/) {
    return -1; // no relative opens on Windows: each file goes by its full path
}

// CREATE_NEW fails with EEXIST when the name is taken, so an existing file is never overwritten.
int createFile(const QByteArray& path, bool /*append*/, bool /*ownerOnly*/, int& error) {
    // Only this process writes the file, from its start, so every write lands at its end anyway.
    return descriptorOf(::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr),
                        _O_BINARY | _O_NOINHERIT, error);
}

// Replaces the trailing six X's with random letters and digits and tries to create that name, up
// to 100 times; only a taken name (EEXIST) leads to another draw. For example, "out.XXXXXX" may
// become "out.k3f9a0". The template is changed in place, so on success it holds the created name.
int createTemporaryFile(QByteArray& pathTemplate, int& error) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // A template shorter than six characters gives a negative start and is refused.
    const qsizetype at = pathTemplate.size() - 6;
    if (at < 0 || !pathTemplate.endsWith("XXXXXX")) {
        error = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (qsizetype i = at; i < pathTemplate.size(); ++i) {
            pathTemplate[i] = kLetters[QRandomGenerator::global()->bounded(36)];
        }
        const int fd = createFile(pathTemplate, false, true, error);
        if (fd >= 0 || error != EEXIST) {
            return fd;
        }
    }
    // After 100 taken names, error still holds EEXIST from the last try.
    return -1;
}

int closeFile(int fd) {
    // _close also closes the OS handle the descriptor owns; its failure comes from errno, not from
    // the Win32 last error.
    return ::_close(fd) == 0 ? 0 : errno;
}

// Reads at an absolute offset passed in OVERLAPPED as low and high 32-bit halves. Returns the
// bytes read, 0 at end of file, or a negated errno.
std::int64_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xffffffffu);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    // A request over 1 GiB returns a short count, and the caller must continue from there.
    const DWORD wanted = DWORD(std::min<std::size_t>(size, 1u << 30));
    if (::ReadFile(handleOf(fd), buffer, wanted, &got, &at) == 0) {
        // Reading past the end may report ERROR_HANDLE_EOF instead of success with 0 bytes; both
        // give 0.
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -lastError();
    }
    return got;
}

// Reads from the descriptor's current position and advances it.
std::int64_t readSome(int fd, char* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD wanted = DWORD(std::min<std::size_t>(size, 1u << 30));
    if (::ReadFile(handleOf(fd), buffer, wanted, &got, nullptr) == 0) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -lastError();
    }
    return got;
}

int writeAll(int fd, const char* data, std::size_t size) {
    // WriteFile may put fewer bytes than asked, and each call takes at most 1 GiB, so the loop
    // moves `done` forward by what was actually written.
    for (std::size_t done = 0; done < size;) {
        DWORD put = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(size - done, 1u << 30));
        if (::WriteFile(handleOf(fd), data + done, chunk, &put, nullptr) == 0) {
            return lastError();
        }
        done += put;
    }
    return 0;
}

// No read-ahead hint is given on Windows.
void adviseSequential(int /*fd*/) {}

int removeFile(const QByteArray& path) {
    return ::DeleteFileW(widePath(path).c_str()) != 0 ? 0 : lastError();
}

int makeFolder(const QByteArray& path, bool /*own*/) {
    // A new folder takes the access rules of the folder it is made in.
    return ::CreateDirectoryW(widePath(path).c_str(), nullptr) != 0 ? 0 : lastError();
}

// Replaces any existing target; MOVEFILE_WRITE_THROUGH returns only once the move has reached the
// disk.
int replaceFile(const QByteArray& from, const QByteArray& to) {
    return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               ? 0
               : lastError();
}

int moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a taken name, and
    // without MOVEFILE_COPY_ALLOWED it refuses another volume (EXDEV).
    return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0
               ? 0
               : lastError();
}

// Only the three file times are carried over, and a failure to read or set them is ignored.
void copyModeAndTimes(int in, int out) {
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
    if (::GetFileTime(handleOf(in), &created, &accessed, &written) != 0) {
        (void)::SetFileTime(handleOf(out), &created, &accessed, &written);
    }
}

// Asks the volume that holds `folder` for its longest name component; name.size() counts UTF-16
// units, the same unit the volume uses.
bool nameFitsIn(const QByteArray& folder, const QString& name) {
    // NTFS and SMB count a name's length in UTF-16 units.
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD longest = 0;
    if (::GetVolumePathNameW(widePath(folder).c_str(), volume, MAX_PATH) == 0 ||
        ::GetVolumeInformationW(volume, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) == 0 ||
        longest == 0) {
        // When the limit cannot be found, or is reported as 0, the name is taken to fit.
        return true;
    }
    return name.size() <= qsizetype(longest);
}

int lockFile(int fd, bool wait) {
    // Windows' locks are mandatory over the bytes they cover: the lock covers
    // one byte far past any content, so reading and writing stay open to all.
    OVERLAPPED at{};
    at.Offset = 0xffffffffu;
    at.OffsetHigh = 0x7fffffffu;
    // Without wait, a lock held elsewhere fails at once instead of blocking.
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (::LockFileEx(handleOf(fd), flags, 0, 1, 0, &at) != 0) {
        return 0;
    }
    const DWORD error = ::GetLastError();
    // A held lock and a pending request both become EWOULDBLOCK, so callers can tell a taken lock
    // from a real error.
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING
               ? EWOULDBLOCK
               : windows::errnoFromSystem(error);
}

// Uses the C runtime's message text, decoded from the local 8-bit encoding.
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int flushFileData(int fd) {
    return ::FlushFileBuffers(handleOf(fd)) != 0 ? 0 : lastError();
}

// FlushFileBuffers writes both data and metadata, so flushFile needs nothing more.
int flushFile(int fd) {
    return flushFileData(fd);
}

// Folder entries are not flushed separately on Windows, so this reports success.
int flushFolder(const QByteArray& /*path*/, FolderFlush /*flushFolderFd*/,
                const void* /*context*/) {
    return 0;
}

} // namespace oplever::platform
