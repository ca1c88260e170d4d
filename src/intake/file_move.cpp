#include "intake/file_move.h"

#include "common/failure.h"
#include "common/folder_listing.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oplever::intake {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

bool isSymbolicLink(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Error numbers that say "this file system has no such operation".
bool isUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM;
}

// The file system refused both ways of placing a file without replacing.
constexpr int kNoSafePlacement = -1;

// Gives the file `from` the name `to`, unless `to` exists; `from` loses its
// name. Returns 0 or the error number.
int placeWithoutReplacing(const QByteArray& from, const QByteArray& to) {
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

class Move {
  public:
    Move(const MoveFolders& folders, const QString& name, const DiskFlush& flush,
         SourceKind sourceKind)
        : flush_(flush), sourceFolder_(folders.source()), name_(name),
          targetFolder_(folders.target()), sourceKind_(sourceKind) {
        const QByteArray nativeName = QFile::encodeName(name);
        source_ = folders.sourcePath(nativeName);
        target_ = folders.targetPath(nativeName);
        nativeTargetFolder_ = folders.nativeTarget();
    }

    void run() {
        // A link's name would move, not the scan: its bytes are copied instead.
        if (sourceKind_ == SourceKind::MaybeLink && isSymbolicLink(source_)) {
            copyAcross();
            return;
        }
        const int error = placeWithoutReplacing(source_, target_);
        if (error == EXDEV) {
            copyAcross();
        } else if (error != 0) {
            refused(error);
        }
    }

  private:
    [[noreturn]] void fail(FailureCode code, const QString& reason,
                           const QString& cause = {}) const {
        throw Failure(code,
                      IntakeText::tr("The file %1 cannot be moved from the folder %2 into the "
                                     "export folder %3: %4.")
                          .arg(quoted(name_), quoted(sourceFolder_), quoted(targetFolder_), reason),
                      cause);
    }

    [[noreturn]] void refused(int error) const {
        if (error == EEXIST) {
            fail(FailureCode::MoveTargetExists,
                 IntakeText::tr("a file of that name is there already"));
        }
        if (error == kNoSafePlacement) {
            fail(FailureCode::MoveFailed,
                 IntakeText::tr("its file system cannot move a file without the risk of "
                                "replacing another one"),
                 IntakeText::tr("it offers neither a no-replace rename nor hard links"));
        }
        if (error == ENOENT && !exists(source_)) {
            fail(FailureCode::MoveFailed, IntakeText::tr("the file is no longer in its folder"));
        }
        if (error == ENOENT || error == ENOTDIR) {
            // Followed as a path is: a link to nowhere is no folder either.
            struct stat folder {};
            if (::stat(nativeTargetFolder_.constData(), &folder) != 0) {
                fail(FailureCode::MoveFailed, IntakeText::tr("the export folder does not exist"));
            }
            if (!S_ISDIR(folder.st_mode)) {
                fail(FailureCode::MoveFailed,
                     IntakeText::tr("the export folder's name is taken by something else"));
            }
        }
        fail(FailureCode::MoveFailed, IntakeText::tr("the system refused it"), systemError(error));
    }

    // Across file systems: a complete, flushed copy takes the name before the
    // source goes, so a crash at any point leaves the scan in at least one place.
    void copyAcross() {
        const int in = ::open(source_.constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            refused(errno);
        }
        struct stat info {};
        if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(in);
            fail(FailureCode::MoveFailed, IntakeText::tr("it is not a regular file"));
        }

        // Hidden, so neither a file list nor a delivery sees it half written.
        QByteArray temporary =
            QFile::encodeName(joinPath(targetFolder_, QStringLiteral(".oplever-move-XXXXXX")));
        const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (out < 0) {
            const int error = errno;
            ::close(in);
            if (error == ENOENT) {
                refused(error);
            }
            fail(FailureCode::MoveFailed,
                 IntakeText::tr("no temporary file can be made in the export folder"),
                 systemError(error));
        }

        const auto abandon = [&](const QString& reason, int error) {
            ::close(in);
            ::close(out);
            ::unlink(temporary.constData());
            fail(FailureCode::MoveFailed, reason, systemError(error));
        };

        if (const int error = copyContent(in, out); error != 0) {
            abandon(IntakeText::tr("copying it failed"), error);
        }
        // Keep what a rename would keep; a file system without modes may refuse, which is harmless.
        (void)::fchmod(out, info.st_mode & 07777);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        (void)::futimens(out, times);
        if (const int error = flush_.all(out); error != 0) {
            abandon(IntakeText::tr("its copy could not be saved to disk"), error);
        }
        ::close(in);
        if (::close(out) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            fail(FailureCode::MoveFailed, IntakeText::tr("writing its copy failed"),
                 systemError(error));
        }

        if (const int error = placeWithoutReplacing(temporary, target_); error != 0) {
            ::unlink(temporary.constData());
            refused(error);
        }
        // The new name must be on disk before the only other copy goes.
        if (const int error = flush_.folder(nativeTargetFolder_); error != 0) {
            takeBackCopy();
            fail(FailureCode::MoveFailed,
                 IntakeText::tr("the export folder could not be saved to disk"),
                 systemError(error));
        }
        if (::unlink(source_.constData()) != 0) {
            const int error = errno;
            if (error != ENOENT) { // gone meanwhile: the copy is all there is, and it is in place
                takeBackCopy();
                fail(FailureCode::MoveFailed,
                     IntakeText::tr("it cannot be removed from its folder, so its copy in the "
                                    "export folder was taken away again"),
                     systemError(error));
            }
        }
    }

    void takeBackCopy() const {
        ::unlink(target_.constData());
        (void)flush_.folder(nativeTargetFolder_);
    }

    static int copyContent(int in, int out) {
        static constexpr size_t kBlock = 1 << 20;
        QByteArray buffer(kBlock, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), kBlock);
            if (got == 0) {
                return 0;
            }
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            for (ssize_t written = 0; written < got;) {
                const ssize_t put =
                    ::write(out, buffer.constData() + written, static_cast<size_t>(got - written));
                if (put < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return errno;
                }
                written += put;
            }
        }
    }

    const DiskFlush& flush_;
    QString sourceFolder_;
    QString name_;
    QString targetFolder_;
    const SourceKind sourceKind_;
    QByteArray source_;
    QByteArray target_;
    QByteArray nativeTargetFolder_;
};

QByteArray withSeparator(const QByteArray& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

QByteArray joined(const QByteArray& prefix, const QByteArray& name) {
    QByteArray path;
    path.reserve(prefix.size() + name.size());
    path.append(prefix).append(name);
    return path;
}

} // namespace

MoveFolders::MoveFolders(const QString& sourceFolder, const QString& targetFolder)
    : sourceFolder_(sourceFolder), targetFolder_(targetFolder),
      nativeTarget_(QFile::encodeName(targetFolder)),
      sourcePrefix_(withSeparator(QFile::encodeName(sourceFolder))),
      targetPrefix_(withSeparator(nativeTarget_)) {}

QByteArray MoveFolders::sourcePath(const QByteArray& nativeName) const {
    return joined(sourcePrefix_, nativeName);
}

QByteArray MoveFolders::targetPath(const QByteArray& nativeName) const {
    return joined(targetPrefix_, nativeName);
}

void moveFileInto(const MoveFolders& folders, const QString& name, const DiskFlush& flush,
                  SourceKind sourceKind) {
    Move(folders, name, flush, sourceKind).run();
}

void moveFileInto(const QString& sourceFolder, const QString& name, const QString& targetFolder,
                  const DiskFlush& flush, SourceKind sourceKind) {
    Move(MoveFolders(sourceFolder, targetFolder), name, flush, sourceKind).run();
}

int flushMoveFolders(const QString& sourceFolder, const QString& targetFolder,
                     const DiskFlush& flush) {
    if (const int error = flush.folder(QFile::encodeName(targetFolder)); error != 0) {
        return error;
    }
    return flush.folder(QFile::encodeName(sourceFolder));
}

} // namespace oplever::intake
