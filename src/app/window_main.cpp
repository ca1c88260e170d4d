// The window's program; `oplever` without a command starts it.
#include "app/cli.h"
#include "app/commands.h"
#include "common/language.h"
#include "common/platform/terminal.h"
#include "common/translation.h"
#include "window/run_window.h"
#include "window/runtime_folder.h"

#include <QApplication>
#include <QTextStream>

using namespace oplever;
using namespace oplever::app;

int main(int argc, char** argv) {
    platform::useBinaryStandardStreams();
    QTextStream err(stderr);
    // Before Qt starts, so that it finds its runtime folder and says nothing.
    window::prepareRuntimeFolder();
    // QApplication rather than QCoreApplication, since this program draws widgets. The language is
    // installed only after it exists.
    QApplication application(argc, argv);
    if (const QString note = installLanguageOfEnvironment(); !note.isEmpty()) {
        err << "oplever: " << note << "\n";
    }

    const auto read = readCommandLine(argc, argv, err);
    if (!read) {
        return kExitUsage;
    }
    const Invocation& invocation = *read;
    // The command line is read just as oplever reads it, but only the window command is accepted
    // here. Any other command gives kExitUsage and points to oplever.
    if (invocation.command != Command::Window) {
        err << "oplever-window: "
            << CommandText::tr("This program only opens the window; the commands are run by "
                               "oplever.")
            << "\n"
            << CommandText::tr("Try 'oplever --help' for more information.") << "\n";
        return kExitUsage;
    }
    // Settings are read only after that check, so a misdirected command is reported before any
    // settings problem.
    const std::optional<Settings> settings = readSettings(invocation, err);
    if (!settings) {
        return kExitUsage;
    }
    return window::runWindow(*settings);
}
