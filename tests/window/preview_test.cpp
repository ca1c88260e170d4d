// The preview of a scan: the reduced picture read band by band, the preview
// window opened from the file list, and the message after a run that left
// scans in their folders.
#include "support/tiff_fixtures.h"
#include "window/dir_list.h"
#include "window/file_list.h"
#include "window/run_window.h"
#include "window/scan_preview.h"
#include "window/scan_reader.h"
#include "window_fixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <tiffio.h>

#include <functional>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// rowOf pads pixels past the page's edge with kWhite. Palette pages compare against kWhite to pick
// index 0 or 1.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// How a test picture is stored.
struct Format {
    // With the defaults a page is 8-bit, one sample, min-is-black, uncompressed, in strips of 16
    // rows; bits 1 gives a bilevel page.
    quint16 bits = 8;
    quint16 samples = 1;
    quint16 photometric = PHOTOMETRIC_MINISBLACK;
    quint16 compression = COMPRESSION_NONE;
    // Ignored when tile is above zero.
    quint32 rowsPerStrip = 16;
    quint32 tile = 0; // tiles of tile x tile instead of strips
};

// Writes a one-page TIFF whose pixel (x, y) is `pixel(x, y)`: bilevel pages
// take black below mid-grey, grey pages the grey value, palette pages white
// or the palette's other colour, red.
void writeTiff(const QString& path, int width, int length, const Format& format,
               const std::function<QRgb(int, int)>& pixel) {
    // Opens a new TIFF file for writing. The ASSERT returns from this void function if that fails,
    // and the gtest failure is recorded.
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(length));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, format.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, format.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, format.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, format.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Palette tables take 16-bit values with 256 entries for 8 bits. All entries are white except
    // entry 1, whose green and blue are zeroed to give red.
    std::vector<quint16> red(256, 0xffff), green(256, 0xffff), blue(256, 0xffff);
    if (format.photometric == PHOTOMETRIC_PALETTE) {
        green[1] = blue[1] = 0;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (format.tile > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, format.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, format.tile);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, format.rowsPerStrip);
    }
    // Packs n pixels of row y from column x0. The byte count rounds bits up: 1300 pixels at 1 bit
    // take (1300 + 7) / 8 = 163 bytes. Pixels past the page's width or length are written white,
    // which fills the edge tiles.
    const auto rowOf = [&](int y, int x0, int n) {
        std::vector<quint8> row(size_t((qint64(n) * format.bits * format.samples + 7) / 8), 0);
        for (int x = x0; x < x0 + n; ++x) {
            const QRgb p = x < width && y < length ? pixel(x, y) : kWhite;
            const int i = x - x0;
            if (format.bits == 1) {
                const bool black = qGray(p) < 128;
                // Under MinIsWhite a set bit is black; under MinIsBlack it is white. So the bit is
                // set exactly when blackness matches MinIsWhite. Bits run from the most
                // significant down: pixel 9 sets 0x40 of byte 1.
                if (black == (format.photometric == PHOTOMETRIC_MINISWHITE)) {
                    row[size_t(i / 8)] |= quint8(0x80u >> (i % 8));
                }
            } else if (format.photometric == PHOTOMETRIC_PALETTE) {
                // Palette index 0 is white and every other colour becomes index 1, red.
                row[size_t(i)] = p == kWhite ? 0 : 1;
            } else if (format.samples == 3) {
                row[size_t(3 * i)] = quint8(qRed(p));
                row[size_t(3 * i + 1)] = quint8(qGreen(p));
                row[size_t(3 * i + 2)] = quint8(qBlue(p));
            } else {
                row[size_t(i)] = quint8(qGray(p));
            }
        }
        return row;
    };
    // Each tile is t × t, built row by row. Example: a page 100 wide in tiles of 32 has tiles at
    // 0, 32, 64 and 96, and the last holds 4 page columns and 28 white ones.
    if (format.tile > 0) {
        const int t = int(format.tile);
        for (int top = 0; top < length; top += t) {
            for (int left = 0; left < width; left += t) {
                std::vector<quint8> bytes;
                for (int y = top; y < top + t; ++y) {
                    const std::vector<quint8> row = rowOf(y, left, t);
                    bytes.insert(bytes.end(), row.begin(), row.end());
                }
                ASSERT_GE(TIFFWriteTile(tiff, bytes.data(), quint32(left), quint32(top), 0, 0), 0);
            }
        }
    } else {
        // Rows are written in order from 0, which libtiff needs when writing compressed strips
        // scanline by scanline.
        for (int y = 0; y < length; ++y) {
            std::vector<quint8> row = rowOf(y, 0, width);
            ASSERT_GE(TIFFWriteScanline(tiff, row.data(), quint32(y), 0), 0);
        }
    }
    // TIFFClose flushes the data and writes the directory; without it the file is not complete.
    TIFFClose(tiff);
}

// Overwrites the start of the first strip's data with bytes no decoder takes.
void damageFirstStrip(const QString& path) {
    // The offset is read in its own scope so the libtiff handle is closed before QFile writes to
    // the same file.
    quint64 offset = 0;
    {
        TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
        ASSERT_NE(tiff, nullptr);
        const uint64_t* offsets = nullptr;
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets), 1);
        // The offsets array belongs to the handle, so the first value is copied before TIFFClose.
        offset = offsets[0];
        TIFFClose(tiff);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(qint64(offset)));
    // 16 bytes of 0xff are written at the start of strip 0. The broken-files test expects this to
    // give "strip 0 cannot be read".
    ASSERT_EQ(file.write(QByteArray(16, '\xff')), 16);
}

// A drawing of 1300 x 1870: a black square of 200 in the top left corner and
// a vertical line one pixel wide at x = 650; white elsewhere.
QRgb drawing(int x, int y) {
    return (x < 200 && y < 200) || x == 650 ? kBlack : kWhite;
}

// The parameter is the photometric value. Each test gets its own temporary folder.
class ScanReaderTest : public testing::TestWithParam<quint16> {
  protected:
    TempFolder folder;
};

TEST_P(ScanReaderTest, BilevelG4KeepsTheSquareAndTheThinLine) {
    const QString path = folder / QStringLiteral("drawing.tif");
    Format format;
    format.bits = 1;
    format.photometric = GetParam();
    format.compression = COMPRESSION_CCITTFAX4;
    format.rowsPerStrip = 1870; // one strip, as scanners write
    writeTiff(path, 1300, 1870, format, drawing);

    // 1300 × 1870 into 100 × 200: the width bounds the scale at 100 / 1300, so the height is 1870
    // × 100 / 1300 ≈ 143.8, rounded to 144. Each output column covers 13 source columns.
    const ReducedScan scan = readReducedScan(path, QSize(100, 200));

    ASSERT_FALSE(scan.image.isNull()) << scan.reason.toStdString();
    EXPECT_EQ(scan.fullSize, QSize(1300, 1870));
    EXPECT_EQ(scan.image.size(), QSize(100, 144)) << "1300 x 1870 fitted into 100 x 200";
    EXPECT_EQ(qGray(scan.image.pixel(3, 3)), 0);
    // The 200-pixel square spans about 200 / 13 ≈ 15.4 output pixels, so (14, 14) is still inside
    // it.
    EXPECT_EQ(qGray(scan.image.pixel(14, 14)), 0);
    EXPECT_EQ(qGray(scan.image.pixel(90, 140)), 255);
    // x = 650 falls in column 50; its neighbours stay white.
    for (const int y : {20, 72, 143}) {
        // Column 50 holds one black pixel and twelve white ones. A plain mean would give about
        // 235, so the bound of 64 requires the reader to keep thin black lines dark on bilevel
        // pages.
        EXPECT_LT(qGray(scan.image.pixel(50, y)), 64) << "the line at row " << y;
        EXPECT_EQ(qGray(scan.image.pixel(49, y)), 255);
        EXPECT_EQ(qGray(scan.image.pixel(51, y)), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothPhotometrics, ScanReaderTest,
    testing::Values(quint16(PHOTOMETRIC_MINISWHITE), quint16(PHOTOMETRIC_MINISBLACK)),
    [](const testing::TestParamInfo<quint16>& info) {
        // Gives each instance a readable name instead of the parameter's number.
        return std::string(info.param == PHOTOMETRIC_MINISWHITE ? "MinIsWhite" : "MinIsBlack");
    });

// Bands read side by side meet without a seam: the same picture as one band.
TEST(ScanReader, SectionsReadSideBySideGiveTheSamePicture) {
    TempFolder folder;
    Format g4;
    g4.bits = 1;
    g4.photometric = PHOTOMETRIC_MINISWHITE;
    g4.compression = COMPRESSION_CCITTFAX4;
    // The pattern (x + 3y) % 97 adds black pixels across every band border, so a seam would show
    // as a difference.
    g4.rowsPerStrip = 37; // strips that straddle the sections' borders
    writeTiff(folder / QStringLiteral("g4.tif"), 1300, 1870, g4, [](int x, int y) {
        return drawing(x, y) == kBlack || (x + 3 * y) % 97 == 0 ? kBlack : kWhite;
    });
    Format tiles;
    tiles.samples = 3;
    tiles.photometric = PHOTOMETRIC_RGB;
    // 500 × 700 does not divide by 48, so edge tiles are partly padding.
    tiles.tile = 48;
    writeTiff(folder / QStringLiteral("tiles.tif"), 500, 700, tiles,
              [](int x, int y) { return qRgb(x % 256, y % 256, (x * y) % 256); });

    for (const QString& name : {QStringLiteral("g4.tif"), QStringLiteral("tiles.tif")}) {
        // nullptr is the stop flag and the last argument is the number of sections; 1 reads the
        // page as one band, the reference.
        const ReducedScan whole = readReducedScan(folder / name, QSize(97, 131), nullptr, 1);
        ASSERT_FALSE(whole.image.isNull()) << whole.reason.toStdString();
        for (const int sections : {2, 3, 7}) {
            const ReducedScan inSections =
                readReducedScan(folder / name, QSize(97, 131), nullptr, sections);
            ASSERT_FALSE(inSections.image.isNull()) << inSections.reason.toStdString();
            // Each section count must give the same image pixel for pixel.
            EXPECT_EQ(inSections.image, whole.image) << name.toStdString() << " in " << sections;
        }
    }
}

TEST(ScanReader, ColourLzwIsAveragedPerBucket) {
    TempFolder folder;
    const QString path = folder / QStringLiteral("colour.tif");
    Format format;
    format.samples = 3;
    format.photometric = PHOTOMETRIC_RGB;
    format.compression = COMPRESSION_LZW;
    format.rowsPerStrip = 7;
    // Red up to x = 105 in the top rows, blue in the bottom right corner.
    writeTiff(path, 600, 400, format, [](int x, int y) {
        if (x < 105 && y < 100) {
            return qRgb(255, 0, 0);
        }
        return x >= 500 && y >= 300 ? qRgb(0, 0, 255) : kWhite;
    });

    // 600 × 400 into 60 × 60 gives a scale of 0.1, so 60 × 40, and each output pixel covers a 10 ×
    // 10 block.
    const ReducedScan scan = readReducedScan(path, QSize(60, 60));

    ASSERT_FALSE(scan.image.isNull()) << scan.reason.toStdString();
    EXPECT_EQ(scan.image.size(), QSize(60, 40));
    EXPECT_EQ(scan.image.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(scan.image.pixel(59, 39), qRgb(0, 0, 255));
    EXPECT_EQ(scan.image.pixel(30, 20), kWhite);
    // Column 10 holds x = 100 .. 109: five red pixels and five white ones.
    EXPECT_EQ(scan.image.pixel(10, 5), qRgb(255, 128, 128));
}

TEST(ScanReader, ASmallScanIsNotEnlarged) {
    TempFolder folder;
    const QString path = folder / QStringLiteral("small.tif");
    // The fixture's bilevel scan is 64 × 48 pixels, smaller than the requested box.
    writeScan(path, makeScan(ScanKind::BilevelG4));

    const ReducedScan scan = readReducedScan(path, QSize(1400, 1400));

    ASSERT_FALSE(scan.image.isNull()) << scan.reason.toStdString();
    // A box of 1400 × 1400 is larger than the page, so the size stays 64 × 48.
    EXPECT_EQ(scan.image.size(), QSize(64, 48));
    // The fixture's frame and grid, pixel for pixel.
    EXPECT_EQ(qGray(scan.image.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(scan.image.pixel(8, 20)), 0);
    EXPECT_EQ(qGray(scan.image.pixel(5, 20)), 255);
}

TEST(ScanReader, TiledGreyScanWithShortTilesAtTheEdges) {
    TempFolder folder;
    const QString path = folder / QStringLiteral("tiled.tif");
    Format format;
    format.tile = 32;
    // 100 x 70: the last tiles hold 4 columns and 6 rows of the page.
    writeTiff(path, 100, 70, format, [](int x, int y) {
        if (x >= 90 && y >= 60) {
            return kBlack;
        }
        return x < 50 ? qRgb(200, 200, 200) : kWhite;
    });

    // 100 × 70 into 50 × 50 gives a scale of 0.5, so 50 × 35. The black corner from (90, 60)
    // starts at output (45, 30), while (44, 29) covers source 88–89 × 58–59, which is white.
    const ReducedScan scan = readReducedScan(path, QSize(50, 50));

    ASSERT_FALSE(scan.image.isNull()) << scan.reason.toStdString();
    EXPECT_EQ(scan.image.size(), QSize(50, 35));
    EXPECT_EQ(qGray(scan.image.pixel(49, 34)), 0);
    EXPECT_EQ(qGray(scan.image.pixel(45, 30)), 0);
    EXPECT_EQ(qGray(scan.image.pixel(44, 29)), 255);
    EXPECT_EQ(qGray(scan.image.pixel(0, 0)), 200);
    EXPECT_EQ(qGray(scan.image.pixel(30, 0)), 255);
}

// Palette pages take the RGBA path; its strips and tiles come bottom row first.
TEST(ScanReader, OtherLayoutsAreReadThroughRgbaStripsAndTiles) {
    TempFolder folder;
    // The striped page is 40 × 30 with red in rows 0–9. If the bottom-first rows were not flipped,
    // red would land in rows 20–29 and the per-row check below would fail.
    const auto topRowsRed = [](int, int y) { return y < 10 ? qRgb(255, 0, 0) : kWhite; };
    const auto cornerRed = [](int x, int y) {
        return x >= 36 && y >= 33 ? qRgb(255, 0, 0) : kWhite;
    };
    Format striped;
    striped.photometric = PHOTOMETRIC_PALETTE;
    striped.rowsPerStrip = 8; // 30 rows: the last strip holds 6
    writeTiff(folder / QStringLiteral("striped.tif"), 40, 30, striped, topRowsRed);
    Format tiled = striped;
    tiled.tile = 16; // 40 x 40: the last tiles hold 8 columns and 8 rows
    // The red corner starts at (36, 33), inside the last tiles.
    writeTiff(folder / QStringLiteral("tiled.tif"), 40, 40, tiled, cornerRed);

    // A box of 400 × 400 is larger than both pages, so pixels compare one to one.
    const ReducedScan strips = readReducedScan(folder / QStringLiteral("striped.tif"), {400, 400});
    const ReducedScan tiles = readReducedScan(folder / QStringLiteral("tiled.tif"), {400, 400});

    ASSERT_FALSE(strips.image.isNull()) << strips.reason.toStdString();
    ASSERT_EQ(strips.image.size(), QSize(40, 30));
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(strips.image.pixel(20, y), y < 10 ? qRgb(255, 0, 0) : kWhite) << "row " << y;
    }
    ASSERT_FALSE(tiles.image.isNull()) << tiles.reason.toStdString();
    ASSERT_EQ(tiles.image.size(), QSize(40, 40));
    // These points sit just outside the corner: (35, 39) lies one column to its left and (39, 32)
    // one row above it.
    for (const QPoint p : {QPoint(0, 0), QPoint(35, 39), QPoint(39, 32), QPoint(20, 36)}) {
        EXPECT_EQ(tiles.image.pixel(p), kWhite) << p.x() << ", " << p.y();
    }
    for (const QPoint p : {QPoint(36, 33), QPoint(39, 39), QPoint(38, 35)}) {
        EXPECT_EQ(tiles.image.pixel(p), qRgb(255, 0, 0)) << p.x() << ", " << p.y();
    }
}

// Covers four ways to get no picture: a file that is not a TIFF, a damaged LZW strip, a missing
// file, and a stop flag that is set before the call.
TEST(ScanReader, BrokenFilesGiveAReasonAndNoPicture) {
    TempFolder folder;
    writeFile(folder / QStringLiteral("text.tif"), QByteArrayLiteral("not a picture at all"));
    Format lzw;
    lzw.compression = COMPRESSION_LZW;
    writeTiff(folder / QStringLiteral("damaged.tif"), 64, 48, lzw,
              [](int x, int y) { return (x + y) % 7 == 0 ? kBlack : kWhite; });
    damageFirstStrip(folder / QStringLiteral("damaged.tif"));
    writeScan(folder / QStringLiteral("sound.tif"), makeScan(ScanKind::GreyLzw));

    const ReducedScan text = readReducedScan(folder / QStringLiteral("text.tif"), {100, 100});
    const ReducedScan strip = readReducedScan(folder / QStringLiteral("damaged.tif"), {100, 100});
    const ReducedScan missing = readReducedScan(folder / QStringLiteral("gone.tif"), {100, 100});
    // The flag is already true before reading starts, so the result is "cancelled" without a
    // picture.
    const std::atomic_bool stop{true};
    const ReducedScan stopped =
        readReducedScan(folder / QStringLiteral("sound.tif"), {100, 100}, &stop);

    EXPECT_TRUE(text.image.isNull());
    EXPECT_TRUE(text.reason.startsWith(QStringLiteral("not a TIFF file")))
        << text.reason.toStdString();
    EXPECT_TRUE(strip.image.isNull());
    EXPECT_TRUE(strip.reason.startsWith(QStringLiteral("strip 0 cannot be read")))
        << strip.reason.toStdString();
    // The header was read before strip 0 failed, so the full size is still reported.
    EXPECT_EQ(strip.fullSize, QSize(64, 48));
    EXPECT_TRUE(missing.image.isNull());
    EXPECT_TRUE(missing.reason.startsWith(QStringLiteral("the file cannot be opened")))
        << missing.reason.toStdString();
    EXPECT_TRUE(stopped.image.isNull());
    EXPECT_EQ(stopped.reason, QStringLiteral("cancelled"));
}

// The window over the fixture's scans folder, as an operator leaves it after
// opening the folder.
class PreviewWindowTest : public testing::Test {
  protected:
    // Writes one sound scan and one file that is not a TIFF, then opens the scans folder. The
    // assertion checks that both are listed before any test uses them.
    void SetUp() override {
        writeScan(fixture.scans() + QStringLiteral("/100_0001.TIF"), makeScan(ScanKind::BilevelG4));
        writeScan(fixture.scans() + QStringLiteral("/BROKEN.TIF"), QByteArrayLiteral("no TIFF"));
        window = fixture.loadedWindow();
        window->show();
        window->Dir1->setPath(fixture.scans());
        ASSERT_EQ(window->File1->listCount(), 2);
    }
    // Searches File1's entries by name and returns an invalid index when none matches.
    QModelIndex row(const QString& name) const {
        for (int i = 0; i < window->File1->listCount(); ++i) {
            if (window->File1->list(i) == name) {
                return window->File1->model()->index(i, 0);
            }
        }
        return {};
    }
    // Waits for the picture and the verdict of the scan in hand.
    static void waitForScan(ScanPreview* preview) {
        // The spy is made before reading() is checked, so a scanShown that follows the check is
        // not missed. If reading has already ended, there is nothing to wait for.
        QSignalSpy shown(preview, &ScanPreview::scanShown);
        if (preview->reading()) {
            // Waits up to 60 seconds. On timeout the ASSERT returns from this helper, and the
            // calling test continues with the failure recorded.
            ASSERT_TRUE(shown.wait(60000));
        }
    }

    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

TEST_F(PreviewWindowTest, DoubleClickShowsTheScanAndItsFactsAndEscapeCloses) {
    const QModelIndex index = row(QStringLiteral("100_0001.TIF"));
    const QPoint at = window->File1->visualRect(index).center();
    // As a mouse sends it: a click, then the second press as a double-click.
    QTest::mouseClick(window->File1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(window->File1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window->File1->viewport(), Qt::LeftButton, {}, at);

    ScanPreview* preview = window->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->isWindow());
    waitForScan(preview);
    EXPECT_EQ(preview->path(), fixture.scans() + QStringLiteral("/100_0001.TIF"));
    EXPECT_EQ(preview->fileName->text(), QStringLiteral("100_0001.TIF"));
    // The drawing name "100.0001" follows from the file name "100_0001.TIF".
    EXPECT_EQ(preview->drawingName->text(), QStringLiteral("100.0001"));
    EXPECT_TRUE(preview->pixels->text().startsWith(QStringLiteral("64 × 48, 1 bit")))
        << preview->pixels->text().toStdString();
    EXPECT_EQ(preview->resolution->text(), QStringLiteral("300 dpi"));
    EXPECT_EQ(preview->pages->text(), QStringLiteral("1"));
    EXPECT_EQ(preview->compression->text(), QStringLiteral("CCITT Group 4"));
    const qint64 size = QFileInfo(preview->path()).size();
    ASSERT_LT(size, 1024);
    EXPECT_EQ(preview->fileSize->text(), fileSizeText(size));
    EXPECT_EQ(preview->verdict->text(), QStringLiteral("sound"));
    // isVisibleTo checks the details relative to the preview itself, independent of whether the
    // preview window is on screen.
    EXPECT_FALSE(preview->details->isVisibleTo(preview));
    const QImage picture = preview->view->picture();
    ASSERT_EQ(picture.size(), QSize(64, 48));
    EXPECT_EQ(qGray(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(picture.pixel(5, 20)), 255);
    // Scaled to fit the view, aspect kept.
    const QRect shown = preview->view->pictureRect();
    EXPECT_TRUE(preview->view->rect().contains(shown));
    EXPECT_NEAR(double(shown.width()) / shown.height(), 64.0 / 48.0, 0.05);

    // Escape hides the preview alone; the main window stays visible.
    QTest::keyClick(preview, Qt::Key_Escape);

    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PreviewWindowTest, EnterOnAnotherScanReplacesTheOneShown) {
    window->File1->setFocus();
    window->File1->setCurrentIndex(row(QStringLiteral("100_0001.TIF")));
    // Return opens the first scan; the second scan is opened with the keypad's Enter, so both keys
    // are covered.
    QTest::keyClick(window->File1, Qt::Key_Return);
    ASSERT_NE(window->preview(), nullptr);
    waitForScan(window->preview());

    window->File1->setCurrentIndex(row(QStringLiteral("BROKEN.TIF")));
    QTest::keyClick(window->File1, Qt::Key_Enter);

    ScanPreview* preview = window->preview();
    // A single ScanPreview child shows that the second scan reuses the open preview instead of
    // adding one.
    EXPECT_EQ(window->findChildren<ScanPreview*>().size(), 1);
    EXPECT_EQ(preview->fileName->text(), QStringLiteral("BROKEN.TIF"));
    // Why the name gives no drawing name, naming the file.
    EXPECT_TRUE(preview->drawingName->text().contains(QStringLiteral("\"BROKEN.TIF\"")))
        << preview->drawingName->text().toStdString();
    // These facts come from the name and header and are checked before the wait, so they appear
    // before reading ends.
    EXPECT_EQ(preview->pixels->text(), QStringLiteral("cannot be read as a TIFF file"));
    waitForScan(preview);
    EXPECT_TRUE(preview->view->picture().isNull());
    // libtiff's own words ("Not a TIFF or MDI file, bad magic number ...")
    // go into the details, out of the way.
    EXPECT_EQ(preview->view->text(),
              QStringLiteral("The picture cannot be shown: not a TIFF file."));
    // For a broken file the details are shown and hold libtiff's own text.
    EXPECT_TRUE(preview->details->isVisibleTo(preview));
    EXPECT_FALSE(preview->details->text().isEmpty());
    // An intake stops at the name before it looks at the scan.
    EXPECT_EQ(preview->verdict->text(),
              QStringLiteral("its name gives no drawing name; a run stops at it"));
}

TEST_F(PreviewWindowTest, TheChecksLineShowsTheNoteOfASoundScanWithAQuirk) {
    const QString path = fixture.scans() + QStringLiteral("/200_0002.TIF");
    // Swapping the width and length entries leaves the directory's tags out of order while the
    // scan stays readable.
    writeScan(path, withEntriesSwapped(makeScan(ScanKind::BilevelG4), TIFFTAG_IMAGEWIDTH,
                                       TIFFTAG_IMAGELENGTH));
    // A standalone preview with no main window, so no register is open.
    ScanPreview preview;
    // Without a register, as a window that has none open: the checks alone, and saying so.
    preview.showScan(path, {{0, true}, {}, {}});
    waitForScan(&preview);
    EXPECT_EQ(preview.verdict->text(),
              QStringLiteral("sound (note: tags out of order); not looked up in the register: "
                             "none is open"));
}

// Writes one sound scan and two files that are not TIFFs, then runs Command1 over the folder.
// Exactly one warning must follow, counting the two left behind, with one detail line per file in
// name order.
TEST(LeftFilesAfterARun, OneWarningListsTheScansLeftInTheirFolders) {
    WindowFixture fixture;
    writeScan(fixture.scans() + QStringLiteral("/100_0001.TIF"), makeScan(ScanKind::BilevelG4));
    writeScan(fixture.scans() + QStringLiteral("/200_0002.TIF"), QByteArrayLiteral("no TIFF"));
    writeScan(fixture.scans() + QStringLiteral("/300_0003.TIF"), QByteArrayLiteral("no TIFF"));
    auto window = fixture.loadedWindow();
    window->show();
    window->Dir1->setPath(fixture.scans());

    window->Command1->click();

    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_EQ(fixture.messages[0].icon, QMessageBox::Warning);
    const ShownMessage& message = fixture.messages[0];
    EXPECT_TRUE(message.main.startsWith(QStringLiteral("2 scans were left in their folders: they "
                                                       "are not sound scans.")))
        << message.main.toStdString();
    const QStringList lines = message.details.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << message.details.toStdString();
    // Each detail line starts with the file's shown path and ": ", followed by its reason.
    EXPECT_TRUE(lines[0].startsWith(shown(fixture.scans() + QStringLiteral("/200_0002.TIF")) +
                                    QStringLiteral(": ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(shown(fixture.scans() + QStringLiteral("/300_0003.TIF")) +
                                    QStringLiteral(": ")))
        << lines[1].toStdString();
    // The broken file stays in scans, while the sound one is found in the export path.
    EXPECT_TRUE(QFileInfo::exists(fixture.scans() + QStringLiteral("/200_0002.TIF")));
    EXPECT_TRUE(QFileInfo::exists(window->runState().exportpad + QStringLiteral("/100_0001.TIF")));
    // The box tells it; Label2 keeps the last file in hand, no summary.
    EXPECT_EQ(window->Label2->text(), QStringLiteral("300_0003.TIF"));
}

} // namespace
