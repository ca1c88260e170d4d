/*
 * POSIX versions of the process helpers. runInPlace replaces this process through execv, userName
 * looks up the real user id in the password database, and makeOwnPrivateFolder creates or checks a
 * mode-0700 folder owned by that user.
 */
#include "common/platform/process.h"

#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace oplever::platform {

int runInPlace(const QString& program, char** argv) {
    const QByteArray path = QFile::encodeName(program);
    // The new argument list starts with the program's own path and ends with a null pointer, as
    // execv requires.
    std::vector<char*> arguments{const_cast<char*>(path.constData())};
    for (char** argument = argv + 1; *argument != nullptr; ++argument) {
        arguments.push_back(*argument);
    }
    arguments.push_back(nullptr);
    ::execv(path.constData(), arguments.data());
    return errno;
}

QString userName() {
    const uid_t uid = ::getuid();
    const passwd* user = ::getpwuid(uid);
    // With no password entry, the numeric user id is returned as text.
    return user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

bool makeOwnPrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted, and the existing path then faces the same checks as a new one.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status {};
    // Not followed if a link: someone else's folder must not become ours.
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 0777) == 0700;
}

} // namespace oplever::platform
