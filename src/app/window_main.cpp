// The window's program; `oplever` without a command starts it.
#include "app/cli.h"
#include "app/commands.h"
#include "window/run_window.h"

#include <QApplication>
#include <QTextStream>

using namespace oplever;
using namespace oplever::app;

int main(int argc, char** argv) {
    QTextStream err(stderr);

    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    }
    const auto parsed = parseCommandLine(arguments);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        err << "oplever: " << usage->text << "\nTry 'oplever --help' for more information.\n";
        return kExitUsage;
    }
    const Invocation& invocation = std::get<Invocation>(parsed);
    if (invocation.command != Command::Window) {
        err << "oplever-window: only opens the window; the commands are run by oplever.\n"
               "Try 'oplever --help' for more information.\n";
        return kExitUsage;
    }
    QApplication application(argc, argv);
    return window::runWindow(resolveSettings(invocation.overrides));
}
