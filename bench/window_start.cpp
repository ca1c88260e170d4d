// The window's start as bench/run.sh times it: the same start as
// oplever-window (same options, settings and load step), ending the process
// once the window is first painted.
#include "app/cli.h"
#include "app/commands.h"
#include "window/oplever_window.h"
#include "window/run_window.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTextStream>

#include <unistd.h>

using namespace oplever;
using namespace oplever::app;

namespace {

// Ends the process at the window's first paint.
class EndAtFirstPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint) {
            painted_ = true;
            // Queued, so that the paint in hand finishes first. The time taken
            // ends at the first frame, not at the window's teardown.
            QMetaObject::invokeMethod(
                this, [] { ::_exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QTextStream err(stderr);
    const auto read = readCommandLine(argc, argv, err);
    if (!read) {
        return kExitUsage;
    }
    if (read->command != Command::Window) {
        err << "bench_window_start: takes the window's settings only, no command.\n";
        return kExitUsage;
    }
    QApplication application(argc, argv);
    EndAtFirstPaint endAtFirstPaint;
    return window::runWindow(resolveSettings(read->overrides), [&](window::Oplever& window) {
        window.installEventFilter(&endAtFirstPaint);
    });
}
