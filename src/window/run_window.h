#pragma once

#include "common/settings.h"
#include "intake/intake.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <vector>

namespace oplever::window {

class Oplever;

// Runs a start of the window: the load step, then the event loop until the
// window ends. `beforeShow`, where given, gets the loaded window just before
// it is first shown. Needs a QApplication. Returns the process's exit status.
int runWindow(const Settings& settings, const std::function<void(Oplever&)>& beforeShow = {});

// A message box with an OK button; `details`, where not empty, shown on request.
void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text, const QString& details);

// The message after a run that left new scans in their folders: a short text
// for the box, and every file as "path: reason", one a line, for its details.
struct LeftFilesMessage {
    QString text;
    QString details;
};
LeftFilesMessage leftFilesMessage(const std::vector<intake::LeftFile>& left);

// What a clean run did, for Label2: "3.000 scans ingelezen in batch 05, 0
// overgeslagen". Skipped are the scans registered already, left in place;
// the counts are written in the language's own way.
QString runSummary(const intake::IntakeCounts& counts, const QString& batch);

} // namespace oplever::window
