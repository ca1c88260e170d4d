#pragma once

#include <QByteArray>
#include <QStringView>

// The code page of the receiving Windows workstations.
namespace oplever::delivery {

// Appends `text` to `out` in Windows-1252. A character the code page cannot
// hold is written as "?" (a character outside the BMP, or a lone surrogate,
// as one "?"). Returns how many characters were replaced.
qint64 appendWindows1252(QByteArray& out, QStringView text);

// The same into a buffer with room for text.size() bytes (one UTF-16 unit
// gives at most one byte). Adds the replacements to `replaced`; returns the
// end of what was written.
char* writeWindows1252(char* out, QStringView text, qint64& replaced);

} // namespace oplever::delivery
