#pragma once

#include "intake/intake.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>

class QProgressBar;

namespace oplever::window {

class ElidingLabel;
class FileListBox;

// Shows an intake run in the window: the folder in hand in File1, the file in
// hand in Label2, the count done in ProgressBar1. Lets the window repaint now
// and then; updates in between are coalesced, only the latest counts.
class RunFollower : public intake::IntakeObserver {
  public:
    RunFollower(FileListBox& files, ElidingLabel& fileInHand, QProgressBar& bar);

    void folderListed(const FileList& files) override;
    void folderStarted(qint64 count) override;
    void fileStarted(qint64 index, const QString& name) override;
    void fileDone(qint64 index) override;
    bool stopAsked() override { return stopAsked_; }

    // The operator wants the run to end after the file in hand.
    void askStop() { stopAsked_ = true; }

    // Puts the latest file name and bar value on screen.
    void flush();

  private:
    void keepRepainting();
    void repaintNow();

    FileListBox& files_;
    ElidingLabel& label_;
    QProgressBar& bar_;
    QElapsedTimer clock_;
    std::optional<QString> fileInHand_;
    std::optional<qint64> value_;
    bool stopAsked_ = false;
};

} // namespace oplever::window
