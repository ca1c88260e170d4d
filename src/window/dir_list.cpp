/*
 * Shows a folder as a chain: each folder from the root down to the open one, each nested under the
 * one above, with the open folder's subfolders below it. open rebuilds the whole tree from a path
 * and a subfolder list and remembers both. setPath and activating an item each list the subfolders
 * first, then open and emit changed. In setPath a listing failure escapes before anything changes,
 * while the constructor and userOpens catch it and open with no subfolders.
 */
#include "window/dir_list.h"

#include "common/failure.h"
#include "common/folder_listing.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>

namespace oplever::window {

namespace {

constexpr int kPathRole = Qt::UserRole;

QString normalised(const QString& folder) {
    // Making the path absolute and then cleaning it turns relative paths and "." or ".." parts
    // into one form, which chainTo needs to walk upward.
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The open folder and every folder above it, the root first.
QStringList chainTo(const QString& folder) {
    QStringList chain{folder};
    for (QString current = folder;;) {
        // A root's path is the root itself, which ends the walk: "/a/b" gives "/", "/a", "/a/b".
        const QString parent = QFileInfo(current).path();
        if (parent == current || parent.isEmpty()) {
            break;
        }
        chain.prepend(parent);
        current = parent;
    }
    return chain;
}

QString labelOf(const QString& folder) {
    const QString name = QFileInfo(folder).fileName();
    // A root has an empty file name, so its path is shown instead, in native separators.
    return name.isEmpty() ? QDir::toNativeSeparators(folder) : name;
}

} // namespace

DirListBox::DirListBox(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(12);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // itemActivated follows the platform's activation gesture, such as a double click or Enter.
    connect(this, &QTreeWidget::itemActivated, this, &DirListBox::userOpens);

    const QString start = normalised(QDir::currentPath());
    QStringList below;
    try {
        below = listSubfolders(start);
    } catch (const Failure&) {
        // An unreadable current folder still opens, with nothing below it.
    }
    open(start, below);
}

void DirListBox::setPath(const QString& folder) {
    const QString target = normalised(folder);
    // Unlike userOpens, a Failure here reaches the caller and leaves the open folder and tree as
    // they were.
    const QStringList below = listSubfolders(target);
    open(target, below);
    emit changed();
}

void DirListBox::userOpens(QTreeWidgetItem* item) {
    const QString target = item->data(0, kPathRole).toString();
    QStringList below;
    try {
        below = listSubfolders(target);
    } catch (const Failure&) {
        // Shown open all the same; the file list's read of it reports the cause.
    }
    open(target, below);
    emit changed();
}

void DirListBox::open(const QString& folder, const QStringList& subfolders) {
    path_ = folder;
    subfolders_ = subfolders;

    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QTreeWidgetItem* parentItem = nullptr;
    for (const QString& level : chainTo(folder)) {
        // The first level becomes a top-level item, and each later level becomes the child of the
        // one before.
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
        item->setText(0, labelOf(level));
        item->setIcon(0, openIcon);
        item->setData(0, kPathRole, level);
        parentItem = item;
    }
    // Subfolders hang under the deepest chain item, the open folder, with the closed icon.
    for (const QString& subfolder : subfolders_) {
        auto* item = new QTreeWidgetItem(parentItem);
        item->setText(0, labelOf(subfolder));
        item->setIcon(0, closedIcon);
        item->setData(0, kPathRole, subfolder);
    }
    expandAll();
    // The open folder, the last item of the chain, becomes current and is scrolled into view.
    setCurrentItem(parentItem);
    scrollToItem(parentItem);
}

} // namespace oplever::window
