// The preview's picture from the pieces the deep check decodes: the same
// picture, and the same reason where there is none, as the reader's own
// decoding; the check's verdict unchanged by handing them over.
#include "intake/scan_check.h"
#include "support/lasting_thread.h"
#include "support/test_support.h"
#include "support/tiff_fixtures.h"
#include "window/piece_feed.h"
#include "window/scan_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// One bound for both the shared and the reader's own reads, so their pictures can be compared
// exactly.
const QSize kBound(200, 200);

intake::CheckSettings deepCheck() {
    intake::CheckSettings settings;
    // A settle time of zero lets the check judge files the test has only just written.
    settings.settleSeconds = 0;
    return settings;
}

// The check and the picture of `path` side by side, the check handing its
// pieces through a feed.
struct Shared {
    intake::ScanCheck check;
    ReducedScan picture;
    // Read from the feed's taken() after the check thread has joined, so the count is final.
    int handed = 0; // pieces the picture took from the check
};

// Settings are taken by value: the feed pointer set here never reaches the caller's copy. The
// check runs on a second thread while this thread reads the picture from the same feed. The join
// comes before taken() is read.
Shared readShared(const QString& path, intake::CheckSettings settings) {
    PieceFeed feed;
    settings.firstPage = &feed;
    Shared shared;
    // Captured by reference: the thread writes shared.check, and nothing reads it before the join.
    test::LastingThread checking([&] { shared.check = intake::checkScan(path, settings); });
    shared.picture = readReducedScan(path, kBound, nullptr, 0, &feed);
    checking.join();
    shared.handed = feed.taken();
    return shared;
}

// Every field a check reports must equal the check's own when run alone: handing pieces over must
// change no part of the verdict.
void expectSameCheck(const intake::ScanCheck& shared, const intake::ScanCheck& own) {
    EXPECT_EQ(shared.verdict, own.verdict);
    EXPECT_EQ(shared.reason, own.reason);
    EXPECT_EQ(shared.note, own.note);
    EXPECT_EQ(shared.details, own.details);
    EXPECT_EQ(shared.cutShort, own.cutShort);
}

// Image, reason, details and full size must all equal the reader's own decoding.
void expectSamePicture(const ReducedScan& shared, const ReducedScan& own) {
    EXPECT_EQ(shared.image, own.image);
    EXPECT_EQ(shared.reason, own.reason);
    EXPECT_EQ(shared.details, own.details);
    EXPECT_EQ(shared.fullSize, own.fullSize);
}

// How many of the file's strips or tiles the picture should take from the check. For example, with
// 5 blocks: 5, 4 or 0.
enum class Handed { All, AllButTheLast, None };

struct SharedCase {
    std::string name;
    std::function<void(const QString& path)> write;
    Handed handed;
    // Sound unless a case says otherwise; only the broken-last-strip case expects Invalid.
    intake::ScanVerdict verdict = intake::ScanVerdict::Sound;
};

void PrintTo(const SharedCase& c, std::ostream* os) {
    *os << c.name;
}

// Overwrites the start of the page's last strip with bytes no decoder takes.
void breakLastStrip(const QString& path) {
    const QByteArray bytes = readFile(path);
    // Sixteen 0xff bytes written at the last block's data offset; the rest of the file is
    // unchanged.
    writeScan(path, patched(bytes, layoutOf(bytes).lastData, QByteArray(16, '\xff')));
}

const std::vector<SharedCase> kSharedCases = {
    {"BilevelG4OneStrip",
     [](const QString& path) { makeLargeScan(path, 1300, 1870, ScanKind::BilevelG4, true); },
     Handed::All},
    {"BilevelG4Strips",
     [](const QString& path) { makeLargeScan(path, 1300, 1870, ScanKind::BilevelG4); },
     Handed::All},
    {"GreyLzwStrips",
     [](const QString& path) { makeLargeScan(path, 1300, 1870, ScanKind::GreyLzw); }, Handed::All},
    {"ColourLzwStrips",
     [](const QString& path) { makeLargeScan(path, 1300, 1870, ScanKind::ColourRgb); },
     Handed::All},
    {"GreyLzwTiles", [](const QString& path) { writeScan(path, makeScan(ScanKind::TiledLzw)); },
     Handed::All},
    // Pieces the shared memory pays for stay with the check: read again.
    {"BilevelG4OneStripOfFiveMegabytes",
     [](const QString& path) { makeLargeScan(path, 6400, 6400, ScanKind::BilevelG4, true); },
     Handed::None},
    // A strip the reader takes row by row.
    {"BilevelG4OneStripOfNineMegabytes",
     [](const QString& path) { makeLargeScan(path, 9000, 8000, ScanKind::BilevelG4, true); },
     Handed::None},
    // Nothing to decode for the check.
    {"UncompressedTiles", [](const QString& path) { writeScan(path, makeScan(ScanKind::Tiled)); },
     Handed::None},
    {"ColourLzwWithABrokenLastStrip",
     [](const QString& path) {
         // 300 × 200 colour LZW, then its last strip is broken, so every earlier strip can still
         // be handed over.
         makeLargeScan(path, 300, 200, ScanKind::ColourRgb);
         breakLastStrip(path);
     },
     Handed::AllButTheLast, intake::ScanVerdict::Invalid},
};

// A fresh temporary folder per case, so each case writes its own 100_0001.TIF.
class SharedDecodeTest : public testing::TestWithParam<SharedCase> {
  protected:
    TempFolder folder;
};

TEST_P(SharedDecodeTest, GivesTheReadersOwnPictureAndTheChecksOwnVerdict) {
    const SharedCase& c = GetParam();
    const QString path = folder / QStringLiteral("100_0001.TIF");
    c.write(path);
    // References run each alone: the check without a feed, the reader without pieces.
    const intake::ScanCheck ownCheck = intake::checkScan(path, deepCheck());
    const ReducedScan ownPicture = readReducedScan(path, kBound);
    // Guards the case itself: its file must give the expected verdict before any sharing is
    // compared.
    ASSERT_EQ(ownCheck.verdict, c.verdict) << ownCheck.reason.toStdString();
    // A case that yields neither a picture nor a reason would make the picture comparison below
    // empty.
    ASSERT_TRUE(!ownPicture.image.isNull() || !ownPicture.reason.isEmpty());

    const Shared shared = readShared(path, deepCheck());

    expectSameCheck(shared.check, ownCheck);
    expectSamePicture(shared.picture, ownPicture);
    // Blocks are counted from the written file. For example, AllButTheLast with 5 blocks expects
    // 4.
    const int blocks = layoutOf(readFile(path)).blocks;
    const int handed = c.handed == Handed::All             ? blocks
                       : c.handed == Handed::AllButTheLast ? blocks - 1
                                                           : 0;
    EXPECT_EQ(shared.handed, handed) << "of " << blocks;
}

INSTANTIATE_TEST_SUITE_P(ScanKinds, SharedDecodeTest, testing::ValuesIn(kSharedCases),
                         [](const testing::TestParamInfo<SharedCase>& info) {
                             return info.param.name;
                         });

// A check that decodes nothing, or stops, leaves the picture to the reader.
TEST(SharedDecode, AQuickOrStoppedCheckLeavesThePageToTheReader) {
    TempFolder folder;
    const QString path = folder / QStringLiteral("100_0001.TIF");
    makeLargeScan(path, 1300, 1870, ScanKind::ColourRgb);
    const ReducedScan own = readReducedScan(path, kBound);
    ASSERT_FALSE(own.image.isNull()) << own.reason.toStdString();

    intake::CheckSettings quick = deepCheck();
    quick.deep = false;
    // With the deep check off, the check decodes nothing, so nothing is handed and the reader
    // decodes every block itself.
    const Shared quickly = readShared(path, quick);
    EXPECT_EQ(quickly.check.verdict, intake::ScanVerdict::Sound);
    EXPECT_EQ(quickly.handed, 0);
    expectSamePicture(quickly.picture, own);

    // Set before the check starts: it ends as Unsettled at once and hands nothing over.
    const std::atomic_bool stopped{true};
    intake::CheckSettings cancelled = deepCheck();
    cancelled.cancelled = &stopped;
    const Shared stoppedEarly = readShared(path, cancelled);
    EXPECT_EQ(stoppedEarly.check.verdict, intake::ScanVerdict::Unsettled);
    EXPECT_EQ(stoppedEarly.handed, 0);
    expectSamePicture(stoppedEarly.picture, own);

    intake::CheckSettings settling = deepCheck();
    settling.settleSeconds = 3600;
    // The same bytes are written again with the third argument false. With settle at 3600 the
    // check calls the file Unsettled and decodes nothing.
    writeScan(path, readFile(path), false);
    const Shared unsettled = readShared(path, settling);
    EXPECT_EQ(unsettled.check.verdict, intake::ScanVerdict::Unsettled);
    EXPECT_EQ(unsettled.handed, 0);
    expectSamePicture(unsettled.picture, own);
}

// A reader that stops early never holds the check up, though its pieces
// would fill the feed many times over.
TEST(SharedDecode, AReaderThatStopsLetsTheCheckFinish) {
    TempFolder folder;
    const QString path = folder / QStringLiteral("100_0001.TIF");
    // 3000 × 2000 colour, far more pieces than the feed holds at once.
    makeLargeScan(path, 3000, 2000, ScanKind::ColourRgb);
    const std::atomic_bool stopped{true};
    PieceFeed feed;
    intake::CheckSettings settings = deepCheck();
    settings.firstPage = &feed;
    intake::ScanCheck check;
    test::LastingThread checking([&] { check = intake::checkScan(path, settings); });
    // Stopped from the start, so the reader takes nothing. The check still has to finish on its
    // own, and the join below returns only once it has.
    const ReducedScan picture = readReducedScan(path, kBound, &stopped, 0, &feed);
    checking.join();
    EXPECT_TRUE(picture.image.isNull());
    EXPECT_EQ(picture.reason, QStringLiteral("cancelled"));
    EXPECT_EQ(check.verdict, intake::ScanVerdict::Sound) << check.reason.toStdString();
}

} // namespace
