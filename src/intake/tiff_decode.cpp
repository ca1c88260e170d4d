#include "intake/tiff_decode.h"

#include "common/language.h"
#include "common/translation.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace oplever::intake {

namespace {

// Pieces up to this size are decoded without asking for a share of the
// memory: a few of them at once cost little.
constexpr std::uint64_t kSmallPiece = std::uint64_t(4) << 20;

// The memory for large pieces, shared by every check running at once: a
// check waits for its share rather than let large pieces add up.
class PieceMemory {
  public:
    static PieceMemory& ofProcess() {
        static PieceMemory memory;
        return memory;
    }
    void take(std::uint64_t bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return used_ + bytes <= kLargestPiece; });
        used_ += bytes;
    }
    void give(std::uint64_t bytes) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            used_ -= bytes;
        }
        freed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t used_ = 0;
};

// A share of PieceMemory for one piece (`bytes` at most kLargestPiece),
// given back at the end of the scope.
class PieceShare {
  public:
    explicit PieceShare(std::uint64_t bytes) : bytes_(bytes > kSmallPiece ? bytes : 0) {
        if (bytes_ > 0) {
            PieceMemory::ofProcess().take(bytes_);
        }
    }
    ~PieceShare() {
        if (bytes_ > 0) {
            PieceMemory::ofProcess().give(bytes_);
        }
    }
    PieceShare(const PieceShare&) = delete;
    PieceShare& operator=(const PieceShare&) = delete;
    bool large() const { return bytes_ > 0; }

  private:
    std::uint64_t bytes_;
};

// Codecs libtiff reads only whole strips of, never row by row.
bool wholeStripsOnly(std::uint16_t compression) {
    return compression == COMPRESSION_JBIG || compression == COMPRESSION_LERC;
}

// What libtiff says meanwhile counts as said while decoding.
class Decoding {
  public:
    explicit Decoding(TiffMessages& messages) : messages_(messages) { messages_.decoding = true; }
    ~Decoding() { messages_.decoding = false; }
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

  private:
    TiffMessages& messages_;
};

QString sizeText(std::uint64_t bytes) {
    return numbersLocale().formattedDataSize(
        qint64(std::min<std::uint64_t>(bytes, std::uint64_t(INT64_MAX))), 1,
        QLocale::DataSizeTraditionalFormat);
}

// The bytes of page-sized pieces add up without overflowing: past the most
// there is, it stays there.
std::uint64_t sum(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Hands decoded pieces to a sink until one cannot go, then ends it.
class Handing {
  public:
    explicit Handing(PieceSink* sink) : sink_(sink) {}
    ~Handing() { stop(); }
    Handing(const Handing&) = delete;
    Handing& operator=(const Handing&) = delete;
    void hand(std::uint32_t index, std::vector<unsigned char>& piece) {
        if (sink_ != nullptr && !sink_->take(index, piece)) {
            stop();
        }
    }
    void stop() {
        if (sink_ != nullptr) {
            sink_->end();
            sink_ = nullptr;
        }
    }

  private:
    PieceSink* sink_;
};

} // namespace

QString decodeProblem(TIFF* tiff, TiffMessages& messages, int page,
                      const std::atomic_bool* cancelled, PieceSink* sink) {
    Handing handing(sink);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_NONE) {
        return {}; // nothing to decode: the structure's checks found every block whole
    }
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint32_t length = 0;
    std::uint32_t tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    std::uint32_t rowsPerStrip = length;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp(rowsPerStrip, 1u, std::max(length, 1u));
    const std::uint32_t stripsPerPlane = length == 0 ? 1 : (length - 1) / rowsPerStrip + 1;

    const Decoding decoding(messages);
    const auto failed = [&](std::uint32_t block) {
        return tiled ? IntakeText::tr("page %1: the image data cannot be decoded (tile %2)")
                           .arg(page)
                           .arg(block + 1)
                     : IntakeText::tr("page %1: the image data cannot be decoded (strip %2)")
                           .arg(page)
                           .arg(block + 1);
    };
    const auto tooLarge = [&](std::uint64_t bytes) {
        return tiled ? IntakeText::tr("page %1: a tile of %2 is more than this program reads")
                           .arg(page)
                           .arg(sizeText(bytes))
                     : IntakeText::tr("page %1: a strip of %2 is more than this program reads")
                           .arg(page)
                           .arg(sizeText(bytes));
    };

    const auto stop = [cancelled] { return cancelled != nullptr && cancelled->load(); };
    std::vector<unsigned char> piece;
    for (std::uint32_t i = 0; i < blocks && !stop(); ++i) {
        const int errors = messages.errors;
        const int troubles = messages.troubles;
        const std::uint32_t top = (i % stripsPerPlane) * rowsPerStrip;
        const std::uint32_t rows =
            tiled ? tileLength : std::min(rowsPerStrip, length > top ? length - top : 0);
        const std::uint64_t size = tiled ? std::uint64_t(TIFFTileSize64(tiff))
                                         : std::uint64_t(TIFFVStripSize64(tiff, rows));
        const std::uint64_t raw = TIFFGetStrileByteCount(tiff, i);
        if (size == 0 || messages.errors > errors) {
            return failed(i);
        }
        const std::uint64_t whole = sum(size, raw);
        if (whole <= kLargestPiece) {
            const PieceShare share(whole);
            piece.resize(std::size_t(size));
            const tmsize_t got = tiled
                                     ? TIFFReadEncodedTile(tiff, i, piece.data(), tmsize_t(size))
                                     : TIFFReadEncodedStrip(tiff, i, piece.data(), tmsize_t(size));
            // A codec that ran out of data may still report the whole piece
            // (Group 4 does): it warns, which fails the scan below.
            const bool cutShort = got != tmsize_t(size);
            if (share.large()) {
                // Neither this buffer nor libtiff's copy of the compressed
                // bytes outlives the share: not handed on either.
                std::vector<unsigned char>().swap(piece);
                TIFFReadBufferSetup(tiff, nullptr, 1);
                handing.stop();
            }
            if (cutShort || messages.errors > errors || messages.troubles > troubles) {
                return failed(i);
            }
            handing.hand(i, piece);
            continue;
        }
        if (tiled || wholeStripsOnly(compression)) {
            return tooLarge(whole);
        }
        // Row by row: libtiff then holds a few rows of compressed bytes at a time.
        handing.stop();
        const std::uint64_t line = std::uint64_t(TIFFScanlineSize64(tiff));
        const std::uint64_t rowsHeld = sum(sum(line, line) * 16, 5000);
        if (line == 0 || rowsHeld > kLargestPiece) {
            return messages.errors > errors ? failed(i) : tooLarge(whole);
        }
        const PieceShare share(rowsHeld);
        std::vector<unsigned char> row(static_cast<std::size_t>(line));
        const auto plane = static_cast<std::uint16_t>(i / stripsPerPlane);
        for (std::uint32_t r = top; r < top + rows && !stop(); ++r) {
            if (TIFFReadScanline(tiff, row.data(), r, plane) < 0 || messages.errors > errors ||
                messages.troubles > troubles) {
                return failed(i);
            }
        }
    }
    return {};
}

} // namespace oplever::intake
