#pragma once

#include "common/failure.h"
#include "common/settings.h"
#include "register/register.h"
#include "window/eliding_label.h"

#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QModelIndex;
class QLabel;
class QProgressBar;
class QPushButton;

namespace oplever::intake {
struct LeftFile;
} // namespace oplever::intake

namespace oplever::window {

class BatchBox;
class DataNavigator;
class DirListBox;
class DriveListBox;
class FileListBox;
class ListFocus;
class ScanPreview;

// The one window. Its controls and handlers keep the names the operators'
// documentation uses; the handlers only wire controls to the core, which does
// the work.
class Oplever : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window and its controls as designed; nothing is opened until
    // Form_Load.
    explicit Oplever(const Settings& settings, QWidget* parent = nullptr);
    ~Oplever() override;

    // The load step, before the window is first shown: prepares the controls,
    // opens the register and starts the run (new batch, its record and export
    // folder). Throws a Failure; what was done before it stays done.
    void Form_Load();

    // The values the handlers share over a run.
    struct RunState {
        QString batch;      // the current batch: the new one, then whatever Combo1 holds
        QString startBatch; // the batch opened at start
        QString exportRoot; // the export root, as the start found it
        QString exportpad;  // the export folder of the batch opened at start
        QString route;      // the open folder's name, shown in Label1
    };
    const RunState& runState() const { return state_; }

    // The open register (the drawing table and the database), or null before
    // the load step and after it is closed.
    Register* tekdb() const { return tekdb_.get(); }

    // True while an intake run is going: the window repaints but takes no input.
    bool busy() const { return busy_; }

    // Where messages go: a message box unless replaced (tests record them).
    // `details` is what the box shows on request; empty where there is none.
    using MessageSink =
        std::function<void(QMessageBox::Icon icon, const QString& text, const QString& details)>;
    void setMessageSink(MessageSink sink);

    // Where yes-or-no questions go: a message box unless replaced (tests
    // answer them). True for yes.
    using QuestionSink = std::function<bool(const QString& question)>;
    void setQuestionSink(QuestionSink sink);

    // The preview of a scan, a window of its own; null until a scan is first opened.
    ScanPreview* preview() const { return preview_; }

    // The controls.
    DriveListBox* Drive1 = nullptr;
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    BatchBox* Combo1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* Label1 = nullptr;
    ElidingLabel* Label2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    DataNavigator* Data1 = nullptr;
    QAction* Einde = nullptr;

  public slots:
    void Drive1_Change();
    void Dir1_Change();
    void Combo1_Change();
    void Combo1_Click();
    void Einde_Click();
    void Command1_Click();
    void Command2_Click();
    // Double-click or Enter on a scan: shows it in the preview.
    void File1_DblClick(const QModelIndex& index);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Builds the window as designed (window_layout.h).
    void createControls();
    void showFailure(const Failure& failure, const QString& more = {});
    void tell(const QString& text);
    void tellLeftFiles(const std::vector<intake::LeftFile>& left);
    // Label2 before a run: names the batch Combo1 holds where that is not the
    // start's, so the operator sees where the scans will go.
    void showTargetBatch();
    // To the message sink, or in a message box.
    void showMessage(QMessageBox::Icon icon, const QString& text, const QString& details);
    // Asks the question, with "Yes" preselected.
    bool ask(const QString& question);
    // Closes the drawing table and the database; false (message shown) where that fails.
    bool closeRegister();

    Settings settings_;
    RunState state_;
    std::unique_ptr<Register> tekdb_;
    MessageSink messageSink_;
    QuestionSink questionSink_;
    ScanPreview* preview_ = nullptr;
    ListFocus* listFocus_ = nullptr; // shows which of the three lists has the focus
    bool busy_ = false;
    // A register without fingerprints is mentioned after the first run only.
    bool toldNoFingerprints_ = false;
    bool shownBefore_ = false;
};

} // namespace oplever::window
