/*
 * Keeps File1's list as a FileList snapshot that listMatchingFiles reads with the current pattern,
 * and hands its names to a string list model, so row i of the view shows list(i).
 */
#include "window/file_list.h"

#include "common/failure.h"

#include <QDir>

namespace oplever::window {

namespace {
// As built, before the load step gives a pattern: every file.
constexpr auto kEveryFile = "*";
} // namespace

FileListBox::FileListBox(QWidget* parent)
    : QListView(parent), pattern_(QString::fromLatin1(kEveryFile)) {
    setModel(&model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    const QString start = QDir::currentPath();
    // A start folder that cannot be read shows an empty list, so constructing the window does not
    // fail on it.
    try {
        showSnapshot(listMatchingFiles(start, pattern_));
    } catch (const Failure&) {
        FileList none;
        none.folder = start;
        showSnapshot(none);
    }
}

void FileListBox::setPath(const QString& folder) {
    // listMatchingFiles throws before showSnapshot runs, so on failure the snapshot, and with it
    // path(), stays as it was.
    showSnapshot(listMatchingFiles(folder, pattern_));
}

void FileListBox::setPattern(const QString& pattern) {
    pattern_ = pattern;
    refresh();
}

void FileListBox::refresh() {
    try {
        // A failed read keeps the folder but empties the names.
        showSnapshot(listMatchingFiles(snapshot_.folder, pattern_));
    } catch (const Failure&) {
        FileList none;
        none.folder = snapshot_.folder;
        showSnapshot(none);
    }
}

void FileListBox::showSnapshot(const FileList& files) {
    // The snapshot is stored before the model gets its names, so listCount and list(i) agree with
    // the rows shown.
    snapshot_ = files;
    model_.setStringList(snapshot_.names);
}

} // namespace oplever::window
