#include "common/folder_listing.h"

#include "common/failure.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace oplever {

namespace {

enum class EntryKind { File, Folder };

// Reads the visible entries of one kind. Symbolic links count as what they point to.
QStringList readEntries(const QString& folder, EntryKind kind) {
    const QByteArray nativeFolder = QFile::encodeName(folder);
    DIR* dir = ::opendir(nativeFolder.constData());
    if (dir == nullptr) {
        const int error = errno;
        throw Failure(FailureCode::FolderUnreadable,
                      QStringLiteral("The folder %1 cannot be read: %2.")
                          .arg(quoted(folder), QString::fromLocal8Bit(std::strerror(error))));
    }
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        bool isFile = entry->d_type == DT_REG;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0) {
                isFile = S_ISREG(info.st_mode);
                isFolder = S_ISDIR(info.st_mode);
            }
        }
        if ((kind == EntryKind::File && isFile) || (kind == EntryKind::Folder && isFolder)) {
            names.push_back(QFile::decodeName(entry->d_name));
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), nameLess);
    return names;
}

// * stands for any run of characters, ? for one; everything else is literal.
QString wildcardPattern(const QString& pattern) {
    QString expression = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == u'*') {
            expression += QStringLiteral(".*");
        } else if (c == u'?') {
            expression += QLatin1Char('.');
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    return expression + QStringLiteral("\\z");
}

} // namespace

bool nameLess(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + QLatin1Char('/') + name;
}

FileList listMatchingFiles(const QString& folder, const QString& pattern) {
    const QRegularExpression matcher(wildcardPattern(pattern),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::DotMatchesEverythingOption);
    FileList list{folder, {}};
    for (QString& name : readEntries(folder, EntryKind::File)) {
        if (matcher.match(name).hasMatch()) {
            list.names.push_back(std::move(name));
        }
    }
    return list;
}

QStringList listSubfolders(const QString& folder) {
    QStringList paths = readEntries(folder, EntryKind::Folder);
    for (QString& name : paths) {
        name = joinPath(folder, name);
    }
    return paths;
}

} // namespace oplever
