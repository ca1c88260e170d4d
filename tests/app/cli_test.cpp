/*
 * Checks parseCommandLine on lists of words: which command, folder, batch and overrides it yields
 * for lines it accepts, and that each malformed line gives a UsageError instead of an Invocation.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

using namespace oplever::app;

namespace {

// Splits on single spaces and drops empty parts, so a line given here can never hold an empty
// argument; the one case that needs one builds its list by hand.
QStringList words(const char* line) {
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Settings are taken both before and after the command, in both the separate-value form and the
// --key=value form.
TEST(CommandLine, ReadsCommandsAndSettings) {
    auto parsed =
        parseCommandLine(words("--register /r.sqlite intake /scans --batch 07 --export-root=/x"));
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
    auto invocation = std::get<Invocation>(parsed);
    EXPECT_EQ(invocation.command, Command::Intake);
    EXPECT_EQ(invocation.folder, QStringLiteral("/scans"));
    EXPECT_EQ(invocation.batch, QStringLiteral("07"));
    EXPECT_EQ(invocation.overrides.registerLocation, QStringLiteral("/r.sqlite"));
    EXPECT_EQ(invocation.overrides.exportRoot, QStringLiteral("/x"));

    // After --, a word starting with dashes is taken as the batch, not as an option.
    invocation = std::get<Invocation>(parseCommandLine(words("deliver -- --07")));
    EXPECT_EQ(invocation.command, Command::Deliver);
    EXPECT_EQ(invocation.batch, QStringLiteral("--07"));

    // An empty word still fills the batch place, giving an empty batch rather than a usage error.
    invocation = std::get<Invocation>(parseCommandLine(QStringList{"deliver", ""}));
    EXPECT_EQ(invocation.batch, QString());

    // No words at all, or only settings, open the window.
    EXPECT_EQ(std::get<Invocation>(parseCommandLine({})).command, Command::Window);
    EXPECT_EQ(std::get<Invocation>(parseCommandLine(words("--data-dir /d"))).command,
              Command::Window);
    EXPECT_EQ(std::get<Invocation>(parseCommandLine(words("init-register"))).command,
              Command::InitRegister);
    // --help anywhere turns the whole line into Help, even after a complete intake command.
    EXPECT_EQ(std::get<Invocation>(parseCommandLine(words("intake /x --help"))).command,
              Command::Help);
    EXPECT_EQ(std::get<Invocation>(parseCommandLine(words("-h"))).command, Command::Help);
    EXPECT_EQ(std::get<Invocation>(parseCommandLine(words("--version"))).command, Command::Version);

    invocation = std::get<Invocation>(parseCommandLine(words("check /scans --settle 0 --deep")));
    EXPECT_EQ(invocation.command, Command::Check);
    EXPECT_EQ(invocation.folder, QStringLiteral("/scans"));
    EXPECT_EQ(invocation.overrides.settleSeconds, QStringLiteral("0"));
    EXPECT_EQ(invocation.overrides.deepCheck, true);
    // With neither --deep nor --quick, deepCheck stays unset rather than false.
    EXPECT_EQ(std::get<Invocation>(parseCommandLine(words("intake /s"))).overrides.deepCheck,
              std::nullopt);
    EXPECT_EQ(std::get<Invocation>(parseCommandLine(words("check --quick /s"))).overrides.deepCheck,
              false);
    // Given twice, either is taken as once.
    EXPECT_EQ(std::get<Invocation>(parseCommandLine(words("check --quick /s --quick")))
                  .overrides.deepCheck,
              false);
}

// Each line fails differently: unknown command or option, a missing or extra argument, an option
// without its value, a batch on a command that takes none, a value given to a flag, and --quick
// with --deep.
TEST(CommandLine, RefusesWhatItCannotRead) {
    for (const char* line :
         {"frobnicate", "intake", "intake a b", "deliver", "deliver 07 08", "init-register x",
          "--register", "--colour red", "-x", "deliver --batch 07", "--batch 07", "--help=yes",
          "check", "check a b", "check /s --batch 07", "--deep=1", "intake /s --settle",
          "--quick=0", "check /s --quick --deep"}) {
        EXPECT_TRUE(std::holds_alternative<UsageError>(parseCommandLine(words(line)))) << line;
    }
}

} // namespace
