// The check a scan passes before it is registered, on real files: sound scans
// of each kind, and broken versions of them with the reason an operator reads.
#include "intake/scan_check.h"
#include "support/test_support.h"
#include "support/tiff_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace oplever::intake {
// Lets gtest print a verdict by name in failure messages; it sits in the verdict's own namespace
// so argument-dependent lookup finds it, and any value other than Sound or Unsettled prints as
// Invalid.
inline void PrintTo(ScanVerdict verdict, std::ostream* os) {
    *os << (verdict == ScanVerdict::Sound       ? "Sound"
            : verdict == ScanVerdict::Unsettled ? "Unsettled"
                                                : "Invalid");
}
} // namespace oplever::intake

namespace {

using namespace oplever::test;
using oplever::intake::ScanVerdict;

// The scan's bytes, the reason the check must give (empty: sound) and the
// note a sound scan carries.
struct Scan {
    // Written to A_1.TIF before the check, unless the case's `written` is false.
    QByteArray bytes;
    // Compared with the check's reason as it stands; whether it starts with "cut short" also
    // decides whether the check must flag the scan as cut short.
    QString reason;
    // Left unset it stays empty, so a case without a note expects the check to give none.
    QString note;
};

// One row of the table; the defaults make a bare name-and-maker row expect Invalid from the quick
// check of a scan written an hour ago with a five-second settle time.
struct Case {
    std::string name;
    // Called only when the case runs, so the large scans are built just for the cases that use
    // them.
    std::function<Scan()> make;
    ScanVerdict verdict = ScanVerdict::Invalid;
    // Passed with `settle` as the check's settings; the garbled-strip rows show its effect: the
    // same bytes are Sound when false and Invalid when true, as only the deep check decodes the
    // image data.
    bool deep = false;
    bool settled = true; // written an hour ago, or a moment ago
    // With 5 and a file changed 2 s before `now`, the verdict is Unsettled; with 0, as in
    // ChangedAMomentAgoWithoutWaiting, the same file is Sound.
    qint64 settle = 5;   // CheckSettings::settleSeconds
    bool written = true; // false: no file at the path
};

// Byte positions as the operator reads them, "1,000,297".
QString grouped(quint64 n) {
    // The English locale fixes the separator whatever the machine's locale: 1000297 becomes
    // "1,000,297".
    return QLocale(QLocale::English).toString(qulonglong(n));
}

// The first number is where the file actually ends, the second where its image data should end: a
// grey scan cut at byte 5,010 whose data runs to 6,000 reads "ends at byte 5,010 of 6,000".
QString cutShort(quint64 fileSize, quint64 dataEnd) {
    return QStringLiteral("cut short: the image data ends at byte %1 of %2")
        .arg(grouped(fileSize), grouped(dataEnd));
}

// Empty reason and empty note: the check must find it sound without remark.
Scan sound(ScanKind kind) {
    return {makeScan(kind), {}};
}

// GreyLzw with its last strip (of three) overwritten by bytes LZW cannot decode.
Scan garbledStrip(const QString& reason) {
    const QByteArray grey = makeScan(ScanKind::GreyLzw);
    const ScanLayout layout = layoutOf(grey);
    // The file keeps its length and structure, so only decoding the strip tells it apart from a
    // sound scan.
    return {patched(grey, layout.lastData, QByteArray(qsizetype(layout.lastDataSize), '\xff')),
            reason};
}

// BilevelG4 with a closing part of its one strip's data overwritten by
// bytes Group 4 cannot decode.
Scan garbledG4(const QString& reason) {
    const QByteArray g4 = makeScan(ScanKind::BilevelG4);
    const ScanLayout layout = layoutOf(g4);
    // The patch starts halfway into the strip and runs for half its size, so for an even size it
    // covers exactly the strip's second half.
    const quint64 half = layout.firstDataSize / 2;
    return {patched(g4, layout.firstData + half, QByteArray(qsizetype(half), '\x55')), reason};
}

// BilevelG4 whose one strip has no byte count (0), as some writers leave
// it: libtiff works it out as the rest of the file.
QByteArray g4WithoutByteCount() {
    const QByteArray g4 = makeScan(ScanKind::BilevelG4);
    const ScanLayout layout = layoutOf(g4);
    // With the directory first, everything from the strip's start to the end of the file is strip
    // data, so a count worked out as the rest of the file is right; the throw keeps the cases from
    // silently testing something else.
    if (layout.directory > layout.firstData) {
        throw std::logic_error("the G4 test scan's directory must come before its data");
    }
    // The zero is written with the count field's own width, so the rest of the file keeps its
    // offsets.
    return patchedNumber(g4, layout.firstCountAt, 0, layout.countSize);
}

// `bytes` (one page) claiming width x length pixels in one strip.
QByteArray claiming(const QByteArray& bytes, quint32 width, quint32 length) {
    // Rows per strip is set to the new length as well, so the page still claims a single strip.
    return withTagValue(
        withTagValue(withTagValue(bytes, TIFFTAG_IMAGEWIDTH, width), TIFFTAG_IMAGELENGTH, length),
        TIFFTAG_ROWSPERSTRIP, length);
}

QString cannotDecodeStrip(int strip) {
    // Strips are counted from 1 in the text, as the last of GreyLzw's three strips is "strip 3".
    return QStringLiteral("page 1: the image data cannot be decoded (strip %1)").arg(strip);
}

// A colour scan of about 700 KB, larger than the check reads whole: libtiff
// then reads it from the file as needed. Its directory comes last.
QByteArray largerScan() {
    // The scan is written in a scratch folder and only its bytes are kept.
    TempFolder folder;
    const QString path = folder / "large.TIF";
    makeLargeScan(path, 1200, 900, ScanKind::ColourRgb);
    return readFile(path);
}

// A grey scan of 9,000 x 8,000 pixels in one LZW strip: 69 MiB decoded, more
// than a piece, so the check decodes it row by row.
QByteArray oneLargeStrip() {
    // At one byte per pixel 9,000 x 8,000 is 72,000,000 bytes, about 68.7 MiB.
    TempFolder folder;
    const QString path = folder / "large.TIF";
    makeLargeScan(path, 9000, 8000, ScanKind::GreyLzw, true);
    return readFile(path);
}

// Rows naming only a name, a maker and a reason expect Invalid from the quick check; sound rows
// set the verdict, and `true` after it asks for decoding.
const std::vector<Case> kCases = {
    {"BilevelG4", [] { return sound(ScanKind::BilevelG4); }, ScanVerdict::Sound, true},
    {"GreyLzw", [] { return sound(ScanKind::GreyLzw); }, ScanVerdict::Sound, true},
    {"ColourRgb", [] { return sound(ScanKind::ColourRgb); }, ScanVerdict::Sound, true},
    {"Tiled", [] { return sound(ScanKind::Tiled); }, ScanVerdict::Sound, true},
    {"MultiPage", [] { return sound(ScanKind::MultiPage); }, ScanVerdict::Sound, true},
    {"BigTiff", [] { return sound(ScanKind::BigTiff); }, ScanVerdict::Sound, true},
    {"LargerThanReadWhole",
     [] {
         return Scan{largerScan(), {}};
     },
     ScanVerdict::Sound, true},
    {"OneStripLargerThanAPiece",
     [] {
         return Scan{oneLargeStrip(), {}};
     },
     ScanVerdict::Sound, true},
    {"OneStripLargerThanAPieceGarbledNearItsEnd",
     [] {
         const QByteArray large = oneLargeStrip();
         const ScanLayout layout = layoutOf(large);
         // 1,000 bytes of 0xff starting 2,000 before the strip's end leave its last 1,000 bytes
         // intact, so decoding row by row only fails near the end.
         return Scan{patched(large, layout.firstData + layout.firstDataSize - 2000,
                             QByteArray(1000, '\xff')),
                     cannotDecodeStrip(1)};
     },
     ScanVerdict::Invalid, true},
    {"BytesAfterTheLastStrip",
     [] {
         // Text appended after a complete scan does not count against it.
         return Scan{tinyTiff() + "A_1.TIF", {}};
     },
     ScanVerdict::Sound},

    {"EmptyFile",
     [] {
         return Scan{{}, "not a TIFF file"};
     }},
    {"TextRenamed",
     [] {
         return Scan{"Tekening A-12, revisie 3\n", "not a TIFF file"};
     }},
    // A byte order mark, and the file ends: a scan cut short, not some other file.
    {"CutInsideTheByteOrderMark",
     [] {
         // Three bytes of a G4 scan are cut short, while the two bytes "OK" below are not a TIFF
         // at all.
         return Scan{makeScan(ScanKind::BilevelG4).left(3), "cut short: the file ends at byte 3"};
     }},
    {"TwoLettersOnly",
     [] {
         return Scan{"OK", "not a TIFF file"};
     }},
    {"CutInsideTheHeader",
     [] {
         return Scan{makeScan(ScanKind::BilevelG4).left(5), "cut short: the file ends at byte 5"};
     }},
    {"CutInsideTheFirstDirectory",
     [] {
         const QByteArray g4 = makeScan(ScanKind::BilevelG4);
         // The cut falls 20 bytes into the first page's directory.
         return Scan{g4.left(qsizetype(layoutOf(g4).directory + 20)),
                     "cut short inside page 1's description"};
     }},
    {"LargerThanReadWholeCutInsideTheDirectory",
     [] {
         // This scan's directory comes last, so the same cut drops only the tail of the file.
         const QByteArray large = largerScan();
         return Scan{large.left(qsizetype(layoutOf(large).directory + 20)),
                     "cut short inside page 1's description"};
     }},
    {"CutInsideTheSecondDirectory",
     [] {
         const QByteArray pages = makeScan(ScanKind::MultiPage);
         return Scan{pages.left(qsizetype(layoutOf(pages, 2).directory + 20)),
                     "cut short inside page 2's description"};
     }},
    {"CutInsideTheImageData",
     [] {
         const QByteArray grey = makeScan(ScanKind::GreyLzw);
         const ScanLayout layout = layoutOf(grey);
         // Ten bytes into the last strip: the reason names that length and the byte the data
         // should reach.
         const quint64 cut = layout.lastData + 10;
         return Scan{grey.left(qsizetype(cut)), cutShort(cut, layout.dataEnd)};
     }},
    {"CutInsideASingleUncompressedStrip",
     [] {
         // Dropping one byte: tinyTiff's data runs to byte 111.
         return Scan{tinyTiff().left(110), "cut short: the image data ends at byte 110 of 111"};
     }},
    {"FirstPageOutsideTheFile",
     [] {
         const QByteArray g4 = makeScan(ScanKind::BilevelG4);
         const ScanLayout layout = layoutOf(g4);
         // The first page's offset points 1,000 bytes past the end; the reason names the real file
         // size.
         return Scan{
             patchedNumber(g4, layout.directoryAt, quint64(g4.size()) + 1000, layout.offsetSize),
             QStringLiteral("cut short: the file ends at byte %1, before page 1")
                 .arg(grouped(quint64(g4.size())))};
     }},
    {"ThirdPageOutsideTheFile",
     [] {
         const QByteArray pages = makeScan(ScanKind::MultiPage);
         const ScanLayout second = layoutOf(pages, 2);
         return Scan{patchedNumber(pages, second.nextDirectoryAt, quint64(pages.size()) + 1000,
                                   second.offsetSize),
                     QStringLiteral("cut short: the file ends at byte %1, before page 3")
                         .arg(grouped(quint64(pages.size())))};
     }},
    // libtiff reads every page once, then stops where the chain turns back.
    {"PagesLoop",
     [] {
         const QByteArray pages = makeScan(ScanKind::MultiPage);
         const ScanLayout second = layoutOf(pages, 2);
         // Page 2's next pointer goes back to page 1, so the chain would loop without end.
         return Scan{patchedNumber(pages, second.nextDirectoryAt, layoutOf(pages).directory,
                                   second.offsetSize),
                     {},
                     "the chain of pages loops back to an earlier page"};
     },
     ScanVerdict::Sound, true},
    {"StripOutsideTheFile",
     [] {
         const QByteArray grey = makeScan(ScanKind::GreyLzw);
         const ScanLayout layout = layoutOf(grey);
         // Moved to offset 1,000,000, the strip should end at 1,000,000 plus its size, which the
         // reason names against the real file size.
         return Scan{patchedNumber(grey, layout.firstOffsetAt, 1000000, layout.offsetSize),
                     cutShort(quint64(grey.size()), 1000000 + layout.firstDataSize)};
     }},
    {"ZeroByteCount",
     [] {
         const QByteArray grey = makeScan(ScanKind::GreyLzw);
         const ScanLayout layout = layoutOf(grey);
         // A zero count on the first of GreyLzw's three strips makes an empty block, unlike the
         // lone strip's zero count below.
         return Scan{patchedNumber(grey, layout.firstCountAt, 0, layout.countSize),
                     "page 1: an image data block is empty"};
     }},
    // libtiff works a lone strip's missing byte count out; what the file
    // holds decides, and the quick check decodes such a page too.
    {"ZeroByteCountOfTheOnlyStrip",
     [] {
         return Scan{g4WithoutByteCount(), {}, "image data sizes guessed"};
     },
     ScanVerdict::Sound},
    {"ZeroByteCountOfTheOnlyStripDecoded",
     [] {
         return Scan{g4WithoutByteCount(), {}, "image data sizes guessed"};
     },
     ScanVerdict::Sound, true},
    {"ZeroByteCountOfTheOnlyStripCutShort",
     [] {
         const ScanLayout layout = layoutOf(makeScan(ScanKind::BilevelG4));
         // Only the count differs from an untouched G4, so its layout gives the data's start; the
         // cut at half the strip is found by decoding, not flagged as cut short, even by the quick
         // check.
         return Scan{
             g4WithoutByteCount().left(qsizetype(layout.firstData + layout.firstDataSize / 2)),
             cannotDecodeStrip(1)};
     }},
    {"ZeroByteCountOfAnUncompressedStrip",
     [] {
         // tinyTiff's count fields are four bytes wide.
         return Scan{patchedNumber(tinyTiff(), layoutOf(tinyTiff()).firstCountAt, 0, 4),
                     {},
                     "image data sizes guessed"};
     },
     ScanVerdict::Sound},
    {"ZeroByteCountOfAnUncompressedStripCutShort",
     [] {
         // The same cut at 110 as above, and still reported as cut short at byte 110 of 111
         // despite the zero count.
         return Scan{patchedNumber(tinyTiff(), layoutOf(tinyTiff()).firstCountAt, 0, 4).left(110),
                     "cut short: the image data ends at byte 110 of 111"};
     }},
    {"G4StripShortenedByItsByteCount",
     [] {
         const QByteArray g4 = makeScan(ScanKind::BilevelG4);
         const ScanLayout layout = layoutOf(g4);
         // The data is all there, but the count lets half of it be read, so decoding fails.
         return Scan{
             patchedNumber(g4, layout.firstCountAt, layout.firstDataSize / 2, layout.countSize),
             cannotDecodeStrip(1)};
     },
     ScanVerdict::Invalid, true},
    {"G4StripEndingBeforeItsLastRow",
     [] {
         // 96 rows where the G4 test scan holds 48.
         return Scan{claiming(makeScan(ScanKind::BilevelG4), 64, 96), cannotDecodeStrip(1)};
     },
     ScanVerdict::Invalid, true},
    // A file of a few KB claiming 65,000 x 65,000 pixels in one strip: read
    // row by row, it fails at the end of its data, in a moment.
    {"ClaimsFarMoreBlackAndWhitePixelsThanItHolds",
     [] {
         return Scan{claiming(makeScan(ScanKind::BilevelG4), 65000, 65000), cannotDecodeStrip(1)};
     },
     ScanVerdict::Invalid, true},
    {"ClaimsFarMoreBlackAndWhitePixelsThanItHoldsQuick",
     [] {
         // The quick check leaves the data unread, so the false claim passes.
         return Scan{claiming(makeScan(ScanKind::BilevelG4), 65000, 65000), {}};
     },
     ScanVerdict::Sound},
    {"ClaimsFourGigabytesOfGreyInOneStrip",
     [] {
         // 65,000 x 65,000 at one byte per pixel is 4,225,000,000 bytes.
         return Scan{claiming(makeScan(ScanKind::GreyLzw), 65000, 65000), cannotDecodeStrip(1), {}};
     },
     ScanVerdict::Invalid, true},
    {"ClaimsTwelveGigabytesOfColourInOneStrip",
     [] {
         // Three samples per pixel make about 12.7 billion bytes.
         return Scan{claiming(makeScan(ScanKind::ColourRgb), 65000, 65000), cannotDecodeStrip(1)};
     },
     ScanVerdict::Invalid, true},
    {"TileLargerThanThisProgramReads",
     [] {
         const QByteArray tiled = makeScan(ScanKind::TiledLzw);
         const quint64 firstTile = layoutOf(tiled).firstDataSize;
         const QByteArray huge =
             withTagValue(withTagValue(tiled, TIFFTAG_TILEWIDTH, 16384), TIFFTAG_TILELENGTH, 16384);
         // The reason's size is 16384 x 16384 = 268,435,456 bytes plus the first tile's byte
         // count, formatted in the English locale with one decimal.
         return Scan{huge,
                     QStringLiteral("page 1: a tile of %1 is more than this program reads")
                         .arg(QLocale(QLocale::English)
                                  .formattedDataSize(qint64(16384) * 16384 + qint64(firstTile), 1,
                                                     QLocale::DataSizeTraditionalFormat))};
     },
     ScanVerdict::Invalid, true},
    // Quirks libtiff reads past: sound, with a note.
    {"TagsOutOfOrder",
     [] {
         return Scan{withEntriesSwapped(makeScan(ScanKind::BilevelG4), TIFFTAG_IMAGEWIDTH,
                                        TIFFTAG_IMAGELENGTH),
                     {},
                     "tags out of order"};
     },
     ScanVerdict::Sound, true},
    {"TagsOutOfOrderQuick",
     [] {
         // Swapped on page 2 and found by the quick check, so the note needs no decoding.
         return Scan{withEntriesSwapped(makeScan(ScanKind::MultiPage), TIFFTAG_BITSPERSAMPLE,
                                        TIFFTAG_COMPRESSION, 2),
                     {},
                     "tags out of order"};
     },
     ScanVerdict::Sound},
    {"TextWithoutItsClosingNul",
     [] {
         // The description text is rewritten without its closing nul.
         return Scan{withUnendedText(makeScan(ScanKind::GreyLzw, "Scanned at the office"),
                                     TIFFTAG_IMAGEDESCRIPTION),
                     {},
                     "ImageDescription text not properly ended"};
     },
     ScanVerdict::Sound, true},
    {"TiledLzw", [] { return sound(ScanKind::TiledLzw); }, ScanVerdict::Sound, true},
    // libtiff reads complex samples, as a scientific program writes them.
    {"ComplexSamples", [] { return sound(ScanKind::Complex); }, ScanVerdict::Sound, true},
    {"UncompressedTileTooShort",
     [] {
         const QByteArray tiled = makeScan(ScanKind::Tiled);
         const ScanLayout layout = layoutOf(tiled);
         // Counts lie one after another: with four blocks and four-byte counts the last one is at
         // firstCountAt + 12.
         const quint64 lastCountAt =
             layout.firstCountAt + quint64((layout.blocks - 1) * layout.countSize);
         // One byte fewer than the last tile's data.
         return Scan{patchedNumber(tiled, lastCountAt, layout.lastDataSize - 1, layout.countSize),
                     "page 1: an image data block is too short"};
     }},
    {"PageWithoutWidth",
     [] {
         return Scan{withoutTag(makeScan(ScanKind::BilevelG4), TIFFTAG_IMAGEWIDTH),
                     "page 1 has no image width"};
     }},
    {"SecondPageWithoutWidth",
     [] {
         return Scan{withoutTag(makeScan(ScanKind::MultiPage), TIFFTAG_IMAGEWIDTH, 2),
                     "page 2 has no image width"};
     }},
    {"UnknownCompression",
     [] {
         // A compression number the check does not read.
         return Scan{withTagValue(makeScan(ScanKind::BilevelG4), TIFFTAG_COMPRESSION, 34712),
                     "page 1 uses a compression this program cannot read"};
     }},
    {"FaxCompressionOnGrey",
     [] {
         // Eight bits per sample on a page still marked G4.
         return Scan{withTagValue(makeScan(ScanKind::BilevelG4), TIFFTAG_BITSPERSAMPLE, 8),
                     "page 1 uses a black-and-white compression for a grey or colour image"};
     }},
    {"GarbledStripPassesTheStructure", [] { return garbledStrip({}); }, ScanVerdict::Sound},
    {"GarbledStripFailsDecoding",
     [] { return garbledStrip("page 1: the image data cannot be decoded (strip 3)"); },
     ScanVerdict::Invalid, true},
    {"GarbledG4PassesTheStructure", [] { return garbledG4({}); }, ScanVerdict::Sound},
    {"GarbledG4FailsDecoding", [] { return garbledG4(cannotDecodeStrip(1)); }, ScanVerdict::Invalid,
     true},
    {"ChangedAMomentAgo",
     [] {
         // Written a moment ago, and 2 s is under the five-second settle time.
         return Scan{makeScan(ScanKind::BilevelG4), "still being written (changed 2 s ago)"};
     },
     ScanVerdict::Unsettled, false, false},
    {"ChangedAMomentAgoWithoutWaiting", [] { return sound(ScanKind::BilevelG4); },
     ScanVerdict::Sound, false, false, 0},
    {"Gone",
     [] {
         // No file is written; the reason carries the system's own text for a missing file, in its
         // local encoding.
         return Scan{{}, "cannot be read: " + QString::fromLocal8Bit(std::strerror(ENOENT)), {}};
     },
     ScanVerdict::Invalid, false, true, 5, false},
};

// Prints the case's name instead of its maker and bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ScanCheckTable : public testing::TestWithParam<Case> {};

TEST_P(ScanCheckTable, GivesTheVerdictAndTheReason) {
    const Case& c = GetParam();
    // Built fresh for each run of the case.
    const Scan scan = c.make();
    TempFolder folder;
    const QString path = folder / "A_1.TIF";
    if (c.written) {
        // `settled` picks the file's time: an hour ago, or a moment ago.
        writeScan(path, scan.bytes, c.settled);
    }
    // A moment ago: two seconds after the file's time, whenever the test runs.
    const QDateTime now = c.settled ? QDateTime::currentDateTimeUtc()
                                    : QFileInfo(path).lastModified().toUTC().addSecs(2);

    // `now` is passed in, so the file's age is measured against a fixed time and not the clock
    // during the check.
    const oplever::intake::ScanCheck check =
        oplever::intake::checkScan(path, {c.settle, c.deep}, now);

    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.reason, scan.reason);
    EXPECT_EQ(check.note, scan.note);
    // Flagged exactly where the file ends early, as its reason says.
    EXPECT_EQ(check.cutShort, scan.reason.startsWith(QStringLiteral("cut short")));
}

// The table's names become the test names, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scans, ScanCheckTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ScanCheckFacts, DescribeTheFirstPageAndCountThePages) {
    TempFolder folder;
    // Every call rewrites the same path, so each description is of the bytes just given.
    auto describe = [&](const QByteArray& bytes) {
        const QString path = folder / "A_1.TIF";
        writeScan(path, bytes);
        return oplever::intake::describeScan(path);
    };

    const QByteArray g4 = makeScan(ScanKind::BilevelG4);
    const auto bilevel = describe(g4);
    ASSERT_TRUE(bilevel.has_value());
    EXPECT_EQ(bilevel->width, 64);
    EXPECT_EQ(bilevel->length, 48);
    EXPECT_DOUBLE_EQ(bilevel->xResolution, 300);
    EXPECT_DOUBLE_EQ(bilevel->yResolution, 300);
    EXPECT_EQ(bilevel->resolutionUnit, "dpi");
    EXPECT_EQ(bilevel->bitsPerSample, 1);
    EXPECT_EQ(bilevel->samplesPerPixel, 1);
    EXPECT_EQ(bilevel->compression, "CCITT Group 4");
    EXPECT_EQ(bilevel->pages, 1);
    // The size is that of the bytes written.
    EXPECT_EQ(bilevel->fileSize, g4.size());

    const auto colour = describe(makeScan(ScanKind::ColourRgb));
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(colour->samplesPerPixel, 3);
    EXPECT_EQ(colour->bitsPerSample, 8);
    EXPECT_EQ(colour->compression, "LZW");

    const auto pages = describe(makeScan(ScanKind::MultiPage));
    ASSERT_TRUE(pages.has_value());
    EXPECT_EQ(pages->pages, 3);
    EXPECT_EQ(pages->compression, "none");

    // The unit as the file gives it; no resolution at all leaves it empty.
    const auto centimetres = describe(withTagValue(g4, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER));
    ASSERT_TRUE(centimetres.has_value());
    // RESUNIT_CENTIMETER reads as "dpcm".
    EXPECT_EQ(centimetres->resolutionUnit, "dpcm");
    const auto tiny = describe(tinyTiff());
    ASSERT_TRUE(tiny.has_value());
    // tinyTiff has no resolution, so the unit is empty and the resolution 0.
    EXPECT_EQ(tiny->resolutionUnit, "");
    EXPECT_EQ(tiny->xResolution, 0);

    // A text file has no description to give.
    EXPECT_FALSE(describe("Tekening A-12, revisie 3\n").has_value());
}

} // namespace

namespace {

TEST(ScanCheckWriters, AScanHeldOpenForWritingByAnotherProgramIsStillBeingWritten) {
    TempFolder folder;
    const QString path = folder / "A_1.TIF";
    writeScan(path, makeScan(ScanKind::BilevelG4));
    // Without read leases the check cannot see another program's writer, so the test is skipped.
    if (!leasesWork(path)) {
        GTEST_SKIP() << "no read leases on this file system";
    }
    // No settle time, so only the open writer can make the scan unsettled.
    const oplever::intake::CheckSettings noWait{0, true};

    ScanHolder writer(path, ScanHolder::Writing);
    // Checked while the other program still holds the file open for writing.
    const oplever::intake::ScanCheck held = oplever::intake::checkScan(path, noWait);
    EXPECT_EQ(held.verdict, ScanVerdict::Unsettled);
    EXPECT_EQ(held.reason, "still being written (held open by another program)");

    // Once it lets go, the scan is sound.
    writer.stop();
    EXPECT_EQ(oplever::intake::checkScan(path, noWait).verdict, ScanVerdict::Sound);
}

TEST(ScanCheckWriters, AScanAnotherProgramOnlyReadsIsSound) {
    TempFolder folder;
    const QString path = folder / "A_1.TIF";
    writeScan(path, makeScan(ScanKind::BilevelG4));
    // Held open for reading only, which does not make the scan unsettled.
    const ScanHolder reader(path, ScanHolder::Reading);
    const oplever::intake::ScanCheck check = oplever::intake::checkScan(path, {0, true});
    EXPECT_EQ(check.verdict, ScanVerdict::Sound);
    EXPECT_EQ(check.reason, "");
}

} // namespace

// Where libtiff's words are all there is to go on, the reason stays plain
// and the words go into the details, for whoever wants to look further.
TEST(ScanCheckDetails, LibtiffsOwnWordsStayOutOfTheReason) {
    TempFolder folder;
    const QString path = folder / "A_1.TIF";
    const QByteArray g4 = makeScan(ScanKind::BilevelG4);
    const ScanLayout layout = layoutOf(g4);
    // The page's two-byte entry count is set to 0.
    writeScan(path, patchedNumber(g4, layout.directory, 0, 2)); // a page of no entries

    const oplever::intake::ScanCheck check = oplever::intake::checkScan(path, {5, true});

    EXPECT_EQ(check.verdict, ScanVerdict::Invalid);
    EXPECT_EQ(check.reason, QStringLiteral("the file is damaged"));
    EXPECT_FALSE(check.details.isEmpty());
    EXPECT_FALSE(check.cutShort);
    // The details are appended to the reason in brackets after "libtiff: ".
    EXPECT_EQ(oplever::intake::withDetails(check.reason, check.details),
              QStringLiteral("the file is damaged (libtiff: %1)").arg(check.details));
}
