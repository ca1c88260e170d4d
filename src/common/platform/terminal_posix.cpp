/*
 * Answers the terminal questions on POSIX from standard error's descriptor; the streams need no
 * binary mode here.
 */
#include "common/platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace oplever::platform {

void useBinaryStandardStreams() {}

bool errorsGoToTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

int errorTerminalColumns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

} // namespace oplever::platform
