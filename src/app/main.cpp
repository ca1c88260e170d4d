#include "app/cli.h"
#include "app/commands.h"
#include "common/failure.h"
#include "common/language.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace oplever;
using namespace oplever::app;

namespace {

bool hasDisplay() {
    const auto environment = QProcessEnvironment::systemEnvironment();
    return !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty();
}

// The window lives in its own program beside this one, so that the commands
// never load the widget libraries. Returns only when it cannot be started.
int execWindow(char** argv, QTextStream& err) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        err << "oplever: "
            << withCause(CommandText::tr("The window program cannot be found. Reinstall oplever, "
                                         "or use the command line: oplever --help"),
                         QString::fromStdString(error.message()))
            << "\n";
        return kExitFailure;
    }
    const std::string window = (self.parent_path() / "oplever-window").string();
    std::vector<char*> arguments{const_cast<char*>(window.c_str())};
    for (char** argument = argv + 1; *argument != nullptr; ++argument) {
        arguments.push_back(*argument);
    }
    arguments.push_back(nullptr);
    err.flush();
    ::execv(window.c_str(), arguments.data());
    const int cause = errno;
    err << "oplever: "
        << withCause(CommandText::tr("The window program %1 cannot be started. Reinstall oplever, "
                                     "or use the command line: oplever --help")
                         .arg(quoted(QString::fromStdString(window))),
                     QString::fromLocal8Bit(std::strerror(cause)))
        << "\n";
    return kExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCoreApplication application(argc, argv);
    if (const QString note = installLanguageOfEnvironment(); !note.isEmpty()) {
        err << "oplever: " << note << "\n";
    }

    const auto read = readCommandLine(argc, argv, err);
    if (!read) {
        return kExitUsage;
    }
    const Invocation& invocation = *read;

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
        return deliverCommand(settings, invocation.batch.value_or(QString()), out, err);
    case Command::Verify:
        return verifyCommand(settings, invocation.batch.value_or(QString()), out, err);
    case Command::Fingerprint:
        return fingerprintCommand(settings, invocation.folder, out, err);
    default:
        return kExitUsage;
    }
}
