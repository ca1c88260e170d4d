#include "window/run_window.h"

#include "common/failure.h"
#include "window/oplever_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QTextStream>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace oplever::window {

namespace {

// Platforms that draw nowhere a person could read a message box.
bool hasScreenForMessages() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// With OPLEVER_EXIT_WHEN_SHOWN set, the process ends once the window is first
// painted, so that its start can be timed from outside.
class ExitWhenShown : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && (event->type() == QEvent::Paint || event->type() == QEvent::Expose)) {
            done_ = true;
            // Queued, so that the paint in hand finishes first.
            QMetaObject::invokeMethod(
                this, [] { ::_exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool done_ = false;
};

} // namespace

int runWindow(const Settings& settings) {
    Oplever window(settings);
    try {
        window.Form_Load();
    } catch (const Failure& failure) {
        // The window is never shown; the message goes where someone will see it.
        QTextStream(stderr) << "oplever: " << userMessage(failure) << "\n";
        if (hasScreenForMessages()) {
            QMessageBox::critical(nullptr, window.windowTitle(), userMessage(failure));
        }
        return 1;
    }
    ExitWhenShown exitWhenShown;
    const bool exitWhenShownWanted = qEnvironmentVariableIsSet("OPLEVER_EXIT_WHEN_SHOWN");
    if (exitWhenShownWanted) {
        window.installEventFilter(&exitWhenShown);
    }
    window.show();
    if (exitWhenShownWanted && window.windowHandle() != nullptr) {
        window.windowHandle()->installEventFilter(&exitWhenShown);
    }
    return QApplication::exec();
}

} // namespace oplever::window
