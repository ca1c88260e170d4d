#include "window/runtime_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oplever::window {

QString prepareRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return {};
    }
    const uid_t uid = ::getuid();
    const passwd* user = ::getpwuid(uid);
    const QString name =
        user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + name;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat status {};
    // Not followed if a link: someone else's folder must not become ours.
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != uid || (status.st_mode & 0777) != 0700) {
        return {};
    }
    qputenv("XDG_RUNTIME_DIR", path);
    return folder;
}

} // namespace oplever::window
