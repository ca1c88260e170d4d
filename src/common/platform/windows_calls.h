#pragma once

// What the Windows side of the platform layer shares: wide paths and errors.
#include <QByteArray>

#include <string>

namespace oplever::platform::windows {

// A native path (UTF-8) as the wide-character calls take it, with
// backslashes; "//server/share" becomes "\\server\share".
std::wstring widePath(const QByteArray& native);

// The errno nearest to a Windows error code.
int errnoFromSystem(unsigned long error);
// errnoFromSystem(GetLastError()).
int lastError();

} // namespace oplever::platform::windows
