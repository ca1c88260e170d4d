#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace oplever::window {

// Dir1: a classic directory list. It shows the open folder under the folders
// above it, and the folders directly below it; double-click or Enter on one
// opens it. ListCount and List(i) give only the folders below, as full paths,
// in the order shown.
class DirListBox : public QTreeWidget {
    Q_OBJECT

  public:
    // Starts at the process's current folder.
    explicit DirListBox(QWidget* parent = nullptr);

    // The open folder: a full path without a trailing separator except at a root.
    const QString& path() const { return path_; }
    // Opens `folder` and raises changed() before it returns. Throws
    // FolderUnreadable where the folder's subfolders cannot be read, and then
    // stays on the folder it had.
    void setPath(const QString& folder);

    qsizetype listCount() const { return subfolders_.size(); }
    const QString& list(qsizetype i) const { return subfolders_.at(i); }
    const QStringList& subfolders() const { return subfolders_; }

  signals:
    // Path changed (Dir1's Change event): assigned, or opened by the user.
    // A folder the user opens is shown open even where its subfolders cannot
    // be read (none are listed then); the file list's read of it reports why.
    void changed();

  protected:
    // A classic directory list shows indentation and folder icons, no branch marks.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

  private:
    void open(const QString& folder, const QStringList& subfolders);
    void userOpens(QTreeWidgetItem* item);

    QString path_;
    QStringList subfolders_;
};

} // namespace oplever::window
