/*
 * Builds TIFF scans for tests and edits their bytes. makeScan has libtiff write one of several
 * page kinds into an in-memory file through client callbacks, while makeLargeScan writes straight
 * to disk; writePage fills each page with a drawing-like pattern, one row at a time. layoutOf and
 * the with-functions walk a little-endian TIFF or BigTIFF directory chain by hand, to report where
 * directories and data lie or to return a copy with one number, entry or text altered. ScanHolder
 * keeps a file open from elsewhere, and leasesWork probes for Linux file leases.
 */
#include "support/tiff_fixtures.h"

#include <QDateTime>
#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <csignal>
#ifndef _WIN32
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace oplever::test {

namespace {

// A growing in-memory file that libtiff writes a scan into.
struct MemoryFile {
    // position may lie past the end of bytes after a seek; the next write grows the array up to
    // it, with zeros in the gap.
    QByteArray bytes;
    qint64 position = 0;
};

// Copies at most what lies between position and the end; from a position at or past the end it
// returns 0 bytes rather than failing.
tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const qint64 available = std::max<qint64>(0, file->bytes.size() - file->position);
    const qint64 n = std::min<qint64>(size, available);
    std::memcpy(buffer, file->bytes.constData() + file->position, size_t(n));
    file->position += n;
    return tmsize_t(n);
}

tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->position + size > file->bytes.size()) {
        file->bytes.resize(file->position + size, '\0');
    }
    std::memcpy(file->bytes.data() + file->position, buffer, size_t(size));
    file->position += size;
    return size;
}

// Any whence other than SEEK_CUR or SEEK_END counts from 0, as SEEK_SET does; seeking past the end
// only moves position.
toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const qint64 base = whence == SEEK_CUR   ? file->position
                        : whence == SEEK_END ? file->bytes.size()
                                             : 0;
    file->position = base + qint64(offset);
    return toff_t(file->position);
}

// Frees nothing: the MemoryFile belongs to makeScan, which reads its bytes after TIFFClose.
int memoryClose(thandle_t) {
    return 0;
}
toff_t memorySize(thandle_t handle) {
    return toff_t(static_cast<MemoryFile*>(handle)->bytes.size());
}
// Returning 0 refuses mapping, so libtiff reads through memoryRead and memorySeek instead.
int noMap(thandle_t, void**, toff_t*) {
    return 0;
}
void noUnmap(thandle_t, void*, toff_t) {}

// The defaults make a 64 x 48 uncompressed 8-bit grey page at 300 dpi, in three strips of 16 rows.
struct PageFormat {
    quint32 width = 64;
    quint32 length = 48;
    quint16 bits = 8;
    quint16 samples = 1;
    quint16 compression = COMPRESSION_NONE;
    // With 0, the page is written in square tiles of tileSize; TIFF tile sides are multiples of
    // 16, as 32 is.
    quint32 rowsPerStrip = 16; // 0: tiled
    quint32 tileSize = 32;
    float dpi = 300;
    QByteArray description; // written where not empty
    quint16 sampleFormat = SAMPLEFORMAT_UINT;
};

void setFields(TIFF* tiff, const PageFormat& format) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, format.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, format.length);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, format.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, format.samples);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, format.compression);
    // Bilevel pages are min-is-white, so fillRow sets a bit for each dark pixel; three samples
    // mean RGB, anything else min-is-black grey.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 format.samples == 3 ? PHOTOMETRIC_RGB
                 : format.bits == 1  ? PHOTOMETRIC_MINISWHITE
                                     : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The tag is written only for other formats, so ordinary scans lack it.
    if (format.sampleFormat != SAMPLEFORMAT_UINT) {
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format.sampleFormat);
    }
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, format.dpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, format.dpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (!format.description.isEmpty()) {
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, format.description.constData());
    }
    if (format.rowsPerStrip == 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, format.tileSize);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, format.tileSize);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, format.rowsPerStrip);
    }
}

// One row of a drawing-like picture (a frame, a grid and two diagonals) in the
// page's pixel format; per row, not per pixel, where it can, for large scans.
void fillRow(std::vector<unsigned char>& row, qint64 y, const PageFormat& format, qint64 grid) {
    const qint64 width = format.width;
    const qint64 length = format.length;
    // The frame is a 64th of the shorter side, at least 1: 64 x 48 gives 48 / 64 = 0, so 1 pixel.
    const qint64 frame = std::max<qint64>(1, std::min(width, length) / 64);
    const bool inkedRow = y < frame || y >= length - frame || y % grid == 0;
    // The diagonals cross this row where x * length / width == y.
    const qint64 from = (y * width + length - 1) / length;
    const qint64 to = ((y + 1) * width + length - 1) / length;
    std::fill(row.begin(), row.end(), 0);
    // column counts along with x and wraps at grid, marking a vertical grid line wherever it is 0
    // without a modulo per pixel.
    for (qint64 x = 0, column = 0; x < width; ++x, column = column + 1 == grid ? 0 : column + 1) {
        const qint64 mirrored = width - 1 - x;
        const bool dark = inkedRow || column == 0 || x < frame || x >= width - frame ||
                          (x >= from && x < to) || (mirrored >= from && mirrored < to);
        if (format.bits == 1) {
            if (dark) { // min-is-white: 1 is black
                row[size_t(x / 8)] |= static_cast<unsigned char>(0x80u >> (x % 8));
            }
        } else if (format.samples == 3) {
            unsigned char* pixel = &row[size_t(x * 3)];
            // Light pixels shift with the low four bits of y and x: y = 17, x = 3 gives 236, 233,
            // 215.
            pixel[0] = dark ? 20 : static_cast<unsigned char>(235 + (y & 15));
            pixel[1] = dark ? 40 : static_cast<unsigned char>(230 + (x & 15));
            pixel[2] = dark ? 140 : 215;
        } else {
            // Dark grey pixels run 0 to 31 with x; light ones are 240.
            row[size_t(x)] = dark ? static_cast<unsigned char>(x & 31) : 240;
        }
    }
}

// With directoryFirst, TIFFCheckpointDirectory writes the page's directory before any pixel data;
// makeLargeScan passes false.
void writePage(TIFF* tiff, const PageFormat& format, qint64 grid, bool directoryFirst) {
    setFields(tiff, format);
    if (directoryFirst && !TIFFCheckpointDirectory(tiff)) {
        throw std::runtime_error("cannot write the directory of the test scan");
    }
    // Rows round up to whole bytes: a bilevel row 64 wide is (64 + 7) / 8 = 8 bytes, an RGB one 64
    // * 24 / 8 = 192.
    const size_t rowBytes = size_t((qint64(format.width) * format.bits * format.samples + 7) / 8);
    std::vector<unsigned char> row(rowBytes);
    if (format.rowsPerStrip == 0) {
        const quint32 tile = format.tileSize;
        std::vector<unsigned char> tileBytes(size_t(TIFFTileSize(tiff)));
        // Tiles assume whole-byte pixels; makeScan's tiled kinds keep 8-bit grey, so this is 1.
        const size_t pixelBytes = size_t(format.bits / 8 * format.samples);
        // 64 x 64 with 32-pixel tiles gives 2 x 2 tiles. Parts of a tile beyond the image stay
        // zero: only rows below length and `columns` pixels of each row are copied.
        for (quint32 ty = 0; ty < format.length; ty += tile) {
            for (quint32 tx = 0; tx < format.width; tx += tile) {
                std::fill(tileBytes.begin(), tileBytes.end(), 0);
                for (quint32 y = ty; y < std::min(ty + tile, format.length); ++y) {
                    fillRow(row, y, format, grid);
                    const quint32 columns = std::min(tile, format.width - tx);
                    std::memcpy(&tileBytes[(y - ty) * tile * pixelBytes], &row[tx * pixelBytes],
                                columns * pixelBytes);
                }
                if (TIFFWriteTile(tiff, tileBytes.data(), tx, ty, 0, 0) < 0) {
                    throw std::runtime_error("cannot write a tile of the test scan");
                }
            }
        }
    } else if (format.rowsPerStrip == format.length && format.length > 4096) {
        // One large strip, row by row: never whole in memory.
        for (quint32 y = 0; y < format.length; ++y) {
            fillRow(row, y, format, grid);
            if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
                throw std::runtime_error("cannot write a row of the test scan");
            }
        }
    } else {
        // The last strip may be shorter: 50 rows in strips of 16 gives 16, 16, 16 and 2, the last
        // written as 2 * rowBytes.
        std::vector<unsigned char> strip(rowBytes * format.rowsPerStrip);
        for (quint32 top = 0, index = 0; top < format.length; top += format.rowsPerStrip, ++index) {
            const quint32 rows = std::min(format.rowsPerStrip, format.length - top);
            for (quint32 r = 0; r < rows; ++r) {
                fillRow(row, top + r, format, grid);
                std::memcpy(&strip[r * rowBytes], row.data(), rowBytes);
            }
            if (TIFFWriteEncodedStrip(tiff, index, strip.data(), tmsize_t(rows * rowBytes)) < 0) {
                throw std::runtime_error("cannot write a strip of the test scan");
            }
        }
    }
    // Ends this page and starts the next directory, which is how MultiPage gets three pages in one
    // file.
    if (!TIFFWriteDirectory(tiff)) {
        throw std::runtime_error("cannot write the directory of the test scan");
    }
}

// Reads `width` bytes at `at` as a little-endian number, e.g. 2A 00 gives 42; throws where the
// bytes run out.
quint64 number(const QByteArray& bytes, quint64 at, int width) {
    if (at + quint64(width) > quint64(bytes.size())) {
        throw std::out_of_range("the test scan is shorter than its layout says");
    }
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[qsizetype(at) + i]);
    }
    return value;
}

// Only the types these helpers need are sized; any other type counts one byte per value, as ASCII
// and BYTE have.
int typeSize(quint64 type) {
    switch (type) {
    case TIFF_SHORT:
        return 2;
    case TIFF_LONG:
    case TIFF_IFD:
        return 4;
    case TIFF_LONG8:
    case TIFF_IFD8:
        return 8;
    default:
        return 1;
    }
}

struct Entry {
    quint64 at = 0; // the entry itself
    quint64 type = 0;
    quint64 count = 0;
    quint64 valuesAt = 0; // its values: inline in the entry or elsewhere
};

// One page's directory in a little-endian scan.
struct Directory {
    // Classic TIFF: 12-byte entries, 2-byte entry count, first offset held at 4; BigTIFF: 20-byte
    // entries, 8-byte count, offset held at 8.
    int word = 4; // offsets, counts and value fields: 4 bytes, or 8 in BigTIFF
    quint64 at = 0;
    quint64 heldAt = 0; // where its offset is held
    quint64 entries = 0;
    quint64 firstEntry = 0;
    quint64 entrySize = 12;

    // The next-directory offset follows the last entry: a classic directory at 8 with 10 entries
    // has its first entry at 10 and the offset at 10 + 120 = 130.
    quint64 nextAt() const { return firstEntry + entries * entrySize; }

    std::optional<Entry> find(const QByteArray& bytes, quint16 tag) const {
        for (quint64 i = 0; i < entries; ++i) {
            const quint64 entry = firstEntry + i * entrySize;
            if (number(bytes, entry, 2) == tag) {
                Entry e;
                e.at = entry;
                e.type = number(bytes, entry + 2, 2);
                e.count = number(bytes, entry + 4, word);
                const quint64 valueField = entry + 4 + quint64(word);
                // Values that fit in the value field are stored there: one SHORT, 2 bytes, is
                // inline, while RGB's three BitsPerSample SHORTs, 6 bytes, are held at the offset
                // the field gives.
                e.valuesAt = e.count * quint64(typeSize(e.type)) <= quint64(word)
                                 ? valueField
                                 : number(bytes, valueField, word);
                return e;
            }
        }
        return std::nullopt;
    }

    Entry entry(const QByteArray& bytes, quint16 tag) const {
        if (const std::optional<Entry> e = find(bytes, tag)) {
            return *e;
        }
        throw std::invalid_argument("the test scan's page lacks tag " + std::to_string(tag));
    }
};

// Follows the chain of next-directory offsets; page counts from 1. Header word 43 marks BigTIFF,
// 42 classic TIFF. A zero offset ends the chain before the page is reached and throws.
Directory directoryOf(const QByteArray& bytes, int page) {
    if (!bytes.startsWith("II")) {
        throw std::invalid_argument("the test helpers read little-endian scans only");
    }
    Directory d;
    const bool big = number(bytes, 2, 2) == 43;
    d.word = big ? 8 : 4;
    d.entrySize = big ? 20 : 12;
    d.heldAt = big ? 8 : 4;
    for (int p = 1;; ++p) {
        d.at = number(bytes, d.heldAt, d.word);
        if (d.at == 0) {
            throw std::invalid_argument("the test scan has fewer pages than asked for");
        }
        d.entries = number(bytes, d.at, big ? 8 : 2);
        d.firstEntry = d.at + (big ? 8 : 2);
        if (p == page) {
            return d;
        }
        d.heldAt = d.nextAt();
    }
}

} // namespace

QByteArray makeScan(ScanKind kind, const QString& tag) {
    MemoryFile file;
    // "w" writes, "l" little-endian, "8" BigTIFF.
    const char* mode = kind == ScanKind::BigTiff ? "wl8" : "wl";
    TIFF* tiff = TIFFClientOpen("test scan", mode, &file, memoryRead, memoryWrite, memorySeek,
                                memoryClose, memorySize, noMap, noUnmap);
    if (tiff == nullptr) {
        throw std::runtime_error("libtiff cannot write a test scan");
    }
    PageFormat format;
    // BilevelG4 keeps the page in one strip; the tiled kinds are 64 pixels square, so 2 x 2 tiles;
    // MultiPage and BigTiff keep the defaults.
    switch (kind) {
    case ScanKind::BilevelG4:
        format.bits = 1;
        format.compression = COMPRESSION_CCITTFAX4;
        format.rowsPerStrip = format.length;
        break;
    case ScanKind::GreyLzw:
        format.compression = COMPRESSION_LZW;
        break;
    case ScanKind::ColourRgb:
        format.samples = 3;
        format.compression = COMPRESSION_LZW;
        break;
    case ScanKind::Tiled:
        format.length = 64;
        format.rowsPerStrip = 0;
        break;
    case ScanKind::TiledLzw:
        format.length = 64;
        format.rowsPerStrip = 0;
        format.compression = COMPRESSION_LZW;
        break;
    case ScanKind::Complex:
        format.bits = 128;
        format.sampleFormat = SAMPLEFORMAT_COMPLEXIEEEFP;
        format.compression = COMPRESSION_LZW;
        break;
    case ScanKind::MultiPage:
    case ScanKind::BigTiff:
        break;
    }
    format.description = tag.toUtf8();
    // Each page gets its own grid, 8, 12 and 16 pixels, so the three pages differ.
    const int pages = kind == ScanKind::MultiPage ? 3 : 1;
    for (int page = 0; page < pages; ++page) {
        writePage(tiff, format, 8 + 4 * page, true);
    }
    TIFFClose(tiff);
    return file.bytes;
}

// With settled, the modification time is set an hour back, so the file looks long unchanged.
void writeScan(const QString& path, const QByteArray& bytes, bool settled) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error("cannot write test scan " + path.toStdString());
    }
    if (settled && !file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                     QFileDevice::FileModificationTime)) {
        throw std::runtime_error("cannot set the time of test scan " + path.toStdString());
    }
}

// Large pages are LZW unless bilevel, at 400 dpi, with a 200-pixel grid. oneStrip puts the whole
// page in one strip, which above 4096 rows takes writePage's row-by-row path.
void makeLargeScan(const QString& path, int width, int length, ScanKind kind, bool oneStrip) {
    PageFormat format;
    format.width = quint32(width);
    format.length = quint32(length);
    format.dpi = 400;
    format.compression = COMPRESSION_LZW;
    switch (kind) {
    case ScanKind::BilevelG4:
        format.bits = 1;
        format.compression = COMPRESSION_CCITTFAX4;
        format.rowsPerStrip = 256;
        break;
    case ScanKind::GreyLzw:
        format.rowsPerStrip = 64;
        break;
    case ScanKind::ColourRgb:
        format.samples = 3;
        format.rowsPerStrip = 64;
        break;
    default:
        throw std::invalid_argument("makeLargeScan makes BilevelG4, GreyLzw or ColourRgb scans");
    }
    if (oneStrip) {
        format.rowsPerStrip = format.length;
    }
    const QByteArray name = QFile::encodeName(path);
    // Past 4 GB of raw pixels the offsets may not fit: BigTIFF then.
    const bool big = qint64(width) * length * format.samples > (qint64(1) << 32);
    TIFF* tiff = TIFFOpen(name.constData(), big ? "w8" : "w");
    if (tiff == nullptr) {
        throw std::runtime_error("cannot write test scan " + path.toStdString());
    }
    writePage(tiff, format, 200, false);
    TIFFClose(tiff);
    // Qt sets a file time only on an open file; ReadWrite leaves the content as written.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                          QFileDevice::FileModificationTime)) {
        throw std::runtime_error("cannot set the time of test scan " + path.toStdString());
    }
}

// The TileWidth tag decides whether tile or strip offsets are read; firstData and lastData are the
// first and last blocks in directory order, while dataEnd is the furthest end of any block.
ScanLayout layoutOf(const QByteArray& bytes, int page) {
    const Directory d = directoryOf(bytes, page);
    ScanLayout layout;
    layout.offsetSize = d.word;
    layout.directory = d.at;
    layout.directoryAt = d.heldAt;
    layout.nextDirectoryAt = d.nextAt();
    // 0 on the last page.
    layout.nextDirectory = number(bytes, layout.nextDirectoryAt, d.word);
    layout.directoryEnd = layout.nextDirectoryAt + quint64(d.word);

    const bool tiled = d.find(bytes, TIFFTAG_TILEWIDTH).has_value();
    const Entry offsets = d.entry(bytes, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS);
    const Entry counts = d.entry(bytes, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS);
    layout.firstOffsetAt = offsets.valuesAt;
    layout.firstCountAt = counts.valuesAt;
    layout.countSize = typeSize(counts.type);
    layout.blocks = int(offsets.count);
    for (quint64 i = 0; i < offsets.count && i < counts.count; ++i) {
        const int offsetSize = typeSize(offsets.type);
        const quint64 start = number(bytes, offsets.valuesAt + i * quint64(offsetSize), offsetSize);
        const quint64 size =
            number(bytes, counts.valuesAt + i * quint64(layout.countSize), layout.countSize);
        if (i == 0) {
            layout.firstData = start;
            layout.firstDataSize = size;
        }
        layout.lastData = start;
        layout.lastDataSize = size;
        layout.dataEnd = std::max(layout.dataEnd, start + size);
    }
    return layout;
}

// Writes value little-endian into a copy, keeping its low `width` bytes: 0x12345 at width 2
// becomes 45 23.
QByteArray patchedNumber(QByteArray bytes, quint64 at, quint64 value, int width) {
    if (at + quint64(width) > quint64(bytes.size())) {
        throw std::out_of_range("patch past the end of the test scan");
    }
    for (int i = 0; i < width; ++i) {
        bytes[qsizetype(at) + i] = char((value >> (8 * i)) & 0xff);
    }
    return bytes;
}

// Overwrites in place in a copy: the size never changes, and a patch past the end throws.
QByteArray patched(QByteArray bytes, quint64 at, const QByteArray& replacement) {
    if (at + quint64(replacement.size()) > quint64(bytes.size())) {
        throw std::out_of_range("patch past the end of the test scan");
    }
    bytes.replace(qsizetype(at), replacement.size(), replacement);
    return bytes;
}

// Only single SHORT or LONG values are taken, which always sit inline in the entry, so the patch
// goes into the directory itself.
QByteArray withTagValue(const QByteArray& bytes, quint16 tag, quint32 value, int page) {
    const Directory d = directoryOf(bytes, page);
    const Entry e = d.entry(bytes, tag);
    if (e.count != 1 || (e.type != TIFF_SHORT && e.type != TIFF_LONG)) {
        throw std::invalid_argument("withTagValue sets single SHORT or LONG values only");
    }
    return patchedNumber(bytes, e.valuesAt, value, typeSize(e.type));
}

// Classic example: 10 entries from 10, removing the one at 46 moves bytes 58 to 134 up to 46, so
// the next offset lands at 118 = 10 + 9 * 12; bytes 122 to 134 keep their old contents.
QByteArray withoutTag(const QByteArray& bytes, quint16 tag, int page) {
    const Directory d = directoryOf(bytes, page);
    const Entry e = d.entry(bytes, tag);
    // The later entries and the next directory's offset move up by one entry.
    const quint64 restStart = e.at + d.entrySize;
    const quint64 restEnd = d.nextAt() + quint64(d.word);
    const QByteArray rest = bytes.mid(qsizetype(restStart), qsizetype(restEnd - restStart));
    // The entry count is 8 bytes wide in BigTIFF, 2 in classic TIFF.
    return patched(patchedNumber(bytes, d.at, d.entries - 1, d.word == 8 ? 8 : 2), e.at, rest);
}

// Off Windows, a shell opens descriptor 3 on the file (">>" appends, "<" reads), prints "open" and
// then becomes sleep 120, so the file stays open up to two minutes or until stop kills it; the
// path is passed as $1 with "sh" as $0. On Windows this process holds the file itself, Append
// leaving the content in place.
ScanHolder::ScanHolder(const QString& path, Way way) {
#ifdef _WIN32
    held_.setFileName(path);
    if (!held_.open(way == Writing ? QIODevice::Append : QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot hold " + path.toStdString());
    }
    return;
#endif
    const QString redirect = way == Writing ? QStringLiteral(">>") : QStringLiteral("<");
    process_.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec 3%1\"$1\"; echo open; exec sleep 120").arg(redirect),
                    QStringLiteral("sh"), path});
    // Waits up to 10 s for the shell to report the file open.
    if (!process_.waitForReadyRead(10000) || !process_.readAll().startsWith("open")) {
        throw std::runtime_error("the program holding " + path.toStdString() + " did not start");
    }
}

ScanHolder::~ScanHolder() {
    stop();
}

// Closing an unopened file does nothing, and kill runs only while the holder still runs, so stop
// may precede the destructor.
void ScanHolder::stop() {
    held_.close();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

// On Windows always true. Otherwise a read lease is taken and released at once on a fresh
// descriptor; Linux grants one only where no one has the file open for writing.
bool leasesWork(const QString& path) {
#ifdef _WIN32
    (void)path;
    return true;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::fcntl(fd, F_SETSIG, SIGURG);
    // SIGURG, set as the lease's signal just before, is ignored by default, unlike the default
    // SIGIO.
    const bool granted = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (granted) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    ::close(fd);
    return granted;
#endif
}

// Swaps the whole 12- or 20-byte entries, values and value offsets included, so each tag keeps its
// value in the other's place.
QByteArray withEntriesSwapped(const QByteArray& bytes, quint16 first, quint16 second, int page) {
    const Directory d = directoryOf(bytes, page);
    const Entry a = d.entry(bytes, first);
    const Entry b = d.entry(bytes, second);
    const QByteArray entryA = bytes.mid(qsizetype(a.at), qsizetype(d.entrySize));
    const QByteArray entryB = bytes.mid(qsizetype(b.at), qsizetype(d.entrySize));
    return patched(patched(bytes, a.at, entryB), b.at, entryA);
}

// Only texts stored outside their entry, e.g. an ImageDescription longer than 4 bytes in classic
// TIFF; the closing NUL is replaced by "x", the length unchanged.
QByteArray withUnendedText(const QByteArray& bytes, quint16 tag, int page) {
    const Directory d = directoryOf(bytes, page);
    const Entry e = d.entry(bytes, tag);
    if (e.type != TIFF_ASCII || e.count <= quint64(d.word)) {
        throw std::invalid_argument("withUnendedText takes texts stored outside their entry");
    }
    const quint64 last = e.valuesAt + e.count - 1;
    if (bytes[qsizetype(last)] != '\0') {
        throw std::invalid_argument("the test scan's text has no closing NUL");
    }
    return patched(bytes, last, "x");
}

} // namespace oplever::test
