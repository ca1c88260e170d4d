/*
 * Finds the volumes a person can pick a drive from and shows them in Drive1's drop-down. Outside
 * Windows it reads /proc/self/mountinfo (parseMountInfo), keeps the last mount per mount point
 * that passes isDrive (drivesAmong), then keeps those QStorageInfo finds ready and that are
 * folders, sorted by mount path. On Windows the ready drive letters come from the platform layer
 * instead. DriveListBox stores each mount path as its item's data, so drive() and setDrive work on
 * data, not shown text. It lists the volumes anew each time its popup opens, keeping the chosen
 * drive without raising changed().
 */
#include "window/drive_list.h"

#include "common/platform/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSignalBlocker>
#include <QStorageInfo>

#include <algorithm>
#include <initializer_list>

namespace oplever::window {

namespace {

// The mount point of the volume that holds `folder`, as QStorageInfo finds it; volumes are
// compared by this path throughout.
QString volumeOf(const QString& folder) {
    return QStorageInfo(folder).rootPath();
}

// A label that is empty or equal to the path adds nothing; otherwise it follows after two spaces,
// e.g. "/media/scans  [SCANS]".
QString textOf(const Volume& volume) {
    const QString path = QDir::toNativeSeparators(volume.mountPath);
    return volume.label.isEmpty() || volume.label == volume.mountPath
               ? path
               : QStringLiteral("%1  [%2]").arg(path, volume.label);
}

// mountinfo writes a space, tab, newline and backslash in a field as \ooo.
QString unescaped(const QByteArray& field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        // Only a backslash followed by three octal digits is an escape: "\040" gives
        // (0<<6)|(4<<3)|0 = 32, a space. A backslash without three digits after it is kept as it
        // stands.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            bytes += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                          (field[i + 3] - '0'));
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    // The bytes become a QString the way QFile decodes local file names.
    return QFile::decodeName(bytes);
}

// A prefix must end at a separator: "/mnt" covers "/mnt" and "/mnt/usb" but not "/mntx".
bool isAtOrBelow(const QString& path, QStringView folder) {
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() &&
                              path[folder.size()] == QLatin1Char('/'));
}

bool isAtOrBelowAny(const QString& path, std::initializer_list<QStringView> folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](QStringView folder) { return isAtOrBelow(path, folder); });
}

bool isOneOf(const QString& type, std::initializer_list<QStringView> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// File systems reached over the network: shares, wherever they are mounted.
// Their root names the server's folder, so it is no sign of a bind mount.
bool isNetworkShare(const QString& type) {
    return isOneOf(type, {u"nfs", u"nfs4", u"cifs", u"smb3", u"smbfs", u"sshfs", u"fuse.sshfs",
                          u"davfs", u"fuse.glusterfs", u"ceph", u"fuse.ceph-fuse", u"afs"});
}

// File systems of the kernel's and the system's own, never a person's files.
bool isVirtual(const QString& type) {
    return isOneOf(type, {u"proc",     u"sysfs",      u"devtmpfs", u"devpts",      u"tmpfs",
                          u"ramfs",    u"cgroup",     u"cgroup2",  u"mqueue",      u"debugfs",
                          u"tracefs",  u"securityfs", u"pstore",   u"bpf",         u"configfs",
                          u"fusectl",  u"hugetlbfs",  u"autofs",   u"binfmt_misc", u"nsfs",
                          u"efivarfs", u"rpc_pipefs", u"selinuxfs"});
}

bool isSystemPlace(const QString& mountPoint) {
    // /run itself and /run/media itself count as system places, while "/run/media/user/stick" does
    // not.
    if (isAtOrBelow(mountPoint, u"/run")) {
        // Removable media are mounted below /run/media, never on it.
        return !mountPoint.startsWith(u"/run/media/");
    }
    return isAtOrBelowAny(mountPoint, {u"/boot", u"/dev", u"/proc", u"/sys", u"/snap", u"/tmp"});
}

bool isDrive(const MountEntry& mount, const QString& homeVolume, const QString& startVolume) {
    // The root and the home and start volumes are tested first, so they stay even where they lie
    // in a system place, have a virtual type or are bind mounts.
    if (mount.mountPoint == startVolume || mount.mountPoint == homeVolume ||
        mount.mountPoint == QLatin1String("/")) {
        return true;
    }
    if (isSystemPlace(mount.mountPoint) || isVirtual(mount.fsType)) {
        return false;
    }
    // Shares pass whatever their root, before the bind-mount test below.
    if (isNetworkShare(mount.fsType)) {
        return true;
    }
    // Any other mount counts only where it shows its file system's own root and lies under a
    // removable-media folder.
    return mount.root == QLatin1String("/") &&
           isAtOrBelowAny(mount.mountPoint, {u"/media", u"/run/media", u"/mnt"});
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray& text) {
    QList<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE OPTIONS
        const QList<QByteArray> fields = line.split(' ');
        // The separator is searched for from field 6 on, past the six fixed fields, because a
        // varying number of optional fields sits between them and it. An empty or short line has
        // no separator there and is skipped, as is one with nothing after the separator.
        const qsizetype dash = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (fields.size() < 6 || dash < 0 || dash + 1 >= fields.size()) {
            continue;
        }
        // Field 3 is the root and field 4 the mount point; the type is the first field after the
        // separator.
        mounts.push_back(
            MountEntry{unescaped(fields[4]), unescaped(fields[dash + 1]), unescaped(fields[3])});
    }
    return mounts;
}

QList<MountEntry> drivesAmong(const QList<MountEntry>& mounts, const QString& homeVolume,
                              const QString& startVolume) {
    // Each mount point maps to the index of its last entry, so a later mount over the same place
    // wins: entries 0 and 2 both on /mnt/x leave only entry 2.
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        last.insert(mounts[i].mountPoint, i);
    }
    QList<MountEntry> drives;
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const MountEntry& mount = mounts[i];
        // Only the last entry on a mount point is tested; where it is no drive, no earlier entry
        // on that place is used in its stead.
        if (last.value(mount.mountPoint) == i && isDrive(mount, homeVolume, startVolume)) {
            drives.push_back(mount);
        }
    }
    return drives;
}

QList<Volume> mountedVolumes() {
#ifdef Q_OS_WIN
    // Windows names its volumes by letter: fixed, removable, network and optical drives.
    QList<Volume> drives;
    // On Windows the list is built here and returned, each drive's root serving as its mount path.
    for (const platform::Drive& drive : platform::readyDrives()) {
        drives.push_back(Volume{drive.root, drive.label});
    }
    return drives;
#endif
    QList<MountEntry> mounts;
    if (QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
        mountInfo.open(QIODevice::ReadOnly)) {
        mounts = parseMountInfo(mountInfo.readAll());
    } else {
        // Without /proc the roots are all there is to go by; bind mounts look like volumes then.
        for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
            // The root is set to "/", so the bind-mount test in isDrive lets every such entry
            // through.
            mounts.push_back(MountEntry{storage.rootPath(),
                                        QString::fromUtf8(storage.fileSystemType()),
                                        QStringLiteral("/")});
        }
    }
    QList<Volume> volumes;
    for (const MountEntry& mount :
         drivesAmong(mounts, volumeOf(QDir::homePath()), volumeOf(QDir::currentPath()))) {
        const QStorageInfo storage(mount.mountPoint);
        // A single file mounted on a share is no drive.
        if (storage.isValid() && storage.isReady() && QFileInfo(mount.mountPoint).isDir()) {
            volumes.push_back(Volume{mount.mountPoint, storage.name()});
        }
    }
    // Ordered by plain string comparison of mount paths, so "/" comes before "/home" and
    // "/media/scans".
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPath < b.mountPath; });
    return volumes;
}

QString currentFolderOnVolume(const QString& mountPath) {
    const QString current = QDir::currentPath();
    // Example: with the current folder /media/scans/in, the volume /media/scans gives that folder;
    // any other volume gives its own root.
    return volumeOf(current) == mountPath ? current : mountPath;
}

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    const QString startVolume = volumeOf(QDir::currentPath());
    {
        // Signals are held while the list is filled and the start volume chosen, and changed() is
        // connected only afterwards, so building the box raises no change.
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
    // A drive not listed is appended, shown by its path alone, so setDrive always ends with it
    // chosen.
    int index = findData(mountPath);
    if (index < 0) {
        addItem(textOf(Volume{mountPath, {}}), mountPath);
        index = count() - 1;
    }
    // QComboBox raises currentIndexChanged only where the index differs, and only then does
    // changed() follow.
    setCurrentIndex(index);
}

void DriveListBox::setVolumes(const QList<Volume>& volumes) {
    const QSignalBlocker quiet(this);
    // The chosen mount path is read before clear() empties the list, then chosen again; setDrive
    // appends it where it is gone from `volumes`. With nothing chosen before, nothing is chosen
    // after. The blocker keeps the index shifts silent.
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
