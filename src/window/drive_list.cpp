#include "window/drive_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>

#include <algorithm>

namespace oplever::window {

namespace {

QString volumeOf(const QString& folder) {
    return QStorageInfo(folder).rootPath();
}

QString textOf(const Volume& volume) {
    const QString path = QDir::toNativeSeparators(volume.mountPath);
    return volume.label.isEmpty() || volume.label == volume.mountPath
               ? path
               : QStringLiteral("%1  [%2]").arg(path, volume.label);
}

} // namespace

QList<Volume> mountedVolumes() {
    QList<Volume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        // Single files mounted into a container are no drives.
        if (storage.isValid() && storage.isReady() && QFileInfo(storage.rootPath()).isDir()) {
            volumes.push_back(Volume{storage.rootPath(), storage.name()});
        }
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPath < b.mountPath; });
    return volumes;
}

QString currentFolderOnVolume(const QString& mountPath) {
    const QString current = QDir::currentPath();
    return volumeOf(current) == mountPath ? current : mountPath;
}

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    const QString startVolume = volumeOf(QDir::currentPath());
    {
        const QSignalBlocker quiet(this);
        setVolumes(mountedVolumes());
        setDrive(startVolume);
    }
    connect(this, &QComboBox::currentIndexChanged, this, &DriveListBox::changed);
}

QString DriveListBox::drive() const {
    return currentData().toString();
}

void DriveListBox::setDrive(const QString& mountPath) {
    int index = findData(mountPath);
    if (index < 0) {
        addItem(textOf(Volume{mountPath, {}}), mountPath);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void DriveListBox::setVolumes(const QList<Volume>& volumes) {
    const QSignalBlocker quiet(this);
    const QString chosen = drive();
    clear();
    for (const Volume& volume : volumes) {
        addItem(textOf(volume), volume.mountPath);
    }
    if (!chosen.isEmpty()) {
        setDrive(chosen);
    }
}

void DriveListBox::showPopup() {
    // Volumes come and go (a stick, a share): list what is mounted now.
    setVolumes(mountedVolumes());
    QComboBox::showPopup();
}

} // namespace oplever::window
