/*
 * Where XDG_RUNTIME_DIR is unset, sets it for this process to a private "runtime-" folder under
 * the temporary folder. It does nothing and returns empty on Windows, where the variable is
 * already set, or where the folder cannot be made the user's own.
 */
#include "window/runtime_folder.h"

#include "common/platform/process.h"

#include <QDir>
#include <QFile>

namespace oplever::window {

QString prepareRuntimeFolder() {
#ifdef Q_OS_WIN
    return {}; // Qt keeps no runtime folder on Windows
#else
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return {};
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + platform::userName();
    if (!platform::makeOwnPrivateFolder(folder)) {
        return {};
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    return folder;
#endif
}

} // namespace oplever::window
