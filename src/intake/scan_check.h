#pragma once

#include "common/content_print.h"
#include "common/settings.h"
#include "intake/piece_sink.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstddef>
#include <optional>

// The checks a scan passes before it is registered: settled (no longer being
// written) and a sound TIFF file.
namespace oplever::intake {

struct CheckSettings {
    // A file changed less than this long ago is still being written; 0: no wait.
    qint64 settleSeconds = 5;
    // Also decode every strip or tile (costs a few tenths of a second per
    // large scan); false: the quick check of the structure alone.
    bool deep = true;
    // Also fingerprint a sound scan's content, from the same read of the file.
    bool fingerprint = false;
    // Where given and set, the caller no longer wants the verdict (a preview
    // of another scan): decoding stops at once, the verdict is Unsettled.
    const std::atomic_bool* cancelled = nullptr;
    // Where given, the deep check hands the first page's decoded pieces to
    // it (a preview's picture) and ends it, whatever the verdict.
    PieceSink* firstPage = nullptr;
};

// The checks the settings ask for (--settle, --quick and their variables).
inline CheckSettings checksOf(const Settings& settings) {
    return {settings.settleSeconds, settings.deepCheck};
}

enum class ScanVerdict { Sound, Unsettled, Invalid };

struct ScanCheck {
    ScanCheck() = default;
    ScanCheck(ScanVerdict verdict, QString reason) : verdict(verdict), reason(std::move(reason)) {}

    ScanVerdict verdict = ScanVerdict::Sound;
    // Plain words for an operator, without the file's name ("not a TIFF
    // file", "still being written (changed 2 s ago)"); empty when sound.
    QString reason;
    // A sound scan's quirks that libtiff read past, in plain words ("tags out
    // of order"); empty when it has none, or is not sound.
    QString note;
    // A sound scan's fingerprint, where the settings ask for one.
    std::optional<ContentPrint> print;
    // The file ends early: an offset or image data lies past its end, or it
    // stops inside its header or a page's description.
    bool cutShort = false;
    // libtiff's own words behind the reason or the note, where it said
    // something the plain words leave out; empty otherwise.
    QString details;
};

// `text` (a reason or a note) with libtiff's words after it, where there are
// any, for a list that names everything: "the file is damaged (libtiff: ...)".
QString withDetails(const QString& text, const QString& details);

// Checks the scan at `path` as the intake does before registering it:
// settled first (no other program holds it open for writing, and it has not
// changed for the settle time), then the TIFF structure and, with
// `settings.deep`, every strip or tile decoded. `now` is the time to measure the settle time from.
ScanCheck checkScan(const QString& path, const CheckSettings& settings,
                    const QDateTime& now = QDateTime::currentDateTimeUtc());

// As checkScan, for the file `name` (in the system's encoding) of the folder
// open as `folderFd`, at `nowMs` milliseconds since the epoch: the folder's
// path is walked once for all its files.
ScanCheck checkScanIn(int folderFd, const char* name, const CheckSettings& settings, qint64 nowMs);

// What checkScan checks of the TIFF file, on a scan's bytes already in memory (`size`
// bytes at `data`): the structure of every page, and with `deep` every strip
// or tile decoded. Never Unsettled.
ScanCheck checkTiffBytes(const char* data, std::size_t size, bool deep,
                         const std::atomic_bool* cancelled = nullptr,
                         PieceSink* firstPage = nullptr);

// What the preview shows of a scan beside its picture; nullopt where the
// file cannot be read as a TIFF file.
struct ScanFacts {
    qint64 width = 0;  // pixels, of the first page
    qint64 length = 0; // pixels, of the first page
    double xResolution = 0;
    double yResolution = 0;
    QString resolutionUnit; // "dpi", "dpcm" or empty where none is given
    int pages = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    QString compression; // "CCITT Group 4", "LZW", "none", ...
    qint64 fileSize = 0; // bytes
};
std::optional<ScanFacts> describeScan(const QString& path);

} // namespace oplever::intake
