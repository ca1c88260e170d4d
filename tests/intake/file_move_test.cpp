/*
 * Checks intake::moveFileInto twice, once with the scan folder on the export folder's file system
 * and once on another. In both, the file must arrive with its bytes, permission bits and
 * modification time and leave no other entry in the export folder. It must also never overwrite a
 * file already there, and name the cause when the source or the export folder is missing. A second
 * suite, across file systems only, lowers the process's file size limit so the copy fails
 * part-way, and checks that the source stays and nothing is left behind. Each test gets a fresh
 * export folder "13" under a TempFolder and a source folder K12 under a QTemporaryDir.
 */
#include "intake/file_move.h"
#include "intake_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// Where the scan folder lies relative to the export folder; each value runs the whole FileMoveTest
// suite once.
enum class Placement { SameFileSystem, AcrossFileSystems };

// Turns the parameter into the instance's name suffix, so results read SameFileSystem or
// AcrossFileSystems rather than an index.
std::string placementName(const testing::TestParamInfo<Placement>& info) {
    return info.param == Placement::SameFileSystem ? "SameFileSystem" : "AcrossFileSystems";
}

// Everything in a folder, hidden entries included: a left-over temporary shows here.
QStringList allEntries(const QString& folder) {
    // QDir::System also lists entries such as sockets or broken links, so nothing left behind
    // escapes the comparison; sorting by name makes the list comparable with a QStringList.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class FileMoveTest : public testing::TestWithParam<Placement> {
  protected:
    // Both branches assert the device numbers, so the two placements really differ and a
    // cross-device case cannot pass as a same-device one.
    void SetUp() override {
        exportpad = exportRoot / QStringLiteral("13");
        ASSERT_TRUE(QDir().mkpath(exportpad));
        if (GetParam() == Placement::SameFileSystem) {
            sourceHolder = std::make_unique<QTemporaryDir>();
            ASSERT_EQ(deviceOf(sourceHolder->path()), deviceOf(exportpad));
        } else {
            QString reason;
            sourceHolder = folderOnOtherFileSystem(exportpad, reason);
            if (!sourceHolder) {
                // GTEST_SKIP inside SetUp also skips the test body.
                GTEST_SKIP() << reason.toStdString();
            }
            ASSERT_NE(deviceOf(sourceHolder->path()), deviceOf(exportpad));
        }
        // sourceHolder owns the folder, so K12 and its contents are removed when the fixture ends.
        scans = sourceHolder->path() + QStringLiteral("/K12");
        ASSERT_TRUE(QDir().mkpath(scans));
    }

    TempFolder exportRoot;
    QString exportpad;
    std::unique_ptr<QTemporaryDir> sourceHolder;
    QString scans;
};

TEST_P(FileMoveTest, MovesTheFileWithItsBytesModeAndTime) {
    const QString name = QStringLiteral("B123_4567.TIF");
    // Larger than one copy block, so a copy takes several rounds.
    QByteArray content = scanBytes(name);
    // Each round appends at most the first 7919 bytes of what is there, so the size ends between 3
    // MiB + 17 and 7918 bytes past that.
    while (content.size() < 3 * 1024 * 1024 + 17) {
        content += content.left(7919);
    }
    writeFile(scans + QLatin1Char('/') + name, content);
    const QByteArray source = QFile::encodeName(scans + QLatin1Char('/') + name);
    // Set explicitly, so the checks below compare against known values rather than whatever a
    // fresh file gets.
    ASSERT_EQ(::chmod(source.constData(), 0640), 0);
    // times[0] is the access time and times[1] the modification time; only the latter is checked
    // below, and only to the second.
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'100'000'000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.constData(), times, 0), 0);

    intake::moveFileInto(scans, name, exportpad);

    EXPECT_FALSE(QFileInfo::exists(scans + QLatin1Char('/') + name));
    EXPECT_EQ(readFile(exportpad + QLatin1Char('/') + name), content);
    // The moved file is the only entry, so no temporary copy is left beside it.
    EXPECT_EQ(allEntries(exportpad), QStringList{name});
    struct stat moved {};
    ASSERT_EQ(::stat(QFile::encodeName(exportpad + QLatin1Char('/') + name).constData(), &moved),
              0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type
    // bits.
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1'100'000'000);
}

TEST_P(FileMoveTest, NeverReplacesAFileOfThatName) {
    const QString name = QStringLiteral("123_4567.TIF");
    putScan(scans + QLatin1Char('/') + name, QStringLiteral("new"));
    putScan(exportpad + QLatin1Char('/') + name, QStringLiteral("earlier"));

    const auto failure = failureOf([&] { intake::moveFileInto(scans, name, exportpad); });

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::MoveTargetExists);
    EXPECT_TRUE(failure->text().contains(quoted(name)));
    EXPECT_TRUE(failure->text().contains(QStringLiteral("a file of that name is there already")));
    // Both files keep their own content and no second entry appears in the export folder.
    EXPECT_EQ(readFile(scans + QLatin1Char('/') + name), scanBytes(QStringLiteral("new")));
    EXPECT_EQ(readFile(exportpad + QLatin1Char('/') + name), scanBytes(QStringLiteral("earlier")));
    EXPECT_EQ(allEntries(exportpad), QStringList{name});
}

TEST_P(FileMoveTest, NamesTheCauseWhenTheFileOrTheExportFolderIsGone) {
    const QString name = QStringLiteral("123_4567.TIF");
    // Nothing has been put in K12 yet, so the source name is missing.
    auto failure = failureOf([&] { intake::moveFileInto(scans, name, exportpad); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::MoveFailed);
    EXPECT_TRUE(failure->text().contains(QStringLiteral("no longer in its folder")))
        << failure->text().toStdString();

    putScan(scans + QLatin1Char('/') + name, name);
    // Now the source is in place but the export folder is gone; the source must survive the failed
    // move unchanged.
    ASSERT_TRUE(QDir(exportpad).removeRecursively());
    failure = failureOf([&] { intake::moveFileInto(scans, name, exportpad); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::MoveFailed);
    EXPECT_TRUE(failure->text().contains(QStringLiteral("the export folder does not exist")))
        << failure->text().toStdString();
    EXPECT_EQ(readFile(scans + QLatin1Char('/') + name), scanBytes(name));
}

INSTANTIATE_TEST_SUITE_P(Placements, FileMoveTest,
                         testing::Values(Placement::SameFileSystem, Placement::AcrossFileSystems),
                         placementName);

// Lowers this process's file size limit for one scope: writes beyond it fail
// with EFBIG, as a full disk would fail them.
class FileSizeLimit {
  public:
    // SIGXFSZ would otherwise end the process at the first write past the limit; ignored, that
    // write fails with EFBIG instead. Only the soft limit is lowered and the hard limit is kept,
    // so the destructor can raise it back.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit lowered{bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit is restored before the handler, so no write can pass the low limit once SIGXFSZ is
    // handled again.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// A separate suite so it can be instantiated with AcrossFileSystems only: the lowered limit stops
// only writes of file data, which a move within one file system need not make.
class CopyAcrossTest : public FileMoveTest {};

TEST_P(CopyAcrossTest, AFailedCopyLeavesNoTemporaryAndTheSourceInPlace) {
    const QString name = QStringLiteral("123_4567.TIF");
    QByteArray content = scanBytes(name);
    // 256 KiB on top of the scan's bytes, well past the 64 KiB limit, so the copy fails part-way.
    content.append(256 * 1024, 'x');
    writeFile(scans + QLatin1Char('/') + name, content);

    std::optional<Failure> failure;
    {
        // The inner scope lifts the limit before the checks below read files or the test writes
        // its output.
        const FileSizeLimit limit(64 * 1024);
        failure = failureOf([&] { intake::moveFileInto(scans, name, exportpad); });
    }

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::MoveFailed);
    EXPECT_TRUE(failure->text().contains(QStringLiteral("copying it failed")))
        << failure->text().toStdString();
    // Neither the partial copy nor a temporary under any name is left.
    EXPECT_EQ(allEntries(exportpad), QStringList());
    EXPECT_EQ(readFile(scans + QLatin1Char('/') + name), content);
}

INSTANTIATE_TEST_SUITE_P(Placements, CopyAcrossTest, testing::Values(Placement::AcrossFileSystems),
                         placementName);

} // namespace
