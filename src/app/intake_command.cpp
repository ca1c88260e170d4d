/*
 * Runs an intake. It opens the register, lists the scan folder's subfolders and checks any --batch
 * name before startup::startRun opens a batch. Then intake::runIntake registers and moves the
 * files while an observer follows each folder and file. A bar on a terminal, or nothing elsewhere,
 * shows progress. Success and a Failure both end in the same summary, read from the shared counts.
 * The exit code is kExitOk, kExitFilesLeft when files stayed behind, or kExitFailure.
 */
#include "app/commands.h"

#include "common/failure.h"
#include "common/folder_listing.h"
#include "common/platform/terminal.h"
#include "intake/intake.h"
#include "intake/move_journal.h"
#include "register/register.h"
#include "startup/load_step.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace oplever::app {

namespace {

// A one-line bar with counts on a terminal, redrawn at most ten times a second.
class TerminalProgress : public intake::IntakeObserver {
  public:
    // Holds a reference to the caller's counts, not a copy, so each redraw shows the live totals.
    // The counts must outlive this object, which intakeCommand ensures by declaring them first.
    TerminalProgress(QTextStream& err, qint64 folders, const intake::IntakeCounts& counts)
        : err_(err), folders_(folders), counts_(counts) {
        timer_.start();
    }

    // A new folder resets the per-folder file tally and is drawn at once, whatever the timer says.
    void folderListed(const FileList& files) override {
        ++folder_;
        folderName_ = QFileInfo(files.folder).fileName();
        fileCount_ = files.names.size();
        filesDone_ = 0;
        fileName_.clear();
        draw();
    }
    void fileStarted(qint64, const QString& name) override { fileName_ = name; }
    // Indexes count from 0, so fileDone(4) means 5 files done. The bar is redrawn only once 100 ms
    // have passed since the last draw, so fast files do not flood the terminal.
    void fileDone(qint64 index) override {
        filesDone_ = index + 1;
        if (timer_.elapsed() >= kRedrawMilliseconds) {
            draw();
        }
    }

    // Takes the bar off the screen, so the summary and any message start on a clean line.
    void clear() {
        if (drawn_) {
            err_ << '\r' << QString(width(), QLatin1Char(' ')) << '\r';
            err_.flush();
            drawn_ = false;
        }
    }

  private:
    static constexpr qint64 kRedrawMilliseconds = 100;
    static constexpr int kBarWidth = 20;

    // Keeps the last column free so a full-width line does not wrap. A reported width of 1 or less
    // falls back to 79.
    static int width() {
        const int columns = platform::errorTerminalColumns();
        return columns > 1 ? columns - 1 : 79;
    }

    void draw() {
        // Integer share of the bar. With 5 of 8 files, 5*20/8 gives 12 '#' and 8 '.'. An empty
        // folder shows an empty bar.
        const qint64 filled = fileCount_ > 0 ? filesDone_ * kBarWidth / fileCount_ : 0;
        // Counts first: a narrow terminal cuts the line from the end.
        QString line =
            CommandText::tr("[%1%2] %3/%4 | moved %5, already registered %6 | folder %7/%8 %9 | "
                            "%10")
                .arg(QString(filled, QLatin1Char('#')),
                     QString(kBarWidth - filled, QLatin1Char('.')))
                .arg(filesDone_)
                .arg(fileCount_)
                .arg(counts_.registered)
                .arg(counts_.alreadyRegistered)
                .arg(folder_)
                .arg(folders_)
                .arg(folderName_, fileName_);
        const int columns = width();
        if (line.size() > columns) {
            line.truncate(columns);
        }
        // Padding to the full width overwrites whatever a longer earlier line left behind after
        // the carriage return.
        err_ << '\r' << line.leftJustified(columns, QLatin1Char(' '));
        err_.flush();
        drawn_ = true;
        // Restarting here measures the next 100 ms from this draw, whichever call made it.
        timer_.restart();
    }

    QTextStream& err_;
    qint64 folders_;
    const intake::IntakeCounts& counts_;
    QElapsedTimer timer_;
    qint64 folder_ = 0;
    QString folderName_;
    qint64 fileCount_ = 0;
    qint64 filesDone_ = 0;
    QString fileName_;
    bool drawn_ = false;
};

// Off a terminal the run is quiet until its summary.
class QuietProgress : public intake::IntakeObserver {};

// `chosenFolder`: the export folder of the batch of --batch, once made.
void printSummary(QTextStream& out, const std::optional<startup::StartOfRun>& start,
                  const std::optional<QString>& batchText, const QString& chosenFolder,
                  const intake::IntakeCounts& counts, bool fingerprintsKept) {
    // With no start, the failure came before a batch was opened, so there is no batch or export
    // folder to report.
    if (start) {
        out << CommandText::tr("Batch: %1").arg(start->batch) << "\n";
        out << CommandText::tr("Export folder: %1").arg(start->exportpad) << "\n";
        // chosenFolder stays empty if the failure came before the --batch folder was worked out,
        // so only the batch text is shown then.
        if (batchText && !chosenFolder.isEmpty()) {
            out << CommandText::tr("Records carry batch: %1, in the export folder %2")
                       .arg(visible(*batchText), visible(chosenFolder))
                << "\n";
        } else if (batchText) {
            out << CommandText::tr("Records carry batch: %1").arg(visible(*batchText)) << "\n";
        }
    }
    out << CommandText::tr("Registered and moved: %1").arg(counts.registered) << "\n";
    out << CommandText::tr("Already registered: %1").arg(counts.alreadyRegistered) << "\n";
    out << CommandText::tr("Left in their folders: %1").arg(counts.left.size()) << "\n";
    for (const intake::LeftFile& file : counts.left) {
        out << "  " << file.path << ": " << file.reason << "\n";
    }
    if (!fingerprintsKept) {
        out << intake::noFingerprintsNote() << "\n";
    }
    out.flush();
}

} // namespace

int intakeCommand(const Settings& settings, const QString& folder,
                  const std::optional<QString>& batch, QTextStream& out, QTextStream& err) {
    intake::IntakeCounts counts;
    std::optional<startup::StartOfRun> start;
    QString chosenFolder;
    std::optional<TerminalProgress> terminal;
    bool fingerprintsKept = true;
    try {
        // An absolute, cleaned path, so a relative folder or one with .. parts is scanned under
        // one fixed name.
        const QString scanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        const auto reg = Register::open(RegisterLocation::parse(settings.registerLocation));
        // Read right after opening, so the summary of a later failure still reports it.
        fingerprintsKept = reg->hasFingerprints();
        // Read before the start, so a mistyped folder or batch does not open a batch for nothing.
        const QStringList subfolders = listSubfolders(scanFolder);
        if (batch) {
            startup::checkBatchFolderName(*batch);
        }
        // startRun is given intake::finishStoppedMoves, and its recovery notes go to err before
        // any progress is drawn.
        start = startup::startRun(*reg, settings.exportRoot, intake::finishStoppedMoves);
        for (const QString& note : start->recoveryNotes) {
            err << note << "\n";
        }
        err.flush();
        // The scans go where their records say: the export folder of their batch.
        QString exportpad = start->exportpad;
        // With --batch, the files go to the export folder made from the export root and that batch
        // text, instead of the run's own folder.
        if (batch) {
            chosenFolder = startup::batchExportFolder(start->exportRoot, *batch);
            exportpad = chosenFolder;
        }

        QuietProgress quiet;
        intake::IntakeObserver* observer = &quiet;
        if (platform::errorsGoToTerminal()) {
            // At least 1 folder, so the folder total never reads 0 when the scan folder has no
            // subfolders.
            terminal.emplace(err, std::max<qint64>(1, subfolders.size()), counts);
            observer = &*terminal;
        }
        // Records carry the --batch text if it was given, else the batch startRun opened.
        intake::runIntake(*reg, scanFolder, subfolders, batch.value_or(start->batch), exportpad,
                          *observer, counts, intake::checksOf(settings));
        if (terminal) {
            terminal->clear();
        }
        reg->close();
        printSummary(out, start, batch, chosenFolder, counts, fingerprintsKept);
        // Files left behind turn a finished run into kExitFilesLeft, which is distinct from
        // kExitFailure.
        return counts.left.empty() ? kExitOk : kExitFilesLeft;
    } catch (const Failure& failure) {
        if (terminal) {
            terminal->clear();
        }
        // On failure the summary still shows what the counts reached, since those files stay
        // registered and moved.
        printSummary(out, start, batch, chosenFolder, counts, fingerprintsKept);
        err << userMessage(failure) << "\n";
        if (start) {
            err << CommandText::tr("The intake stopped there. The files counted in the summary "
                                   "stay registered and moved.")
                << "\n";
        }
        err.flush();
        return kExitFailure;
    }
}

} // namespace oplever::app
