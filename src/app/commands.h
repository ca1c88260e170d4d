#pragma once

#include "common/settings.h"

#include <QString>
#include <QTextStream>
#include <optional>

namespace oplever::app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// The run completed, but scans were left in their folders (or, for check,
// would be left or would stop an intake).
inline constexpr int kExitFilesLeft = 3;

// A text as one field of a tab-separated output line: tabs and line ends
// inside it would break the line into fields.
QString oneField(QString text);

// The full text of `oplever --help`; the manual page is made from it too.
QString helpText();

// Each command returns the process's exit status. Failures are reported on
// standard error through userMessage().
int initRegisterCommand(const Settings& settings, QTextStream& out, QTextStream& err);
// Adds the fingerprint table to a register made before it; nothing else.
int upgradeRegisterCommand(const Settings& settings, QTextStream& out, QTextStream& err);
int intakeCommand(const Settings& settings, const QString& folder,
                  const std::optional<QString>& batch, QTextStream& out, QTextStream& err);
// The dry run of an intake of `folder`: what it would do with each file,
// changing nothing.
int checkCommand(const Settings& settings, const QString& folder, QTextStream& out,
                 QTextStream& err);
int deliverCommand(const Settings& settings, const QString& batch, QTextStream& out,
                   QTextStream& err);
// Reads the exported file of each fingerprinted drawing of `batch` again and
// compares it with its fingerprint, and names each drawing without one; only
// reads. Exit status 3 unless every drawing was checked and found as it was
// taken in (a batch without drawings included).
int verifyCommand(const Settings& settings, const QString& batch, QTextStream& out,
                  QTextStream& err);
// Stores fingerprints for drawings taken in before fingerprints existed,
// from their files in `folder` (and the folders directly below it).
int fingerprintCommand(const Settings& settings, const QString& folder, QTextStream& out,
                       QTextStream& err);

} // namespace oplever::app
