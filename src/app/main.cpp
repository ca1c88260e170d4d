#include "app/cli.h"
#include "app/commands.h"
#include "common/failure.h"
#include "window/run_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cstdio>

using namespace oplever;
using namespace oplever::app;

namespace {

bool hasDisplay() {
    const auto environment = QProcessEnvironment::systemEnvironment();
    return !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty();
}

} // namespace

int main(int argc, char** argv) {
    QTextStream out(stdout);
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

    switch (invocation.command) {
    case Command::Help:
        out << helpText();
        return kExitOk;
    case Command::Version:
        out << "oplever " << OPLEVER_VERSION << "\n";
        return kExitOk;
    case Command::Window: {
        if (!hasDisplay()) {
            err << "oplever: there is no display to open the window on (DISPLAY is not set).\n"
                   "Run it on a desktop, or use the command line: oplever --help\n";
            return kExitFailure;
        }
        QApplication application(argc, argv);
        return window::runWindow(resolveSettings(invocation.overrides));
    }
    default:
        break;
    }

    QCoreApplication application(argc, argv);
    const Settings settings = resolveSettings(invocation.overrides);
    switch (invocation.command) {
    case Command::InitRegister:
        return initRegisterCommand(settings, out, err);
    case Command::Intake:
        return intakeCommand(settings, invocation.folder, invocation.batch, out, err);
    case Command::Deliver:
        return deliverCommand(settings, invocation.batch.value_or(QString()), out, err);
    default:
        return kExitUsage;
    }
}
