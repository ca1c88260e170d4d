/*
 * Runs the built oplever's init-register command as a separate process and checks its exit codes
 * and what it prints, for a register in a data folder named by OPLEVER_DATA_DIR, for a PostgreSQL
 * register given with --register, and for wrong arguments. Each creating case opens the new
 * register, expects it to hold no drawings, then runs the command a second time and expects exit
 * code 1.
 */
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;

namespace {

TEST(InitRegisterCommand, CreatesTheDefaultRegisterInTheDataFolderThenRefusesToRepeat) {
    TempFolder folder;
    const QString dataDir = folder / QStringLiteral("data/inn");
    QProcessEnvironment env;
    env.insert(QStringLiteral("OPLEVER_DATA_DIR"), dataDir);
    // OPLEVER_REGISTER is set empty, so the register goes to its default place, Zwm_tek.sqlite in
    // the data folder, as the checks below expect.
    env.insert(QStringLiteral("OPLEVER_REGISTER"), QString());

    // A data folder that is not there (a share not mounted) is never made.
    const auto refused = runOplever({QStringLiteral("init-register")}, env);
    // The refusal names the folder on standard error, and not even its parent "data" is created.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(dataDir.toUtf8())) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder / QStringLiteral("data")));

    // Only once the folder exists does the same command succeed and print the new file's path.
    ASSERT_TRUE(QDir().mkpath(dataDir));
    const auto created = runOplever({QStringLiteral("init-register")}, env);
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    const QString file = dataDir + QStringLiteral("/Zwm_tek.sqlite");
    EXPECT_TRUE(created.out.contains(file.toUtf8())) << created.out.toStdString();
    ASSERT_TRUE(QFileInfo(file).isFile());
    RegisterLocation location;
    location.sqlitePath = file;
    // The file is opened through the library directly, not through the command, and must hold zero
    // drawings.
    EXPECT_EQ(Register::open(location)->drawingCount(), 0);

    // A register that is already there is not made again: the repeat exits 1.
    const auto again = runOplever({QStringLiteral("init-register")}, env);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.startsWith("Failure 16: ")) << again.err.toStdString();
}

TEST(InitRegisterCommand, CreatesAPostgresRegisterWithoutShowingThePassword) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    ScratchRegister scratch(Engine::Postgres, false);
    // The location text carries the password, but the location the command prints must show *** in
    // its place.
    const auto result = runOplever({QStringLiteral("--register"), scratch.locationText(), QStringLiteral("init-register")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_FALSE(result.out.contains(scratch.location().password.toUtf8())) << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("***"));
    EXPECT_EQ(scratch.open()->drawingCount(), 0);

    // The failing repeat must not reveal the password in its error either.
    const auto again = runOplever({QStringLiteral("--register"), scratch.locationText(), QStringLiteral("init-register")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_FALSE(again.err.contains(scratch.location().password.toUtf8()));
}

// Wrong arguments exit 2, which keeps them apart from the 1 of a refused command; --help exits 0
// and lists init-register.
TEST(InitRegisterCommand, UsageErrorsExitWithTwo) {
    EXPECT_EQ(runOplever({QStringLiteral("init-register"), QStringLiteral("extra")}).exitCode, 2);
    EXPECT_EQ(runOplever({QStringLiteral("--no-such-option")}).exitCode, 2);
    const auto help = runOplever({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("init-register"));
}

} // namespace
