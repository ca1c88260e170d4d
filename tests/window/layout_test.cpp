// The window as a person sees it after the load step: its size, controls that
// stand clear of each other, captions that can be read whole, the fonts, and
// where the Tab key goes.
#include "common/language.h"
#include "window/batch_box.h"
#include "window/data_navigator.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/file_list.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

struct Control {
    const char* name;
    QWidget* widget;
};

// The controls placed on the client area; Combo1 stands inside Frame1.
std::vector<Control> clientControls(Oplever& w) {
    // Ten controls, each a direct child of the client area. Combo1 is left out because its
    // geometry is relative to Frame1.
    return {{"Command2", w.Command2}, {"Frame1", w.Frame1},
            {"Data1", w.Data1},       {"ProgressBar1", w.ProgressBar1},
            {"Command1", w.Command1}, {"Dir1", w.Dir1},
            {"File1", w.File1},       {"Drive1", w.Drive1},
            {"Label2", w.Label2},     {"Label1", w.Label1}};
}

class LayoutTest : public testing::Test {
  protected:
    // Two drawings, batch 07 and one scan in the starting folder, so Label1, the box and File1 all
    // show content.
    void SetUp() override {
        // Two drawings, one batch and a scan in the starting folder, so the first view has content.
        fixture.scratch.exec(
            QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER) VALUES ('1.TIF'), ('2.TIF')"));
        fixture.scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
        writeFile(fixture.scans() + QStringLiteral("/B123_4567.TIF"), tinyTiff());
        window = fixture.loadedWindow();
        window->show();
        // Waits until the window is exposed, so the geometry and fonts checked below are the ones
        // in use on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

TEST_F(LayoutTest, ClientAreaIs484By473AndNoControlCoversAnotherOrLeavesIt) {
    Oplever& w = *window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Opleveren"));
    EXPECT_EQ(w.centralWidget()->size(), QSize(484, 473));
    EXPECT_GE(w.centralWidget()->y(), w.menuBar()->geometry().bottom()) << "below the menu bar";

    const std::vector<Control> controls = clientControls(w);
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        // With a common parent, every geometry uses the same coordinates, which makes the
        // containment and overlap checks below meaningful.
        ASSERT_EQ(control.widget->parentWidget(), w.centralWidget());
        EXPECT_TRUE(w.centralWidget()->rect().contains(control.widget->geometry()));
        for (const Control& other : controls) {
            if (other.widget != control.widget) {
                // Each pair is compared in both directions; any overlap at all fails.
                EXPECT_FALSE(control.widget->geometry().intersects(other.widget->geometry()))
                    << "covers " << other.name;
            }
        }
        // Only Command2 waits for a choice; the bar shows during an intake run only.
        EXPECT_EQ(control.widget->isEnabled(), control.widget != w.Command2);
        EXPECT_EQ(control.widget->isVisible(), control.widget != w.ProgressBar1);
    }

    // The batch box stands in the frame, below the frame's caption.
    EXPECT_EQ(w.Combo1->parentWidget(), w.Frame1);
    EXPECT_TRUE(w.Frame1->rect().contains(w.Combo1->geometry()));
    // frameCaption gives the caption's rectangle in Frame1's coordinates, the same system as
    // Combo1's geometry.
    EXPECT_FALSE(frameCaption(*w.Frame1).intersects(w.Combo1->geometry()));
    EXPECT_TRUE(w.Combo1->isVisible());
}

TEST_F(LayoutTest, EveryControlStandsWhereTheDesignPutsIt) {
    Oplever& w = *window;
    // Rectangles as x, y, width, height in client-area coordinates, except Combo1's, which are
    // inside Frame1. For example, Command1 ends at x 320, and Command2 starts at x 360.
    const std::vector<std::pair<Control, QRect>> design = {
        {{"Command2", w.Command2}, QRect(360, 288, 105, 89)},
        {{"Frame1", w.Frame1}, QRect(48, 272, 145, 81)},
        {{"Combo1", w.Combo1}, QRect(24, 32, 105, 21)},
        {{"Data1", w.Data1}, QRect(48, 360, 81, 25)},
        {{"ProgressBar1", w.ProgressBar1}, QRect(16, 416, 457, 25)},
        {{"Command1", w.Command1}, QRect(216, 288, 105, 89)},
        {{"Dir1", w.Dir1}, QRect(16, 72, 185, 171)},
        {{"File1", w.File1}, QRect(240, 32, 129, 201)},
        {{"Drive1", w.Drive1}, QRect(16, 32, 185, 21)},
        {{"Label2", w.Label2}, QRect(24, 392, 153, 17)},
        {{"Label1", w.Label1}, QRect(240, 248, 113, 25)},
    };
    for (const auto& [control, place] : design) {
        EXPECT_EQ(control.widget->geometry(), place) << control.name;
    }
}

// Each control says how much room it needs to show its caption (its size
// hint); one given less shows a cut caption.
TEST_F(LayoutTest, EveryCaptionCanBeReadWhole) {
    SKIP_ON_WINDOWS("Wine draws with its own fonts; the captions are measured on Linux");
    Oplever& w = *window;
    const QList<QAction*> menu = w.menuBar()->actions();
    // The menu bar holds exactly one action, Einde, and that action is drawn inside the bar.
    ASSERT_EQ(menu, QList<QAction*>{w.Einde});
    EXPECT_EQ(w.Einde->text(), QStringLiteral("Einde"));
    EXPECT_TRUE(w.menuBar()->rect().contains(w.menuBar()->actionGeometry(w.Einde)));

    const QRect caption = frameCaption(*w.Frame1);
    EXPECT_EQ(w.Frame1->title(), QStringLiteral("Batch"));
    EXPECT_TRUE(w.Frame1->rect().contains(caption));
    // The caption is at least as wide as the title's text advance, so the title is not cut.
    EXPECT_GE(caption.width(), w.Frame1->fontMetrics().horizontalAdvance(w.Frame1->title()));

    // Data1's first QLabel child is its caption; the caption must be at least as wide as its size
    // hint.
    const auto* navigatorCaption = w.Data1->findChild<QLabel*>();
    ASSERT_NE(navigatorCaption, nullptr);
    EXPECT_EQ(navigatorCaption->text(), QStringLiteral("Data1"));
    EXPECT_LE(navigatorCaption->sizeHint().width(), navigatorCaption->width());

    // The buttons, also "Opleveren" once a choice names its batch.
    w.Combo1->setCurrentIndex(1);
    QTest::keyClick(w.Combo1, Qt::Key_Up);
    ASSERT_EQ(w.Command2->text(), QStringLiteral("Opleveren Batch 07"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Vuldatabase"));
    for (QPushButton* button : {w.Command1, w.Command2}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LE(button->sizeHint().height(), button->height());
    }
}

TEST_F(LayoutTest, OnlyTheFrameCaptionIsInItsOwnLargerFont) {
    SKIP_ON_WINDOWS("Wine draws with its own fonts; the captions are measured on Linux");
    // QFontInfo reports the font actually resolved, not just the one requested.
    EXPECT_DOUBLE_EQ(QFontInfo(window->Frame1->font()).pointSizeF(), 13.5);
    EXPECT_GT(window->Frame1->font().pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_EQ(QFontInfo(window->Frame1->font()).weight(), QFont::Normal);
    for (QWidget* control : std::initializer_list<QWidget*>{
             window->Combo1, window->Command1, window->Command2, window->Label1, window->Label2,
             window->Dir1, window->File1, window->Drive1}) {
        // Every other control keeps its class's default application font.
        EXPECT_EQ(control->font(), QApplication::font(control))
            << control->metaObject()->className();
    }
}

// The controls the Tab key visits, in order, from the one with the focus.
QStringList tabOrder(Oplever& w) {
    const std::vector<std::pair<const char*, QWidget*>> names = {
        {"Drive1", w.Drive1},     {"File1", w.File1},
        {"Dir1", w.Dir1},         {"Command1", w.Command1},
        {"Command2", w.Command2}, {"Combo1", w.Combo1},
        {"Frame1", w.Frame1},     {"Label1", w.Label1},
        {"Label2", w.Label2},     {"ProgressBar1", w.ProgressBar1},
        {"Data1", w.Data1}};
    // Walks up from a widget through its parents to a named control, so a focused inner part, such
    // as the box's line edit, counts as its control. Any other widget comes out as "?" followed by
    // its class name.
    auto nameOf = [&](QWidget* widget) -> QString {
        for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
            for (const auto& [name, control] : names) {
                if (control == at) {
                    return QString::fromLatin1(name);
                }
            }
        }
        return QStringLiteral("?") + QString::fromLatin1(widget->metaObject()->className());
    };
    QStringList order;
    QWidget* start = QApplication::focusWidget();
    if (start == nullptr) {
        return {QStringLiteral("no focus")};
    }
    QWidget* at = start;
    do {
        const QString name = nameOf(at);
        // Repeated stops on the same control collapse into one entry, so a control whose parts
        // take several Tab stops appears once.
        if (order.isEmpty() || order.back() != name) {
            order << name;
        }
        // Tab goes to the widget that holds the focus now. The walk ends when the focus comes back
        // to the start or is lost, or after 20 entries, which ends a cycle that never passes the
        // start.
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    } while (at != nullptr && at != start && order.size() < 20);
    return order;
}

// The captions are the window's own, the same in every language: a Dutch
// session sees exactly what an English one does.
TEST(LayoutCaptionsTest, CaptionsStayAsDesignedInADutchSession) {
    ASSERT_TRUE(installTranslations(Language::Dutch));
    // English is put back even when a check below fails, so later tests do not run in Dutch.
    const auto english = qScopeGuard([] { installTranslations(Language::English); });
    WindowFixture fixture;
    fixture.scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
    const std::unique_ptr<Oplever> w = fixture.loadedWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Opleveren"));
    EXPECT_EQ(w->Einde->text(), QStringLiteral("Einde"));
    EXPECT_EQ(w->Frame1->title(), QStringLiteral("Batch"));
    EXPECT_EQ(w->Command1->text(), QStringLiteral("Vuldatabase"));
    EXPECT_EQ(w->Command2->text(), QStringLiteral("Opleveren"));
    w->Combo1->setCurrentIndex(0);
    // Emits activated(0) itself, as a user choice would, because setCurrentIndex alone does not;
    // index 0 is the stored "07".
    emit w->Combo1->activated(0);
    EXPECT_EQ(w->Command2->text(), QStringLiteral("Opleveren Batch 07"));
    // Yet the session is Dutch: a text of the window's own is translated.
    EXPECT_EQ(WindowText::tr("not a TIFF file"), QStringLiteral("geen TIFF-bestand"));
}

TEST_F(LayoutTest, FocusStartsOnDrive1AndTabFollowsTheDesignedOrder) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), window->Drive1);
    // While Command2 is disabled, Tab skips it; the frame, labels, bar and Data1 never get a stop.
    EXPECT_EQ(tabOrder(*window), (QStringList{"Drive1", "File1", "Dir1", "Command1", "Combo1"}));

    window->Combo1->setCurrentIndex(0);
    // Down from index 0 picks index 1, the new number, so Command2 is enabled and joins the Tab
    // order.
    QTest::keyClick(window->Combo1, Qt::Key_Down); // a choice enables Command2
    window->Drive1->setFocus();
    EXPECT_EQ(tabOrder(*window),
              (QStringList{"Drive1", "File1", "Dir1", "Command1", "Command2", "Combo1"}));
}

TEST_F(LayoutTest, ControlsKeepTheirPlacesAndSizesWhenTheWindowIsResized) {
    const auto geometries = [&] {
        std::vector<QRect> rects;
        for (const Control& control : clientControls(*window)) {
            rects.push_back(control.widget->geometry());
        }
        // Combo1 is added separately, in Frame1's coordinates.
        rects.push_back(window->Combo1->geometry());
        return rects;
    };
    const std::vector<QRect> before = geometries();
    const QSize clientBefore = window->centralWidget()->size();

    window->resize(900, 700);
    QCoreApplication::processEvents();

    // If the size did not change, equal geometries would prove nothing.
    ASSERT_NE(window->centralWidget()->size(), clientBefore) << "the window was not resized";
    EXPECT_EQ(geometries(), before);
}

} // namespace
