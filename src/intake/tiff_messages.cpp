#include "intake/tiff_messages.h"

#include "common/translation.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace oplever::intake {

namespace {

// The most notes a scan carries: more say no more to an operator.
constexpr qsizetype kMostNotes = 3;

bool starts(const char* text, const char* words) {
    return std::strncmp(text, words, std::strlen(words)) == 0;
}

bool holds(const char* text, const char* words) {
    return std::strstr(text, words) != nullptr;
}

// The first name in double quotes in `text` ("DateTime"), or empty.
QString quotedName(const char* text) {
    const char* open = std::strchr(text, '"');
    const char* close = open != nullptr ? std::strchr(open + 1, '"') : nullptr;
    return close != nullptr ? QString::fromUtf8(open + 1, close - open - 1) : QString();
}

// libtiff's word that it does not know a tag: scanners write tags of their
// own, which is no quirk.
bool privateTag(const char* text) {
    return starts(text, "Unknown field with tag") || starts(text, "Registering anonymous field");
}

// The note for a warning libtiff gave while reading a page's description;
// empty where there are no plain words for it.
QString noteFor(const char* text) {
    if (holds(text, "tags are not sorted")) {
        return IntakeText::tr("tags out of order");
    }
    if (holds(text, "does not end in null byte")) {
        return IntakeText::tr("%1 text not properly ended").arg(quotedName(text));
    }
    // Bogus, wrong or missing byte counts: libtiff worked them out from the
    // page; the checks then find whether the file holds that much.
    if (holds(text, "StripByteCounts") || holds(text, "TileByteCounts")) {
        return IntakeText::tr("image data sizes guessed");
    }
    if (loopsBack(text)) {
        return IntakeText::tr("the chain of pages loops back to an earlier page");
    }
    return {};
}

// Warnings of a codec that its data ended before the last row of the strip
// or tile (the fax codecs: a row with no pixels at all): the rows after it
// are made up, so the scan does not decode to its last row.
bool endedEarly(const char* text) {
    return holds(text, "Premature EOF") || holds(text, "Premature end of JPEG file") ||
           (holds(text, "Premature EOL") && holds(text, "(got 0,"));
}

// The note for any other warning of a codec (it decoded every row all the
// same); empty where there are no plain words for it.
QString decodingNoteFor(const char* text) {
    if (holds(text, "Line length mismatch") || holds(text, "Premature EOL")) {
        return IntakeText::tr("rows of the wrong length, evened out by libtiff");
    }
    if (holds(text, "to avoid buffer overrun")) {
        return IntakeText::tr("image data running past its rows, cut off by libtiff");
    }
    return {};
}

void keep(char* into, std::size_t size, const char* text) {
    if (into[0] == '\0') {
        std::snprintf(into, size, "%s", text);
    }
}

void addNote(TiffMessages& messages, const QString& note) {
    if (!note.isEmpty() && !messages.notes.contains(note) && messages.notes.size() < kMostNotes) {
        messages.notes << note;
    }
}

// A warning without plain words of its own: a note that says there are
// such quirks, libtiff's words kept for the details.
void addOtherQuirk(TiffMessages& messages, const char* text) {
    addNote(messages, IntakeText::tr("other quirks, read past by libtiff"));
    const QString words = libtiffWords(text);
    if (!messages.said.contains(words) && messages.said.size() < kMostNotes) {
        messages.said << words;
    }
}

// The note for `text`, or where it has no plain words, the other quirks'.
void addNoteFor(TiffMessages& messages, const char* text, const QString& note) {
    if (note.isEmpty()) {
        addOtherQuirk(messages, text);
    } else {
        addNote(messages, note);
    }
}

int onError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages->errors++ == 0) {
        std::vsnprintf(messages->firstError, sizeof messages->firstError, format, arguments);
    }
    return 1; // handled: nothing reaches libtiff's process-wide handlers
}

int onWarning(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* messages = static_cast<TiffMessages*>(user);
    char text[240];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (privateTag(text)) {
        return 1;
    }
    if (!messages->decoding) {
        keep(messages->pageWarning, sizeof messages->pageWarning, text);
        ++messages->pageQuirks;
        addNoteFor(*messages, text, noteFor(text));
    } else if (endedEarly(text)) {
        ++messages->troubles;
        keep(messages->firstTrouble, sizeof messages->firstTrouble, text);
    } else {
        addNoteFor(*messages, text, decodingNoteFor(text));
    }
    return 1;
}

} // namespace

bool loopsBack(const char* text) {
    return holds(text, "IFD looping");
}

void catchMessages(TIFFOpenOptions* options, TiffMessages* messages) {
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, messages);
}

QString libtiffWords(const char* message) {
    QString words = QString::fromUtf8(message).trimmed();
    if (words.startsWith(QLatin1String("scan: "))) {
        words.remove(0, 6);
    }
    const qsizetype stop = words.indexOf(QLatin1String(". "));
    if (stop > 0) {
        words.truncate(stop);
    }
    if (words.size() > 100) {
        words = words.left(99) + QChar(0x2026);
    }
    return words;
}

QString noteText(const TiffMessages& messages) {
    return messages.notes.join(QStringLiteral("; "));
}

QString saidText(const TiffMessages& messages) {
    return messages.said.join(QStringLiteral("; "));
}

} // namespace oplever::intake
