#include "common/platform/disk_flush.h"
#include "common/platform/files.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oplever::platform {

namespace {

void fill(const struct stat& info, FileStatus& status) {
    status.exists = true;
    status.regular = S_ISREG(info.st_mode);
    status.folder = S_ISDIR(info.st_mode);
    status.link = S_ISLNK(info.st_mode);
    status.size = std::uint64_t(info.st_size);
    status.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    status.device = std::uint64_t(info.st_dev);
    status.identity = std::uint64_t(info.st_ino);
}

// Error numbers that say "this file system has no such operation".
bool isUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM;
}

} // namespace

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString pathFromNative(const QByteArray& native) {
    return QFile::decodeName(native);
}

bool namesIgnoreCase() {
    return false;
}

int statusOfPath(const QByteArray& path, bool followLinks, FileStatus& status) {
    struct stat info {};
    status = {};
    const int result =
        followLinks ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info);
    if (result != 0) {
        return errno;
    }
    fill(info, status);
    return 0;
}

int statusOfFile(int fd, FileStatus& status) {
    struct stat info {};
    status = {};
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    fill(info, status);
    return 0;
}

int openForReading(const QByteArray& path, int& error) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    error = fd < 0 ? errno : 0;
    return fd;
}

namespace {

// Whether another program has the open file `fd` open for writing.
Writers writersOf(int fd) {
    // Linux grants a read lease on a file exactly when no one has it open for
    // writing; where it cannot tell (a file of another user, a network or
    // FUSE file system, leases turned off), it answers Unknown. Should a
    // writer open the file while the lease is held, the kernel signals its
    // holder: with SIGURG, ignored by default, not SIGIO, which would end the program.
#ifdef __linux__
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return Writers::Unknown;
    }
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::None;
    }
    return errno == EAGAIN ? Writers::Some : Writers::Unknown;
#else
    (void)fd;
    return Writers::Unknown;
#endif
}

} // namespace

int openScan(int folderFd, const char* name, int& error, Writers& writers) {
    // Non-blocking: a lock held by another program refuses the open (EAGAIN
    // and the like) rather than waiting.
    const int fd = ::openat(folderFd == kNoFolder ? AT_FDCWD : folderFd, name,
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    error = fd < 0 ? errno : 0;
    writers = fd < 0 ? Writers::Unknown : writersOf(fd);
    return fd;
}

int openFolder(const QByteArray& path) {
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
}

int createFile(const QByteArray& path, bool append, bool ownerOnly, int& error) {
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | (append ? O_APPEND : 0),
               ownerOnly ? 0600 : 0664);
    error = fd < 0 ? errno : 0;
    return fd;
}

int createTemporaryFile(QByteArray& pathTemplate, int& error) {
    const int fd = ::mkostemp(pathTemplate.data(), O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    return fd;
}

int closeFile(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

std::int64_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, off_t(offset));
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

std::int64_t readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

int writeAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += std::size_t(n);
    }
    return 0;
}

void adviseSequential(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int removeFile(const QByteArray& path) {
    return ::unlink(path.constData()) == 0 ? 0 : errno;
}

int makeFolder(const QByteArray& path, bool own) {
    return ::mkdir(path.constData(), own ? 0700 : 0775) == 0 ? 0 : errno;
}

int replaceFile(const QByteArray& from, const QByteArray& to) {
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int renameError = errno;
    if (renameError != EINVAL && renameError != ENOSYS && renameError != ENOTSUP &&
        renameError != EOPNOTSUPP) {
        return renameError;
    }
#endif
    // A hard link refuses an existing name; dropping the old name completes the move.
    if (::link(from.constData(), to.constData()) != 0) {
        const int error = errno;
        return error != EEXIST && error != EXDEV && isUnsupported(error) ? kNoSafePlacement : error;
    }
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        ::unlink(to.constData()); // our own second link: the file stays under `from`
        return error;
    }
    return 0;
}

void copyModeAndTimes(int in, int out) {
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        return;
    }
    (void)::fchmod(out, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    (void)::futimens(out, times);
}

bool nameFitsIn(const QByteArray& folder, const QString& name) {
    const long most = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return most <= 0 || QFile::encodeName(name).size() <= most;
}

int lockFile(int fd, bool wait) {
    return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0 ? 0 : errno;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int flushFileData(int fd) {
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

int flushFile(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int flushFolder(const QByteArray& path, FolderFlush flushFolderFd, const void* context) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = flushFolderFd(context, fd);
    ::close(fd);
    return error;
}

} // namespace oplever::platform
