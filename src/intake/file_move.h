#pragma once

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
void moveFileInto(const QString& sourceFolder, const QString& name, const QString& targetFolder);

} // namespace oplever::intake
