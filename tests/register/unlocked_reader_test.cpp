// A read-only SQLite connection to a register that no connection has open
// reads the file without locks and without making the files beside it; it
// must still see what a writer stores after it opened.
#include "support/test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

TEST(UnlockedReaderTest, SeesWhatAWriterStoresAfterItOpened) {
    ScratchRegister scratch(Engine::Sqlite);
    const QString path = scratch.location().sqlitePath;
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    Register::OpenOptions readOnly;
    readOnly.readOnly = true;
    const auto reader = Register::open(scratch.location(), readOnly);
    EXPECT_FALSE(reader->findDrawings({QStringLiteral("100_0001.TIF")}).front());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));

    // The writer's close, the last connection's, writes its log into the file.
    const auto writer = scratch.open();
    writer->addDrawing(drawing(QStringLiteral("100_0001.TIF"), QStringLiteral("00")));
    writer->close();

    const auto found = reader->findDrawings({QStringLiteral("100_0001.TIF")}).front();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->batchnummer, QStringLiteral("00"));
    EXPECT_EQ(reader->drawingCount(), 1);
    EXPECT_EQ(reader->batchNumbers().size(), 0u);
    reader->close();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
}

} // namespace
