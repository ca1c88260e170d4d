#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

// Scan files for tests, written with libtiff, and broken versions of them.
// Every scan is little-endian ("II"), so the patch helpers write little-endian.
namespace oplever::test {

// Sound scans, each with a drawing-like content and 300 dpi, each page's
// directory written before its image data (as many scanners do).
enum class ScanKind {
    BilevelG4, // 64 x 48, 1 bit, CCITT Group 4, one strip
    GreyLzw,   // 64 x 48, 8-bit grey, LZW, strips of 16 rows
    ColourRgb, // 64 x 48, 24-bit RGB, LZW, strips of 16 rows
    Tiled,     // 64 x 64, 8-bit grey, uncompressed, tiles of 32 x 32
    MultiPage, // three pages of 64 x 48, 8-bit grey, uncompressed, strips of 16 rows
    BigTiff,   // BigTIFF, 64 x 48, 8-bit grey, uncompressed, strips of 16 rows
    TiledLzw,  // 64 x 64, 8-bit grey, LZW, tiles of 32 x 32
    Complex,   // 64 x 48, complex samples (two 64-bit floats), LZW, strips of 16 rows
};

// A sound scan's bytes; a `tag` (kept in its image description) makes its
// content differ from every scan with another tag.
QByteArray makeScan(ScanKind kind, const QString& tag = {});

// Writes `bytes` to `path`. Settled: modification time an hour back; otherwise
// left as just written ("a moment ago").
void writeScan(const QString& path, const QByteArray& bytes, bool settled = true);

// Writes a sound one-page scan of width x length pixels to `path`, strip by
// strip (never whole in memory), for benchmarks: BilevelG4 (CCITT Group 4),
// GreyLzw or ColourRgb (both LZW); 400 dpi, strips of 64 rows (G4: 256 rows),
// a drawing-like content (frame, grid, diagonals), the directory after the
// image data (as libtiff writes). Settled as by writeScan. With `oneStrip`,
// the page is one strip (as some scanners write it).
void makeLargeScan(const QString& path, int width, int length, ScanKind kind,
                   bool oneStrip = false);

// Where the parts of one page of a scan lie (byte offsets into the file), to
// make broken versions of it. Offsets, counts and entries' value fields are
// `offsetSize` bytes wide: 4, or 8 in BigTIFF.
struct ScanLayout {
    int offsetSize = 4;
    quint64 directory = 0;       // the page's directory
    quint64 directoryAt = 0;     // where its offset is held (header or previous directory)
    quint64 nextDirectoryAt = 0; // where the directory holds the next page's offset
    quint64 nextDirectory = 0;   // the next page's directory (0: the last page)
    quint64 directoryEnd = 0;    // just past the directory (and its next offset)
    quint64 firstOffsetAt = 0;   // where the first strip's (or tile's) offset is held
    quint64 firstCountAt = 0;    // where the first strip's (or tile's) byte count is held
    int countSize = 4;           // the width of each byte count (2, 4 or 8)
    quint64 firstData = 0;       // the first strip (or tile)
    quint64 firstDataSize = 0;   // its byte count
    quint64 lastData = 0;        // the last strip (or tile)
    quint64 lastDataSize = 0;    // its byte count
    int blocks = 0;              // the number of strips (or tiles)
    quint64 dataEnd = 0;         // past the page's strip or tile that ends last
};
// The layout of page `page` (from 1) of a little-endian scan.
ScanLayout layoutOf(const QByteArray& bytes, int page = 1);

// `bytes` with `value` written over `width` (2, 4 or 8) bytes at `at`.
QByteArray patchedNumber(QByteArray bytes, quint64 at, quint64 value, int width);
// `bytes` with `replacement` written over the bytes at `at`.
QByteArray patched(QByteArray bytes, quint64 at, const QByteArray& replacement);
// `bytes` with page `page`'s single value for `tag` (SHORT or LONG) set to `value`.
QByteArray withTagValue(const QByteArray& bytes, quint16 tag, quint32 value, int page = 1);
// `bytes` with page `page`'s entry for `tag` taken out of its directory (the
// page then lacks that tag; the directory stays where it was).
QByteArray withoutTag(const QByteArray& bytes, quint16 tag, int page = 1);
// `bytes` with page `page`'s entries for `first` and `second` changing
// places: its tags are then out of ascending order.
QByteArray withEntriesSwapped(const QByteArray& bytes, quint16 first, quint16 second, int page = 1);
// `bytes` with the closing NUL of page `page`'s text `tag` (ASCII, of more
// than four characters) replaced by a letter.
QByteArray withUnendedText(const QByteArray& bytes, quint16 tag, int page = 1);

// Another program holding the file at `path` open, for writing or for
// reading, until stop() or the end of the scope.
class ScanHolder {
  public:
    enum Way { Writing, Reading };
    ScanHolder(const QString& path, Way way);
    ~ScanHolder();
    ScanHolder(const ScanHolder&) = delete;
    ScanHolder& operator=(const ScanHolder&) = delete;
    void stop();

  private:
    QProcess process_;
    QFile held_; // Windows: held in this process, whose opens refuse sharing just the same
};

// Whether the tool can tell that a writer holds a file at `path`: on Linux
// through read leases (a local disk's and tmpfs do; a network share may not),
// on Windows through the opens' sharing, always.
bool leasesWork(const QString& path);

} // namespace oplever::test
