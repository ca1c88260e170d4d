#include "window/run_window.h"

#include "common/failure.h"
#include "window/oplever_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTextStream>

#include <cstdio>

namespace oplever::window {

namespace {

// Platforms that draw nowhere a person could read a message box.
bool hasScreenForMessages() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

int runWindow(const Settings& settings, const std::function<void(Oplever&)>& beforeShow) {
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
    if (beforeShow) {
        beforeShow(window);
    }
    window.show();
    return QApplication::exec();
}

} // namespace oplever::window
