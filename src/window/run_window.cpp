#include "window/run_window.h"

#include "common/failure.h"
#include "common/language.h"
#include "common/translation.h"
#include "window/oplever_window.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>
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
            const OperatorMessage message = operatorMessage(failure);
            showMessageBox(nullptr, QMessageBox::Critical, window.windowTitle(), message.text,
                           message.details);
        }
        return 1;
    }
    if (beforeShow) {
        beforeShow(window);
    }
    window.show();
    return QApplication::exec();
}

void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text, const QString& details) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    box.exec();
}

LeftFilesMessage leftFilesMessage(const std::vector<intake::LeftFile>& left) {
    LeftFilesMessage message;
    message.text = WindowText::tr(
        "%n scan(s) were left in their folders and not registered: they are not sound scans "
        "yet, are still being written, or hold the same content as a scan taken in before. See "
        "why below, and run Vuldatabase again once they are fixed.",
        nullptr, countOf(qint64(left.size())));
    QStringList lines;
    for (const intake::LeftFile& file : left) {
        lines << QDir::toNativeSeparators(file.path) + QStringLiteral(": ") + file.reason;
    }
    message.details = lines.join(QLatin1Char('\n'));
    return message;
}

QString runSummary(const intake::IntakeCounts& counts, const QString& batch) {
    const QLocale numbers = numbersLocale();
    return WindowText::tr("%1 scan(s) taken in into batch %2, %3 skipped", nullptr,
                          countOf(counts.registered))
        .arg(numbers.toString(counts.registered), batch,
             numbers.toString(counts.alreadyRegistered));
}

} // namespace oplever::window
