#pragma once

#include "common/settings.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace oplever::app {

enum class Command { Window, Help, Version, InitRegister, Intake, Deliver };

struct Invocation {
    Command command = Command::Window;
    SettingOverrides overrides;
    QString folder;               // intake
    std::optional<QString> batch; // intake --batch, deliver BATCH
};

struct UsageError {
    QString text;
};

// Reads the command line (arguments after the program name).
std::variant<Invocation, UsageError> parseCommandLine(const QStringList& arguments);

} // namespace oplever::app
