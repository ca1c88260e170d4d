#include "common/failure.h"
#include "common/folder_listing.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

TEST(FolderListing, FilesMatchThePatternWithoutRegardToCaseSortedByName) {
    TempFolder folder;
    for (const char* name : {"b.TIF", "A.tif", "c.Tif", "d.tiff", "e.TIF.bak", ".hidden.TIF", "x.txt", "a.TIF"}) {
        writeFile(folder / QString::fromUtf8(name), "x");
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.TIF")));
    ASSERT_TRUE(QFile::link(folder / QStringLiteral("b.TIF"), folder / QStringLiteral("link.TIF")));
    ASSERT_TRUE(QFile::link(folder / QStringLiteral("nowhere"), folder / QStringLiteral("dangling.TIF")));

    const FileList list = listMatchingFiles(folder.path(), QString::fromLatin1(kScanPattern));
    EXPECT_EQ(list.folder, folder.path());
    EXPECT_EQ(list.names, (QStringList{"A.tif", "a.TIF", "b.TIF", "c.Tif", "link.TIF"}));
    EXPECT_EQ(listMatchingFiles(folder.path(), QStringLiteral("*")).names.size(), 8);
    EXPECT_EQ(listMatchingFiles(folder.path(), QStringLiteral("?.tif")).names, (QStringList{"A.tif", "a.TIF", "b.TIF", "c.Tif"}));
}

TEST(FolderListing, SubfoldersAreFullPathsSortedWithHiddenLeftOut) {
    TempFolder folder;
    for (const char* name : {"k2", "K1", "a", ".git"}) {
        ASSERT_TRUE(QDir(folder.path()).mkdir(QString::fromUtf8(name)));
    }
    writeFile(folder / QStringLiteral("file"), "x");
    EXPECT_EQ(listSubfolders(folder.path()),
              (QStringList{folder / QStringLiteral("a"), folder / QStringLiteral("K1"), folder / QStringLiteral("k2")}));
    EXPECT_EQ(listSubfolders(folder / QStringLiteral("a")), QStringList());
}

TEST(FolderListing, UnreadableFolderIsAFailureNamingIt) {
    TempFolder folder;
    const QString missing = folder / QStringLiteral("gone");
    for (auto list : {+[](const QString& f) { listSubfolders(f); },
                      +[](const QString& f) { listMatchingFiles(f, QStringLiteral("*.TIF")); }}) {
        try {
            list(missing);
            ADD_FAILURE() << "listed a missing folder";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::FolderUnreadable);
            EXPECT_TRUE(failure.text().contains(missing));
        }
    }
}

TEST(FolderListing, JoinPathAddsOneSeparator) {
    EXPECT_EQ(joinPath(QStringLiteral("/"), QStringLiteral("a.TIF")), QStringLiteral("/a.TIF"));
    EXPECT_EQ(joinPath(QStringLiteral("/scans"), QStringLiteral("a.TIF")), QStringLiteral("/scans/a.TIF"));
}

} // namespace
