/*
 * Helpers for the intake tests. They build TIFF bytes that differ per tag by appending the tag
 * after a tiny TIFF, write such a scan to a path, and find a device id with stat. They also try a
 * fixed list of candidate folders until one lies on another device and can hold a temporary
 * folder.
 */
#include "intake_test_support.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace oplever::test {

QByteArray scanBytes(const QString& tag) {
    // Bytes after the image's last directory are ignored by TIFF readers.
    return tinyTiff() + tag.toUtf8();
}

void putScan(const QString& path, const QString& tag) {
    // Parent folders are created first so a scan can be put into a folder that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, scanBytes(tag));
}

dev_t deviceOf(const QString& path) {
    struct stat info {};
    // A failed stat throws instead of returning a device id that could match by chance.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path.toStdString());
    }
    return info.st_dev;
}

std::unique_ptr<QTemporaryDir> folderOnOtherFileSystem(const QString& path, QString& reason) {
    const dev_t device = deviceOf(path);
    for (const QString& candidate :
         {QStringLiteral("/dev/shm"), QStringLiteral("/run/shm"), QStringLiteral("/run/user"),
          QStringLiteral("/var/tmp"), QDir::homePath(), QDir::tempPath()}) {
        // Missing folders and folders on the same device as `path` are skipped, so any folder
        // returned lies on a different file system.
        if (!QFileInfo(candidate).isDir() || deviceOf(candidate) == device) {
            continue;
        }
        auto folder =
            std::make_unique<QTemporaryDir>(candidate + QStringLiteral("/oplever-test-XXXXXX"));
        // An invalid temporary folder, for instance in an unwritable candidate, moves on to the
        // next candidate.
        if (folder->isValid()) {
            return folder;
        }
    }
    // Reached only when every candidate was skipped or failed.
    reason = QStringLiteral(
                 "no writable folder on a file system other than the one of %1 (tried /dev/shm, "
                 "/run/shm, /run/user, /var/tmp, home, the temporary folder)")
                 .arg(path);
    return nullptr;
}

} // namespace oplever::test
