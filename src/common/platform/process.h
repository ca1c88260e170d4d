#pragma once

#include <QString>

// Processes and users.
namespace oplever::platform {

// Runs `program` with this process's arguments (all but the first) in this
// process's place. POSIX: the process becomes `program` and this returns only
// where it cannot, with the error number. Windows, which cannot replace a
// process: `program` runs as a child with this process's console, and this
// process ends with its exit status once it ends.
int runInPlace(const QString& program, char** argv);

// The name of the user this process runs as.
QString userName();

// Makes `path` a folder that only this user may use, or finds it so: owned
// by this user, not a link, reachable by no one else. POSIX only; false
// elsewhere.
bool makeOwnPrivateFolder(const QString& path);

} // namespace oplever::platform
