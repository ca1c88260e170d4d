#include "window/scan_reader.h"

#include "common/translation.h"
#include "window/box_reducer.h"
#include "window/piece_feed.h"

#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace oplever::window {

namespace {

// Strips up to this size (decoded) are read whole; larger ones, such as a
// scanner's one-strip page, row by row, so no band costs more than this.
constexpr qint64 kLargestBand = qint64(8) << 20;
// The most a tile or a strip of the RGBA path may take once decoded.
constexpr qint64 kLargestRaster = qint64(64) << 20;
// Pages of at least this many pixels are read in sections side by side.
constexpr qint64 kSideBySidePixels = qint64(16) << 20;
constexpr qint64 kMostSections = 4;
// Rows read one at a time between looks at `cancelled`.
constexpr qint64 kRowsBetweenLooks = 64;

// The output size: the page fitted into `bound`, aspect kept, never enlarged.
QSize reducedSize(qint64 width, qint64 length, QSize bound) {
    const double scale = std::min(
        {1.0, double(bound.width()) / double(width), double(bound.height()) / double(length)});
    const auto side = [scale](qint64 full, int most) {
        return int(std::clamp<qint64>(std::llround(double(full) * scale), 1, most));
    };
    return {side(width, bound.width()), side(length, bound.height())};
}

int keepFirstError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* first = static_cast<QString*>(user);
    if (first->isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        *first = QString::fromLocal8Bit(text);
    }
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Why a reading failed: plain words, and libtiff's own where it said something.
struct Failed {
    Failed() = default;
    Failed(QString reason, QString details = {}) // NOLINT: most failures have plain words only
        : reason(std::move(reason)), details(std::move(details)) {}
    QString reason;
    QString details;
    bool failed() const { return !reason.isEmpty(); }
};

// An open TIFF file whose messages are caught instead of printed.
struct TiffFile {
    TIFF* tiff = nullptr;
    QString path;
    QString firstError;

    TiffFile() = default;
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    ~TiffFile() {
        if (tiff != nullptr) {
            TIFFClose(tiff);
        }
    }

    bool open(const QString& file, const char* mode) {
        if (tiff != nullptr) {
            TIFFClose(tiff);
        }
        path = file;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, &firstError);
        TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
        tiff = TIFFOpenExt(QFile::encodeName(file).constData(), mode, options);
        TIFFOpenOptionsFree(options);
        return tiff != nullptr;
    }

    // `because`, with libtiff's first complaint as the details where it made
    // one, without the file's path that libtiff puts first.
    Failed reason(const QString& because) const {
        QString complaint = firstError;
        if (complaint.startsWith(path + QStringLiteral(": "))) {
            complaint.remove(0, path.size() + 2);
        }
        return {because, complaint.trimmed()};
    }
};

// When a reading stops early: asked to by the caller, or another section failed.
struct Stop {
    const std::atomic_bool* cancelled = nullptr;
    std::atomic_bool failed{false};
};

bool stopAsked(const Stop& stop) {
    return stop.failed.load(std::memory_order_relaxed) ||
           (stop.cancelled != nullptr && stop.cancelled->load(std::memory_order_relaxed));
}

// Why a reading stopped when asked to.
QString cancelledReason() {
    return WindowText::tr("cancelled");
}

// The page's strips or tiles: those the check hands over while it does, the
// others decoded here.
class Pieces {
  public:
    Pieces(TIFF* tiff, PieceFeed* feed) : tiff_(tiff), feed_(feed) {}
    ~Pieces() { leave(); }
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;

    // Strip `index`, `bytes` long; null where it cannot be read.
    const std::uint8_t* strip(std::uint32_t index, qint64 bytes) {
        if (handed(index, bytes)) {
            return buffer_.data();
        }
        buffer_.resize(static_cast<size_t>(bytes));
        return TIFFReadEncodedStrip(tiff_, index, buffer_.data(), bytes) < bytes ? nullptr
                                                                                 : buffer_.data();
    }
    // Tile `index`, `bytes` long; null where it cannot be read.
    const std::uint8_t* tile(std::uint32_t index, qint64 bytes) {
        if (handed(index, bytes)) {
            return buffer_.data();
        }
        buffer_.resize(static_cast<size_t>(bytes));
        return TIFFReadEncodedTile(tiff_, index, buffer_.data(), bytes) < 0 ? nullptr
                                                                            : buffer_.data();
    }

  private:
    bool handed(std::uint32_t index, qint64 bytes) {
        if (feed_ == nullptr) {
            return false;
        }
        if (feed_->next(index, buffer_) && qint64(buffer_.size()) == bytes) {
            return true;
        }
        leave(); // from here on, decoded here
        return false;
    }
    void leave() {
        if (feed_ != nullptr) {
            feed_->leave();
            feed_ = nullptr;
        }
    }

    TIFF* tiff_;
    PieceFeed* feed_;
    std::vector<std::uint8_t> buffer_;
};

// What a page's pixels are, as far as the reading goes.
enum class Layout { Bilevel, Grey, Rgb, Other };

struct Page {
    qint64 width = 0;
    qint64 length = 0;
    Layout layout = Layout::Other;
    BoxReducer::Mode mode = BoxReducer::Mode::Mean;
};

Page pageOf(TIFF* tiff, std::uint32_t width, std::uint32_t length) {
    Page page;
    page.width = width;
    page.length = length;
    std::uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        return page; // left to the RGBA path, which guesses
    }
    const bool grey =
        photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    if (grey && samples == 1 && bits == 1) {
        page.layout = Layout::Bilevel;
        page.mode = whiteIsZero ? BoxReducer::Mode::OnesAreInk : BoxReducer::Mode::ZerosAreInk;
    } else if (grey && samples == 1 && bits == 8) {
        page.layout = Layout::Grey;
        page.mode = whiteIsZero ? BoxReducer::Mode::InvertedMean : BoxReducer::Mode::Mean;
    } else if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8 &&
               planar == PLANARCONFIG_CONTIG) {
        page.layout = Layout::Rgb;
    }
    return page;
}

// The page read through its own decoders, tile by tile.
Failed readTiles(TiffFile& file, const Page& page, BoxReducer& reducer, const Stop& stop,
                 Pieces& pieces) {
    TIFF* tiff = file.tiff;
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    const qint64 tileSize = TIFFTileSize64(tiff);
    const qint64 rowSize = TIFFTileRowSize64(tiff);
    if (tileWidth == 0 || tileLength == 0 || tileSize <= 0 || tileSize > kLargestRaster) {
        return file.reason(WindowText::tr("its tiles cannot be read"));
    }
    for (qint64 top = reducer.firstBand(tileLength); top < reducer.endSourceRow();
         top += tileLength) {
        if (stopAsked(stop)) {
            return cancelledReason();
        }
        reducer.completeBefore(top);
        const auto [from, to] = reducer.taken(top, std::min<qint64>(tileLength, page.length - top));
        for (qint64 left = 0; left < page.width; left += tileWidth) {
            const std::uint32_t tile =
                TIFFComputeTile(tiff, std::uint32_t(left), std::uint32_t(top), 0, 0);
            const std::uint8_t* bytes = pieces.tile(tile, tileSize);
            if (bytes == nullptr) {
                return file.reason(WindowText::tr("tile %1 cannot be read").arg(tile));
            }
            const qint64 n = std::min<qint64>(tileWidth, page.width - left);
            for (qint64 r = from; r < to; ++r) {
                reducer.add(top + r, left, n, bytes + r * rowSize);
            }
        }
    }
    return {};
}

// The page read through its own decoders, strip by strip, or row by row
// where its strips are large.
Failed readStrips(TiffFile& file, const Page& page, BoxReducer& reducer, const Stop& stop,
                  Pieces& pieces) {
    TIFF* tiff = file.tiff;
    const qint64 rowSize = TIFFScanlineSize64(tiff);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const qint64 stripRows = std::clamp<qint64>(rowsPerStrip, 1, page.length);
    if (rowSize <= 0) {
        return file.reason(WindowText::tr("its rows cannot be read"));
    }
    if (stripRows * rowSize > kLargestBand) {
        std::vector<std::uint8_t> row(static_cast<size_t>(rowSize));
        // Rows of a compressed strip decode in order only: from the first on.
        for (qint64 y = 0; y < reducer.endSourceRow(); ++y) {
            if (y % kRowsBetweenLooks == 0 && stopAsked(stop)) {
                return cancelledReason();
            }
            if (TIFFReadScanline(tiff, row.data(), std::uint32_t(y), 0) < 0) {
                return file.reason(WindowText::tr("row %1 cannot be read").arg(y));
            }
            if (y >= reducer.firstSourceRow()) {
                reducer.completeBefore(y);
                reducer.add(y, 0, page.width, row.data());
            }
        }
        return {};
    }
    for (qint64 top = reducer.firstBand(stripRows); top < reducer.endSourceRow();
         top += stripRows) {
        if (stopAsked(stop)) {
            return cancelledReason();
        }
        const qint64 rows = std::min(stripRows, page.length - top);
        const std::uint32_t strip = TIFFComputeStrip(tiff, std::uint32_t(top), 0);
        const std::uint8_t* bytes = pieces.strip(strip, rows * rowSize);
        if (bytes == nullptr) {
            return file.reason(WindowText::tr("strip %1 cannot be read").arg(strip));
        }
        reducer.completeBefore(top);
        const auto [from, to] = reducer.taken(top, rows);
        for (qint64 r = from; r < to; ++r) {
            reducer.add(top + r, 0, page.width, bytes + r * rowSize);
        }
    }
    return {};
}

// Any other layout, through libtiff's RGBA conversion, still a strip or a tile at a time.
Failed readRgba(TiffFile& file, const Page& page, BoxReducer& reducer, const Stop& stop) {
    TIFF* tiff = file.tiff;
    char complaint[1024] = {};
    if (TIFFRGBAImageOK(tiff, complaint) != 1) {
        return {WindowText::tr("its kind of picture cannot be shown"),
                QString::fromLocal8Bit(complaint)};
    }
    // A strip is read as a tile as wide as the page.
    std::uint32_t bandWidth = std::uint32_t(page.width), bandRows = 0;
    const bool tiled = TIFFIsTiled(tiff) != 0;
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &bandWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bandRows);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &bandRows);
        bandRows = std::uint32_t(std::clamp<qint64>(bandRows, 1, page.length));
    }
    if (bandWidth == 0 || bandRows == 0 || qint64(bandWidth) * bandRows * 4 > kLargestRaster) {
        return WindowText::tr("its strips or tiles are too large to show");
    }
    std::vector<std::uint32_t> raster(size_t(bandWidth) * bandRows);
    std::vector<std::uint8_t> rgb(size_t(bandWidth) * 3);
    for (qint64 top = reducer.firstBand(bandRows); top < reducer.endSourceRow(); top += bandRows) {
        if (stopAsked(stop)) {
            return cancelledReason();
        }
        reducer.completeBefore(top);
        const qint64 rows = std::min<qint64>(bandRows, page.length - top);
        const auto [from, to] = reducer.taken(top, rows);
        // Rasters come bottom row first: a tile's from its full length (edge
        // tiles are moved there), a short last strip's from its own.
        const qint64 rasterRows = tiled ? bandRows : rows;
        for (qint64 left = 0; left < page.width; left += bandWidth) {
            const int read = tiled
                                 ? TIFFReadRGBATileExt(tiff, std::uint32_t(left),
                                                       std::uint32_t(top), raster.data(), 1)
                                 : TIFFReadRGBAStripExt(tiff, std::uint32_t(top), raster.data(), 1);
            if (read != 1) {
                return file.reason(
                    WindowText::tr("the pixels at %1, %2 cannot be read").arg(left).arg(top));
            }
            const qint64 n = std::min<qint64>(bandWidth, page.width - left);
            for (qint64 r = from; r < to; ++r) {
                const std::uint32_t* pixel = raster.data() + (rasterRows - 1 - r) * bandWidth;
                for (qint64 x = 0; x < n; ++x) {
                    rgb[size_t(3 * x)] = std::uint8_t(TIFFGetR(pixel[x]));
                    rgb[size_t(3 * x + 1)] = std::uint8_t(TIFFGetG(pixel[x]));
                    rgb[size_t(3 * x + 2)] = std::uint8_t(TIFFGetB(pixel[x]));
                }
                reducer.addSamples(top + r, left, n, rgb.data());
            }
        }
    }
    return {};
}

// True where the page's strips are too large to read whole: read row by row.
bool rowByRow(TIFF* tiff, const Page& page) {
    std::uint32_t rows = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    return TIFFIsTiled(tiff) == 0 && page.layout != Layout::Other &&
           std::clamp<qint64>(rows, 1, page.length) * TIFFScanlineSize64(tiff) > kLargestBand;
}

// The most rows read between two looks at the reduced rows: a tile's or a
// strip's, or one where the page's strips are read row by row.
qint64 bandRows(TIFF* tiff, const Page& page) {
    std::uint32_t rows = 1;
    if (TIFFIsTiled(tiff) != 0) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    } else if (!rowByRow(tiff, page)) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    return std::clamp<qint64>(rows, 1, page.length);
}

// How many sections of the page are read side by side: as asked, else one per
// processor for a large page; one where its rows decode in order only.
int sectionsFor(TIFF* tiff, const Page& page, QSize out, int asked) {
    if (rowByRow(tiff, page) || (asked <= 0 && page.width * page.length < kSideBySidePixels)) {
        return 1;
    }
    const qint64 wanted =
        asked > 0 ? asked : std::min<qint64>(kMostSections, std::thread::hardware_concurrency());
    return int(std::clamp<qint64>(wanted, 1, out.height()));
}

} // namespace

ReducedScan readReducedScan(const QString& path, QSize bound, const std::atomic_bool* cancelled,
                            int sections, PieceFeed* feed) {
    ReducedScan result;
    // On every way out the check stops handing pieces, should it still be.
    Pieces fed(nullptr, feed);
    const auto refused = [&result](const Failed& failed) {
        result.reason = failed.reason;
        result.details = failed.details;
        return result;
    };
    // Says plainly why a file cannot be read, before libtiff says it its way.
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly)) {
        return refused(WindowText::tr("the file cannot be opened: %1").arg(probe.errorString()));
    }
    TiffFile file;
    // "m": no memory mapping, so a large scan's bytes pass through small buffers.
    if (!file.open(path, "rm")) {
        return refused(file.reason(WindowText::tr("not a TIFF file")));
    }
    std::uint32_t width = 0, length = 0;
    TIFFGetField(file.tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file.tiff, TIFFTAG_IMAGELENGTH, &length);
    if (width == 0 || length == 0) {
        return refused(file.reason(WindowText::tr("the scan gives no pixel size")));
    }
    result.fullSize = QSize(int(std::min<std::uint32_t>(width, INT_MAX)),
                            int(std::min<std::uint32_t>(length, INT_MAX)));
    if (bound.width() < 1 || bound.height() < 1) {
        return refused(WindowText::tr("no room to show it"));
    }

    const Page page = pageOf(file.tiff, width, length);
    const bool tiled = TIFFIsTiled(file.tiff) != 0;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(file.tiff, TIFFTAG_COMPRESSION, &compression);
    const char* mode = "rm";
    if (page.layout == Layout::Other && tiled && compression == COMPRESSION_NONE) {
        // libtiff 4.5's RGBA path refuses unmapped uncompressed tiles (its
        // read buffer is rounded up past the tile's size); mapped they pass.
        mode = "r";
        if (!file.open(path, mode)) {
            return refused(file.reason(WindowText::tr("not a TIFF file")));
        }
    }
    const QSize out = reducedSize(page.width, page.length, bound);
    const int channels = page.layout == Layout::Bilevel || page.layout == Layout::Grey ? 1 : 3;
    QImage image(out, channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (image.isNull()) {
        return refused(WindowText::tr("no memory for the reduced picture"));
    }
    const Target target{image.bits(), image.bytesPerLine()};
    const qint64 band = bandRows(file.tiff, page);
    // Pieces the check hands over come in order: one section takes them.
    const bool handed = feed != nullptr && page.layout != Layout::Other &&
                        !rowByRow(file.tiff, page) && feed->coming();
    if (feed != nullptr && !handed) {
        feed->leave(); // so the check never waits for this reading
    }
    sections = handed ? 1 : sectionsFor(file.tiff, page, out, sections);

    // Each section reads its own rows through a handle of its own.
    Stop stop;
    stop.cancelled = cancelled;
    std::vector<Failed> failures(static_cast<size_t>(sections));
    const auto read = [&](int section, TiffFile& own) {
        Failed failed;
        try {
            Pieces pieces(own.tiff, section == 0 && handed ? feed : nullptr);
            BoxReducer reducer(page.width, page.length, out, channels, page.mode, band, target,
                               qint64(out.height()) * section / sections,
                               qint64(out.height()) * (section + 1) / sections);
            failed = page.layout == Layout::Other ? readRgba(own, page, reducer, stop)
                     : tiled                      ? readTiles(own, page, reducer, stop, pieces)
                                                  : readStrips(own, page, reducer, stop, pieces);
            if (!failed.failed()) {
                reducer.completeAll();
            }
        } catch (const std::bad_alloc&) {
            failed = WindowText::tr("not enough memory to read it");
        }
        if (failed.failed()) {
            stop.failed = true;
        }
        failures[size_t(section)] = failed;
    };
    const auto readOwn = [&](int section) {
        TiffFile own;
        if (!own.open(path, mode)) {
            failures[size_t(section)] = own.reason(WindowText::tr("not a TIFF file"));
            stop.failed = true;
            return;
        }
        read(section, own);
    };
    std::vector<std::thread> helpers;
    for (int section = 1; section < sections; ++section) {
        try {
            helpers.emplace_back(readOwn, section);
        } catch (const std::system_error&) {
            readOwn(section); // no thread to be had: in turn, then
        }
    }
    read(0, file);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    // A section's own failure says more than the stop it caused in the others.
    for (const Failed& failed : failures) {
        if (failed.failed() && (result.reason.isEmpty() || result.reason == cancelledReason())) {
            result.reason = failed.reason;
            result.details = failed.details;
        }
    }
    if (result.reason.isEmpty()) {
        result.image = std::move(image);
    }
    return result;
}

} // namespace oplever::window
