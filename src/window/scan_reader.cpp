#include "window/scan_reader.h"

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

qint64 ceilDiv(qint64 a, qint64 b) {
    return (a + b - 1) / b;
}

// The output size: the page fitted into `bound`, aspect kept, never enlarged.
QSize reducedSize(qint64 width, qint64 length, QSize bound) {
    const double scale = std::min(
        {1.0, double(bound.width()) / double(width), double(bound.height()) / double(length)});
    const auto side = [scale](qint64 full, int most) {
        return int(std::clamp<qint64>(std::llround(double(full) * scale), 1, most));
    };
    return {side(width, bound.width()), side(length, bound.height())};
}

// Where reduced rows go: an image's pixels, taken once before any thread writes.
struct Target {
    std::uint8_t* bits = nullptr;
    qsizetype bytesPerLine = 0;
};

// Sums source pixels into output buckets (a box filter), a few output rows at
// a time: rows are finished as soon as the source rows below them come in.
// Each reducer fills its own range of output rows, so ranges can be filled
// side by side.
class BoxReducer {
  public:
    enum class Mode {
        Mean,         // samples as given
        InvertedMean, // samples are darkness (grey "min is white")
        OnesAreInk,   // bilevel, 1 is black
        ZerosAreInk,  // bilevel, 0 is black
    };

    // Fills output rows firstRow .. endRow - 1 of `target`. `bandRows`: the
    // most source rows added between two completeBefore calls.
    BoxReducer(qint64 width, qint64 length, QSize out, int channels, Mode mode, qint64 bandRows,
               Target target, qint64 firstRow, qint64 endRow)
        : width_(width), length_(length), outWidth_(out.width()), outLength_(out.height()),
          channels_(channels), mode_(mode), target_(target), firstRow_(firstRow), endRow_(endRow),
          nextRow_(firstRow) {
        colStart_.resize(size_t(outWidth_) + 1);
        for (qint64 i = 0; i <= outWidth_; ++i) {
            colStart_[size_t(i)] = ceilDiv(i * width_, outWidth_);
        }
        rowStart_.resize(size_t(outLength_) + 1);
        for (qint64 i = 0; i <= outLength_; ++i) {
            rowStart_[size_t(i)] = ceilDiv(i * length_, outLength_);
        }
        // A band touches the row holding its first source row and those after it.
        slots_ = std::min<qint64>(endRow_ - firstRow_,
                                  (std::max<qint64>(bandRows, 1) - 1) * outLength_ / length_ + 2);
        sums_.assign(size_t(slots_ * outWidth_ * channels_), 0);
    }

    // The source rows this reducer takes: those of its output rows.
    qint64 firstSourceRow() const { return rowStart_[size_t(firstRow_)]; }
    qint64 endSourceRow() const { return rowStart_[size_t(endRow_)]; }
    // The first row of the first band of `bandRows` rows that holds rows for this reducer.
    qint64 firstBand(qint64 bandRows) const { return firstSourceRow() / bandRows * bandRows; }
    // The rows of the band top .. top + rows - 1 this reducer takes, as offsets into it.
    std::pair<qint64, qint64> taken(qint64 top, qint64 rows) const {
        return {std::max<qint64>(0, firstSourceRow() - top), std::min(rows, endSourceRow() - top)};
    }

    // Adds source row `y`, columns x0 .. x0 + n - 1, as the page packs them.
    void add(qint64 y, qint64 x0, qint64 n, const std::uint8_t* row) {
        if (mode_ == Mode::OnesAreInk || mode_ == Mode::ZerosAreInk) {
            addBits(y, x0, n, row);
        } else {
            addSamples(y, x0, n, row);
        }
    }

    // Adds source row `y`, columns x0 .. x0 + n - 1, as 8-bit samples.
    void addSamples(qint64 y, qint64 x0, qint64 n, const std::uint8_t* samples) {
        std::uint64_t* row = sumsOf(y);
        qint64 x = x0;
        const qint64 end = x0 + n;
        for (qint64 bucket = x * outWidth_ / width_; x < end; ++bucket) {
            const qint64 stop = std::min(end, colStart_[size_t(bucket) + 1]);
            std::uint64_t* sum = row + bucket * channels_;
            if (channels_ == 1) {
                std::uint64_t s = 0;
                for (; x < stop; ++x) {
                    s += *samples++;
                }
                sum[0] += s;
            } else {
                std::uint64_t r = 0, g = 0, b = 0;
                for (; x < stop; ++x, samples += 3) {
                    r += samples[0];
                    g += samples[1];
                    b += samples[2];
                }
                sum[0] += r;
                sum[1] += g;
                sum[2] += b;
            }
        }
    }

    // Adds source row `y`, columns x0 .. x0 + n - 1, as packed bits (first
    // pixel in the top bit of the first byte).
    void addBits(qint64 y, qint64 x0, qint64 n, const std::uint8_t* bits) {
        std::uint64_t* row = sumsOf(y);
        qint64 x = x0;
        const qint64 end = x0 + n;
        for (qint64 bucket = x * outWidth_ / width_; x < end; ++bucket) {
            const qint64 stop = std::min(end, colStart_[size_t(bucket) + 1]);
            row[bucket] += ones(bits, x - x0, stop - x0);
            x = stop;
        }
    }

    // Every source row above `y` is in: finishes the output rows they complete.
    void completeBefore(qint64 y) {
        while (nextRow_ < endRow_ && rowStart_[size_t(nextRow_) + 1] <= y) {
            finish(nextRow_++);
        }
    }

    void completeAll() { completeBefore(endSourceRow()); }

  private:
    std::uint64_t* sumsOf(qint64 y) {
        const qint64 outRow = y * outLength_ / length_;
        Q_ASSERT(outRow >= nextRow_ && outRow < nextRow_ + slots_ && outRow < endRow_);
        return sums_.data() + ((outRow - firstRow_) % slots_) * outWidth_ * channels_;
    }

    static std::uint64_t ones(const std::uint8_t* bits, qint64 from, qint64 to) {
        const auto bit = [bits](qint64 i) { return (bits[i >> 3] >> (7 - (i & 7))) & 1u; };
        std::uint64_t count = 0;
        for (; from < to && (from & 7) != 0; ++from) {
            count += bit(from);
        }
        for (; to - from >= 64; from += 64) {
            std::uint64_t word = 0;
            std::memcpy(&word, bits + (from >> 3), sizeof word);
            count += unsigned(std::popcount(word));
        }
        for (; to - from >= 8; from += 8) {
            count += unsigned(std::popcount(unsigned(bits[from >> 3])));
        }
        for (; from < to; ++from) {
            count += bit(from);
        }
        return count;
    }

    void finish(qint64 outRow) {
        std::uint64_t* sums =
            sums_.data() + ((outRow - firstRow_) % slots_) * outWidth_ * channels_;
        std::uint8_t* line = target_.bits + outRow * target_.bytesPerLine;
        const qint64 rows = rowStart_[size_t(outRow) + 1] - rowStart_[size_t(outRow)];
        for (qint64 bucket = 0; bucket < outWidth_; ++bucket) {
            const qint64 area = (colStart_[size_t(bucket) + 1] - colStart_[size_t(bucket)]) * rows;
            for (int c = 0; c < channels_; ++c) {
                line[bucket * channels_ + c] = value(sums[bucket * channels_ + c], area);
            }
        }
        std::fill(sums, sums + outWidth_ * channels_, 0);
    }

    // `area`: the bucket's pixels, at least one as the page is never enlarged.
    std::uint8_t value(std::uint64_t sum, qint64 area) const {
        const auto pixels = std::uint64_t(area);
        if (mode_ == Mode::Mean || mode_ == Mode::InvertedMean) {
            const auto mean = std::uint8_t((sum + pixels / 2) / pixels);
            return mode_ == Mode::Mean ? mean : std::uint8_t(255 - mean);
        }
        const double ink = double(mode_ == Mode::OnesAreInk ? sum : pixels - sum);
        // A line of one pixel across a bucket of side k inks k of its k * k
        // pixels: weighing ink by k keeps such a line black once reduced.
        const double darkness = std::min(1.0, ink / double(area) * std::sqrt(double(area)));
        return std::uint8_t(255 - std::lround(255.0 * darkness));
    }

    qint64 width_;
    qint64 length_;
    qint64 outWidth_;
    qint64 outLength_;
    int channels_;
    Mode mode_;
    Target target_;
    qint64 firstRow_;
    qint64 endRow_;
    std::vector<qint64> colStart_; // first source column of each bucket, and the width
    std::vector<qint64> rowStart_; // first source row of each output row, and the length
    qint64 slots_ = 1;             // output rows summed at once
    std::vector<std::uint64_t> sums_;
    qint64 nextRow_; // the first output row not yet finished
};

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

// An open TIFF file whose messages are caught instead of printed.
struct TiffFile {
    TIFF* tiff = nullptr;
    QString firstError;

    TiffFile() = default;
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    ~TiffFile() {
        if (tiff != nullptr) {
            TIFFClose(tiff);
        }
    }

    bool open(const QString& path, const char* mode) {
        if (tiff != nullptr) {
            TIFFClose(tiff);
        }
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, &firstError);
        TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
        tiff = TIFFOpenExt(QFile::encodeName(path).constData(), mode, options);
        TIFFOpenOptionsFree(options);
        return tiff != nullptr;
    }

    // `because` with libtiff's first complaint, where it made one.
    QString reason(const QString& because) const {
        return firstError.isEmpty() ? because : because + QStringLiteral(": ") + firstError;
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

const QString kCancelled = QStringLiteral("cancelled");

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
QString readTiles(TiffFile& file, const Page& page, BoxReducer& reducer, const Stop& stop) {
    TIFF* tiff = file.tiff;
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    const qint64 tileSize = TIFFTileSize64(tiff);
    const qint64 rowSize = TIFFTileRowSize64(tiff);
    if (tileWidth == 0 || tileLength == 0 || tileSize <= 0 || tileSize > kLargestRaster) {
        return file.reason(QStringLiteral("its tiles cannot be read"));
    }
    std::vector<std::uint8_t> buffer(static_cast<size_t>(tileSize));
    for (qint64 top = reducer.firstBand(tileLength); top < reducer.endSourceRow();
         top += tileLength) {
        if (stopAsked(stop)) {
            return kCancelled;
        }
        reducer.completeBefore(top);
        const auto [from, to] = reducer.taken(top, std::min<qint64>(tileLength, page.length - top));
        for (qint64 left = 0; left < page.width; left += tileWidth) {
            const std::uint32_t tile =
                TIFFComputeTile(tiff, std::uint32_t(left), std::uint32_t(top), 0, 0);
            if (TIFFReadEncodedTile(tiff, tile, buffer.data(), tileSize) < 0) {
                return file.reason(QStringLiteral("tile %1 cannot be read").arg(tile));
            }
            const qint64 n = std::min<qint64>(tileWidth, page.width - left);
            for (qint64 r = from; r < to; ++r) {
                reducer.add(top + r, left, n, buffer.data() + r * rowSize);
            }
        }
    }
    return {};
}

// The page read through its own decoders, strip by strip, or row by row
// where its strips are large.
QString readStrips(TiffFile& file, const Page& page, BoxReducer& reducer, const Stop& stop) {
    TIFF* tiff = file.tiff;
    const qint64 rowSize = TIFFScanlineSize64(tiff);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const qint64 stripRows = std::clamp<qint64>(rowsPerStrip, 1, page.length);
    if (rowSize <= 0) {
        return file.reason(QStringLiteral("its rows cannot be read"));
    }
    if (stripRows * rowSize > kLargestBand) {
        std::vector<std::uint8_t> row(static_cast<size_t>(rowSize));
        // Rows of a compressed strip decode in order only: from the first on.
        for (qint64 y = 0; y < reducer.endSourceRow(); ++y) {
            if (y % kRowsBetweenLooks == 0 && stopAsked(stop)) {
                return kCancelled;
            }
            if (TIFFReadScanline(tiff, row.data(), std::uint32_t(y), 0) < 0) {
                return file.reason(QStringLiteral("row %1 cannot be read").arg(y));
            }
            if (y >= reducer.firstSourceRow()) {
                reducer.completeBefore(y);
                reducer.add(y, 0, page.width, row.data());
            }
        }
        return {};
    }
    std::vector<std::uint8_t> buffer(static_cast<size_t>(stripRows * rowSize));
    for (qint64 top = reducer.firstBand(stripRows); top < reducer.endSourceRow();
         top += stripRows) {
        if (stopAsked(stop)) {
            return kCancelled;
        }
        const qint64 rows = std::min(stripRows, page.length - top);
        const std::uint32_t strip = TIFFComputeStrip(tiff, std::uint32_t(top), 0);
        if (TIFFReadEncodedStrip(tiff, strip, buffer.data(), rows * rowSize) < rows * rowSize) {
            return file.reason(QStringLiteral("strip %1 cannot be read").arg(strip));
        }
        reducer.completeBefore(top);
        const auto [from, to] = reducer.taken(top, rows);
        for (qint64 r = from; r < to; ++r) {
            reducer.add(top + r, 0, page.width, buffer.data() + r * rowSize);
        }
    }
    return {};
}

// Any other layout, through libtiff's RGBA conversion, still a strip or a tile at a time.
QString readRgba(TiffFile& file, const Page& page, BoxReducer& reducer, const Stop& stop) {
    TIFF* tiff = file.tiff;
    char complaint[1024] = {};
    if (TIFFRGBAImageOK(tiff, complaint) != 1) {
        return QStringLiteral("its kind of picture cannot be shown: %1")
            .arg(QString::fromLocal8Bit(complaint));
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
        return QStringLiteral("its strips or tiles are too large to show");
    }
    std::vector<std::uint32_t> raster(size_t(bandWidth) * bandRows);
    std::vector<std::uint8_t> rgb(size_t(bandWidth) * 3);
    for (qint64 top = reducer.firstBand(bandRows); top < reducer.endSourceRow(); top += bandRows) {
        if (stopAsked(stop)) {
            return kCancelled;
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
                    QStringLiteral("the pixels at %1, %2 cannot be read").arg(left).arg(top));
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
                            int sections) {
    ReducedScan result;
    const auto refused = [&result](const QString& reason) {
        result.reason = reason;
        return result;
    };
    // Says plainly why a file cannot be read, before libtiff says it its way.
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly)) {
        return refused(QStringLiteral("the file cannot be opened: %1").arg(probe.errorString()));
    }
    TiffFile file;
    // "m": no memory mapping, so a large scan's bytes pass through small buffers.
    if (!file.open(path, "rm")) {
        return refused(file.reason(QStringLiteral("not a TIFF file")));
    }
    std::uint32_t width = 0, length = 0;
    TIFFGetField(file.tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file.tiff, TIFFTAG_IMAGELENGTH, &length);
    if (width == 0 || length == 0) {
        return refused(file.reason(QStringLiteral("the scan gives no pixel size")));
    }
    result.fullSize = QSize(int(std::min<std::uint32_t>(width, INT_MAX)),
                            int(std::min<std::uint32_t>(length, INT_MAX)));
    if (bound.width() < 1 || bound.height() < 1) {
        return refused(QStringLiteral("no room to show it"));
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
            return refused(file.reason(QStringLiteral("not a TIFF file")));
        }
    }
    const QSize out = reducedSize(page.width, page.length, bound);
    const int channels = page.layout == Layout::Bilevel || page.layout == Layout::Grey ? 1 : 3;
    QImage image(out, channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (image.isNull()) {
        return refused(QStringLiteral("no memory for the reduced picture"));
    }
    const Target target{image.bits(), image.bytesPerLine()};
    const qint64 band = bandRows(file.tiff, page);
    sections = sectionsFor(file.tiff, page, out, sections);

    // Each section reads its own rows through a handle of its own.
    Stop stop;
    stop.cancelled = cancelled;
    std::vector<QString> failures(static_cast<size_t>(sections));
    const auto read = [&](int section, TiffFile& own) {
        QString failed;
        try {
            BoxReducer reducer(page.width, page.length, out, channels, page.mode, band, target,
                               qint64(out.height()) * section / sections,
                               qint64(out.height()) * (section + 1) / sections);
            failed = page.layout == Layout::Other ? readRgba(own, page, reducer, stop)
                     : tiled                      ? readTiles(own, page, reducer, stop)
                                                  : readStrips(own, page, reducer, stop);
            if (failed.isEmpty()) {
                reducer.completeAll();
            }
        } catch (const std::bad_alloc&) {
            failed = QStringLiteral("not enough memory to read it");
        }
        if (!failed.isEmpty()) {
            stop.failed = true;
        }
        failures[size_t(section)] = failed;
    };
    const auto readOwn = [&](int section) {
        TiffFile own;
        if (!own.open(path, mode)) {
            failures[size_t(section)] = own.reason(QStringLiteral("not a TIFF file"));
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
    for (const QString& failed : failures) {
        if (!failed.isEmpty() && (result.reason.isEmpty() || result.reason == kCancelled)) {
            result.reason = failed;
        }
    }
    if (result.reason.isEmpty()) {
        result.image = std::move(image);
    }
    return result;
}

} // namespace oplever::window
