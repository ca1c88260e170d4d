#include "common/settings.h"

#include <QDir>

namespace oplever {

namespace {

QString homeDir(const QProcessEnvironment& environment) {
    const QString home = environment.value(QStringLiteral("HOME"));
    return home.isEmpty() ? QDir::homePath() : home;
}

QString absolute(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

bool isUrl(const QString& location) { return location.contains(QStringLiteral("://")); }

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
    settings.dataDir =
        absolute(pick(options.dataDir, environment, kDataDirVariable).value_or(defaultDataDir(environment)));
    const auto location = pick(options.registerLocation, environment, kRegisterVariable);
    if (!location) {
        settings.registerLocation =
            settings.dataDir + QLatin1Char('/') + QLatin1String(kDefaultRegisterFileName);
    } else {
        settings.registerLocation = isUrl(*location) ? *location : absolute(*location);
    }
    settings.exportRoot = absolute(
        pick(options.exportRoot, environment, kExportRootVariable).value_or(defaultExportRoot(environment)));
    return settings;
}

} // namespace oplever
