#pragma once

#include "common/folder_listing.h"

#include <QListView>
#include <QStringListModel>

namespace oplever::window {

// File1: the names of one folder's files that match a pattern. The list is a
// snapshot taken when Path or the pattern is assigned; files that come, move
// or go afterwards do not change it until the next assignment or refresh,
// because the intake walks it by index while it moves the listed files away.
class FileListBox : public QListView {
    Q_OBJECT

  public:
    // Starts at the process's current folder, listing every file.
    explicit FileListBox(QWidget* parent = nullptr);

    const QString& path() const { return snapshot_.folder; }
    // Reads `folder` at once. Throws FolderUnreadable and then keeps the old list.
    void setPath(const QString& folder);

    const QString& pattern() const { return pattern_; }
    // Reads the folder anew with `pattern`; a folder that cannot be read any
    // more then shows no files.
    void setPattern(const QString& pattern);

    // Reads the folder anew, as after a run that moved files out of it; a
    // folder that cannot be read any more then shows no files.
    void refresh();

    // Shows a snapshot of a folder read elsewhere with this list's pattern,
    // as assigning Path would.
    void showSnapshot(const FileList& files);

    qsizetype listCount() const { return snapshot_.names.size(); }
    const QString& list(qsizetype i) const { return snapshot_.names.at(i); }
    const FileList& snapshot() const { return snapshot_; }

  private:
    QStringListModel model_;
    QString pattern_;
    FileList snapshot_;
};

} // namespace oplever::window
