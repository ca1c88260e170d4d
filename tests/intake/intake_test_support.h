#pragma once

#include "common/failure.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <sys/types.h>

// Shows texts readably in test output.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace oplever::test {

// A fresh TIFF whose bytes tell it apart from every other test scan.
QByteArray scanBytes(const QString& tag);

// Makes `path` (and its folders) holding scanBytes(tag).
void putScan(const QString& path, const QString& tag);

// The device a path lies on.
dev_t deviceOf(const QString& path);

// A temporary folder on another file system than `path`, or nullptr with
// `reason` saying why none could be made.
std::unique_ptr<QTemporaryDir> folderOnOtherFileSystem(const QString& path, QString& reason);

} // namespace oplever::test
