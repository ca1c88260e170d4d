#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace oplever {

// Where the tool finds its register, writes its delivery lists and makes its
// export folders. Each setting comes from a command-line option, else from an
// environment variable, else from its default.
struct Settings {
    QString dataDir;          // district data folder: delivery lists, default register
    QString registerLocation; // SQLite file path or postgresql:// URL
    QString exportRoot;       // parent of every batch's export folder
};

struct SettingOverrides {
    std::optional<QString> dataDir;
    std::optional<QString> registerLocation;
    std::optional<QString> exportRoot;
};

inline constexpr auto kDataDirVariable = "OPLEVER_DATA_DIR";
inline constexpr auto kRegisterVariable = "OPLEVER_REGISTER";
inline constexpr auto kExportRootVariable = "OPLEVER_EXPORT_ROOT";
inline constexpr auto kDefaultRegisterFileName = "Zwm_tek.sqlite";

Settings resolveSettings(const SettingOverrides& options,
                         const QProcessEnvironment& environment =
                             QProcessEnvironment::systemEnvironment());

QString defaultDataDir(const QProcessEnvironment& environment);
QString defaultExportRoot(const QProcessEnvironment& environment);

} // namespace oplever
