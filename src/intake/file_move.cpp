/*
 * Moves one scan from a source folder into an export folder without replacing a file there. run
 * first tries a no-replace rename; when the folders lie on different file systems (EXDEV), or the
 * source is a symbolic link, it copies the bytes to a hidden temporary file, flushes it, renames
 * it into place and only then removes the source. Every refusal goes through refused, which turns
 * an error number into a MoveTargetExists or MoveFailed failure naming the file and both folders.
 * MoveFolders works out the native folder prefixes once, so a run of moves only joins names onto
 * them.
 */
#include "intake/file_move.h"

#include "common/failure.h"
#include "common/folder_listing.h"

#include "common/platform/files.h"

#include <cerrno>

namespace oplever::intake {

namespace {

using platform::kNoSafePlacement;

// Looks at the name itself without following a link, so a link that points nowhere still counts as
// present.
bool exists(const QByteArray& path) {
    platform::FileStatus status;
    return platform::statusOfPath(path, false, status) == 0;
}

// Not followed either, so the link flag describes the name in the folder and not what it points
// at.
bool isSymbolicLink(const QByteArray& path) {
    platform::FileStatus status;
    return platform::statusOfPath(path, false, status) == 0 && status.link;
}

// Holds the native paths of one move; built and run in a single expression, so the DiskFlush it
// refers to outlives it.
class Move {
  public:
    Move(const MoveFolders& folders, const QString& name, const DiskFlush& flush,
         SourceKind sourceKind)
        : flush_(flush), sourceFolder_(folders.source()), name_(name),
          targetFolder_(folders.target()), sourceKind_(sourceKind) {
        // Converted once and used for both paths, so source and target carry the same bytes as
        // name.
        const QByteArray nativeName = platform::nativePath(name);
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
        // EXDEV means the two folders are on different file systems, where no rename can work, so
        // the bytes are copied instead.
        const int error = platform::moveWithoutReplacing(source_, target_);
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

    // The checks run in order, so an ENOENT first asks whether the source is gone and only then
    // blames the export folder; any other error falls through to the system's own text.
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
        // ENOENT can concern either end of the rename; a source still present points the blame at
        // the target folder below.
        if (error == ENOENT && !exists(source_)) {
            fail(FailureCode::MoveFailed, IntakeText::tr("the file is no longer in its folder"));
        }
        if (error == ENOENT || error == ENOTDIR) {
            // Followed as a path is: a link to nowhere is no folder either.
            platform::FileStatus folder;
            if (platform::statusOfPath(nativeTargetFolder_, true, folder) != 0) {
                fail(FailureCode::MoveFailed, IntakeText::tr("the export folder does not exist"));
            }
            if (!folder.folder) {
                fail(FailureCode::MoveFailed,
                     IntakeText::tr("the export folder's name is taken by something else"));
            }
        }
        fail(FailureCode::MoveFailed, IntakeText::tr("the system refused it"),
             platform::errorText(error));
    }

    // Across file systems: a complete, flushed copy takes the name before the
    // source goes, so a crash at any point leaves the scan in at least one place.
    void copyAcross() {
        // An open failure goes through refused, so a source removed meanwhile reads as "no longer
        // in its folder".
        int openError = 0;
        const int in = platform::openForReading(source_, openError);
        if (in < 0) {
            refused(openError);
        }
        platform::FileStatus info;
        // Refused before any temporary file exists, so nothing has to be cleaned up but the open
        // source.
        if (platform::statusOfFile(in, info) != 0 || !info.regular) {
            platform::closeFile(in);
            fail(FailureCode::MoveFailed, IntakeText::tr("it is not a regular file"));
        }

        // Hidden, so neither a file list nor a delivery sees it half written.
        QByteArray temporary =
            platform::nativePath(joinPath(targetFolder_, QStringLiteral(".oplever-move-XXXXXX")));
        int makeError = 0;
        const int out = platform::createTemporaryFile(temporary, makeError);
        if (out < 0) {
            platform::closeFile(in);
            // ENOENT here means the export folder is missing; refused finds the source still
            // present and reports the folder instead.
            if (makeError == ENOENT) {
                refused(makeError);
            }
            fail(FailureCode::MoveFailed,
                 IntakeText::tr("no temporary file can be made in the export folder"),
                 platform::errorText(makeError));
        }

        // Every failure after the temporary exists goes through here, so a failed copy leaves no
        // temporary behind.
        const auto abandon = [&](const QString& reason, int error) {
            platform::closeFile(in);
            platform::closeFile(out);
            platform::removeFile(temporary);
            fail(FailureCode::MoveFailed, reason, platform::errorText(error));
        };

        if (const int error = copyContent(in, out); error != 0) {
            abandon(IntakeText::tr("copying it failed"), error);
        }
        // Keep what a rename would keep.
        platform::copyModeAndTimes(in, out);
        // Flushed before the rename, so the name never stands on bytes that are not yet on disk.
        if (const int error = flush_.all(out); error != 0) {
            abandon(IntakeText::tr("its copy could not be saved to disk"), error);
        }
        platform::closeFile(in);
        // A close can still report a failed write; the temporary is removed before the failure is
        // raised.
        if (const int error = platform::closeFile(out); error != 0) {
            platform::removeFile(temporary);
            fail(FailureCode::MoveFailed, IntakeText::tr("writing its copy failed"),
                 platform::errorText(error));
        }

        // The temporary is removed first, then refused reports, for example, EEXIST as a file of
        // that name already there.
        if (const int error = platform::moveWithoutReplacing(temporary, target_); error != 0) {
            platform::removeFile(temporary);
            refused(error);
        }
        // The new name must be on disk before the only other copy goes.
        if (const int error = flush_.folder(nativeTargetFolder_); error != 0) {
            // Removing the copy again leaves the source as the only copy, as the failure promises,
            // and a retry does not meet the name taken.
            takeBackCopy();
            fail(FailureCode::MoveFailed,
                 IntakeText::tr("the export folder could not be saved to disk"),
                 platform::errorText(error));
        }
        // ENOENT is passed over: the source vanished meanwhile and the flushed copy in place is
        // the one left.
        if (const int error = platform::removeFile(source_); error != 0) {
            if (error != ENOENT) { // gone meanwhile: the copy is all there is, and it is in place
                takeBackCopy();
                fail(FailureCode::MoveFailed,
                     IntakeText::tr("it cannot be removed from its folder, so its copy in the "
                                    "export folder was taken away again"),
                     platform::errorText(error));
            }
        }
    }

    // The flush result is ignored: the caller is already raising its own failure.
    void takeBackCopy() const {
        platform::removeFile(target_);
        (void)flush_.folder(nativeTargetFolder_);
    }

    // readSome gives a byte count, 0 at the end of the file or a negated error number; returning
    // -got therefore gives 0 for a complete copy.
    static int copyContent(int in, int out) {
        static constexpr size_t kBlock = 1 << 20;
        QByteArray buffer(kBlock, Qt::Uninitialized);
        for (;;) {
            const std::int64_t got = platform::readSome(in, buffer.data(), kBlock);
            if (got <= 0) {
                return int(-got);
            }
            if (const int error = platform::writeAll(out, buffer.constData(), std::size_t(got));
                error != 0) {
                return error;
            }
        }
    }

    // A reference: the caller's DiskFlush must live as long as the Move.
    const DiskFlush& flush_;
    QString sourceFolder_;
    QString name_;
    QString targetFolder_;
    const SourceKind sourceKind_;
    QByteArray source_;
    QByteArray target_;
    QByteArray nativeTargetFolder_;
};

// For example "/exp" becomes "/exp/", while "/" stays as it is.
QByteArray withSeparator(const QByteArray& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

// Adds no separator: the prefix must already end in one, as withSeparator makes sure.
QByteArray joined(const QByteArray& prefix, const QByteArray& name) {
    QByteArray path;
    path.reserve(prefix.size() + name.size());
    path.append(prefix).append(name);
    return path;
}

} // namespace

// Members are initialised in their declared order, so nativeTarget_ is ready when targetPrefix_ is
// made from it.
MoveFolders::MoveFolders(const QString& sourceFolder, const QString& targetFolder)
    : sourceFolder_(sourceFolder), targetFolder_(targetFolder),
      nativeTarget_(platform::nativePath(targetFolder)),
      sourcePrefix_(withSeparator(platform::nativePath(sourceFolder))),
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
    // Builds the folder paths anew for this one move; a run of moves saves that work by passing
    // one MoveFolders.
    Move(MoveFolders(sourceFolder, targetFolder), name, flush, sourceKind).run();
}

int flushMoveFolders(const QString& sourceFolder, const QString& targetFolder,
                     const DiskFlush& flush) {
    // The target goes first, so the new name is on disk before the removal of the old one is; at
    // the first error the source folder is not flushed.
    if (const int error = flush.folder(platform::nativePath(targetFolder)); error != 0) {
        return error;
    }
    return flush.folder(platform::nativePath(sourceFolder));
}

} // namespace oplever::intake
