/*
 * Answers the terminal questions on Windows through console calls on standard error's handle, and
 * sets binary mode on the three standard streams.
 */
#include "common/platform/terminal.h"

#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <windows.h>

namespace oplever::platform {

void useBinaryStandardStreams() {
    for (FILE* stream : {stdin, stdout, stderr}) {
        ::_setmode(::_fileno(stream), _O_BINARY);
    }
}

bool errorsGoToTerminal() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, not on a file or a pipe.
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int errorTerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) == 0) {
        return 0;
    }
    // Gives the visible window's width, not the buffer's; both edges count, so Left 0 and Right 79
    // give 80.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace oplever::platform
