/*
 * Entry point of the command-line program. It reads the command line and answers help, version and
 * the window without reading settings. For any other command it reads the settings and hands them
 * to the one command function chosen. The window is a separate program, started in place of this
 * one after a display check. A bad command line or bad settings give kExitUsage.
 */
#include "app/cli.h"
#include "app/commands.h"
#include "common/failure.h"
#include "common/language.h"
#include "common/platform/files.h"
#include "common/platform/process.h"
#include "common/platform/terminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QTextStream>

using namespace oplever;
using namespace oplever::app;

namespace {

bool hasDisplay() {
#ifdef Q_OS_WIN
    return true; // a Windows session always has its desktop
#endif
    const auto environment = QProcessEnvironment::systemEnvironment();
    // Any one of the three variables being non-empty counts as a display.
    return !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty();
}

// The window lives in its own program beside this one, so that the commands
// never load the widget libraries. Returns only when it cannot be started.
int execWindow(char** argv, QTextStream& err) {
    const QString window = QCoreApplication::applicationDirPath() +
                           QStringLiteral("/oplever-window")
#ifdef Q_OS_WIN
                           + QStringLiteral(".exe")
#endif
        ;
    err.flush();
    // Text already buffered in err is flushed before the hand-over. The window program gets the
    // same argv and reads the command line again.
    const int cause = platform::runInPlace(window, argv);
    // Reaching this line means the start failed. The returned cause number is turned into the
    // system's text and put after the message.
    err << "oplever: "
        << withCause(CommandText::tr("The window program %1 cannot be started. Reinstall oplever, "
                                     "or use the command line: oplever --help")
                         .arg(quoted(QDir::toNativeSeparators(window))),
                     platform::errorText(cause))
        << "\n";
    return kExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    platform::useBinaryStandardStreams();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCoreApplication application(argc, argv);
    // The language is installed once the application object exists and before any translated text
    // is written. A note about it goes to err but does not stop the run.
    if (const QString note = installLanguageOfEnvironment(); !note.isEmpty()) {
        err << "oplever: " << note << "\n";
    }

    const auto read = readCommandLine(argc, argv, err);
    if (!read) {
        return kExitUsage;
    }
    const Invocation& invocation = *read;

    // Help, version and the window are answered before settings are read, so they work even where
    // the settings cannot be read.
    switch (invocation.command) {
    case Command::Help:
        out << helpText();
        return kExitOk;
    case Command::Version:
        out << "oplever " << OPLEVER_VERSION << "\n";
        return kExitOk;
    case Command::Window:
        if (!hasDisplay()) {
            err << "oplever: "
                << CommandText::tr("There is no display to open the window on (DISPLAY is not "
                                   "set). Start it on a desktop, or use the command line: "
                                   "oplever --help")
                << "\n";
            return kExitFailure;
        }
        return execWindow(argv, err);
    default:
        break;
    }

    const std::optional<Settings> resolved = readSettings(invocation, err);
    if (!resolved) {
        return kExitUsage;
    }
    const Settings& settings = *resolved;
    switch (invocation.command) {
    case Command::InitRegister:
        return initRegisterCommand(settings, out, err);
    case Command::UpgradeRegister:
        return upgradeRegisterCommand(settings, out, err);
    case Command::Intake:
        return intakeCommand(settings, invocation.folder, invocation.batch, out, err);
    case Command::Check:
        return checkCommand(settings, invocation.folder, out, err);
    case Command::Deliver:
        // Deliver and Verify get an empty batch text when --batch was not given.
        return deliverCommand(settings, invocation.batch.value_or(QString()), out, err);
    case Command::Verify:
        return verifyCommand(settings, invocation.batch.value_or(QString()), out, err);
    case Command::Fingerprint:
        return fingerprintCommand(settings, invocation.folder, out, err);
    // Any command not handled above ends as a usage error.
    default:
        return kExitUsage;
    }
}
