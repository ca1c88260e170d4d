#pragma once

#include "common/settings.h"

namespace oplever::window {

// Runs a start of the window: the load step, then the event loop until the
// window ends. Needs a QApplication. Returns the process's exit status.
int runWindow(const Settings& settings);

} // namespace oplever::window
