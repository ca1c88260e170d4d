#include "window/oplever_window.h"

#include <QStringListModel>

#include "common/folder_listing.h"
#include "delivery/delivery_list.h"
#include "intake/intake.h"
#include "intake/move_journal.h"
#include "startup/load_step.h"
#include "window/batch_box.h"
#include "window/caption_button.h"
#include "window/data_navigator.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/file_list.h"
#include "window/route.h"
#include "window/run_window.h"
#include "window/scan_preview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>
#include <optional>

namespace oplever::window {

namespace {

// The area below the menu bar, as designed.
constexpr QSize kClientSize(484, 473);

// How often a run lets the window repaint: often enough for the eye, rarely
// enough to cost nothing next to the work.
constexpr qint64 kRepaintIntervalMs = 50;

int clampedToInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// The platform's default font with every attribute fixed, so a control inside
// the frame keeps it rather than inheriting the frame's caption font.
QFont defaultFontFor(const QWidget* widget) {
    QFont font = QApplication::font(widget);
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

QString deliveryQueryDescription(const QString& batch) {
    return QStringLiteral("TEKENINGANALOOG with BATCHNUMMER = %1").arg(quoted(batch));
}

} // namespace

// Shows an intake run in Label2 and ProgressBar1, and lets the window repaint
// now and then. Updates in between are coalesced: only the latest counts.
class Oplever::RunFollower : public intake::IntakeObserver {
  public:
    explicit RunFollower(Oplever& window) : window_(window) { clock_.start(); }

    void folderListed(const FileList& files) override {
        window_.File1->showSnapshot(files);
        keepRepainting();
    }
    void folderStarted(qint64 count) override {
        flush();
        window_.ProgressBar1->setMaximum(clampedToInt(count));
        repaintNow();
    }
    void fileStarted(qint64, const QString& name) override {
        fileInHand_ = name;
        keepRepainting();
    }
    void fileDone(qint64 index) override {
        value_ = index;
        keepRepainting();
    }

    // Puts the latest file name and bar value on screen.
    void flush() {
        if (fileInHand_) {
            window_.Label2->setText(*fileInHand_);
            fileInHand_.reset();
        }
        if (value_) {
            window_.ProgressBar1->setValue(clampedToInt(*value_));
            value_.reset();
        }
    }

  private:
    void keepRepainting() {
        if (clock_.elapsed() >= kRepaintIntervalMs) {
            repaintNow();
        }
    }
    void repaintNow() {
        flush();
        // User input is swallowed while busy (see eventFilter), so nothing
        // handled here can start another handler.
        QCoreApplication::processEvents();
        clock_.restart();
    }

    Oplever& window_;
    QElapsedTimer clock_;
    std::optional<QString> fileInHand_;
    std::optional<qint64> value_;
};

// While it lives the window is busy: input aimed at it is dropped and it
// refuses to close.
class Oplever::BusyScope {
  public:
    explicit BusyScope(Oplever& window) : window_(window) {
        window_.busy_ = true;
        qApp->installEventFilter(&window_);
    }
    ~BusyScope() {
        qApp->removeEventFilter(&window_);
        window_.busy_ = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    Oplever& window_;
};

Oplever::Oplever(const Settings& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Opleveren"));
    Einde = menuBar()->addAction(QStringLiteral("Einde"));
    createControls();
    resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());

    connect(Drive1, &DriveListBox::changed, this, &Oplever::Drive1_Change);
    connect(Dir1, &DirListBox::changed, this, &Oplever::Dir1_Change);
    connect(Combo1, &QComboBox::editTextChanged, this, &Oplever::Combo1_Change);
    connect(Combo1, &BatchBox::chosen, this, &Oplever::Combo1_Click);
    connect(Einde, &QAction::triggered, this, &Oplever::Einde_Click);
    connect(Command1, &QPushButton::clicked, this, &Oplever::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Oplever::Command2_Click);
    connect(File1, &QAbstractItemView::activated, this, &Oplever::File1_DblClick);
}

Oplever::~Oplever() {
    if (tekdb_) {
        try {
            tekdb_->close();
        } catch (const Failure&) {
            // Going away: the process end releases what is left.
        }
    }
}

void Oplever::createControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    // Created in the designed order, which is also their stacking order.
    Command2 = new CaptionButton(QStringLiteral("Opleveren"), client);
    Command2->setGeometry(360, 288, 105, 89);
    Command2->setEnabled(false);

    Frame1 = new QGroupBox(QStringLiteral("Batch"), client);
    Frame1->setGeometry(48, 272, 145, 81);
    QFont frameFont(QStringLiteral("MS Sans Serif"));
    frameFont.setPointSizeF(13.5);
    frameFont.setWeight(QFont::Normal);
    frameFont.setItalic(false);
    frameFont.setUnderline(false);
    frameFont.setStrikeOut(false);
    Frame1->setFont(frameFont);

    Combo1 = new BatchBox(Frame1);
    Combo1->setFont(defaultFontFor(Combo1));
    Combo1->setGeometry(24, 32, 105, 21);
    Combo1->setEditText(QStringLiteral("Combo1"));

    Data1 = new DataNavigator(client);
    Data1->setGeometry(48, 360, 81, 25);
    Data1->setCaption(QStringLiteral("Data1"));

    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setGeometry(16, 416, 457, 25);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Command1 = new CaptionButton(QStringLiteral("Vuldatabase"), client);
    Command1->setGeometry(216, 288, 105, 89);

    Dir1 = new DirListBox(client);
    Dir1->setGeometry(16, 72, 185, 171);

    File1 = new FileListBox(client);
    File1->setGeometry(240, 32, 129, 201);

    Drive1 = new DriveListBox(client);
    Drive1->setGeometry(16, 32, 185, 21);

    Label2 = new QLabel(QStringLiteral("Label2"), client);
    Label2->setGeometry(24, 392, 153, 17);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 = new QLabel(QStringLiteral("Label1"), client);
    Label1->setGeometry(240, 248, 113, 25);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (QPushButton* button : {Command1, Command2}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    Drive1->setFocusPolicy(Qt::StrongFocus);
    Dir1->setFocusPolicy(Qt::StrongFocus);
    File1->setFocusPolicy(Qt::StrongFocus);
    Combo1->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(Drive1, File1);
    setTabOrder(File1, Dir1);
    setTabOrder(Dir1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Combo1);
}

void Oplever::setMessageSink(MessageSink sink) {
    messageSink_ = std::move(sink);
}

void Oplever::showFailure(const Failure& failure, const QString& more) {
    QString text = userMessage(failure);
    if (!more.isEmpty()) {
        text += QStringLiteral("\n\n") + more;
    }
    if (messageSink_) {
        messageSink_(QMessageBox::Critical, text);
        return;
    }
    QMessageBox::critical(this, windowTitle(), text);
}

void Oplever::tell(const QString& text) {
    if (messageSink_) {
        messageSink_(QMessageBox::Information, text);
        return;
    }
    QMessageBox::information(this, windowTitle(), text);
}

void Oplever::tellLeftFiles(const std::vector<intake::LeftFile>& left) {
    const LeftFilesMessage message = leftFilesMessage(left);
    if (messageSink_) {
        messageSink_(QMessageBox::Warning, message.text + QStringLiteral("\n\n") + message.details);
        return;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), message.text, QMessageBox::Ok, this);
    box.setDetailedText(message.details);
    box.exec();
}

void Oplever::Form_Load() {
    ProgressBar1->setVisible(false);
    Label1->setText(QString());
    Label2->setText(QString());
    File1->setPattern(QString::fromLatin1(kScanPattern));

    tekdb_ = Register::open(RegisterLocation::parse(settings_.registerLocation));
    Data1->refresh();
    const startup::StartOfRun start =
        startup::startRun(*tekdb_, settings_.exportRoot, intake::finishStoppedMoves);
    Label1->setText(QString::number(start.drawingCount));

    {
        // Appending items must not put one of them in the box's text.
        const QSignalBlocker quiet(Combo1);
        const QString text = Combo1->currentText();
        // One list model for all numbers: a register holds many thousands of batches.
        Combo1->setModel(new QStringListModel(start.batchList, Combo1));
        Combo1->setEditText(text);
    }
    Combo1->setEditText(start.batch); // raises Combo1_Change
    state_.exportpad = start.exportpad;
    if (!start.recoveryNotes.isEmpty()) {
        tell(start.recoveryNotes.join(QLatin1Char('\n')));
    }
}

void Oplever::Drive1_Change() {
    try {
        Dir1->setPath(currentFolderOnVolume(Drive1->drive())); // raises Dir1_Change
    } catch (const Failure& failure) {
        showFailure(
            Failure(FailureCode::DriveNotReady,
                    QStringLiteral("The drive %1 is not ready: %2")
                        .arg(quoted(QDir::toNativeSeparators(Drive1->drive())), failure.text())));
    }
}

void Oplever::Dir1_Change() {
    try {
        File1->setPath(Dir1->path());
    } catch (const Failure& failure) {
        showFailure(failure);
        return;
    }
    state_.route = routeOf(QDir::toNativeSeparators(Dir1->path()), QDir::separator());
    Label1->setText(state_.route);
}

void Oplever::Combo1_Change() {
    state_.batch = Combo1->currentText();
}

void Oplever::Combo1_Click() {
    state_.batch = Combo1->currentText();
    Command2->setEnabled(true);
    Command2->setText(QStringLiteral("Opleveren Batch ") + state_.batch);
}

void Oplever::Einde_Click() {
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
    if (busy_ || !closeRegister()) {
        event->ignore();
        return;
    }
    event->accept();
}

void Oplever::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownBefore_) {
        shownBefore_ = true;
        Drive1->setFocus(Qt::OtherFocusReason);
    }
}

bool Oplever::eventFilter(QObject* watched, QEvent* event) {
    if (busy_ && isUserInput(event->type())) {
        for (const QObject* object = watched; object != nullptr; object = object->parent()) {
            if (object == this) {
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Oplever::Command1_Click() {
    if (busy_ || !tekdb_) {
        return;
    }
    ProgressBar1->setVisible(true);
    ProgressBar1->setMinimum(0);

    RunFollower follower(*this);
    intake::IntakeCounts counts;
    std::optional<Failure> failed;
    {
        const BusyScope busy(*this);
        try {
            intake::runIntake(*tekdb_, Dir1->path(), Dir1->subfolders(), state_.batch,
                              state_.exportpad, follower, counts, intake::checksOf(settings_));
        } catch (const Failure& failure) {
            failed = failure;
        }
        follower.flush();
    }
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(false);

    if (failed) {
        showFailure(*failed,
                    QStringLiteral("Before this, %1 file(s) were registered and moved to %2, "
                                   "and %3 found registered already.")
                        .arg(QString::number(counts.registered),
                             quoted(QDir::toNativeSeparators(state_.exportpad)),
                             QString::number(counts.alreadyRegistered)));
    }
    if (!counts.left.empty()) {
        tellLeftFiles(counts.left);
    }
    if (!tekdb_->hasFingerprints() && !toldNoFingerprints_) {
        toldNoFingerprints_ = true; // once a session: every run would say the same
        tell(intake::noFingerprintsNote());
    }
}

void Oplever::File1_DblClick(const QModelIndex& index) {
    if (!index.isValid() || index.row() >= File1->listCount()) {
        return;
    }
    const bool first = preview_ == nullptr;
    if (first) {
        preview_ = new ScanPreview(this);
    }
    preview_->showScan(joinPath(File1->path(), File1->list(index.row())),
                       intake::checksOf(settings_));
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
    Data1->holdResult(result.lines);
    restoreCursor.dismiss();
    QApplication::restoreOverrideCursor();

    // Every press ends with what was written, so the operator knows the list is there.
    tell(delivery::deliveryReport(result, state_.batch).join(QLatin1Char('\n')));
}

} // namespace oplever::window
