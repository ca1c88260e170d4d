#pragma once

// The terminal the command line's messages go to.
namespace oplever::platform {

// Whether standard error is a terminal (not a file or a pipe).
bool errorsGoToTerminal();
// Its width in characters, or 0 where unknown.
int errorTerminalColumns();

} // namespace oplever::platform
