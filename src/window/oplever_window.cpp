/*
 * Runs the main window's handlers, each taking its input from the controls and calling the
 * register, start, intake or delivery code. Form_Load opens the register and starts the run; a
 * drive change opens a folder in Dir1, whose change reads File1 and puts the route in Label1.
 * Command1 runs the intake with the other controls unavailable, then reads File1 anew and reports;
 * Command2 writes the delivery list for the batch. Messages and questions go to the sinks where
 * set, otherwise to message boxes, and the window closes only once the register has closed.
 */
#include "window/oplever_window.h"

#include <QStringListModel>

#include "common/folder_listing.h"
#include "common/translation.h"
#include "delivery/delivery_list.h"
#include "intake/intake.h"
#include "intake/move_journal.h"
#include "startup/load_step.h"
#include "window/batch_box.h"
#include "window/busy_scope.h"
#include "window/data_navigator.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/eliding_label.h"
#include "window/file_list.h"
#include "window/route.h"
#include "window/run_follower.h"
#include "window/run_window.h"
#include "window/scan_preview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <optional>

namespace oplever::window {

namespace {

// The text Data1 is given as its record source, with the batch put through quoted().
QString deliveryQueryDescription(const QString& batch) {
    return QStringLiteral("TEKENINGANALOOG with BATCHNUMMER = %1").arg(quoted(batch));
}

} // namespace

Oplever::Oplever(const Settings& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
    // The connections below need the controls that createControls builds, so it comes first.
    createControls();

    connect(Drive1, &DriveListBox::changed, this, &Oplever::Drive1_Change);
    connect(Dir1, &DirListBox::changed, this, &Oplever::Dir1_Change);
    connect(Combo1, &QComboBox::editTextChanged, this, &Oplever::Combo1_Change);
    connect(Combo1, &BatchBox::chosen, this, &Oplever::Combo1_Click);
    connect(Einde, &QAction::triggered, this, &Oplever::Einde_Click);
    connect(Command1, &QPushButton::clicked, this, &Oplever::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Oplever::Command2_Click);
    // activated is raised for a double-click or for Enter, depending on the platform's style.
    connect(File1, &QAbstractItemView::activated, this, &Oplever::File1_DblClick);
}

Oplever::~Oplever() {
    // tekdb_ is still set only where closeRegister did not run or failed; a destructor must not
    // throw, so any Failure is swallowed here.
    if (tekdb_) {
        try {
            tekdb_->close();
        } catch (const Failure&) {
            // Going away: the process end releases what is left.
        }
    }
}

void Oplever::setMessageSink(MessageSink sink) {
    messageSink_ = std::move(sink);
}

void Oplever::setQuestionSink(QuestionSink sink) {
    questionSink_ = std::move(sink);
}

bool Oplever::ask(const QString& question) {
    if (questionSink_) {
        return questionSink_(question);
    }
    // Without a sink the box offers Yes and No, with Yes as the default button.
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

void Oplever::showFailure(const Failure& failure, const QString& more) {
    OperatorMessage message = operatorMessage(failure);
    if (!more.isEmpty()) {
        // The extra text follows after a blank line, e.g. the counts of a run that failed
        // part-way.
        message.text += QStringLiteral("\n\n") + more;
    }
    // A stop the operator asked for is no fault.
    const QMessageBox::Icon icon =
        failure.code() == FailureCode::RunStopped ? QMessageBox::Warning : QMessageBox::Critical;
    showMessage(icon, message.text, message.details);
}

void Oplever::tell(const QString& text) {
    showMessage(QMessageBox::Information, text, {});
}

void Oplever::tellLeftFiles(const std::vector<intake::LeftFile>& left) {
    const LeftFilesMessage message = leftFilesMessage(left);
    showMessage(QMessageBox::Warning, message.text, message.details);
}

void Oplever::showMessage(QMessageBox::Icon icon, const QString& text, const QString& details) {
    // A set sink takes every message instead of the box.
    if (messageSink_) {
        messageSink_(icon, text, details);
        return;
    }
    showMessageBox(this, icon, windowTitle(), text, details);
}

void Oplever::Form_Load() {
    ProgressBar1->setVisible(false);
    Label1->setText(QString());
    Label2->setText(QString());
    // The scan pattern is set before the register opens, so every later listing of a folder shows
    // only scans.
    File1->setPattern(QString::fromLatin1(kScanPattern));

    // Register::open and startRun may throw a Failure, which leaves Form_Load to its caller with
    // the steps before it done.
    tekdb_ = Register::open(RegisterLocation::parse(settings_.registerLocation));
    Data1->refresh();
    const startup::StartOfRun start =
        startup::startRun(*tekdb_, settings_.exportRoot, intake::finishStoppedMoves);
    // Label1 shows the drawing count until the next Dir1_Change puts the route there.
    Label1->setText(QString::number(start.drawingCount));

    {
        // Appending items must not put one of them in the box's text.
        const QSignalBlocker quiet(Combo1);
        // The edit text is kept across setModel, which replaces the box's items and could change
        // its text.
        const QString text = Combo1->currentText();
        // One list model for all numbers: a register holds many thousands of batches.
        Combo1->setModel(new QStringListModel(start.batchList, Combo1));
        Combo1->setEditText(text);
    }
    // startBatch is assigned before setEditText, so the handler that setEditText raises already
    // finds it.
    state_.startBatch = start.batch;
    Combo1->setEditText(start.batch); // raises Combo1_Change
    state_.exportRoot = start.exportRoot;
    state_.exportpad = start.exportpad;
    if (!start.recoveryNotes.isEmpty()) {
        tell(start.recoveryNotes.join(QLatin1Char('\n')));
    }
}

void Oplever::Drive1_Change() {
    try {
        // Where Dir1 cannot open the folder it stays on the one it had, while Drive1 shows the new
        // drive; the failure is reported again as DriveNotReady, naming the drive in native
        // separators.
        Dir1->setPath(currentFolderOnVolume(Drive1->drive())); // raises Dir1_Change
    } catch (const Failure& failure) {
        showFailure(
            Failure(FailureCode::DriveNotReady,
                    tr("The drive %1 is not ready: %2")
                        .arg(quoted(QDir::toNativeSeparators(Drive1->drive())), failure.text())));
    }
}

void Oplever::Dir1_Change() {
    try {
        File1->setPath(Dir1->path());
    } catch (const Failure& failure) {
        // Returning here leaves state_.route and Label1 on the previous folder, since File1 kept
        // its old list.
        showFailure(failure);
        return;
    }
    state_.route = routeOf(QDir::toNativeSeparators(Dir1->path()), QDir::separator());
    Label1->setText(state_.route);
}

void Oplever::Einde_Click() {
    // Close only once the register is closed; closeEvent calls closeRegister again, which then
    // returns true because tekdb_ has been reset.
    if (closeRegister()) {
        close();
    }
}

bool Oplever::closeRegister() {
    if (!tekdb_) {
        return true;
    }
    try {
        tekdb_->close();
    } catch (const Failure& failure) {
        showFailure(failure);
        return false;
    }
    tekdb_.reset();
    return true;
}

void Oplever::closeEvent(QCloseEvent* event) {
    // During a run, or where the register fails to close, the window stays open.
    if (busy_ || !closeRegister()) {
        event->ignore();
        return;
    }
    event->accept();
}

void Oplever::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The focus goes to Drive1 on the first show only; later shows leave it where the operator put
    // it.
    if (!shownBefore_) {
        shownBefore_ = true;
        Drive1->setFocus(Qt::OtherFocusReason);
    }
}

void Oplever::Command1_Click() {
    // A press while a run is going or with no register open does nothing.
    if (busy_ || !tekdb_) {
        return;
    }
    // The scans go where their records say: the export folder of the batch
    // in Combo1. A batch that cannot have one is refused before the run.
    QString exportpad;
    try {
        // A batch without an export folder fails here, before any control has changed.
        exportpad = startup::batchExportFolder(state_.exportRoot, state_.batch);
    } catch (const Failure& failure) {
        showFailure(failure);
        return;
    }
    ProgressBar1->setVisible(true);
    ProgressBar1->setMinimum(0);

    // The follower reports the run's progress in File1, Label2 and ProgressBar1.
    RunFollower follower(*File1, *Label2, *ProgressBar1);
    intake::IntakeCounts counts;
    std::optional<Failure> failed;
    {
        BusyControls controls;
        controls.unavailable = {Command1, Command2, static_cast<QWidget*>(Combo1),
                                static_cast<QWidget*>(Drive1), static_cast<QWidget*>(Dir1)};
        controls.unavailableActions = {Einde};
        // Escape asks at most once per run: after a yes, stopAsked() holds and later presses ask
        // nothing.
        controls.onEscape = [this, &follower] {
            if (!follower.stopAsked() && ask(tr("Stop after this scan?"))) {
                follower.askStop();
            }
        };
        // BusyScope is given busy_ and these controls for the length of this block, which ends
        // before any message is shown.
        const BusyScope busy(*this, busy_, std::move(controls));
        try {
            intake::runIntake(*tekdb_, Dir1->path(), Dir1->subfolders(), state_.batch, exportpad,
                              follower, counts, intake::checksOf(settings_));
        } catch (const Failure& failure) {
            // The failure is kept, so the follower is flushed, the controls come back and the list
            // is read anew before it is reported.
            failed = failure;
        }
        follower.flush();
    }
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(false);
    // The scans that moved are gone: list what the folder holds now.
    File1->refresh();

    if (failed) {
        // %n takes the count, e.g. "Before this, 3 scans were registered and moved to" the export
        // folder.
        QString done = tr("Before this, %n scan(s) were registered and moved to %1.", nullptr,
                          countOf(counts.registered))
                           .arg(quoted(QDir::toNativeSeparators(exportpad)));
        if (counts.alreadyRegistered > 0) {
            done += QLatin1Char(' ') + tr("%n scan(s) were registered already and stay where "
                                          "they are.",
                                          nullptr, countOf(counts.alreadyRegistered));
        }
        showFailure(*failed, done);
    }
    // Files the run left get a warning; a run without failure or left files shows its summary in
    // Label2 instead.
    if (!counts.left.empty()) {
        tellLeftFiles(counts.left);
    } else if (!failed) {
        // A clean run needs no click: what it did stays in view until the next,
        // read from its start where the label is too narrow.
        Label2->setElideMode(Qt::ElideRight);
        Label2->setText(runSummary(counts, state_.batch));
    }
    if (!tekdb_->hasFingerprints() && !toldNoFingerprints_) {
        toldNoFingerprints_ = true; // once a session: every run would say the same
        tell(intake::noFingerprintsNote());
    }
}

void Oplever::File1_DblClick(const QModelIndex& index) {
    // Rows beyond the snapshot's names are ignored.
    if (!index.isValid() || index.row() >= File1->listCount()) {
        return;
    }
    // One preview window, a child of this one, is made on the first open and reused afterwards.
    const bool first = preview_ == nullptr;
    if (first) {
        preview_ = new ScanPreview(this);
    }
    // Judged as a run would: by the register while no run holds it.
    PreviewJudging judging{intake::checksOf(settings_), state_.batch,
                           [this] { return busy_ ? nullptr : tekdb_.get(); }};
    preview_->showScan(joinPath(File1->path(), File1->list(index.row())), judging);
    if (first) {
        // Beside the main window, at its top.
        preview_->move(frameGeometry().topRight() + QPoint(8, 0));
    }
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

void Oplever::Command2_Click() {
    if (!tekdb_) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on any exception not caught below; both paths dismiss it and
    // restore the cursor by hand, so the message box that follows shows the normal cursor.
    auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    Data1->setDatabaseName(tekdb_->location().display());
    Data1->setRecordSource(deliveryQueryDescription(state_.batch));
    Data1->refresh();
    delivery::DeliveryResult result;
    try {
        result = delivery::writeDeliveryList(*tekdb_, settings_.dataDir, state_.batch);
    } catch (const Failure& failure) {
        restoreCursor.dismiss();
        QApplication::restoreOverrideCursor();
        showFailure(failure);
        return;
    }
    // Data1 holds the lines only after the list was written.
    Data1->holdResult(result.lines);
    restoreCursor.dismiss();
    QApplication::restoreOverrideCursor();

    // Every press ends with what was written, so the operator knows the list is there.
    tell(delivery::deliveryReport(result, state_.batch).join(QLatin1Char('\n')));
}

} // namespace oplever::window
