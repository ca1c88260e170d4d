/*
 * Runs an intake's planning over a folder without taking anything in, writing one tab-separated
 * line per file and a count per verdict. checkCommand opens the register read-only and hands each
 * folder to checkFolder, which plans the listed scans group by group with intake::planGroup and
 * passes each planned file to a CheckReport. One PlannedNames and one SeenContent serve all
 * folders, so what earlier folders planned counts when later ones are checked. The report's counts
 * choose the exit status.
 */
#include "app/commands.h"

#include "common/failure.h"
#include "common/folder_listing.h"
#include "intake/plan.h"
#include "register/register.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace oplever::app {

namespace {

using intake::FileVerdict;

// Sets the order of the totals and the size of the count array, which is indexed by each verdict's
// enum value.
constexpr std::array<FileVerdict, 6> kVerdicts{FileVerdict::New,         FileVerdict::Registered,
                                               FileVerdict::Undecodable, FileVerdict::Unsettled,
                                               FileVerdict::Invalid,     FileVerdict::Duplicate};

// Gives the word that opens each output line and labels each total; the empty return is reached
// only for a value outside the six enumerators.
const char* verdictWord(FileVerdict verdict) {
    switch (verdict) {
    case FileVerdict::New:
        return "new";
    case FileVerdict::Registered:
        return "registered";
    case FileVerdict::Undecodable:
        return "undecodable";
    case FileVerdict::Unsettled:
        return "unsettled";
    case FileVerdict::Invalid:
        return "invalid";
    case FileVerdict::Duplicate:
        return "duplicate";
    }
    return "";
}

class CheckReport {
  public:
    explicit CheckReport(QTextStream& out) : out_(out) {}

    // Counts first, then writes; oneField keeps a tab or line end in a name or message from adding
    // a field or a line.
    void line(FileVerdict verdict, const QString& path, const QString& detail) {
        ++counts_[static_cast<std::size_t>(verdict)];
        out_ << verdictWord(verdict) << '\t' << oneField(path) << '\t' << oneField(detail) << '\n';
    }

    // A new file shows its drawing name, plus WTD (or BIJLAGE when only bijlage is set) and any
    // note: drawing A with bijlage and no note gives "A BIJLAGE". A registered file shows the
    // found record's batch, or, with no record, that this run planned it earlier. Other verdicts
    // show their reason with details.
    void planned(const FileList& files, const intake::PlannedFile& file) {
        QString detail = intake::withDetails(file.reason, file.details);
        if (file.verdict == FileVerdict::New) {
            detail = file.decoded.tekeningnaam;
            if (file.decoded.bijlage || file.decoded.wtd) {
                detail += file.decoded.wtd ? QStringLiteral(" WTD") : QStringLiteral(" BIJLAGE");
            }
            if (!file.note.isEmpty()) {
                detail = CommandText::tr("%1 (note: %2)")
                             .arg(detail, intake::withDetails(file.note, file.details));
            }
        } else if (file.verdict == FileVerdict::Registered) {
            detail = file.found ? CommandText::tr("batch %1").arg(file.found->batchnummer)
                                : CommandText::tr("taken in earlier in this run");
        }
        line(file.verdict, intake::plannedPath(files, file), detail);
    }

    // Every file new or registered: an intake would take in all of them.
    bool allTakenIn() const {
        return count(FileVerdict::Undecodable) + count(FileVerdict::Unsettled) +
                   count(FileVerdict::Invalid) + count(FileVerdict::Duplicate) ==
               0;
    }

    // Lists all six verdicts in kVerdicts order, zeros included, as in "new 2, registered 0,
    // undecodable 1".
    QString totals() const {
        QStringList parts;
        for (const FileVerdict verdict : kVerdicts) {
            parts << QStringLiteral("%1 %2")
                         .arg(QLatin1String(verdictWord(verdict)))
                         .arg(count(verdict));
        }
        return parts.join(QStringLiteral(", "));
    }

  private:
    qint64 count(FileVerdict verdict) const { return counts_[static_cast<std::size_t>(verdict)]; }

    QTextStream& out_;
    // Zero-initialised by the braces, so a verdict never seen totals 0.
    std::array<qint64, kVerdicts.size()> counts_{};
};

// Each group's files are reported, then first moves past them. A group that stopped on an
// undecodable name leaves first on that file, which is reported and skipped. With ten files and a
// stop after four, files 0 to 3 are reported, file 4 is undecodable and the next group starts at
// 5.
void checkFolder(Register& reg, const QString& folder, const intake::CheckSettings& checks,
                 intake::PlannedNames& planned, intake::SeenContent& seen, CheckReport& report) {
    const FileList files = listMatchingFiles(folder, QString::fromLatin1(kScanPattern));
    const qint64 count = files.names.size();
    for (qint64 first = 0; first < count;) {
        const intake::GroupPlan plan =
            intake::planGroup(reg, files, first, intake::kGroupBound, checks, &planned, &seen);
        for (const intake::PlannedFile& file : plan.files) {
            report.planned(files, file);
        }
        first += static_cast<qint64>(plan.files.size());
        if (plan.undecodable) {
            // An intake stops here; the dry run names it and goes on.
            report.line(FileVerdict::Undecodable, joinPath(folder, files.names[first]),
                        plan.undecodable->text());
            ++first;
        }
    }
    // Names that could not be read as text are listed apart from files.names and are reported
    // after every planned file.
    for (const QString& shown : files.undecodable) {
        report.line(FileVerdict::Undecodable, joinPath(folder, shown),
                    CommandText::tr("its name holds unreadable characters, so no drawing name "
                                    "can be read from it; rename it"));
    }
}

} // namespace

// Each tab, CR or LF becomes one space, so "a\tb\r\n" gives "a b" followed by two spaces.
QString oneField(QString text) {
    for (const QChar c : {QLatin1Char('\t'), QLatin1Char('\n'), QLatin1Char('\r')}) {
        text.replace(c, QLatin1Char(' '));
    }
    return text;
}

int checkCommand(const Settings& settings, const QString& folder, QTextStream& out,
                 QTextStream& err) {
    CheckReport report(out);
    try {
        const QString scanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        Register::OpenOptions options;
        // Read-only, so the dry run cannot change the register.
        options.readOnly = true;
        const auto reg =
            Register::open(RegisterLocation::parse(settings.registerLocation), options);
        const QStringList subfolders = listSubfolders(scanFolder);
        intake::CheckSettings checks = intake::checksOf(settings);
        // The fingerprint check is on only when the register keeps fingerprints, overriding what
        // checksOf gave.
        checks.fingerprint = reg->hasFingerprints();
        intake::PlannedNames planned;
        intake::SeenContent seen;
        // With no subfolders the folder itself is checked; otherwise only its subfolders are, and
        // files lying directly inside it are not.
        if (subfolders.isEmpty()) {
            checkFolder(*reg, scanFolder, checks, planned, seen, report);
        } else {
            for (const QString& subfolder : subfolders) {
                checkFolder(*reg, subfolder, checks, planned, seen, report);
            }
        }
        reg->close();
    } catch (const Failure& failure) {
        // Lines already written are flushed so that they come before the failure message.
        out.flush();
        err << userMessage(failure) << "\n";
        err.flush();
        return kExitFailure;
    }
    out.flush();
    // Standard output is flushed before the totals, so the per-file lines precede them.
    err << report.totals() << "\n";
    err.flush();
    return report.allTakenIn() ? kExitOk : kExitFilesLeft;
}

} // namespace oplever::app
