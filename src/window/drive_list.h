#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

namespace oplever::window {

// One entry of the drive list: a mounted volume.
struct Volume {
    QString mountPath; // where it is mounted, e.g. "/" or "/media/scans"
    QString label;     // the volume's name, empty where it has none
};

// One mounted file system, as /proc/self/mountinfo gives it.
struct MountEntry {
    QString mountPoint; // where it is mounted
    QString fsType;     // e.g. "ext4", "nfs4", "fuse.sshfs"
    QString root;       // the file system's folder seen there: "/" unless a bind mount
};

// The entries of a mountinfo text, in its order; lines it cannot read are left out.
QList<MountEntry> parseMountInfo(const QByteArray& text);

// The mounts a person picks a drive from, as a desktop's file manager shows
// them: the root, the volumes of the home folder and of the start folder,
// removable media (under /media, /run/media and /mnt) and network shares
// wherever mounted. Left out: the system's own mounts (under /boot, /dev,
// /proc, /sys, /snap, /tmp and /run), virtual file systems, and bind mounts of
// a single file or folder (a root other than "/"), such as a container's.
// One entry per mount point, the last mounted, which hides the ones before;
// in the order given. The start volume is always among them.
QList<MountEntry> drivesAmong(const QList<MountEntry>& mounts, const QString& homeVolume,
                              const QString& startVolume);

// The drives that are ready, by mount path: drivesAmong this process's mounts.
QList<Volume> mountedVolumes();

// The folder Dir1 opens for a volume: the process's current folder where it
// lies on that volume, otherwise the volume's root.
QString currentFolderOnVolume(const QString& mountPath);

// Drive1: the machine's volumes, each shown beginning with its mount path.
// It starts on the volume of the process's current folder.
class DriveListBox : public QComboBox {
    Q_OBJECT

  public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // The chosen volume's mount path (the drive).
    QString drive() const;
    // Picks the volume mounted at `mountPath`; changed() follows where it differs.
    void setDrive(const QString& mountPath);

    // Lists `volumes`, keeping the chosen drive (listed too where it is not
    // among them any more). Raises no change.
    void setVolumes(const QList<Volume>& volumes);

    void showPopup() override;

  signals:
    // The chosen drive changed (Drive1's Change event).
    void changed();
};

} // namespace oplever::window
