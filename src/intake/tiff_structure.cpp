#include "intake/tiff_structure.h"

#include "common/language.h"
#include "common/platform/files.h"
#include "common/translation.h"
#include "intake/tiff_decode.h"
#include "intake/tiff_messages.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace oplever::intake {

namespace {

constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// The bytes libtiff reads through the procedures below, and what it said
// meanwhile: a scan in memory, or an open file read on demand through a
// window (a few preads of the directories instead of reading or mapping
// all of a large scan). libtiff reads through readBytes only (no mapping),
// so a read past the end shows where the file is cut short.
struct Source {
    const char* data = nullptr; // the scan, where it is in memory
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    bool ranPastEnd = false;
    TiffMessages said;

    int fd = -1; // otherwise the file, read through the window
    char* window = nullptr;
    std::size_t windowSize = 0;
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
    int readError = 0;
};

// Reads `n` bytes at `at` of the file: 0, or the errno of a failed pread.
int readFile(Source& source, char* out, std::uint64_t at, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        const std::int64_t r = platform::readAt(source.fd, out + got, n - got, at + got);
        if (r < 0) {
            return int(-r);
        }
        if (r == 0) {
            break; // shorter now than a moment ago
        }
        got += std::size_t(r);
    }
    return 0;
}

// Copies `n` bytes at `at` (within the size) into `out`; false where the
// file could not give them.
bool fetch(Source& source, char* out, std::uint64_t at, std::size_t n) {
    if (source.fd < 0) {
        std::memcpy(out, source.data + at, n);
        return true;
    }
    std::size_t got = 0;
    if (at >= source.windowStart && at + n <= source.windowStart + source.windowLength) {
        std::memcpy(out, source.window + (at - source.windowStart), n);
        return true;
    }
    if (n > source.windowSize / 2) { // image data, mostly: straight to libtiff
        source.readError = readFile(source, out, at, n, got);
        return source.readError == 0 && got == n;
    }
    source.windowStart = at & ~std::uint64_t(4095);
    source.readError = readFile(source, source.window, source.windowStart, source.windowSize, got);
    source.windowLength = got;
    if (source.readError != 0 || at + n > source.windowStart + got) {
        return false;
    }
    std::memcpy(out, source.window + (at - source.windowStart), n);
    return true;
}

tmsize_t readBytes(thandle_t handle, void* buffer, tmsize_t size) {
    auto* source = static_cast<Source*>(handle);
    if (size < 0) {
        return -1;
    }
    const std::uint64_t wanted = std::uint64_t(size);
    const std::uint64_t available =
        source->position < source->size ? source->size - source->position : 0;
    const std::uint64_t n = std::min(wanted, available);
    if (n < wanted) {
        source->ranPastEnd = true;
    }
    if (n > 0 && !fetch(*source, static_cast<char*>(buffer), source->position, std::size_t(n))) {
        source->ranPastEnd = true;
        return source->readError != 0 ? -1 : 0;
    }
    source->position += n;
    return tmsize_t(n);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekBytes(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<Source*>(handle);
    const std::uint64_t base = whence == SEEK_CUR   ? source->position
                               : whence == SEEK_END ? source->size
                                                    : 0;
    if (offset > kNoEnd - base) {
        return toff_t(-1);
    }
    // Past the end is allowed, as with a file: the read there comes up short.
    source->position = base + offset;
    return source->position;
}

int closeNothing(thandle_t) {
    return 0;
}
toff_t sizeOf(thandle_t handle) {
    return static_cast<Source*>(handle)->size;
}
int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}

// A TIFF handle over `source`, closed at the end of the scope.
class OpenTiff {
  public:
    OpenTiff(Source& source, const char* mode) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        catchMessages(options, &source.said);
        // Whatever a file claims, libtiff allocates no more than a piece at once.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kLargestPiece));
        tiff_ = TIFFClientOpenExt("scan", mode, &source, readBytes, writeNothing, seekBytes,
                                  closeNothing, sizeOf, mapNothing, unmapNothing, options);
        TIFFOpenOptionsFree(options);
    }
    ~OpenTiff() {
        if (tiff_ != nullptr) {
            TIFFClose(tiff_);
        }
    }
    OpenTiff(const OpenTiff&) = delete;
    OpenTiff& operator=(const OpenTiff&) = delete;
    TIFF* get() const { return tiff_; }

  private:
    TIFF* tiff_ = nullptr;
};

// Why a scan fails: plain words, with libtiff's own words where they are
// all there is to go on.
struct Problem {
    Problem() = default;
    Problem(QString reason) : reason(std::move(reason)) {} // NOLINT: most have plain words only
    QString reason;
    QString details;
    bool cutShort = false;
    bool empty() const { return reason.isEmpty(); }
};

Problem cutShort(QString reason) {
    Problem problem(std::move(reason));
    problem.cutShort = true;
    return problem;
}

ScanCheck invalid(const Problem& problem) {
    ScanCheck check(ScanVerdict::Invalid, problem.reason);
    check.cutShort = problem.cutShort;
    check.details = problem.details;
    return check;
}

// 81920 -> "81,920" ("81.920" in Dutch): operators read byte positions with
// thousands marked.
QString grouped(std::uint64_t n) {
    return numbersLocale().toString(qulonglong(n));
}

// "page N has no image width" (or length), or nothing where it has both.
QString missingSize(TIFF* tiff, int page) {
    std::uint32_t width = 0;
    std::uint32_t length = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    if (width == 0) {
        return IntakeText::tr("page %1 has no image width").arg(page);
    }
    if (length == 0) {
        return IntakeText::tr("page %1 has no image length").arg(page);
    }
    return {};
}

// libtiff's own words, as a last resort: kept for the details.
Problem damaged(const char* words) {
    Problem problem(IntakeText::tr("the file is damaged"));
    problem.details = libtiffWords(words);
    return problem;
}

bool said(const Source& source, const char* words) {
    return std::strstr(source.said.stopWords(), words) != nullptr;
}

// Why page `page`'s directory could not be read (libtiff gave up, gave an
// error or read past the end of the file). libtiff's words only choose the
// wording.
Problem directoryProblem(TIFF* tiff, const Source& source, int page) {
    if (said(source, "loop")) {
        return IntakeText::tr("the chain of pages loops back on itself");
    }
    if (TIFFCurrentDirOffset(tiff) >= source.size) {
        return cutShort(IntakeText::tr("cut short: the file ends at byte %1, before page %2")
                            .arg(grouped(source.size))
                            .arg(page));
    }
    if (source.ranPastEnd) {
        return cutShort(IntakeText::tr("cut short inside page %1's description").arg(page));
    }
    if (said(source, "zero")) { // libtiff cannot size a page without width or length
        if (QString missing = missingSize(tiff, page); !missing.isEmpty()) {
            return missing;
        }
    }
    if (said(source, "ImageLength")) {
        return IntakeText::tr("page %1 has no image length").arg(page);
    }
    if (said(source, "missing required \"StripOffsets\"") ||
        said(source, "missing required \"TileOffsets\"")) {
        return IntakeText::tr("page %1 has no image data").arg(page);
    }
    if (said(source, "missing required \"StripByteCounts\"") ||
        said(source, "missing required \"TileByteCounts\"")) {
        return IntakeText::tr("page %1 does not say how large its image data is").arg(page);
    }
    return damaged(source.said.stopWords());
}

// The rows of strip `strip` (counted within each plane of samples); rowsPerStrip
// is 1 to length.
std::uint32_t rowsOfStrip(std::uint32_t strip, std::uint32_t length, std::uint32_t rowsPerStrip) {
    const std::uint32_t perPlane = (length - 1) / rowsPerStrip + 1;
    const std::uint32_t top = (strip % perPlane) * rowsPerStrip;
    return std::min(rowsPerStrip, length - top);
}

// The structure of the current page, whose directory libtiff read (maybe
// with a complaint, which fails it too).
Problem pageProblem(TIFF* tiff, const Source& source, int page) {
    if (QString missing = missingSize(tiff, page); !missing.isEmpty()) {
        return missing;
    }
    std::uint32_t width = 0;
    std::uint32_t length = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t compression = 0;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
        return IntakeText::tr("page %1 does not say how its colours are stored").arg(page);
    }
    // A complex sample holds two numbers: up to two 64-bit floats.
    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    const bool complex = format == SAMPLEFORMAT_COMPLEXINT || format == SAMPLEFORMAT_COMPLEXIEEEFP;
    if (bits == 0 || bits > (complex ? 128 : 64) || samples == 0) {
        return IntakeText::tr("page %1 has an impossible pixel size").arg(page);
    }
    if (!TIFFIsCODECConfigured(compression)) {
        return IntakeText::tr("page %1 uses a compression this program cannot read").arg(page);
    }
    const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                     compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
    if (fax && (bits != 1 || samples != 1)) {
        return IntakeText::tr(
                   "page %1 uses a black-and-white compression for a grey or colour image")
            .arg(page);
    }
    if ((photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR) && samples < 3) {
        return IntakeText::tr("page %1 is marked as colour but lacks the colours").arg(page);
    }

    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    if (blocks == 0 ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        offsets == nullptr || counts == nullptr) {
        return IntakeText::tr("page %1 has no image data").arg(page);
    }
    // Uncompressed blocks hold all their pixels (a strip may end with the
    // image, a tile is always whole): a smaller one misses rows.
    std::uint32_t rowsPerStrip = length;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp(rowsPerStrip, 1u, length);
    const bool raw = compression == COMPRESSION_NONE;
    const std::uint64_t fullBlock =
        !raw ? 0
             : std::uint64_t(tiled ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, rowsPerStrip));
    std::uint64_t dataEnd = 0;
    bool empty = false;
    bool small = false;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        const std::uint64_t offset = offsets[i];
        const std::uint64_t count = counts[i];
        dataEnd = std::max(dataEnd, count > kNoEnd - offset ? kNoEnd : offset + count);
        empty = empty || count == 0;
        if (raw && !small && count < fullBlock) {
            const std::uint32_t rows = tiled ? rowsPerStrip : rowsOfStrip(i, length, rowsPerStrip);
            small = rows == rowsPerStrip || count < std::uint64_t(TIFFVStripSize64(tiff, rows));
        }
    }
    if (dataEnd > source.size) {
        return cutShort(IntakeText::tr("cut short: the image data ends at byte %1 of %2")
                            .arg(grouped(source.size), grouped(dataEnd)));
    }
    if (empty) {
        return IntakeText::tr("page %1: an image data block is empty").arg(page);
    }
    if (small) {
        return IntakeText::tr("page %1: an image data block is too short").arg(page);
    }
    // An error, even one libtiff read on after, fails the scan; a warning
    // does not (the checks above decide by what the file holds).
    return source.said.errors > 0 ? directoryProblem(tiff, source, page) : Problem();
}

// The first bytes of a TIFF file: byte order, then 42 (classic) or 43 (BigTIFF).
enum class Signature { None, Classic, Big };

Signature signatureOf(Source& source) {
    char head[4];
    if (source.size < sizeof head || !fetch(source, head, 0, sizeof head)) {
        return Signature::None;
    }
    const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0;
    const char version = little ? head[2] : big ? head[3] : 0;
    return version == 42 ? Signature::Classic : version == 43 ? Signature::Big : Signature::None;
}

// Whether a file too short for a signature starts as one: a byte order mark
// ("II" or "MM") and what may follow it.
bool startsAsTiff(Source& source) {
    char head[3];
    const std::size_t n = std::size_t(std::min<std::uint64_t>(source.size, sizeof head));
    if (n < 2 || !fetch(source, head, 0, n) || head[0] != head[1] ||
        (head[0] != 'I' && head[0] != 'M')) {
        return false;
    }
    return n < 3 || (head[0] == 'I' ? head[2] == 42 || head[2] == 43 : head[2] == 0);
}

QString compressionName(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return IntakeText::tr("none");
    case COMPRESSION_CCITTFAX3:
        return QStringLiteral("CCITT Group 3");
    case COMPRESSION_CCITTFAX4:
        return QStringLiteral("CCITT Group 4");
    case COMPRESSION_LZW:
        return QStringLiteral("LZW");
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        return QStringLiteral("JPEG");
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return QStringLiteral("Deflate");
    case COMPRESSION_PACKBITS:
        return QStringLiteral("PackBits");
    default:
        return IntakeText::tr("other (%1)").arg(compression);
    }
}

ScanCheck checkTiff(Source& source, bool deep, const std::atomic_bool* cancelled,
                    PieceSink* firstPage) {
    const EndingSink ending(firstPage);
    auto cutInHeader = [&] {
        return cutShort(
            IntakeText::tr("cut short: the file ends at byte %1").arg(grouped(source.size)));
    };
    const Signature signature = signatureOf(source);
    if (signature == Signature::None) {
        return invalid(source.size < 4 && startsAsTiff(source)
                           ? cutInHeader()
                           : Problem(IntakeText::tr("not a TIFF file")));
    }
    if (source.size < (signature == Signature::Big ? 16u : 8u)) {
        return invalid(cutInHeader());
    }
    // Header only ('h'): the pages are read one by one below. No mapping ('m'),
    // no splitting of large uncompressed strips ('c'): the strips as stored.
    const OpenTiff tiff(source, "rhmc");
    if (tiff.get() == nullptr) {
        return invalid(source.ranPastEnd ? cutInHeader() : damaged(source.said.stopWords()));
    }
    for (int page = 1;; ++page) {
        source.ranPastEnd = false;
        source.said.startPage();
        const bool read = TIFFReadDirectory(tiff.get()) != 0;
        if (!read && source.said.errors == 0 && source.said.pageWarning[0] == '\0' &&
            !source.ranPastEnd) {
            // The header names no first page (later pages end the chain above).
            return invalid(IntakeText::tr("page %1 cannot be found in the file").arg(1));
        }
        if (!read && page > 1 && source.said.errors == 0 && !source.ranPastEnd &&
            loopsBack(source.said.pageWarning)) {
            ScanCheck sound;
            sound.note = noteText(source.said); // every page read once: the chain ends
            sound.details = saidText(source.said);
            return sound;
        }
        if (!read || source.ranPastEnd) {
            return invalid(directoryProblem(tiff.get(), source, page));
        }
        Problem problem = pageProblem(tiff.get(), source, page);
        // Where libtiff read past a quirk of the page (a byte count it had to
        // work out, say), the image data shows whether anything was lost:
        // decoded even by the quick check.
        if (problem.empty() && (deep || source.said.pageQuirks > 0)) {
            problem = decodeProblem(tiff.get(), source.said, page, cancelled,
                                    page == 1 ? firstPage : nullptr);
        }
        if (page == 1 && firstPage != nullptr) {
            firstPage->end(); // the pages after it are none of its business
        }
        if (cancelled != nullptr && cancelled->load()) {
            return {ScanVerdict::Unsettled, IntakeText::tr("could not be checked now")};
        }
        if (!problem.empty()) {
            return invalid(problem);
        }
        if (TIFFLastDirectory(tiff.get())) {
            ScanCheck sound;
            sound.note = noteText(source.said); // the chain of pages ends
            sound.details = saidText(source.said);
            return sound;
        }
    }
}

std::optional<ScanFacts> describeTiff(Source& source) {
    if (signatureOf(source) == Signature::None) {
        return std::nullopt;
    }
    const OpenTiff tiff(source, "rmc");
    if (tiff.get() == nullptr) {
        return std::nullopt;
    }
    ScanFacts facts;
    std::uint32_t width = 0;
    std::uint32_t length = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &length);
    facts.width = width;
    facts.length = length;
    float x = 0;
    float y = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y)) {
        facts.xResolution = x;
        facts.yResolution = y;
        std::uint16_t unit = RESUNIT_NONE;
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        facts.resolutionUnit = unit == RESUNIT_INCH         ? QStringLiteral("dpi")
                               : unit == RESUNIT_CENTIMETER ? QStringLiteral("dpcm")
                                                            : QString();
    }
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t compression = 0;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    facts.bitsPerSample = bits;
    facts.samplesPerPixel = samples;
    facts.compression = compressionName(compression);
    facts.pages = int(TIFFNumberOfDirectories(tiff.get()));
    return facts;
}

Source fileSource(const ScanFile& file) {
    Source source;
    source.size = file.size;
    source.fd = file.fd;
    source.window = file.window;
    source.windowSize = file.windowSize;
    return source;
}

} // namespace

ScanCheck unreadable(int error) {
    if (error == EBUSY || error == EAGAIN || error == EWOULDBLOCK || error == ETXTBSY) {
        return {ScanVerdict::Unsettled, IntakeText::tr("in use by another program")};
    }
    return {ScanVerdict::Invalid,
            IntakeText::tr("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(error)))};
}

ScanCheck checkTiffBytes(const char* data, std::size_t size, bool deep,
                         const std::atomic_bool* cancelled, PieceSink* firstPage) {
    Source source;
    source.data = data;
    source.size = size;
    return checkTiff(source, deep, cancelled, firstPage);
}

ScanCheck checkTiffFile(const ScanFile& file, bool deep, const std::atomic_bool* cancelled,
                        PieceSink* firstPage) {
    Source source = fileSource(file);
    ScanCheck check = checkTiff(source, deep, cancelled, firstPage);
    return source.readError != 0 ? unreadable(source.readError) : check;
}

std::optional<ScanFacts> describeTiffBytes(const char* data, std::size_t size) {
    Source source;
    source.data = data;
    source.size = size;
    return describeTiff(source);
}

std::optional<ScanFacts> describeTiffFile(const ScanFile& file) {
    Source source = fileSource(file);
    std::optional<ScanFacts> facts = describeTiff(source);
    return source.readError != 0 ? std::nullopt : facts;
}

} // namespace oplever::intake
