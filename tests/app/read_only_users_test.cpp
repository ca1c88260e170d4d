// Read-only commands run by another user than the register's owner, as in an
// office where a clerk may read the register but only the scanning
// workstations write it: check and verify work, and leave nothing behind that
// would stop the owner's next intake (an SQLite register in WAL mode keeps
// files beside it that a reader would otherwise make, owned by the reader).
#include "support/test_support.h"
#include "support/tiff_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oplever;
using namespace oplever::test;

namespace {

constexpr char kOwner[] = "daemon";
constexpr char kReader[] = "nobody";

uid_t uidOf(const char* user) {
    const passwd* entry = ::getpwnam(user);
    return entry != nullptr ? entry->pw_uid : uid_t(-1);
}

void chown(const QString& path, const char* user) {
    const passwd* entry = ::getpwnam(user);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), entry->pw_uid, entry->pw_gid), 0)
        << path.toStdString();
}

void chmod(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

class ReadOnlyUsersTest : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0 ||
            QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty() ||
            uidOf(kOwner) == uid_t(-1) || uidOf(kReader) == uid_t(-1)) {
            GTEST_SKIP() << "needs root, runuser and the users daemon and nobody";
        }
        chmod(work.path(), 0755);
        program = opleverForOtherUsers(work.path());
        ASSERT_FALSE(program.isEmpty());
        // The owner's folders: the reader may read them, not write them.
        for (const QString& folder : {data, exportRoot, scans, moreScans}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            chown(folder, kOwner);
            chmod(folder, 0755);
        }
        putScan(scans + QStringLiteral("/100_0001.TIF"), QStringLiteral("first"));
        putScan(moreScans + QStringLiteral("/100_0002.TIF"), QStringLiteral("second"));
        const ProcessResult made = as(kOwner, {"init-register"});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const ProcessResult intake = as(kOwner, {"intake", scans});
        ASSERT_EQ(intake.exitCode, 0) << intake.err.toStdString();
    }

    void putScan(const QString& path, const QString& content) {
        writeScan(path, makeScan(ScanKind::BilevelG4, content));
        chown(path, kOwner);
    }

    // Runs the built oplever as `user`, on this test's register and folders.
    ProcessResult as(const char* user, const QStringList& arguments) const {
        return runProgram(QStringLiteral("runuser"),
                          QStringList{"-u", QString::fromLatin1(user), "--", program, "--register",
                                      data + QStringLiteral("/Zwm_tek.sqlite"), "--data-dir", data,
                                      "--export-root", exportRoot, "--settle", "0"} +
                              arguments);
    }

    // The reader's check and verify, which must both succeed.
    void readAsReader() const {
        const ProcessResult check = as(kReader, {"check", moreScans});
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
        EXPECT_TRUE(check.out.startsWith("new\t")) << check.out.toStdString();
        const ProcessResult verify = as(kReader, {"verify", "00"});
        EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
        EXPECT_TRUE(verify.out.startsWith("ok\t")) << verify.out.toStdString();
    }

    // Files in the register's folder that the reader owns.
    QStringList readersFiles() const {
        QStringList owned;
        for (const QFileInfo& entry : QDir(data).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (entry.ownerId() == uidOf(kReader)) {
                owned << entry.fileName();
            }
        }
        return owned;
    }

    void ownerTakesInAgain() const {
        const ProcessResult intake = as(kOwner, {"intake", moreScans});
        EXPECT_EQ(intake.exitCode, 0) << intake.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(moreScans + QStringLiteral("/100_0002.TIF")));
    }

    TempFolder work;
    QString program;
    const QString data = work / QStringLiteral("data");
    const QString exportRoot = work / QStringLiteral("export");
    const QString scans = work / QStringLiteral("scans");
    const QString moreScans = work / QStringLiteral("more");
};

TEST_F(ReadOnlyUsersTest, AReaderWithoutWriteAccessToTheFolderChecksAndVerifies) {
    readAsReader();
    EXPECT_EQ(readersFiles().join(QStringLiteral(", ")).toStdString(), "");
    ownerTakesInAgain();
}

TEST_F(ReadOnlyUsersTest, AReaderWhoCouldWriteTheFolderLeavesNothingThatStopsTheOwner) {
    chmod(data, 0777);
    readAsReader();
    EXPECT_EQ(readersFiles().join(QStringLiteral(", ")).toStdString(), "");
    ownerTakesInAgain();
}

TEST_F(ReadOnlyUsersTest, AReaderBesideTheOwnersOpenConnectionReadsItsLog) {
    // The owner has the register open and has stored a record that stands
    // only in the write-ahead log so far: the reader reads it through the
    // log and its index, owned by the owner, and makes nothing of its own.
    chmod(data, 0777);
    const QString log = data + QStringLiteral("/Zwm_tek.sqlite-wal");
    QProcess holder;
    holder.start(QStringLiteral("runuser"),
                 {"-u", kOwner, "--", "sqlite3", data + QStringLiteral("/Zwm_tek.sqlite")});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("PRAGMA wal_autocheckpoint=0;\n"
                 "INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) "
                 "VALUES ('100_0002.TIF', '00');\n");
    ASSERT_TRUE(holder.waitForBytesWritten());
    // Its output waits in a pipe's buffer: the log's growth shows the insert.
    for (int waited = 0; waited < 300 && QFileInfo(log).size() == 0; ++waited) {
        QThread::msleep(100);
    }
    ASSERT_GT(QFileInfo(log).size(), 0);
    const ProcessResult check = as(kReader, {"check", moreScans});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.startsWith("registered\t")) << check.out.toStdString();
    holder.closeWriteChannel();
    holder.waitForFinished();
    EXPECT_EQ(readersFiles().join(QStringLiteral(", ")).toStdString(), "");
    const ProcessResult intake = as(kOwner, {"intake", moreScans});
    EXPECT_EQ(intake.exitCode, 0) << intake.err.toStdString();
    EXPECT_TRUE(intake.out.contains("Already registered: 1")) << intake.out.toStdString();
}

} // namespace
