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
    qint64 settleSeconds = 5; // a scan changed more recently is still being written
    bool deepCheck = true;    // decode every strip or tile of a new scan before taking it in
};

struct SettingOverrides {
    std::optional<QString> dataDir;
    std::optional<QString> registerLocation;
    std::optional<QString> exportRoot;
    std::optional<QString> settleSeconds;
    std::optional<bool> deepCheck; // --deep (true) or --quick (false)
};

inline constexpr auto kDataDirVariable = "OPLEVER_DATA_DIR";
inline constexpr auto kRegisterVariable = "OPLEVER_REGISTER";
inline constexpr auto kExportRootVariable = "OPLEVER_EXPORT_ROOT";
inline constexpr auto kSettleVariable = "OPLEVER_SETTLE_SECONDS";
inline constexpr auto kDeepCheckVariable = "OPLEVER_DEEP_CHECK";
inline constexpr auto kQuickCheckVariable = "OPLEVER_QUICK_CHECK";
inline constexpr auto kDefaultRegisterFileName = "Zwm_tek.sqlite";
// The longest settle time taken: a day.
inline constexpr qint64 kMostSettleSeconds = 86400;

// Throws SettingInvalid for a settle time that is no whole number of seconds
// from 0 to kMostSettleSeconds, a quick- or deep-check variable other than 0
// or 1, or the two variables asking for both checks.
Settings
resolveSettings(const SettingOverrides& options,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

QString defaultDataDir(const QProcessEnvironment& environment);
QString defaultExportRoot(const QProcessEnvironment& environment);

} // namespace oplever
