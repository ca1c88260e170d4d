/*
 * Tests the platform layer directly on disk: creating, writing, flushing and reading at offsets;
 * moving without replacing and replacing; temporary files, locks, making folders and reading them.
 * All calls take native byte paths made by platform::nativePath. Most return 0 or an errno value,
 * while the open calls return a descriptor, or -1 with the cause left in their error argument.
 * entriesOf reads a folder to its end through FolderReader and checks, after a step, that no
 * leftover entry remains.
 */
#include "common/platform/disk_flush.h"
#include "common/platform/files.h"
#include "common/platform/folder_reader.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <cerrno>

using namespace oplever;
using namespace oplever::test;

namespace {

// Every byte value, and the ones a text mode would change: CR LF, a lone LF, ^Z.
QByteArray allBytes() {
    // The 9-byte prefix puts the sequences a text mode would change first, then all 256 values
    // follow, zero included, for 265 bytes. Appending with += char keeps the zero byte, which a
    // literal passed to QByteArray would end at.
    QByteArray bytes("\r\n\n\x1a end\r");
    for (int i = 0; i < 256; ++i) {
        bytes += char(i);
    }
    return bytes;
}

QByteArray native(const QString& path) {
    return platform::nativePath(path);
}

QStringList entriesOf(const QString& folder) {
    // Both open and the final error() must report 0, so a read that stops early fails the calling
    // test. The expected lists hold no . or .., so the reader must not give them. The names are
    // sorted so the comparison does not depend on the reader's order.
    platform::FolderReader reader;
    EXPECT_EQ(reader.open(native(folder)), 0);
    QStringList names;
    platform::FolderEntry entry;
    while (reader.next(entry)) {
        names << platform::pathFromNative(entry.name);
    }
    EXPECT_EQ(reader.error(), 0);
    names.sort();
    return names;
}

// Names a scanning office meets, among them ones outside any ANSI code page.
const QString kNames[] = {
    QStringLiteral("12_345.TIF"),
    QStringLiteral("tekening met spatie.TIF"),
    QString::fromUtf8("Straße-ÆØÅ.TIF"),
    QString::fromUtf8("Ωμέγα-中文-😀.TIF"),
};

} // namespace

TEST(Platform, FilesKeepEveryByteAndEveryNameThroughCreateWriteReadListAndMove) {
    // Each name gets fresh folders, so the listing sees that one file alone.
    for (const QString& name : kNames) {
        SCOPED_TRACE(name.toStdString());
        TempFolder from;
        TempFolder to;
        const QByteArray bytes = allBytes();
        int error = -1;
        const int fd = platform::createFile(native(from / name), false, false, error);
        ASSERT_GE(fd, 0) << platform::errorText(error).toStdString();
        // writeAll returns 0 only when all bytes were written. Flush and close are each checked
        // before Qt reads the file back.
        ASSERT_EQ(platform::writeAll(fd, bytes.constData(), std::size_t(bytes.size())), 0);
        ASSERT_EQ(platform::flushFile(fd), 0);
        ASSERT_EQ(platform::closeFile(fd), 0);
        EXPECT_EQ(readFile(from / name), bytes);
        // The listing must give back the very same name, so names outside any single code page
        // survive the trip through the native form.
        EXPECT_EQ(entriesOf(from.path()), QStringList{name});

        platform::FileStatus status;
        ASSERT_EQ(platform::statusOfPath(native(from / name), false, status), 0);
        EXPECT_TRUE(status.regular);
        EXPECT_FALSE(status.link);
        // The size must be the 265 bytes written, with the entry a regular file and not a link.
        EXPECT_EQ(status.size, std::uint64_t(bytes.size()));

        // After the move only the destination holds the file. readAt takes a buffer, a count and a
        // file offset, and returns the count read.
        ASSERT_EQ(platform::moveWithoutReplacing(native(from / name), native(to / name)), 0);
        EXPECT_FALSE(QFileInfo::exists(from / name));
        const int in = platform::openForReading(native(to / name), error);
        ASSERT_GE(in, 0);
        // The buffer has ten spare bytes, so the first read can land three bytes in and still fit.
        QByteArray back(bytes.size() + 10, '\0');
        EXPECT_EQ(platform::readAt(in, back.data() + 3, std::size_t(bytes.size()), 0),
                  bytes.size());
        EXPECT_EQ(back.mid(3, bytes.size()), bytes);
        // Reading four bytes at size minus 4 gives the last four bytes. A read that starts exactly
        // at the end returns 0 rather than a failure.
        EXPECT_EQ(platform::readAt(in, back.data(), 4, std::uint64_t(bytes.size()) - 4), 4);
        EXPECT_EQ(back.left(4), bytes.right(4));
        EXPECT_EQ(platform::readAt(in, back.data(), 4, std::uint64_t(bytes.size())), 0);
        platform::closeFile(in);
    }
}

TEST(Platform, AMoveNeverReplacesAFileAndAReplaceDoes) {
    TempFolder folder;
    writeFile(folder / QStringLiteral("scan.TIF"), "new");
    writeFile(folder / QStringLiteral("taken.TIF"), "old");
    // A taken target name gives EEXIST, and neither file's contents change.
    EXPECT_EQ(platform::moveWithoutReplacing(native(folder / QStringLiteral("scan.TIF")),
                                             native(folder / QStringLiteral("taken.TIF"))),
              EEXIST);
    EXPECT_EQ(readFile(folder / QStringLiteral("scan.TIF")), "new");
    EXPECT_EQ(readFile(folder / QStringLiteral("taken.TIF")), "old");
    // Where names keep their case, TAKEN.tif would be a different, free name, so this check runs
    // only where case is ignored.
    if (platform::namesIgnoreCase()) {
        // NTFS: a name differing only in case is the same name.
        EXPECT_EQ(platform::moveWithoutReplacing(native(folder / QStringLiteral("scan.TIF")),
                                                 native(folder / QStringLiteral("TAKEN.tif"))),
                  EEXIST);
        EXPECT_EQ(readFile(folder / QStringLiteral("taken.TIF")), "old");
    }
    // A missing source gives ENOENT.
    EXPECT_EQ(platform::moveWithoutReplacing(native(folder / QStringLiteral("gone.TIF")),
                                             native(folder / QStringLiteral("new.TIF"))),
              ENOENT);

    // replaceFile does overwrite: taken.TIF gets scan.TIF's contents and scan.TIF is gone, leaving
    // one entry.
    EXPECT_EQ(platform::replaceFile(native(folder / QStringLiteral("scan.TIF")),
                                    native(folder / QStringLiteral("taken.TIF"))),
              0);
    EXPECT_EQ(readFile(folder / QStringLiteral("taken.TIF")), "new");
    EXPECT_EQ(entriesOf(folder.path()), QStringList{QStringLiteral("taken.TIF")});
}

TEST(Platform, AFileMadeNewRefusesATakenNameAndATemporaryOneGetsItsOwn) {
    TempFolder folder;
    writeFile(folder / QStringLiteral("list.txt"), "earlier");
    int error = 0;
    // With both flags false, createFile refuses an existing name: it returns -1, sets the error to
    // EEXIST and keeps the earlier contents.
    EXPECT_EQ(
        platform::createFile(native(folder / QStringLiteral("list.txt")), false, false, error), -1);
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(readFile(folder / QStringLiteral("list.txt")), "earlier");

    // createTemporaryFile fills the trailing XXXXXX of the array in place. That is why first and
    // second are passed as modifiable copies of one template and start out equal.
    QByteArray first = native(folder / QStringLiteral(".part-XXXXXX"));
    QByteArray second = first;
    const int a = platform::createTemporaryFile(first, error);
    const int b = platform::createTemporaryFile(second, error);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Two calls from the same template must give different names, and the placeholder must be
    // replaced.
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.endsWith("XXXXXX"));
    // Open files can be renamed and removed, as the journal and the move need.
    EXPECT_EQ(platform::replaceFile(first, native(folder / QStringLiteral("kept"))), 0);
    EXPECT_EQ(platform::removeFile(second), 0);
    platform::closeFile(a);
    platform::closeFile(b);
    // kept is the renamed first temporary file and the second was removed while still open, so
    // only these two names remain.
    EXPECT_EQ(entriesOf(folder.path()),
              (QStringList{QStringLiteral("kept"), QStringLiteral("list.txt")}));
}

TEST(Platform, ALockHoldsAgainstAnotherOpenButLeavesItsBytesReadable) {
    TempFolder folder;
    const QString path = folder / QStringLiteral("run.journal");
    int error = 0;
    // The file is created with both flags set and is written before the lock is taken.
    const int holder = platform::createFile(native(path), true, true, error);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(platform::writeAll(holder, "S 1\n", 4), 0);
    ASSERT_EQ(platform::lockFile(holder, true), 0);

    const int other = platform::openForReading(native(path), error);
    ASSERT_GE(other, 0);
    // Another descriptor's lock attempt returns EWOULDBLOCK at once instead of waiting, yet readAt
    // still reads the locked bytes.
    EXPECT_EQ(platform::lockFile(other, false), EWOULDBLOCK);
    char line[4] = {};
    EXPECT_EQ(platform::readAt(other, line, 4, 0), 4);
    EXPECT_EQ(QByteArray(line, 4), "S 1\n");

    platform::closeFile(holder);
    // Closing the holder's descriptor releases its lock, so the same attempt now returns 0.
    EXPECT_EQ(platform::lockFile(other, false), 0);
    platform::closeFile(other);
}

TEST(Platform, FoldersAreMadeOnceAndReadWithTheKindOfEachEntry) {
    TempFolder folder;
    EXPECT_EQ(platform::makeFolder(native(folder / QStringLiteral("07")), false), 0);
    // A second makeFolder on the same path returns EEXIST rather than 0.
    EXPECT_EQ(platform::makeFolder(native(folder / QStringLiteral("07")), false), EEXIST);
    writeFile(folder / QStringLiteral("a.TIF"), "x");
    platform::FolderReader reader;
    ASSERT_EQ(reader.open(native(folder.path())), 0);
    QMap<QString, platform::EntryType> kinds;
    platform::FolderEntry entry;
    // Each entry carries its kind. Exactly two entries are expected, so . and .. are not given.
    while (reader.next(entry)) {
        kinds.insert(platform::pathFromNative(entry.name), entry.type);
    }
    EXPECT_EQ(kinds.value(QStringLiteral("07")), platform::EntryType::Folder);
    EXPECT_EQ(kinds.value(QStringLiteral("a.TIF")), platform::EntryType::File);
    EXPECT_EQ(kinds.size(), 2);

    platform::FolderReader missing;
    // A missing folder is reported as ENOENT by open. statusOfPath reports ENOENT too and leaves
    // exists false.
    EXPECT_EQ(missing.open(native(folder / QStringLiteral("gone"))), ENOENT);
    platform::FileStatus status;
    EXPECT_EQ(platform::statusOfPath(native(folder / QStringLiteral("gone")), true, status),
              ENOENT);
    EXPECT_FALSE(status.exists);
}
