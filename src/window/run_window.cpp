/*
 * Starts the main window and builds the messages shown around an intake run. runWindow runs the
 * window's load step and reports a load failure on stderr and, where a screen can show it, in a
 * message box. On success it hands the window to an optional hook and enters Qt's event loop.
 * leftFilesMessage counts the left scans per cause to choose between a one-cause sentence and a
 * list of causes, and puts each file's path and reason in the details. runSummary formats the
 * counts of a finished run.
 */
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

#include <array>

#include <cstdio>

namespace oplever::window {

namespace {

// Platforms that draw nowhere a person could read a message box.
bool hasScreenForMessages() {
    // On these two platforms the box is skipped and stderr carries the message alone.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

int runWindow(const Settings& settings, const std::function<void(Oplever&)>& beforeShow) {
    Oplever window(settings);
    try {
        // A Failure here ends the start with exit status 1, and the window is never shown.
        window.Form_Load();
    } catch (const Failure& failure) {
        // The window is never shown; the message goes where someone will see it.
        QTextStream(stderr) << "oplever: " << userMessage(failure) << "\n";
        if (hasScreenForMessages()) {
            const OperatorMessage message = operatorMessage(failure);
            // The box has no parent because the main window was never shown; the window's title
            // still names the box.
            showMessageBox(nullptr, QMessageBox::Critical, window.windowTitle(), message.text,
                           message.details);
        }
        return 1;
    }
    if (beforeShow) {
        // The hook runs only after a successful load, before the first show.
        beforeShow(window);
    }
    window.show();
    // The event loop's exit status becomes the process's exit status.
    return QApplication::exec();
}

void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text, const QString& details) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Without details, the box offers no way to show them.
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    box.exec();
}

namespace {

// This order is the order of the lines in the cause list. counts in leftFilesMessage is indexed by
// each cause's value cast to size_t, so each value must stay below this array's size.
constexpr std::array<intake::LeftCause, 4> kLeftCauses{
    intake::LeftCause::CutShort, intake::LeftCause::NotSound, intake::LeftCause::BeingWritten,
    intake::LeftCause::SameContent};

// The whole message's reason, where every scan was left for one cause.
QString oneCause(intake::LeftCause cause, int count) {
    switch (cause) {
    case intake::LeftCause::CutShort:
        return WindowText::tr("%n scan(s) were left in their folders: they "
                              "are cut short.",
                              nullptr, count);
    case intake::LeftCause::NotSound:
        return WindowText::tr("%n scan(s) were left in their folders: they "
                              "are not sound scans.",
                              nullptr, count);
    case intake::LeftCause::BeingWritten:
        return WindowText::tr("%n scan(s) were left in their folders: they "
                              "are still being written.",
                              nullptr, count);
    case intake::LeftCause::SameContent:
        return WindowText::tr("%n scan(s) were left in their folders: they "
                              "hold the same content as a scan taken in before.",
                              nullptr, count);
    }
    return {};
}

// One line of the message's list, where scans were left for several causes.
QString causeLine(intake::LeftCause cause, int count) {
    switch (cause) {
    case intake::LeftCause::CutShort:
        return WindowText::tr("%n cut short", nullptr, count);
    case intake::LeftCause::NotSound:
        return WindowText::tr("%n not a sound scan", nullptr, count);
    case intake::LeftCause::BeingWritten:
        return WindowText::tr("%n still being written", nullptr, count);
    case intake::LeftCause::SameContent:
        return WindowText::tr("%n the same content as a scan taken in before", nullptr, count);
    }
    return {};
}

} // namespace

LeftFilesMessage leftFilesMessage(const std::vector<intake::LeftFile>& left) {
    std::array<int, kLeftCauses.size()> counts{};
    QStringList lines;
    for (const intake::LeftFile& file : left) {
        // Each file adds one to its cause's count and gives its own line for the details.
        ++counts[static_cast<std::size_t>(file.cause)];
        lines << QDir::toNativeSeparators(file.path) + QStringLiteral(": ") + file.reason;
    }
    QStringList causes;
    // This value is read only where exactly one cause has a count, and the loop below has then
    // overwritten it with that cause.
    intake::LeftCause only = intake::LeftCause::NotSound;
    for (const intake::LeftCause cause : kLeftCauses) {
        if (const int count = counts[static_cast<std::size_t>(cause)]; count > 0) {
            causes << QStringLiteral("– ") + causeLine(cause, count);
            only = cause;
        }
    }
    LeftFilesMessage message;
    const int all = countOf(qint64(left.size()));
    // For example, 3 cut short and 2 not sound give the heading followed by "– 3 cut short" and "–
    // 2 not a sound scan". Five cut short alone give the one-cause sentence. An empty list gives
    // the heading with 0 and no lines.
    message.text = causes.size() == 1
                       ? oneCause(only, all)
                       : WindowText::tr("%n scan(s) were left in their folders:", nullptr, all) +
                             QLatin1Char('\n') + causes.join(QLatin1Char('\n'));
    // The box's own button, in the language Qt's own translation shows it
    // (named through constants, so this program's translations keep out of it).
    static constexpr char kBoxContext[] = "QMessageBox";
    static constexpr char kShowDetails[] = "Show Details...";
    // Looked up in the QMessageBox context, where a loaded Qt translation supplies the button's
    // text; without one it stays "Show Details...".
    const QString detailsButton = QCoreApplication::translate(kBoxContext, kShowDetails);
    message.text += QStringLiteral("\n\n") +
                    WindowText::tr("Each scan, with why, is under “%1”.").arg(detailsButton);
    // The advice is left out only where every left scan has the same content as an earlier one.
    // With 4 of 4 alike there is no advice; with 3 of 4 it is added.
    if (counts[static_cast<std::size_t>(intake::LeftCause::SameContent)] < all) {
        message.text +=
            QLatin1Char(' ') + WindowText::tr("Run Vuldatabase again once they are fixed.");
    }
    message.details = lines.join(QLatin1Char('\n'));
    return message;
}

QString runSummary(const intake::IntakeCounts& counts, const QString& batch) {
    const QLocale numbers = numbersLocale();
    // The plural form follows the registered count; the skipped number is the count of scans
    // registered already.
    return WindowText::tr("%1 scan(s) taken in into batch %2, %3 skipped", nullptr,
                          countOf(counts.registered))
        .arg(numbers.toString(counts.registered), batch,
             numbers.toString(counts.alreadyRegistered));
}

} // namespace oplever::window
