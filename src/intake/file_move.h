#pragma once

#include "intake/durability.h"

#include <QString>

// Moving one scan into the export folder without ever losing or replacing a file.
namespace oplever::intake {

// Moves the file `name` from `sourceFolder` into `targetFolder`, keeping its
// name. Within one file system it is a single rename that refuses an existing
// target. Across file systems the file is copied to a hidden temporary name in
// `targetFolder`, flushed to disk, renamed into place without replacing, and
// only then removed from `sourceFolder`; a failed copy leaves no temporary
// behind. At no moment does a partly written file stand under `name`.
// Throws MoveTargetExists (a file of that name is in `targetFolder`) or
// MoveFailed; either way the source file is where it was.
// The folders' changed names may still be in memory when it returns; see
// flushMoveFolders.
// What the caller knows of the source: listed as a plain file (no look
// needed), or maybe a symbolic link.
enum class SourceKind { MaybeLink, ListedAsFile };
void moveFileInto(const QString& sourceFolder, const QString& name, const QString& targetFolder,
                  const DiskFlush& flush = DiskFlush::system(),
                  SourceKind sourceKind = SourceKind::MaybeLink);

// A folder and the folder its files move into, for a run of moves: their
// paths as the system takes them, made once. Each move still goes by path,
// so a folder renamed or replaced meanwhile is found as it now is.
class MoveFolders {
  public:
    MoveFolders(const QString& sourceFolder, const QString& targetFolder);

    const QString& source() const { return sourceFolder_; }
    const QString& target() const { return targetFolder_; }
    const QByteArray& nativeTarget() const { return nativeTarget_; }
    // The path of the file `nativeName` in either folder.
    QByteArray sourcePath(const QByteArray& nativeName) const;
    QByteArray targetPath(const QByteArray& nativeName) const;

  private:
    QString sourceFolder_;
    QString targetFolder_;
    QByteArray nativeTarget_;
    QByteArray sourcePrefix_; // the folder's path with a closing "/"
    QByteArray targetPrefix_;
};

// moveFileInto, for a file of `folders.source()`.
void moveFileInto(const MoveFolders& folders, const QString& name, const DiskFlush& flush,
                  SourceKind sourceKind);

// Puts a move's names on disk: the new one in `targetFolder`, then the old
// one gone from `sourceFolder`. Until it has, a power cut can undo the move
// while a stored record says the scan is in `targetFolder`. Returns 0 or the
// error number.
int flushMoveFolders(const QString& sourceFolder, const QString& targetFolder,
                     const DiskFlush& flush = DiskFlush::system());

} // namespace oplever::intake
