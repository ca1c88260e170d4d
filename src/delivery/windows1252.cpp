#include "delivery/windows1252.h"

namespace oplever::delivery {

namespace {

// The byte for a character outside ASCII and Latin-1's printable half, or 0
// where Windows-1252 has none. 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned,
// so the C1 control characters U+0080 to U+009F have no byte either.
char specialByte(char16_t c) {
    switch (c) {
    case u'\u20AC':
        return '\x80';
    case u'\u201A':
        return '\x82';
    case u'\u0192':
        return '\x83';
    case u'\u201E':
        return '\x84';
    case u'\u2026':
        return '\x85';
    case u'\u2020':
        return '\x86';
    case u'\u2021':
        return '\x87';
    case u'\u02C6':
        return '\x88';
    case u'\u2030':
        return '\x89';
    case u'\u0160':
        return '\x8A';
    case u'\u2039':
        return '\x8B';
    case u'\u0152':
        return '\x8C';
    case u'\u017D':
        return '\x8E';
    case u'\u2018':
        return '\x91';
    case u'\u2019':
        return '\x92';
    case u'\u201C':
        return '\x93';
    case u'\u201D':
        return '\x94';
    case u'\u2022':
        return '\x95';
    case u'\u2013':
        return '\x96';
    case u'\u2014':
        return '\x97';
    case u'\u02DC':
        return '\x98';
    case u'\u2122':
        return '\x99';
    case u'\u0161':
        return '\x9A';
    case u'\u203A':
        return '\x9B';
    case u'\u0153':
        return '\x9C';
    case u'\u017E':
        return '\x9E';
    case u'\u0178':
        return '\x9F';
    default:
        return '\0';
    }
}

} // namespace

char* writeWindows1252(char* out, QStringView text, qint64& replaced) {
    const qsizetype size = text.size();
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *out++ = static_cast<char>(c);
            continue;
        }
        if (const char byte = specialByte(c)) {
            *out++ = byte;
            continue;
        }
        // A surrogate pair is one character and becomes one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            ++i;
        }
        *out++ = '?';
        ++replaced;
    }
    return out;
}

qint64 appendWindows1252(QByteArray& out, QStringView text) {
    qint64 replaced = 0;
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* const first = out.data() + start;
    const char* const end = writeWindows1252(first, text, replaced);
    out.resize(start + (end - first));
    return replaced;
}

} // namespace oplever::delivery
