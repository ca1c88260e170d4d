// Long texts in the window: the buttons' captions wrap and, where need be,
// shrink inside the button, at the screen's usual resolutions; long file and
// folder names lose their middle, not their end; the frame's caption shows whole.
#include "window/batch_box.h"
#include "window/caption_button.h"
#include "window/dir_list.h"
#include "window/eliding_label.h"
#include "window/file_list.h"
#include "window/run_follower.h"
#include "window_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolTip>

#include <cmath>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// `font` as it measures on a screen of `dpi` dots per inch: its point size in pixels.
QFont atDpi(QFont font, int dpi) {
    font.setPixelSize(int(std::lround(font.pointSizeF() * dpi / 72.0)));
    return font;
}

QImage painted(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Where two pictures of the same size differ.
QRect difference(const QImage& a, const QImage& b) {
    QRect changed;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

QString repeated(const QString& piece, int length) {
    return piece.repeated(length / piece.size() + 1).left(length);
}

TEST(CaptionFitTest, EveryCaptionWrapsCentredInsideItsButtonAtEitherResolution) {
    const QStringList captions = {
        QStringLiteral("Vuldatabase"),
        QStringLiteral("Opleveren"),
        deliveryCaption(QStringLiteral("00")),
        // The longest batch number, in digits and in the widest letter, and a
        // longer text a register may hold.
        deliveryCaption(repeated(QStringLiteral("9"), kLongestBatchNumber)),
        deliveryCaption(repeated(QStringLiteral("W"), kLongestBatchNumber)),
        deliveryCaption(repeated(QStringLiteral("WWW "), kLongestBatchNumber)),
        deliveryCaption(repeated(QStringLiteral("W"), 2 * kLongestBatchNumber)),
    };
    // The screen here has 96 dpi: at 120 the same point size takes 120/96 the pixels.
    const QFont at96 = QApplication::font();
    ASSERT_GT(at96.pointSizeF(), 0);
    QFont at120 = at96;
    at120.setPointSizeF(at96.pointSizeF() * 120 / 96);
    ASSERT_GT(QFontMetrics(at120).height(), QFontMetrics(at96).height());
    const std::vector<std::pair<const char*, QFont>> resolutions = {
        {"96 dpi", at96}, {"120 dpi", at120}, {"120 dpi, in pixels", atDpi(at96, 120)}};

    bool shrankOne = false;
    for (const auto& [resolution, font] : resolutions) {
        for (const QString& caption : captions) {
            SCOPED_TRACE((caption + QStringLiteral(" at ") + resolution).toStdString());
            CaptionButton button(caption);
            button.setGeometry(0, 0, 105, 89); // Command1's and Command2's size
            button.setFont(font);
            const QRectF room = button.captionRoom();
            ASSERT_FALSE(room.isEmpty());

            const CaptionLayout layout = button.captionLayout();
            EXPECT_TRUE(layout.fits());
            EXPECT_EQ(layout.lines().join(QString()), caption) << "nothing left out";
            const QList<QRectF> lines = layout.lineRects();
            ASSERT_EQ(lines.size(), layout.lines().size());
            for (const QRectF& line : lines) {
                EXPECT_TRUE(room.contains(line)) << "line outside the button";
                EXPECT_NEAR(line.center().x(), room.center().x(), 1.0) << "not centred";
            }
            EXPECT_NEAR(layout.boundingRect().center().y(), room.center().y(), 1.0);
            const int height = QFontMetrics(layout.font()).height();
            if (caption.size() < 12) {
                EXPECT_EQ(height, QFontMetrics(font).height()) << "shrunk for no need";
            }
            shrankOne = shrankOne || height < QFontMetrics(font).height();

            // The button paints exactly these lines, whole: its picture is
            // the bare button with the lines drawn on it, nowhere clipped.
            const QImage withCaption = painted(button);
            button.setText(QString());
            QImage bare = painted(button);
            const QRect ink = difference(withCaption, bare);
            EXPECT_FALSE(ink.isEmpty());
            EXPECT_TRUE(room.toRect().contains(ink));
            QPainter painter(&bare);
            painter.setPen(button.palette().color(QPalette::ButtonText));
            layout.draw(painter);
            painter.end();
            EXPECT_TRUE(difference(withCaption, bare).isEmpty()) << "painted otherwise";
        }
    }
    EXPECT_TRUE(shrankOne) << "no caption needed a smaller font: the longest tells nothing";
}

class LongTextWindowTest : public testing::Test {
  protected:
    void SetUp() override { window = fixture.loadedWindow(); }
    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

// Hovers over `label` and gives the tooltip it then has.
QString hoverText(QLabel& label) {
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), label.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&label, &hover);
    return label.toolTip();
}

TEST_F(LongTextWindowTest, ALongNameLosesItsMiddleInTheLabelAndShowsWholeOnHover) {
    const QString folder = QStringLiteral("Kaarten noord-oost 2024 aanvulling tweede ronde");
    makeFolder(fixture.temp / folder);
    makeFolder(fixture.temp / QStringLiteral("K1"));
    const QString file = QStringLiteral("123_4567 bijlage bij de kaart van de tweede ronde.TIF");
    window->show();

    struct Case {
        const char* name;
        QLabel* label;
        std::function<void(const QString&)> show; // as the window shows a name there
        QString longName;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"Label1, the route", window->Label1,
         [&](const QString& name) { window->Dir1->setPath(fixture.temp / name); }, folder,
         folder.toUpper()},
        {"Label2, the file in hand", window->Label2,
         [&](const QString& name) {
             RunFollower follower(*window->File1, *window->Label2, *window->ProgressBar1);
             follower.fileStarted(0, name);
             follower.flush();
         },
         file, file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = qobject_cast<ElidingLabel*>(c.label);
        ASSERT_NE(label, nullptr);
        c.show(c.longName);
        ASSERT_EQ(label->text(), c.expected) << "the whole name stays the label's text";

        const QString shown = label->shownText();
        const int room = label->textRoom().width();
        ASSERT_GT(label->fontMetrics().horizontalAdvance(c.expected), room) << "not long enough";
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), room);
        const qsizetype mark = shown.indexOf(QChar(0x2026));
        ASSERT_GT(mark, 0) << shown.toStdString();
        EXPECT_TRUE(c.expected.startsWith(shown.left(mark))) << shown.toStdString();
        EXPECT_TRUE(c.expected.endsWith(shown.mid(mark + 1))) << shown.toStdString();
        EXPECT_GE(shown.size() - 1 - mark, 3) << "the end is kept";
        // Painted as a plain label of the shown text is.
        QLabel plain(shown);
        plain.setTextFormat(Qt::PlainText);
        plain.setAlignment(label->alignment());
        plain.setFont(label->font());
        plain.resize(label->size());
        EXPECT_EQ(painted(*label), painted(plain));
        EXPECT_EQ(hoverText(*label), c.expected);
        EXPECT_EQ(QToolTip::text(), c.expected) << "shown";

        c.show(QStringLiteral("K1"));
        EXPECT_EQ(label->shownText(), label->text());
        EXPECT_EQ(hoverText(*label), QString()) << "no tooltip for a name shown whole";
    }
}

TEST_F(LongTextWindowTest, TheFrameCaptionShowsWholeAboveTheBatchBoxAtEitherResolution) {
    SKIP_ON_WINDOWS("Wine draws with its own fonts; the captions are measured on Linux");
    QGroupBox& frame = *window->Frame1;
    const QFont designed = frame.font();
    for (const int dpi : {96, 120}) {
        SCOPED_TRACE(dpi);
        frame.setFont(atDpi(designed, dpi));
        const QRect caption = frameCaption(frame);
        const QFontMetrics metrics = frame.fontMetrics();
        EXPECT_TRUE(frame.rect().contains(caption));
        EXPECT_GE(caption.height(), metrics.height());
        // The letters' ink, drawn from the caption's top left, stays in the caption.
        const QRect ink = metrics.boundingRect(frame.title())
                              .translated(caption.left(), caption.top() + metrics.ascent());
        EXPECT_TRUE(caption.contains(ink)) << "caption cut";
        EXPECT_FALSE(caption.intersects(window->Combo1->geometry()));
    }
}

} // namespace
