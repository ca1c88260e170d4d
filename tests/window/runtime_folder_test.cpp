// The window's start without XDG_RUNTIME_DIR: the private per-user folder Qt
// would fall back to, made and set, and a folder there that is not private
// left for Qt to warn about.
#include "support/test_support.h"
#include "window/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace oplever;
using namespace oplever::test;

namespace {

// XDG_RUNTIME_DIR unset and TMPDIR pointed at a fresh folder for one test.
class RuntimeFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        savedTemp = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    void TearDown() override {
        savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR")
                              : qputenv("XDG_RUNTIME_DIR", savedRuntime);
        savedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemp);
    }

    TempFolder temp;
    QByteArray savedRuntime;
    QByteArray savedTemp;
};

mode_t modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

TEST_F(RuntimeFolderTest, APrivateFolderIsMadeAndSet) {
    SKIP_ON_WINDOWS("Qt keeps no runtime folder there");
    const QString folder = window::prepareRuntimeFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("runtime-")));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(folder));
    // Made once: a second start finds it and uses it again.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(window::prepareRuntimeFolder(), folder);
}

TEST_F(RuntimeFolderTest, AFolderOthersMayReadIsLeftForQtToWarnAbout) {
    SKIP_ON_WINDOWS("Qt keeps no runtime folder there");
    const QString folder = window::prepareRuntimeFolder();
    ASSERT_FALSE(folder.isEmpty());
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    EXPECT_TRUE(window::prepareRuntimeFolder().isEmpty());
    EXPECT_TRUE(qgetenv("XDG_RUNTIME_DIR").isEmpty());
    EXPECT_EQ(modeOf(folder), mode_t(0755)) << "someone's folder is never changed";
}

TEST_F(RuntimeFolderTest, ASetFolderIsKept) {
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_TRUE(window::prepareRuntimeFolder().isEmpty());
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/4242"));
}

} // namespace
