// The window's program; `oplever` without a command starts it.
#include "app/cli.h"
#include "app/commands.h"
#include "common/failure.h"
#include "window/run_window.h"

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
    Settings settings;
    try {
        settings = resolveSettings(invocation.overrides);
    } catch (const Failure& failure) {
        err << "oplever: " << userMessage(failure) << "\n";
        return kExitUsage;
    }
    QApplication application(argc, argv);
    return window::runWindow(settings);
}
