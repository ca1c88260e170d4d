#include "window/run_follower.h"

#include "window/eliding_label.h"
#include "window/file_list.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <climits>

namespace oplever::window {

namespace {

// How often a run lets the window repaint: often enough for the eye, rarely
// enough to cost nothing next to the work.
constexpr qint64 kRepaintIntervalMs = 50;

int clampedToInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

} // namespace

RunFollower::RunFollower(FileListBox& files, ElidingLabel& fileInHand, QProgressBar& bar)
    : files_(files), label_(fileInHand), bar_(bar) {
    clock_.start();
}

void RunFollower::folderListed(const FileList& files) {
    files_.showSnapshot(files);
    keepRepainting();
}

void RunFollower::folderStarted(qint64 count) {
    flush();
    bar_.setMaximum(clampedToInt(count));
    repaintNow();
}

void RunFollower::fileStarted(qint64, const QString& name) {
    fileInHand_ = name;
    keepRepainting();
}

void RunFollower::fileDone(qint64 index) {
    value_ = index;
    keepRepainting();
}

void RunFollower::flush() {
    if (fileInHand_) {
        label_.setElideMode(Qt::ElideMiddle); // a name: its start and end both count
        label_.setText(*fileInHand_);
        fileInHand_.reset();
    }
    if (value_) {
        bar_.setValue(clampedToInt(*value_));
        value_.reset();
    }
}

void RunFollower::keepRepainting() {
    if (clock_.elapsed() >= kRepaintIntervalMs) {
        repaintNow();
    }
}

void RunFollower::repaintNow() {
    flush();
    // User input is swallowed while the window is busy (BusyScope), so
    // nothing handled here can start another handler.
    QCoreApplication::processEvents();
    clock_.restart();
}

} // namespace oplever::window
