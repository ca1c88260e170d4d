// The preview's verdict, through the window: the one a run would give, a
// scan cut short called so, and the file's size.
#include "common/translation.h"
#include "support/tiff_fixtures.h"
#include "window/dir_list.h"
#include "window/file_list.h"
#include "window/scan_preview.h"
#include "window/scan_reader.h"
#include "window_fixture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// The verdict a run would give, through the window that knows the register
// and the batch: what the register holds decides, as it does for a run.
struct VerdictCase {
    // Also the test's name suffix through the name generator of INSTANTIATE_TEST_SUITE_P, so it
    // must stay a valid gtest name: letters, digits and underscores only, and unique among the
    // cases.
    std::string name;
    QString file;
    // Writes the scan and fills the register past the tool.
    std::function<void(const QString& path, ScratchRegister& reg)> prepare;
    // Must match the preview's whole verdict text. A "%1" in it matches any run of digits, so a
    // time that depends on the moment can stand in the text.
    QString verdict;
    // Copied into Settings::settleSeconds before the window is built. Only the Unsettled case
    // raises it, to 3600, so that its freshly written file gets the "still being written" verdict.
    qint64 settle = 0; // the window's settle time
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

// Lowercase hex of the SHA-256 digest, the form the Duplicate case stores in SCANBESTAND.SHA256 so
// that the window finds the content match.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

const std::vector<VerdictCase> kVerdictCases = {
    {"Duplicate", QStringLiteral("300_0003.TIF"),
     [](const QString& path, ScratchRegister& reg) {
         // The row is registered under another TIFFNUMMER. Only the identical content links
         // 300_0003.TIF to 999_9999.TIF and batch 05 in the verdict.
         const QByteArray bytes = makeScan(ScanKind::GreyLzw, QStringLiteral("copy"));
         writeScan(path, bytes);
         reg.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER, "
                                 "TEKENINGNAAM) VALUES ('999_9999.TIF', '05', '999.9999')"));
         // Hash and size both come from the same bytes that were written, so the register row
         // describes exactly the file on disk.
         reg.exec(
             QStringLiteral("INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, BYTES) VALUES (?, ?, ?)"),
             {QStringLiteral("999_9999.TIF"), sha256Of(bytes), bytes.size()});
     },
     QStringLiteral("duplicate (same content as 999_9999.TIF, batch 05); a run leaves it where "
                    "it is")},
    {"Registered", QStringLiteral("400_0004.TIF"),
     [](const QString& path, ScratchRegister& reg) {
         // Not a TIFF at all: the register row with the same name decides alone. No picture can be
         // made, so the test checks the reader's reason in the view instead.
         writeScan(path, QByteArrayLiteral("not even a TIFF file"));
         reg.exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER, "
                                 "TEKENINGNAAM) VALUES ('400_0004.TIF', '03', '400.0004')"));
     },
     QStringLiteral("registered already (batch 03); a run leaves it where it is")},
    {"Unsettled", QStringLiteral("500_0005.TIF"),
     [](const QString& path, ScratchRegister&) {
         // The third argument differs from the other cases; with settle at 3600 this file is
         // expected to count as still being written.
         writeScan(path, makeScan(ScanKind::BilevelG4), false);
     },
     QStringLiteral("still being written (changed %1 s ago); a run leaves it for a later run"),
     3600},
    {"New", QStringLiteral("600_0006.TIF"),
     [](const QString& path, ScratchRegister&) {
         // Nothing is registered for this case, so the verdict is "sound".
         writeScan(path, makeScan(ScanKind::ColourRgb, QStringLiteral("new")));
     },
     QStringLiteral("sound")},
};

// Each test gets a fresh WindowFixture: its own temporary register, scans folder and working
// folder, the last restored when the fixture is destroyed.
class PreviewVerdictTest : public testing::TestWithParam<VerdictCase> {
  protected:
    WindowFixture fixture;
};

TEST_P(PreviewVerdictTest, IsTheVerdictOfARun) {
    const VerdictCase& c = GetParam();
    const QString path = fixture.scans() + QLatin1Char('/') + c.file;
    // Prepared before the window exists, so the listing made after setPath already sees the file
    // and the register rows.
    c.prepare(path, fixture.scratch);
    Settings settings = fixture.settings();
    settings.settleSeconds = c.settle;
    // Built directly rather than through fixture.builtWindow(), so no message sink is installed
    // for this window.
    Oplever window(settings);
    window.Form_Load();
    window.show();
    window.Dir1->setPath(fixture.scans());
    // Exactly the one prepared file must be listed, since the double-click below takes row 0.
    ASSERT_EQ(window.File1->listCount(), 1);

    window.File1_DblClick(window.File1->model()->index(0, 0));

    ScanPreview* preview = window.preview();
    ASSERT_NE(preview, nullptr);
    // The spy exists before reading() is asked. A read that ends after that question is still
    // caught by wait(); a read already done leaves reading() false and skips the wait.
    QSignalSpy shown(preview, &ScanPreview::scanShown);
    if (preview->reading()) {
        // Up to 60 s for the background read to finish.
        ASSERT_TRUE(shown.wait(60000));
    }
    // %1 stands for a number that depends on the moment.
    const QRegularExpression verdict(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(c.verdict).replace(
            QStringLiteral("\\%1"), QStringLiteral("\\d+"))));
    EXPECT_TRUE(verdict.match(preview->verdict->text()).hasMatch())
        << preview->verdict->text().toStdString();
    // Previewing must leave the file where it is, whatever the verdict.
    EXPECT_TRUE(QFileInfo::exists(path));
    // The picture, from the check's pieces or not, is the reader's own.
    const ReducedScan own = readReducedScan(path, ScanPreview::kReducedBound);
    EXPECT_EQ(preview->view->picture(), own.image);
    // With no picture, as in the Registered case's non-TIFF bytes, the view must carry the
    // reader's reason.
    if (own.image.isNull()) {
        EXPECT_TRUE(preview->view->text().contains(own.reason))
            << preview->view->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Verdicts, PreviewVerdictTest, testing::ValuesIn(kVerdictCases),
                         [](const testing::TestParamInfo<VerdictCase>& info) {
                             return info.param.name;
                         });

// Scans whose files end early: said so in plain words; libtiff's own words
// only in the details.
struct CutShortCase {
    std::string name;
    std::function<QByteArray()> bytes;
    // Empty means only the "cut short: " start and the "; a run leaves it where it is" end are
    // checked.
    QString verdict;
    // When set, pixels must equal it exactly. When empty, the size line must start with "64 × 48",
    // the dimensions the test expects from makeScan.
    QString pixels; // empty: the facts are read
};

void PrintTo(const CutShortCase& c, std::ostream* os) {
    *os << c.name;
}

// A scan whose page description comes after its image data, as libtiff
// writes it, cut off halfway: the header points past the end.
QByteArray descriptionLast() {
    TempFolder folder;
    const QString path = folder / QStringLiteral("large.TIF");
    // 300 × 200 grey LZW; the bytes are read back whole before the folder goes.
    makeLargeScan(path, 300, 200, ScanKind::GreyLzw);
    return readFile(path);
}

const std::vector<CutShortCase> kCutShortCases = {
    {"InTheImageData",
     [] {
         const QByteArray grey = makeScan(ScanKind::GreyLzw);
         // Ten bytes past the start of the last data block: the damage lies only in the image
         // data, and the dimensions are still expected in the pixels line.
         return grey.left(qsizetype(layoutOf(grey).lastData + 10));
     },
     {},
     {}},
    {"BeforeThePageDescription",
     [] {
         const QByteArray whole = descriptionLast();
         // With the page description after the data, half the file keeps the header but loses what
         // it points to, so even the size cannot be read.
         return whole.left(whole.size() / 2);
     },
     {},
     QStringLiteral("cannot be read: the file is cut short")},
    {"InTheHeader", [] { return makeScan(ScanKind::BilevelG4).left(5); },
     QStringLiteral("cut short: the file ends at byte 5; a run leaves it where it is"),
     QStringLiteral("cannot be read: the file is cut short")},
};

class PreviewCutShortTest : public testing::TestWithParam<CutShortCase> {
  protected:
    WindowFixture fixture;
};

TEST_P(PreviewCutShortTest, IsCalledCutShortWithLibtiffsWordsInTheDetails) {
    const CutShortCase& c = GetParam();
    // A fixed name: each case writes the same single file into its fixture's scans folder.
    const QString path = fixture.scans() + QStringLiteral("/700_0007.TIF");
    const QByteArray bytes = c.bytes();
    writeScan(path, bytes);
    // Built through the fixture, so any message boxes go to fixture.messages rather than the
    // screen.
    auto window = fixture.loadedWindow();
    window->show();
    window->Dir1->setPath(fixture.scans());
    ASSERT_EQ(window->File1->listCount(), 1);

    window->File1_DblClick(window->File1->model()->index(0, 0));

    ScanPreview* preview = window->preview();
    ASSERT_NE(preview, nullptr);
    QSignalSpy shown(preview, &ScanPreview::scanShown);
    if (preview->reading()) {
        ASSERT_TRUE(shown.wait(60000));
    }
    const QString verdict = preview->verdict->text();
    EXPECT_TRUE(verdict.startsWith(QStringLiteral("cut short: "))) << verdict.toStdString();
    EXPECT_TRUE(verdict.endsWith(QStringLiteral("; a run leaves it where it is")))
        << verdict.toStdString();
    if (!c.verdict.isEmpty()) {
        EXPECT_EQ(verdict, c.verdict);
    }
    if (!c.pixels.isEmpty()) {
        EXPECT_EQ(preview->pixels->text(), c.pixels);
    } else {
        // InTheImageData leaves the header readable, so the pixel facts still show.
        EXPECT_TRUE(preview->pixels->text().startsWith(QStringLiteral("64 × 48")))
            << preview->pixels->text().toStdString();
    }
    EXPECT_EQ(preview->view->text(),
              QStringLiteral("The picture cannot be shown: the file is cut short."));
    // libtiff complained in English; that went to the details.
    EXPECT_TRUE(preview->details->isVisibleTo(preview));
    EXPECT_FALSE(preview->details->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(CutShort, PreviewCutShortTest, testing::ValuesIn(kCutShortCases),
                         [](const testing::TestParamInfo<CutShortCase>& info) {
                             return info.param.name;
                         });

TEST(PreviewFileSize, GivesBytesOnceAndTheLargerUnitOnlyWhereItSaysMore) {
    struct Case {
        qint64 bytes;
        QString text;
    };
    // Below 1024 only bytes are given, singular for 1. From 1024 the unit has two decimals with
    // the exact bytes after it. For example 269485760 / 1048576 = 257.0016, shown as "257.00 MiB".
    const std::vector<Case> cases = {
        {586, QStringLiteral("586 bytes")},
        {1, QStringLiteral("1 byte")},
        {1023, QStringLiteral("1023 bytes")},
        {1024, QStringLiteral("1.00 KiB (1,024 bytes)")},
        {269485760, QStringLiteral("257.00 MiB (269,485,760 bytes)")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileSizeText(c.bytes), c.text) << c.bytes;
    }
    // Below 1 KiB there is no bracketed repeat, so "586" appears once.
    EXPECT_EQ(fileSizeText(586).count(QStringLiteral("586")), 1) << "the same size twice";
}

} // namespace
