#pragma once

#include "common/settings.h"

#include <functional>

namespace oplever::window {

class Oplever;

// Runs a start of the window: the load step, then the event loop until the
// window ends. `beforeShow`, where given, gets the loaded window just before
// it is first shown. Needs a QApplication. Returns the process's exit status.
int runWindow(const Settings& settings, const std::function<void(Oplever&)>& beforeShow = {});

} // namespace oplever::window
