/*
 * Turns the program's arguments into an Invocation or a UsageError in one pass, then checks the
 * command and its arguments. parseCommandLine sorts each argument into a positional, a flag or a
 * valued option, filling the overrides, batch and command as it goes. After the loop the first
 * positional names the command and the rest are counted against it. readCommandLine wraps it for
 * main, printing any error, and readSettings turns the overrides into Settings, catching a
 * Failure.
 */
#include "app/cli.h"

#include "common/failure.h"
#include "common/translation.h"

namespace oplever::app {

std::variant<Invocation, UsageError> parseCommandLine(const QStringList& arguments) {
    Invocation result;
    QStringList positionals;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Any argument that starts with one dash, other than "-" alone and -h, is refused; after
        // "--" every argument is a positional.
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1 &&
                argument != QLatin1String("-h")) {
                return UsageError{CommandText::tr("unknown option %1").arg(argument)};
            }
            if (argument == QLatin1String("-h")) {
                result.command = Command::Help;
                continue;
            }
            positionals.push_back(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = argument.mid(2);
        std::optional<QString> inlineValue;
        // Both --name=value and --name value are read; with the equals form the value may be
        // empty, as in "--batch=".
        if (const auto eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (name == QLatin1String("deep") || name == QLatin1String("quick")) {
            if (inlineValue) {
                return UsageError{CommandText::tr("--%1 takes no value").arg(name)};
            }
            const bool deep = name == QLatin1String("deep");
            // Repeating the same flag is allowed; only --deep together with --quick, in either
            // order, is refused.
            if (result.overrides.deepCheck && *result.overrides.deepCheck != deep) {
                return UsageError{CommandText::tr("--quick and --deep exclude each other")};
            }
            result.overrides.deepCheck = deep;
            continue;
        }
        if (name == QLatin1String("help") || name == QLatin1String("version")) {
            if (inlineValue) {
                return UsageError{CommandText::tr("--%1 takes no value").arg(name)};
            }
            // Help wins over version in either order: "--version --help" and "--help --version"
            // both give Help, and -h sets Help unconditionally.
            if (result.command != Command::Help) {
                result.command = name == QLatin1String("help") ? Command::Help : Command::Version;
            }
            continue;
        }
        std::optional<QString>* target = nullptr;
        if (name == QLatin1String("data-dir")) {
            target = &result.overrides.dataDir;
        } else if (name == QLatin1String("register")) {
            target = &result.overrides.registerLocation;
        } else if (name == QLatin1String("export-root")) {
            target = &result.overrides.exportRoot;
        } else if (name == QLatin1String("batch")) {
            target = &result.batch;
        } else if (name == QLatin1String("settle")) {
            target = &result.overrides.settleSeconds;
        } else {
            return UsageError{CommandText::tr("unknown option --%1").arg(name)};
        }
        // The next argument is taken as the value whatever it looks like, so "--batch --deep" sets
        // the batch to "--deep". A repeated option keeps its last value.
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                return UsageError{CommandText::tr("--%1 needs a value").arg(name)};
            }
            inlineValue = arguments[++i];
        }
        *target = *inlineValue;
    }

    // Help and version return before any command is checked, so extra positionals and --batch are
    // ignored with them.
    if (result.command == Command::Help || result.command == Command::Version) {
        return result;
    }
    const bool batchOption = result.batch.has_value();
    // With no command the window opens, and --batch has no use there.
    if (positionals.isEmpty()) {
        if (batchOption) {
            return UsageError{CommandText::tr("--batch belongs to the command intake")};
        }
        result.command = Command::Window;
        return result;
    }
    // Each command fixes how many positionals it takes and whether --batch may be given; deliver
    // and verify take the batch as their positional instead.
    const QString command = positionals.takeFirst();
    if (command == QLatin1String("init-register") || command == QLatin1String("upgrade-register")) {
        result.command = command == QLatin1String("init-register") ? Command::InitRegister
                                                                   : Command::UpgradeRegister;
        if (!positionals.isEmpty() || batchOption) {
            return UsageError{CommandText::tr("%1 takes no arguments").arg(command)};
        }
    } else if (command == QLatin1String("intake")) {
        result.command = Command::Intake;
        if (positionals.size() != 1) {
            return UsageError{CommandText::tr("intake needs exactly one FOLDER")};
        }
        result.folder = positionals.front();
    } else if (command == QLatin1String("check") || command == QLatin1String("fingerprint")) {
        result.command = command == QLatin1String("check") ? Command::Check : Command::Fingerprint;
        if (batchOption) {
            return UsageError{CommandText::tr("--batch belongs to the command intake")};
        }
        if (positionals.size() != 1) {
            return UsageError{CommandText::tr("%1 needs exactly one FOLDER").arg(command)};
        }
        result.folder = positionals.front();
    } else if (command == QLatin1String("deliver") || command == QLatin1String("verify")) {
        result.command = command == QLatin1String("deliver") ? Command::Deliver : Command::Verify;
        if (batchOption) {
            return UsageError{
                CommandText::tr("%1 takes the batch as its argument, not --batch").arg(command)};
        }
        if (positionals.size() != 1) {
            return UsageError{CommandText::tr("%1 needs exactly one BATCH").arg(command)};
        }
        result.batch = positionals.front();
    } else {
        return UsageError{CommandText::tr("unknown command %1").arg(command)};
    }
    return result;
}

std::optional<Invocation> readCommandLine(int argc, char** argv, QTextStream& err) {
    QStringList arguments;
    // Starts at 1 to skip the program name, and decodes each argument with the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    }
    auto parsed = parseCommandLine(arguments);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        err << "oplever: " << usage->text << "\n"
            << CommandText::tr("Try 'oplever --help' for more information.") << "\n";
        return std::nullopt;
    }
    return std::get<Invocation>(std::move(parsed));
}

// Catches only Failure, and prints its message with the same "oplever: " prefix that a usage error
// gets.
std::optional<Settings> readSettings(const Invocation& invocation, QTextStream& err) {
    try {
        return resolveSettings(invocation.overrides);
    } catch (const Failure& failure) {
        err << "oplever: " << userMessage(failure) << "\n";
        return std::nullopt;
    }
}

} // namespace oplever::app
