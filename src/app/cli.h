#pragma once

#include "common/settings.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>
#include <variant>

namespace oplever::app {

enum class Command {
    Window,
    Help,
    Version,
    InitRegister,
    UpgradeRegister,
    Intake,
    Check,
    Deliver,
    Verify,
    Fingerprint
};

struct Invocation {
    Command command = Command::Window;
    SettingOverrides overrides;
    QString folder;               // intake, check, fingerprint
    std::optional<QString> batch; // intake --batch, deliver BATCH, verify BATCH
};

struct UsageError {
    QString text;
};

// Reads the command line (arguments after the program name).
std::variant<Invocation, UsageError> parseCommandLine(const QStringList& arguments);

// Reads a program's arguments; on a usage error says so on `err` and gives nullopt.
std::optional<Invocation> readCommandLine(int argc, char** argv, QTextStream& err);

// The settings the invocation and the environment give; where one cannot be
// used, says so on `err` and gives nullopt (a usage error).
std::optional<Settings> readSettings(const Invocation& invocation, QTextStream& err);

} // namespace oplever::app
