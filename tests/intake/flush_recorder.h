#pragma once

#include "intake/durability.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <functional>
#include <limits.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace oplever::test {

// Stands in for the system's flushes: notes each one as "<call> <what>", where
// `what` is the name the test gives the flushed path, followed by the test's
// account of that moment, and fails (with EIO, once each) the flushes named in
// `failing`. Nothing is flushed for real.
class FlushRecorder : public intake::DiskFlush {
  public:
    std::function<QString(const QString& path)> name = [](const QString& path) { return path; };
    std::function<QString()> moment;
    mutable QStringList failing;
    mutable QStringList events;

    int data(int fd) const override { return note(QStringLiteral("fdatasync"), fd); }
    int all(int fd) const override { return note(QStringLiteral("fsync"), fd); }

    // An event of the test's own, such as the record's commit.
    void mark(const QString& what) const { events << described(what); }

  private:
    QString described(const QString& what) const {
        return moment ? what + QStringLiteral(" | ") + moment() : what;
    }

    int note(const QString& call, int fd) const {
        const QString what = call + QLatin1Char(' ') + name(pathOf(fd));
        events << described(what);
        return failing.removeOne(what) ? EIO : 0;
    }

    static QString pathOf(int fd) {
#ifdef _WIN32
        wchar_t target[1024];
        const DWORD length = ::GetFinalPathNameByHandleW(
            reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), target, 1024, FILE_NAME_NORMALIZED);
        if (length == 0 || length >= 1024) {
            return QStringLiteral("fd %1").arg(fd);
        }
        QString path = QString::fromWCharArray(target, int(length));
        if (path.startsWith(QLatin1String("\\\\?\\"))) {
            path = path.mid(4);
        }
        return QDir::fromNativeSeparators(path);
#else
        char target[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        return length < 0 ? QStringLiteral("fd %1").arg(fd)
                          : QFile::decodeName(QByteArray(target, length));
#endif
    }
};

} // namespace oplever::test
