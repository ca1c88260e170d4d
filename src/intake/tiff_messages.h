#pragma once

#include <QString>
#include <QStringList>

#include <tiffio.h>

// What libtiff says while it reads a scan, sorted by what it means for the
// verdict: an error stops libtiff and fails the scan; a warning while it reads
// a page's description is a quirk it read past, kept as a note; a warning of
// a codec while it decodes image data is a note too (libtiff decoded every
// row, as tiffinfo -D would), save that the data ended before the last row,
// whose rows libtiff made up: that fails the scan.
namespace oplever::intake {

struct TiffMessages {
    bool decoding = false; // a strip or tile is being decoded
    int errors = 0;
    int troubles = 0;         // warnings of a codec that its data ended early
    int pageQuirks = 0;       // warnings while the current page's description is read
    char firstError[240]{};   // the first error
    char pageWarning[240]{};  // the first warning while the current page's description is read
    char firstTrouble[240]{}; // the first of `troubles`
    QStringList notes;        // quirks read past, in plain words, each once
    QStringList said;         // libtiff's own words behind a note "other quirks", each once

    // Before the next page's description is read.
    void startPage() {
        pageWarning[0] = '\0';
        pageQuirks = 0;
    }
    // The words that say why libtiff stopped: its first error, or the warning
    // it gave while reading the page (a page chain that loops back).
    const char* stopWords() const { return errors > 0 ? firstError : pageWarning; }
};

// Whether a warning says the chain of pages loops back to an earlier page:
// libtiff has read every page once by then.
bool loopsBack(const char* text);

// Lets `options` send libtiff's messages for one scan to `messages`.
void catchMessages(TIFFOpenOptions* options, TiffMessages* messages);

// libtiff's own words, once, as the last resort of a reason or a note:
// without our name for the file, cut at the first sentence, at most 100
// characters.
QString libtiffWords(const char* message);

// The notes of a sound scan, one text: "tags out of order; ...".
QString noteText(const TiffMessages& messages);
// libtiff's words behind those notes, one text.
QString saidText(const TiffMessages& messages);

} // namespace oplever::intake
