#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include "common/platform/folder_reader.h"

// What the directory list and the file list show of a folder. The window's
// lists and the command line's intake both read folders through these, so
// they visit folders and files in the same order.
namespace oplever {

// A snapshot of the files of one folder that match a pattern: it keeps what
// was read, whatever happens to the folder afterwards.
struct FileList {
    QString folder;    // the folder whose files are listed
    QStringList names; // file names without folder, sorted by name
    // Matching files whose names are not valid UTF-8: no text can name them
    // faithfully, so they are left out of `names`. Shown as shownFileName does.
    QStringList undecodable;
    // Names listed as something other than a plain file (a symbolic link,
    // or an entry whose kind the file system does not tell).
    QSet<QString> mayBeLinks;
};

inline constexpr auto kScanPattern = "*.TIF";

// Gives the next entry of an open folder (see platform::FolderReader).
using DirectoryReader = platform::EntryReader;

// Names of the files of `folder` that match `pattern` (wildcards * and ?,
// letters compared without regard to case). Hidden entries (leading ".") and
// anything that is not a file are left out. Throws FolderUnreadable where the
// folder cannot be opened or read to its end: a shortened list is never given.
FileList listMatchingFiles(const QString& folder, const QString& pattern,
                           DirectoryReader read = platform::readNextEntry);

// Full paths of the folders directly below `folder`, sorted by name, hidden
// ones left out. Throws FolderUnreadable, as listMatchingFiles does.
QStringList listSubfolders(const QString& folder, DirectoryReader read = platform::readNextEntry);

// A name as the file system holds it, for messages: valid UTF-8 as its
// characters, every other byte as \xNN.
QString shownFileName(const QByteArray& nativeName);

// Joins a folder and a name with one separator, also where the folder is the root.
QString joinPath(const QString& folder, const QString& name);

// The order both lists use: by name without regard to case, ties by exact name.
bool nameLess(const QString& a, const QString& b);

} // namespace oplever
