/*
 * Works out the tool's settings. Each comes from the option passed in when it is set and not
 * empty, else from its environment variable, else from a default built from the home or data
 * folder. Paths are made absolute against the current folder and cleaned, while a register
 * location containing "://" is kept as a URL. The settle time and the check switches are
 * validated, and a value that cannot be used throws a SettingInvalid Failure with a readable
 * message.
 */
#include "common/settings.h"

#include "common/failure.h"

#include <QDir>

namespace oplever {

namespace {

QString homeDir(const QProcessEnvironment& environment) {
#ifdef Q_OS_WIN
    const QString home = environment.value(QStringLiteral("USERPROFILE"));
#else
    const QString home = environment.value(QStringLiteral("HOME"));
#endif
    // An unset or empty variable falls back to Qt's home path.
    return home.isEmpty() ? QDir::homePath() : home;
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool isUrl(const QString& location) {
    return location.contains(QStringLiteral("://"));
}

// An empty option counts as unset, and so does an empty variable.
std::optional<QString> pick(const std::optional<QString>& option,
                            const QProcessEnvironment& environment, const char* variable) {
    if (option && !option->isEmpty()) {
        return option;
    }
    const QString value = environment.value(QString::fromLatin1(variable));
    if (!value.isEmpty()) {
        return value;
    }
    return std::nullopt;
}

// 0, 1 or not set (nullopt) for the variable `name`.
std::optional<bool> switchOf(const QProcessEnvironment& environment, const char* name) {
    // Surrounding blanks are ignored, so " 1 " reads as 1; a blank-only value counts as unset.
    const QString value = environment.value(QLatin1String(name)).trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    if (value != QLatin1String("0") && value != QLatin1String("1")) {
        throw Failure(FailureCode::SettingInvalid,
                      CommonText::tr("The setting %1=%2 cannot be used. Set it to 0 or 1.")
                          .arg(QLatin1String(name), quoted(value)));
    }
    return value == QLatin1String("1");
}

// Whether the variables ask for the full decode (the default) or the quick
// check. OPLEVER_DEEP_CHECK=0 asks for the quick check as it always did.
bool deepOfEnvironment(const QProcessEnvironment& environment) {
    const std::optional<bool> quick = switchOf(environment, kQuickCheckVariable);
    const std::optional<bool> deep = switchOf(environment, kDeepCheckVariable);
    // The two variables are opposites, so equal values contradict each other: both 1 asks for both
    // checks, and both 0 asks for neither.
    if (quick && deep && *quick == *deep) {
        throw Failure(FailureCode::SettingInvalid,
                      CommonText::tr("The settings %1=%2 and %3=%4 contradict each other. "
                                     "Set one of them.")
                          .arg(QLatin1String(kQuickCheckVariable), QString::number(int(*quick)),
                               QLatin1String(kDeepCheckVariable), QString::number(int(*deep))));
    }
    // The quick variable wins when set: QUICK=0 alone gives deep, DEEP=0 alone gives quick, and
    // neither set gives deep.
    return quick ? !*quick : deep.value_or(true);
}

} // namespace

QString defaultDataDir(const QProcessEnvironment& environment) {
    // XDG_DATA_HOME comes first on every platform, Windows included.
    QString base = environment.value(QStringLiteral("XDG_DATA_HOME"));
#ifdef Q_OS_WIN
    // A program's own data lives in the user's local application data.
    if (base.isEmpty()) {
        base = environment.value(QStringLiteral("LOCALAPPDATA"));
    }
    if (base.isEmpty()) {
        base = homeDir(environment) + QStringLiteral("/AppData/Local");
    }
#else
    if (base.isEmpty()) {
        base = homeDir(environment) + QStringLiteral("/.local/share");
    }
#endif
    // For example, HOME=/home/u with no XDG_DATA_HOME gives /home/u/.local/share/oplever.
    return QDir::cleanPath(base + QStringLiteral("/oplever"));
}

QString defaultExportRoot(const QProcessEnvironment& environment) {
    return QDir::cleanPath(homeDir(environment) + QStringLiteral("/oplever"));
}

Settings resolveSettings(const SettingOverrides& options, const QProcessEnvironment& environment) {
    Settings settings;
    settings.dataDir = absolute(
        pick(options.dataDir, environment, kDataDirVariable).value_or(defaultDataDir(environment)));
    const auto location = pick(options.registerLocation, environment, kRegisterVariable);
    if (!location) {
        // With no register given, the register lives in the data folder under its default file
        // name.
        settings.registerLocation =
            settings.dataDir + QLatin1Char('/') + QLatin1String(kDefaultRegisterFileName);
    } else {
        settings.registerLocation = isUrl(*location) ? *location : absolute(*location);
    }
    settings.exportRoot = absolute(pick(options.exportRoot, environment, kExportRootVariable)
                                       .value_or(defaultExportRoot(environment)));

    if (const auto settle = pick(options.settleSeconds, environment, kSettleVariable)) {
        bool number = false;
        // Surrounding blanks are trimmed, but any other character, as in "5s", makes the value not
        // a number.
        const qint64 seconds = settle->trimmed().toLongLong(&number);
        if (!number || seconds < 0 || seconds > kMostSettleSeconds) {
            throw Failure(FailureCode::SettingInvalid,
                          CommonText::tr("The waiting time %1 (--settle or %2) cannot be used. "
                                         "Give a whole number of seconds from 0 to %3.")
                              .arg(quoted(*settle), QLatin1String(kSettleVariable))
                              .arg(kMostSettleSeconds));
        }
        settings.settleSeconds = seconds;
    }
    // An explicit --deep or --quick decides alone, and the two variables are then not read at all.
    settings.deepCheck = options.deepCheck ? *options.deepCheck : deepOfEnvironment(environment);
    return settings;
}

} // namespace oplever
