// The window's program; `oplever` without a command starts it.
#include "app/cli.h"
#include "app/commands.h"
#include "window/run_window.h"
#include "window/runtime_folder.h"

#include <QApplication>
#include <QTextStream>

using namespace oplever;
using namespace oplever::app;

int main(int argc, char** argv) {
    QTextStream err(stderr);

    const auto read = readCommandLine(argc, argv, err);
    if (!read) {
        return kExitUsage;
    }
    const Invocation& invocation = *read;
    if (invocation.command != Command::Window) {
        err << "oplever-window: only opens the window; the commands are run by oplever.\n"
               "Try 'oplever --help' for more information.\n";
        return kExitUsage;
    }
    const std::optional<Settings> settings = readSettings(invocation, err);
    if (!settings) {
        return kExitUsage;
    }
    window::prepareRuntimeFolder();
    QApplication application(argc, argv);
    return window::runWindow(*settings);
}
