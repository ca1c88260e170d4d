/*
 * Windows versions of the process helpers. runInPlace runs `program` as a child that shares this
 * console and ends this process with the child's result, userName asks Windows for the logon name,
 * and private folders are never made.
 */
#include "common/platform/process.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <cstdlib>
#include <windows.h>

namespace oplever::platform {

int runInPlace(const QString& program, char** /*argv*/) {
    // The arguments as typed: Windows' argv holds them in the ANSI code page.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start(program, QCoreApplication::arguments().mid(1));
    if (!child.waitForStarted(-1)) {
        return child.error() == QProcess::FailedToStart ? ENOENT : EIO;
    }
    child.waitForFinished(-1);
    // A child that crashes or is killed ends this process with status 1.
    std::exit(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1);
}

QString userName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    return ::GetUserNameW(name, &size) != 0 ? QString::fromWCharArray(name) : QString();
}

bool makeOwnPrivateFolder(const QString& /*folder*/) {
    return false;
}

} // namespace oplever::platform
