/*
 * Tests the folder listing functions against real folders: listMatchingFiles picks the files of
 * one folder, links that reach a file included, whose names match a wildcard without regard to
 * case, and reports the sorted names, the entries to look at again as links and the names that are
 * not UTF-8; listSubfolders gives the full paths of visible subfolders. Each test fills its own
 * TempFolder with writeFile, mkdir or links and compares the returned lists. The failure test
 * passes failingReader as the DirectoryReader, steered by the file-level counter
 * entriesBeforeFailure, which must be set before every listing.
 */
#include "common/failure.h"
#include "common/folder_listing.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// Names that differ only in case and symbolic links: POSIX file systems.
#ifndef _WIN32
TEST(FolderListing, FilesMatchThePatternWithoutRegardToCaseSortedByName) {
    // The folder also holds a directory, a link to b.TIF and a link to nowhere, all with matching
    // names: only the link that reaches a file may be listed. a.TIF and A.tif can stand side by
    // side only where names keep their case.
    TempFolder folder;
    for (const char* name :
         {"b.TIF", "A.tif", "c.Tif", "d.tiff", "e.TIF.bak", ".hidden.TIF", "x.txt", "a.TIF"}) {
        // d.tiff, e.TIF.bak and x.txt fail by their ending and .hidden.TIF is left out as hidden,
        // so four of these eight names reach the list.
        writeFile(folder / QString::fromUtf8(name), "x");
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.TIF")));
    ASSERT_TRUE(QFile::link(folder / QStringLiteral("b.TIF"), folder / QStringLiteral("link.TIF")));
    ASSERT_TRUE(
        QFile::link(folder / QStringLiteral("nowhere"), folder / QStringLiteral("dangling.TIF")));

    const FileList list = listMatchingFiles(folder.path(), QString::fromLatin1(kScanPattern));
    EXPECT_EQ(list.folder, folder.path());
    EXPECT_EQ(list.names, (QStringList{"A.tif", "a.TIF", "b.TIF", "c.Tif", "link.TIF"}));
    // The move looks again at what may be a link; plain files need no second look.
    EXPECT_EQ(list.mayBeLinks, (QSet<QString>{"link.TIF"}));
    // The eight names taken by "*" are the seven visible files plus link.TIF; .hidden.TIF,
    // folder.TIF and dangling.TIF stay out even when the pattern accepts any name.
    EXPECT_EQ(listMatchingFiles(folder.path(), QStringLiteral("*")).names.size(), 8);
    // The ? stands for exactly one character, so link.TIF, whose stem has four, drops out, while
    // the case-blind match still takes both A.tif and a.TIF.
    EXPECT_EQ(listMatchingFiles(folder.path(), QStringLiteral("?.tif")).names,
              (QStringList{"A.tif", "a.TIF", "b.TIF", "c.Tif"}));
}

#else
TEST(FolderListing, FilesMatchThePatternWithoutRegardToCaseSortedByName) {
    // a.TIF is not written here because the file system would take it as A.tif, and no links are
    // made, so mayBeLinks must stay empty.
    TempFolder folder;
    for (const char* name :
         {"b.TIF", "A.tif", "c.Tif", "d.tiff", "e.TIF.bak", ".hidden.TIF", "x.txt"}) {
        writeFile(folder / QString::fromUtf8(name), "x");
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.TIF")));
    const FileList list = listMatchingFiles(folder.path(), QString::fromLatin1(kScanPattern));
    EXPECT_EQ(list.names, (QStringList{"A.tif", "b.TIF", "c.Tif"}));
    EXPECT_TRUE(list.mayBeLinks.isEmpty());
    EXPECT_EQ(listMatchingFiles(folder.path(), QStringLiteral("?.tif")).names,
              (QStringList{"A.tif", "b.TIF", "c.Tif"}));
}
#endif

// "*.TIF" is matched by its ending, "**.TIF" by the general expression: the
// two must accept the same names, letters beyond ASCII included.
TEST(FolderListing, AnEndingPatternAcceptsWhatTheGeneralMatchAccepts) {
    TempFolder folder;
    // The names mix endings that differ only in case, endings holding bytes beyond ASCII, a
    // doubled dot, a space in place of the dot and a name that is the ending alone.
    for (const char* name : {"a.TIF", "b.tif", "\xc3\xa9.Tif",
                             "c.T\xc4\xb0"
                             "F",
                             "d.t\xc4\xb1"
                             "f",
                             "e.TIFF", "TIF", ".TIF.x", "f.\xe2\x84\xaaIF", "g..tif", "h tif"}) {
        writeFile(folder / QString::fromUtf8(name), "x");
    }
    // With the empty ending "*" is compared with "**". Each ending must match at least one name,
    // so the two lists cannot be equal merely by both being empty.
    for (const QString& ending :
         {QStringLiteral(".TIF"), QStringLiteral("tif"), QStringLiteral("")}) {
        SCOPED_TRACE(ending.toStdString());
        const QStringList general =
            listMatchingFiles(folder.path(), QStringLiteral("**") + ending).names;
        EXPECT_EQ(listMatchingFiles(folder.path(), QLatin1Char('*') + ending).names, general);
        EXPECT_FALSE(general.isEmpty());
    }
    EXPECT_EQ(listMatchingFiles(folder.path(), QStringLiteral("*.TIF")).names,
              (QStringList{"a.TIF", "b.tif", "g..tif", QString::fromUtf8("\xc3\xa9.Tif")}));
}

// Windows keeps names in UTF-16: none there is undecodable.
#ifndef _WIN32
TEST(FolderListing, NamesThatAreNotUtf8AreSetApartShowingTheirBytes) {
    TempFolder folder;
    const QByteArray native = QFile::encodeName(folder.path());
    for (const QByteArray& name : {QByteArray("12\xff_3456.TIF"), QByteArray("\xe9t\xc3\xa9.TIF"),
                                   QByteArray("111_1111.TIF")}) {
        // The files are made with the raw open call on the native byte path, so the bytes that are
        // not valid UTF-8 reach the disk unchanged.
        const int fd = ::open((native + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // The valid name goes to names. Each undecodable one goes to undecodable, with every bad byte
    // written as a backslash, an x and two hex digits, and the valid UTF-8 around it still
    // decoded, as the second expected entry shows.
    const FileList list = listMatchingFiles(folder.path(), QStringLiteral("*.TIF"));
    EXPECT_EQ(list.names, QStringList{"111_1111.TIF"});
    EXPECT_EQ(list.undecodable,
              (QStringList{"12\\xff_3456.TIF", QString::fromUtf8("\\xe9t\xc3\xa9.TIF")}));
    for (const QByteArray& name :
         {QByteArray("12\xff_3456.TIF"), QByteArray("\xe9t\xc3\xa9.TIF")}) {
        ::unlink((native + '/' + name).constData()); // QTemporaryDir cannot remove them
    }
}

#endif

TEST(FolderListing, SubfoldersAreFullPathsSortedWithHiddenLeftOut) {
    TempFolder folder;
    for (const char* name : {"k2", "K1", "a", ".git"}) {
        ASSERT_TRUE(QDir(folder.path()).mkdir(QString::fromUtf8(name)));
    }
    writeFile(folder / QStringLiteral("file"), "x");
    // Subfolders are sorted without regard to case, giving a, K1, k2; in plain byte order K1 would
    // come before a. .git is left out as hidden, and the file is not a folder.
    EXPECT_EQ(listSubfolders(folder.path()),
              (QStringList{folder / QStringLiteral("a"), folder / QStringLiteral("K1"),
                           folder / QStringLiteral("k2")}));
    // A folder without subfolders gives an empty list, not a failure.
    EXPECT_EQ(listSubfolders(folder / QStringLiteral("a")), QStringList());
}

// Entries the next failingReader call still gives before it fails.
int entriesBeforeFailure = 0;

// Gives the folder's first entries, then fails as a share that drops out does.
bool failingReader(platform::FolderReader& reader, platform::FolderEntry& entry) {
    // The counter is decremented after the test. With 5 set, the first five calls pass through to
    // the real reader and the sixth fails; with 0, the first call fails.
    if (entriesBeforeFailure-- > 0) {
        return reader.next(entry);
    }
    // EIO is the cause that the failure text must name as Input/output error.
    reader.stopWithError(EIO);
    return false;
}

TEST(FolderListing, AFolderThatCannotBeReadToItsEndIsAFailureNamingItAndTheCause) {
    TempFolder folder;
    // Four subfolders and four files make eight entries, more than the five that the part-way case
    // lets through, so both listings fail in the middle of the read.
    for (const char* name : {"a", "b", "c", "d"}) {
        ASSERT_TRUE(QDir(folder.path()).mkdir(QString::fromLatin1(name)));
        writeFile(folder / (QString::fromLatin1(name) + QStringLiteral(".TIF")), "x");
    }
    struct Case {
        const char* name;
        QString folder;
        int entriesBeforeFailure; // -1: the real reader
        QString cause;
    };
    // The missing folder uses the real reader, so it fails on opening with ENOENT; the other two
    // cases read the existing folder and fail while reading.
    const Case cases[] = {
        {"missing", folder / QStringLiteral("gone"), -1,
         QStringLiteral("No such file or directory")},
        {"fails at once", folder.path(), 0, QStringLiteral("Input/output error")},
        {"fails part-way", folder.path(), 5, QStringLiteral("Input/output error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DirectoryReader read =
            c.entriesBeforeFailure < 0 ? platform::readNextEntry : failingReader;
        const std::function<void()> listings[] = {
            [&] { listSubfolders(c.folder, read); },
            [&] { listMatchingFiles(c.folder, QString::fromLatin1(kScanPattern), read); },
        };
        for (const auto& list : listings) {
            // The counter is reset for each listing because the previous one has used it up: in
            // the part-way case the second listing would otherwise start below zero and fail on
            // its first entry.
            entriesBeforeFailure = c.entriesBeforeFailure;
            const auto failure = failureOf(list);
            ASSERT_TRUE(failure) << "gave a list";
            EXPECT_EQ(failure->code(), FailureCode::FolderUnreadable);
            // The text must name the folder in its quoted form and give the system's words for the
            // cause.
            EXPECT_TRUE(failure->text().contains(quoted(c.folder)))
                << failure->text().toStdString();
            EXPECT_TRUE(failure->text().contains(c.cause)) << failure->text().toStdString();
        }
    }
}

TEST(FolderListing, JoinPathAddsOneSeparator) {
    // A root that already ends in a separator gets none added: "/" and "a.TIF" make "/a.TIF", not
    // "//a.TIF".
    EXPECT_EQ(joinPath(QStringLiteral("/"), QStringLiteral("a.TIF")), QStringLiteral("/a.TIF"));
    EXPECT_EQ(joinPath(QStringLiteral("/scans"), QStringLiteral("a.TIF")),
              QStringLiteral("/scans/a.TIF"));
}

} // namespace
