// The window as built and as the load step leaves it.
#include "window/data_navigator.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/file_list.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

struct ControlCase {
    const char* name;
    QWidget* widget;
    QRect geometry; // relative to the client area; Combo1 to Frame1
    QString text;   // caption or text after the load step
    bool enabled;
};

QString textOf(QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        return frame->title();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (auto* navigator = qobject_cast<DataNavigator*>(widget)) {
        return navigator->caption();
    }
    return QString();
}

class LayoutTest : public testing::Test {
  protected:
    void SetUp() override {
        // Two drawings, one batch and a scan in the starting folder, so the first view has content.
        fixture.scratch.exec(
            QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER) VALUES ('1.TIF'), ('2.TIF')"));
        fixture.scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
        writeFile(fixture.scans() + QStringLiteral("/B123_4567.TIF"), tinyTiff());
        writeFile(fixture.scans() + QStringLiteral("/list.txt"), "x");
        window = fixture.loadedWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

TEST(AsBuiltTest, BeforeTheLoadStepControlsShowTheirDesignedTextsAndFile1EveryFile) {
    WindowFixture fixture;
    writeFile(fixture.scans() + QStringLiteral("/B123_4567.TIF"), tinyTiff());
    writeFile(fixture.scans() + QStringLiteral("/list.txt"), "x");
    const auto window = fixture.builtWindow();
    EXPECT_EQ(window->Combo1->currentText(), QStringLiteral("Combo1"));
    EXPECT_EQ(window->Combo1->count(), 0);
    EXPECT_EQ(window->Label1->text(), QStringLiteral("Label1"));
    EXPECT_EQ(window->Label2->text(), QStringLiteral("Label2"));
    EXPECT_FALSE(window->ProgressBar1->isHidden());
    EXPECT_FALSE(window->Command2->isEnabled());
    EXPECT_EQ(window->File1->listCount(), 2);
    EXPECT_EQ(window->tekdb(), nullptr);
}

TEST_F(LayoutTest, EveryControlHasItsPlaceTextAndStateAfterTheLoadStep) {
    Oplever& w = *window;
    const std::vector<ControlCase> controls = {
        {"Command2", w.Command2, {360, 288, 105, 89}, "Opleveren", false},
        {"Frame1", w.Frame1, {48, 272, 145, 81}, "Batch", true},
        {"Combo1", w.Combo1, {24, 32, 105, 21}, "08", true},
        {"Data1", w.Data1, {48, 360, 81, 25}, "Data1", true},
        {"ProgressBar1", w.ProgressBar1, {16, 416, 457, 25}, "", true},
        {"Command1", w.Command1, {216, 288, 105, 89}, "Vuldatabase", true},
        {"Dir1", w.Dir1, {16, 72, 185, 171}, "", true},
        {"File1", w.File1, {240, 32, 129, 201}, "", true},
        {"Drive1", w.Drive1, {16, 32, 185, 21}, "", true},
        {"Label2", w.Label2, {24, 392, 153, 17}, "", true},
        {"Label1", w.Label1, {240, 248, 113, 25}, "2", true},
    };
    for (const ControlCase& control : controls) {
        SCOPED_TRACE(control.name);
        const QWidget* container = control.widget == w.Combo1 ? w.Frame1 : w.centralWidget();
        EXPECT_EQ(control.widget->parentWidget(), container);
        EXPECT_EQ(control.widget->geometry(), control.geometry);
        if (control.widget != w.Drive1) {
            EXPECT_EQ(textOf(control.widget), control.text);
        }
        EXPECT_EQ(control.widget->isEnabled(), control.enabled);
        EXPECT_EQ(control.widget->isVisible(), control.widget != w.ProgressBar1);
    }

    EXPECT_EQ(w.windowTitle(), QStringLiteral("Opleveren"));
    EXPECT_EQ(w.centralWidget()->size(), QSize(484, 473));
    EXPECT_EQ(w.ProgressBar1->minimum(), 0);
    EXPECT_EQ(w.ProgressBar1->maximum(), 100);
    EXPECT_EQ(w.ProgressBar1->value(), 0);
    EXPECT_TRUE(w.Combo1->isEditable());
    EXPECT_EQ(w.File1->pattern(), QStringLiteral("*.TIF"));
    EXPECT_EQ(w.File1->path(), fixture.scans());
    EXPECT_EQ(w.File1->listCount(), 1);
    EXPECT_EQ(w.Dir1->path(), fixture.scans());
    EXPECT_TRUE(w.Drive1->currentText().startsWith(w.Drive1->drive()));
}

TEST_F(LayoutTest, MenuBarHoldsOnlyEindeWithoutSubmenuOrShortcut) {
    const QList<QAction*> actions = window->menuBar()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0], window->Einde);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Einde"));
    EXPECT_EQ(actions[0]->menu(), nullptr);
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());
}

TEST_F(LayoutTest, OnlyTheFrameCarriesItsOwnFont) {
    const QFont frame = window->Frame1->font();
    EXPECT_EQ(frame.family(), QStringLiteral("MS Sans Serif"));
    EXPECT_DOUBLE_EQ(frame.pointSizeF(), 13.5);
    EXPECT_EQ(frame.weight(), QFont::Normal);
    EXPECT_FALSE(frame.italic() || frame.underline() || frame.strikeOut());
    for (QWidget* control : std::initializer_list<QWidget*>{
             window->Combo1, window->Command1, window->Command2, window->Label1, window->Label2,
             window->Dir1, window->File1, window->Drive1}) {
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
        if (order.isEmpty() || order.back() != name) {
            order << name;
        }
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    } while (at != nullptr && at != start && order.size() < 20);
    return order;
}

TEST_F(LayoutTest, FocusStartsOnDrive1AndTabFollowsTheDesignedOrder) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), window->Drive1);
    EXPECT_EQ(tabOrder(*window), (QStringList{"Drive1", "File1", "Dir1", "Command1", "Combo1"}));

    window->Combo1->setCurrentIndex(0);
    QTest::keyClick(window->Combo1, Qt::Key_Down); // a choice enables Command2
    window->Drive1->setFocus();
    EXPECT_EQ(tabOrder(*window),
              (QStringList{"Drive1", "File1", "Dir1", "Command1", "Command2", "Combo1"}));
}

TEST_F(LayoutTest, ControlsKeepTheirPlacesWhenTheWindowIsResized) {
    window->resize(900, 700);
    QTest::qWait(10);
    EXPECT_EQ(window->Command2->geometry(), QRect(360, 288, 105, 89));
    EXPECT_EQ(window->ProgressBar1->geometry(), QRect(16, 416, 457, 25));
    EXPECT_EQ(window->Combo1->geometry(), QRect(24, 32, 105, 21));
}

TEST_F(LayoutTest, NavigatorButtonsChangeNothing) {
    const QString combo = window->Combo1->currentText();
    const QString route = window->Label1->text();
    for (QAbstractButton* button : {window->Data1->firstButton(), window->Data1->previousButton(),
                                    window->Data1->nextButton(), window->Data1->lastButton()}) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        button->click();
    }
    EXPECT_EQ(window->Data1->databaseName(), QString());
    EXPECT_EQ(window->Combo1->currentText(), combo);
    EXPECT_EQ(window->Label1->text(), route);
    EXPECT_EQ(
        fixture.scratch.scalar(QStringLiteral("SELECT count(*) FROM TEKENINGANALOOG")).toInt(), 2);
}

} // namespace
