#include "window/run_window.h"

#include <QApplication>
#include <QMainWindow>

namespace oplever::window {

int runWindow(const Settings&) {
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Opleveren"));
    window.resize(484, 473);
    window.show();
    return QApplication::exec();
}

} // namespace oplever::window
