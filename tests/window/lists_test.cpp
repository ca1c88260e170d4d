// The contract of the three lists: what File1, Dir1 and Drive1 give the
// handlers that read them.
#include "common/failure.h"
#include "support/test_support.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/file_list.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// Reads the names the way the handlers do, list(0) up to listCount() - 1, so the expected lists
// below also check their order.
QStringList namesOf(const FileListBox& files) {
    QStringList names;
    for (qsizetype i = 0; i < files.listCount(); ++i) {
        names << files.list(i);
    }
    return names;
}

// The same as namesOf for Dir1, but each entry here is a full path, not a bare name.
QStringList entriesOf(const DirListBox& dirs) {
    QStringList paths;
    for (qsizetype i = 0; i < dirs.listCount(); ++i) {
        paths << dirs.list(i);
    }
    return paths;
}

// Runs the test in `folder`, as if the program had been started there.
class StartedIn {
  public:
    // Saves the current folder before switching, so the destructor can put it back; a list built
    // after this starts in `folder`.
    explicit StartedIn(const QString& folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    // Runs at scope end, even when an ASSERT returns early, so later tests do not inherit the
    // changed current folder.
    ~StartedIn() { QDir::setCurrent(previous_); }

  private:
    QString previous_;
};

// A folder of mixed entries: TIFFs in three cases of extension, other files,
// a hidden TIFF, and a folder whose name looks like a TIFF.
class FileListTest : public testing::Test {
  protected:
    // The hidden TIFF and the folder named like a TIFF must never be listed, and the pattern has
    // to match the three spellings of the extension.
    void SetUp() override {
        for (const char* name : {"b.tif", "A.TIF", "C.Tif", "notes.txt", "README", ".hidden.TIF"}) {
            writeFile(folder / QString::fromLatin1(name), tinyTiff());
        }
        ASSERT_TRUE(QDir().mkpath(folder / QStringLiteral("folder.TIF")));
    }
    TempFolder folder;
};

TEST_F(FileListTest, StartsInTheCurrentFolderListingEveryVisibleFile) {
    const StartedIn started(folder.path());
    const FileListBox files;
    EXPECT_EQ(files.path(), folder.path());
    // With no pattern set, every visible file is listed, ordered by name without regard to case
    // (A, b, C); the hidden file and the folder are left out.
    EXPECT_EQ(namesOf(files), (QStringList{"A.TIF", "b.tif", "C.Tif", "notes.txt", "README"}));
}

TEST_F(FileListTest, PatternMatchesWithoutRegardToCaseAndListsByName) {
    const StartedIn started(folder.path());
    FileListBox files;
    files.setPattern(QStringLiteral("*.TIF"));
    // "*.TIF" matches b.tif and C.Tif as well as A.TIF, so the count is 3.
    EXPECT_EQ(files.listCount(), 3);
    EXPECT_EQ(namesOf(files), (QStringList{"A.TIF", "b.tif", "C.Tif"}));
    // The widget's model holds the same rows as list(), not just the handler view.
    EXPECT_EQ(files.model()->rowCount(), 3) << "the list shows what it holds";
}

// After setPath, changes on disk (A moved away, b deleted, D added) do not show until the same
// path is assigned again.
TEST_F(FileListTest, ListIsASnapshotUntilPathIsAssignedAgain) {
    FileListBox files;
    files.setPattern(QStringLiteral("*.TIF"));
    files.setPath(folder.path());
    TempFolder elsewhere;
    ASSERT_TRUE(
        QFile::rename(folder / QStringLiteral("A.TIF"), elsewhere / QStringLiteral("A.TIF")));
    ASSERT_TRUE(QFile::remove(folder / QStringLiteral("b.tif")));
    writeFile(folder / QStringLiteral("D.TIF"), tinyTiff());

    // Still the listing taken at setPath, even though A.TIF and b.tif are gone.
    EXPECT_EQ(namesOf(files), (QStringList{"A.TIF", "b.tif", "C.Tif"}));

    files.setPath(folder.path());
    EXPECT_EQ(namesOf(files), (QStringList{"C.Tif", "D.TIF"}));
}

TEST_F(FileListTest, UnreadableFolderFailsAndKeepsTheList) {
    FileListBox files;
    files.setPattern(QStringLiteral("*.TIF"));
    files.setPath(folder.path());
    // failureOf catches what the setter raises for the missing folder; the path and the three
    // entries from before must both survive.
    const auto failure = failureOf([&] { files.setPath(folder / QStringLiteral("gone")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), FailureCode::FolderUnreadable);
    EXPECT_EQ(files.path(), folder.path());
    EXPECT_EQ(files.listCount(), 3);
}

class DirListTest : public testing::Test {
  protected:
    // top holds A, b, "c folder" and a hidden folder; A gets a subfolder and top a TIFF file,
    // neither of which may appear in top's list.
    void SetUp() override {
        for (const char* name : {"b", "A", "c folder", ".hidden"}) {
            ASSERT_TRUE(QDir().mkpath(root / QStringLiteral("top/") + QString::fromLatin1(name)));
        }
        ASSERT_TRUE(QDir().mkpath(root / QStringLiteral("top/A/deeper")));
        writeFile(root / QStringLiteral("top/file.TIF"), tinyTiff());
    }
    QString top() const { return root / QStringLiteral("top"); }
    TempFolder root;
};

TEST_F(DirListTest, ListGivesTheSubfoldersOnlyAsFullPathsByName) {
    const StartedIn started(top());
    const DirListBox dirs;
    EXPECT_EQ(dirs.path(), top());
    // Only the visible subfolders are listed, as full paths ordered by name without regard to
    // case; file.TIF and .hidden are left out.
    EXPECT_EQ(entriesOf(dirs), (QStringList{top() + "/A", top() + "/b", top() + "/c folder"}));
}

TEST_F(DirListTest, PathHasNoTrailingSeparatorExceptAtTheRoot) {
    DirListBox dirs;
    // A trailing "/" is dropped and ".." is resolved, so ".../A/deeper/.." becomes ".../A"; only
    // the root keeps its separator.
    dirs.setPath(top() + QStringLiteral("/"));
    EXPECT_EQ(dirs.path(), top());
    dirs.setPath(top() + QStringLiteral("/A/deeper/.."));
    EXPECT_EQ(dirs.path(), top() + QStringLiteral("/A"));
    dirs.setPath(QStringLiteral("/"));
    EXPECT_EQ(dirs.path(), QStringLiteral("/"));
    EXPECT_GT(dirs.listCount(), 0);
    // The root listing is expected to contain /tmp, which holds on a Unix-like system.
    EXPECT_TRUE(entriesOf(dirs).contains(QStringLiteral("/tmp")));
}

TEST_F(DirListTest, ShowsTheFoldersAboveTheOpenOneAndTheOnesBelow) {
    DirListBox dirs;
    dirs.setPath(top());
    // The root first, each folder below the one above, the open one current.
    QStringList shown;
    // Walks down by first child at each level and stops at the current item; this relies on each
    // folder above the open one having only the next folder as its child.
    for (QTreeWidgetItem* item = dirs.topLevelItem(0); item != nullptr;
         item = item->childCount() > 0 ? item->child(0) : nullptr) {
        shown << item->text(0);
        if (item == dirs.currentItem()) {
            break;
        }
    }
    // Each part of top's path, without empty parts, should match one level of the tree below the
    // root.
    QStringList folders = top().split(QLatin1Char('/'), Qt::SkipEmptyParts);
#ifdef _WIN32
    // A drive's root as Windows writes it ("C:\\"), then the folders below it.
    QStringList expected{folders.takeFirst() + QLatin1Char('\\')};
#else
    QStringList expected{QStringLiteral("/")};
#endif
    expected << folders;
    EXPECT_EQ(shown, expected);
    ASSERT_NE(dirs.currentItem(), nullptr);
    QStringList below;
    // Below the open folder the items show bare names, not the full paths that list() gives.
    for (int i = 0; i < dirs.currentItem()->childCount(); ++i) {
        below << dirs.currentItem()->child(i)->text(0);
    }
    EXPECT_EQ(below, (QStringList{"A", "b", "c folder"}));
}

TEST_F(DirListTest, AssigningPathRaisesChangeAtOnce) {
    DirListBox dirs;
    QString seen;
    // The signal is handled as soon as setPath raises it; no event loop runs before `seen` is
    // checked.
    QObject::connect(&dirs, &DirListBox::changed, [&] { seen = dirs.path(); });
    dirs.setPath(top());
    EXPECT_EQ(seen, top());
}

TEST_F(DirListTest, EnterOnAFolderOpensItAndRaisesChange) {
    DirListBox dirs;
    dirs.setPath(top());
    QSignalSpy changes(&dirs, &DirListBox::changed);
    dirs.setCurrentItem(dirs.currentItem()->child(0)); // A
    // Return on a child item opens it: the path moves to A, the list then holds only A/deeper, and
    // changed is raised once.
    QTest::keyClick(&dirs, Qt::Key_Return);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(dirs.path(), top() + QStringLiteral("/A"));
    EXPECT_EQ(entriesOf(dirs), (QStringList{top() + "/A/deeper"}));

    // The folder above, one level up in the list.
    dirs.setCurrentItem(dirs.currentItem()->parent());
    // Return on the parent item goes back up one level, raising a second change.
    QTest::keyClick(&dirs, Qt::Key_Return);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(dirs.path(), top());
}

TEST_F(DirListTest, AssigningAnUnreadableFolderFailsAndStays) {
    DirListBox dirs;
    dirs.setPath(top());
    QSignalSpy changes(&dirs, &DirListBox::changed);
    // A missing folder raises FolderUnreadable; the path, the three entries and the signal count
    // all stay as they were.
    const auto failure = failureOf([&] { dirs.setPath(top() + QStringLiteral("/gone")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), FailureCode::FolderUnreadable);
    EXPECT_EQ(dirs.path(), top());
    EXPECT_EQ(dirs.listCount(), 3);
    EXPECT_EQ(changes.count(), 0);
}

// Unlike assigning a missing path, which fails, opening an item whose folder was removed after
// listing still moves there, raises changed and lists nothing.
TEST_F(DirListTest, OpeningAFolderRemovedMeanwhileShowsItWithNothingBelow) {
    DirListBox dirs;
    dirs.setPath(top());
    ASSERT_TRUE(QDir(top() + QStringLiteral("/b")).removeRecursively());
    QSignalSpy changes(&dirs, &DirListBox::changed);
    dirs.setCurrentItem(dirs.currentItem()->child(1)); // b
    QTest::keyClick(&dirs, Qt::Key_Return);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(dirs.path(), top() + QStringLiteral("/b"));
    EXPECT_EQ(dirs.listCount(), 0);
}

TEST(DriveListTest, ListsReadyVolumesByMountPathStartingOnTheCurrentOne) {
    const DriveListBox drives;
    const QList<Volume> volumes = mountedVolumes();
    ASSERT_FALSE(volumes.isEmpty());
    // Item i is expected to match volume i of mountedVolumes(), and its text to begin with the
    // shown mount path.
    ASSERT_EQ(drives.count(), volumes.size());
    for (int i = 0; i < drives.count(); ++i) {
        EXPECT_TRUE(drives.itemText(i).startsWith(shown(volumes[i].mountPath)))
            << drives.itemText(i).toStdString();
    }
    // At the start, the chosen drive is the root of the volume holding the current folder.
    EXPECT_EQ(drives.drive(), QStorageInfo(QDir::currentPath()).rootPath());
}

TEST(DriveListTest, AVolumesCurrentFolderIsTheProcessesWhereItLiesOnItElseItsRoot) {
    TempFolder folder;
    const StartedIn started(folder.path());
    const QString home = QStorageInfo(folder.path()).rootPath();
    // On the volume where the process is working, the current folder is the process's own; every
    // other volume gives back its mount path.
    EXPECT_EQ(currentFolderOnVolume(home), folder.path());
    for (const Volume& volume : mountedVolumes()) {
        if (volume.mountPath != home) {
            EXPECT_EQ(currentFolderOnVolume(volume.mountPath), volume.mountPath);
        }
    }
}

QStringList mountPointsOf(const QList<MountEntry>& mounts) {
    QStringList points;
    for (const MountEntry& mount : mounts) {
        points << mount.mountPoint;
    }
    return points;
}

TEST(DriveListTest, ReadsMountPointTypeAndRootFromMountInfo) {
    // A mount point is read from the fifth field, the root from the fourth, and the type from the
    // field after " - ".
    const QByteArray text =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "36 27 0:32 /export/scans /srv/nas rw shared:1 master:2 - nfs4 server:/export/scans rw\n"
        "40 27 8:17 / /media/anna/STICK\\0401\\134x rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
        "not a mount\n"
        "41 27 8:18 / /mnt/cut rw\n";
    // The two lines with no " - " separator are dropped, so five lines give three entries.
    const QList<MountEntry> mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 3);
    // The escaped characters in the third mount point become a space and a backslash, as the
    // expected path shows.
    EXPECT_EQ(mountPointsOf(mounts), (QStringList{"/", "/srv/nas", "/media/anna/STICK 1\\x"}));
    EXPECT_EQ(mounts[1].fsType, QStringLiteral("nfs4"));
    EXPECT_EQ(mounts[1].root, QStringLiteral("/export/scans"));
    EXPECT_EQ(mounts[2].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(mounts[2].root, QStringLiteral("/"));
}

TEST(DriveListTest, ListsWhatAFileManagerShowsAndLeavesOutTheSystemsMounts) {
    struct Case {
        MountEntry mount;
        bool listed;
    };
    // The home folder lies on /home, the program started on /data.
    const std::vector<Case> cases = {
        {{"/", "ext4", "/"}, true},
        {{"/", "overlay", "/"}, true}, // mounted over the first: one root
        {{"/home", "ext4", "/"}, true},
        {{"/data", "xfs", "/"}, true},
        {{"/media/anna/STICK 1", "vfat", "/"}, true},
        {{"/run/media/anna/DISK", "exfat", "/"}, true},
        {{"/mnt/archief", "ext4", "/"}, true},
        {{"/srv/nas", "nfs4", "/export/scans"}, true},
        {{"/net/kantoor", "cifs", "/"}, true},
        {{"/mnt/smb", "smb3", "/"}, true},
        {{"/home/anna/server", "fuse.sshfs", "/"}, true},
        {{"/srv/dav", "davfs", "/"}, true},
        {{"/srv/gluster", "fuse.glusterfs", "/"}, true},
        {{"/srv/ceph", "ceph", "/"}, true},
        {{"/afs", "afs", "/"}, true},
        {{"/opt/data", "ext4", "/"}, false},
        {{"/srv/vm", "9p", "/"}, false},
        {{"/mnt/bound", "ext4", "/backup"}, false},
        {{"/etc/hosts", "ext4", "/containers/abc/hosts"}, false},
        {{"/media/ram", "tmpfs", "/"}, false},
        {{"/tmp", "tmpfs", "/"}, false},
        {{"/boot", "ext4", "/"}, false},
        {{"/boot/efi", "vfat", "/"}, false},
        {{"/run/user/1000", "tmpfs", "/"}, false},
        {{"/run/shares", "nfs", "/"}, false},
        {{"/run/media", "tmpfs", "/"}, false},
        {{"/snap/core/123", "squashfs", "/"}, false},
        {{"/proc", "proc", "/"}, false},
        {{"/sys/fs/cgroup", "cgroup2", "/"}, false},
        {{"/dev", "devtmpfs", "/"}, false},
        {{"/dev/sdc1", "ext4", "/"}, false},
    };
    // Both lists are built from the table: mounts takes every row, while expected takes each
    // listed mount point once, in table order.
    QList<MountEntry> mounts;
    QStringList expected;
    for (const Case& c : cases) {
        mounts << c.mount;
        // The overlay mounted over "/" repeats that point, so "/" is expected only once.
        if (c.listed && !expected.contains(c.mount.mountPoint)) {
            expected << c.mount.mountPoint;
        }
    }
    // The home folder is given as "/home" and the start folder as "/data", matching the table's
    // comment.
    EXPECT_EQ(mountPointsOf(drivesAmong(mounts, QStringLiteral("/home"), QStringLiteral("/data"))),
              expected);
    // Wherever the program starts, that volume is listed: a bind mount, /tmp too.
    for (const QString& start : {QStringLiteral("/tmp"), QStringLiteral("/etc/hosts")}) {
        // /tmp (tmpfs) and /etc/hosts (a bind mount whose root is not "/") are left out above, yet
        // each is listed once it is the start volume.
        EXPECT_TRUE(
            mountPointsOf(drivesAmong(mounts, QStringLiteral("/home"), start)).contains(start))
            << start.toStdString();
    }
}

TEST(DriveListTest, OnThisMachineTheStartVolumeAndTheRootAreListedAndNoSystemMount) {
    TempFolder folder;
    const StartedIn started(folder.path());
    const QStringList listed = [] {
        QStringList paths;
        for (const Volume& volume : mountedVolumes()) {
            paths << volume.mountPath;
        }
        return paths;
    }();
    EXPECT_TRUE(listed.contains(QStorageInfo(folder.path()).rootPath()))
        << listed.join(' ').toStdString();
    // Whatever else is filtered out, the root volume must stay listed.
    EXPECT_TRUE(listed.contains(QStorageInfo::root().rootPath())); // "/", or the system drive
    for (const QString& path : listed) {
        for (const char* system : {"/proc", "/sys", "/dev"}) {
            // The prefix check includes "/", so a path such as "/devices" is not taken for "/dev".
            EXPECT_FALSE(path == system || path.startsWith(QString::fromLatin1(system) + '/'))
                << path.toStdString();
        }
    }
}

TEST(DriveListTest, PickingAnotherDriveRaisesChange) {
    DriveListBox drives;
    const QString first = drives.drive();
    // Setting a new list keeps the chosen drive as long as that drive is still in the list; the
    // first volume here has no label.
    drives.setVolumes(
        {Volume{first, {}}, Volume{QStringLiteral("/zz-elsewhere"), QStringLiteral("label")}});
    EXPECT_EQ(drives.drive(), first) << "a new list keeps the chosen drive";
    QSignalSpy changes(&drives, &DriveListBox::changed);
    // Choosing another drive raises changed once; its text is the shown mount path, two spaces,
    // then the label in brackets.
    drives.setDrive(QStringLiteral("/zz-elsewhere"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(drives.drive(), QStringLiteral("/zz-elsewhere"));
    EXPECT_EQ(drives.currentText(),
              shown(QStringLiteral("/zz-elsewhere")) + QStringLiteral("  [label]"));
}

} // namespace
