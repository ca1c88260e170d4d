#include "common/settings.h"

#include "common/failure.h"

#include <QDir>

namespace oplever {

namespace {

QString homeDir(const QProcessEnvironment& environment) {
    const QString home = environment.value(QStringLiteral("HOME"));
    return home.isEmpty() ? QDir::homePath() : home;
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool isUrl(const QString& location) {
    return location.contains(QStringLiteral("://"));
}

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

} // namespace

QString defaultDataDir(const QProcessEnvironment& environment) {
    QString base = environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (base.isEmpty()) {
        base = homeDir(environment) + QStringLiteral("/.local/share");
    }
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
        settings.registerLocation =
            settings.dataDir + QLatin1Char('/') + QLatin1String(kDefaultRegisterFileName);
    } else {
        settings.registerLocation = isUrl(*location) ? *location : absolute(*location);
    }
    settings.exportRoot = absolute(pick(options.exportRoot, environment, kExportRootVariable)
                                       .value_or(defaultExportRoot(environment)));

    if (const auto settle = pick(options.settleSeconds, environment, kSettleVariable)) {
        bool number = false;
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
    settings.deepCheck = options.deepCheck;
    if (!settings.deepCheck) {
        const QString deep = environment.value(QLatin1String(kDeepCheckVariable)).trimmed();
        if (!deep.isEmpty() && deep != QLatin1String("0") && deep != QLatin1String("1")) {
            throw Failure(FailureCode::SettingInvalid,
                          CommonText::tr("The setting %1=%2 cannot be used. Set it to 0 or 1.")
                              .arg(QLatin1String(kDeepCheckVariable), quoted(deep)));
        }
        settings.deepCheck = deep == QLatin1String("1");
    }
    return settings;
}

} // namespace oplever
