#pragma once

// The terminal the command line's messages go to.
namespace oplever::platform {

// Makes standard input, output and error carry bytes as they are: on Windows
// they would turn "\n" into "\r\n", and the output would differ from
// Linux's for the scripts that read it.
void useBinaryStandardStreams();

// Whether standard error is a terminal (not a file or a pipe).
bool errorsGoToTerminal();
// Its width in characters, or 0 where unknown.
int errorTerminalColumns();

} // namespace oplever::platform
