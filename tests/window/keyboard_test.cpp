// The keyboard in the window: Enter presses the button that has the focus,
// and means nothing more than before in the batch box; a list with the focus
// shows a focus frame.
#include "window/batch_box.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/file_list.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// One way to press Enter: Return on the main keys, or Enter with KeypadModifier as the keypad
// sends it.
struct EnterKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Lets gtest print a parameter by its name in failure output.
void PrintTo(const EnterKey& key, std::ostream* os) {
    *os << key.name;
}

const EnterKey kEnterKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
};

class KeyboardTest : public testing::TestWithParam<EnterKey> {
  protected:
    void SetUp() override {
        // Batch 07 exists in the register with one drawing. Choosing 07 and pressing Opleveren
        // must write inn07.txt in the data folder.
        fixture.scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
        fixture.scratch.exec(QStringLiteral(
            "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, BATCHNUMMER, "
            "DISTRICTSNAAM_KORT) VALUES ('123.4567', 'B123_4567.TIF', '07', 'INN')"));
        // The scan sits in subfolder k1, because a run takes in the subfolders of the open folder
        // and not the folder itself.
        makeFolder(fixture.scans() + QStringLiteral("/k1"));
        writeFile(fixture.scans() + QStringLiteral("/k1/200_0001.TIF"), tinyTiff());
        window = fixture.loadedWindow();
        window->Dir1->setPath(fixture.scans());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Batch 07 taken from the list, which enables Command2.
    void chooseBatch07() {
        // setCurrentIndex emits no activated signal, but the Up key does. Going from index 1 up to
        // index 0 picks "07" as a user choice, which is what enables Command2.
        window->Combo1->setCurrentIndex(1);
        QTest::keyClick(window->Combo1, Qt::Key_Up);
        ASSERT_EQ(window->runState().batch, QStringLiteral("07"));
        ASSERT_TRUE(window->Command2->isEnabled());
    }
    // Presses the key where the focus is, as the keyboard does.
    void pressEnterOn(QWidget* widget) {
        // Under Tab focus a compound control may hand the focus to a child of its own, so either
        // the widget or one of its descendants is accepted.
        widget->setFocus(Qt::TabFocusReason);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == widget || widget->isAncestorOf(focus));
        // The key goes to the widget that really holds the focus, which may be a child of the
        // given widget.
        QTest::keyClick(QApplication::focusWidget(), GetParam().key, GetParam().modifiers);
    }
    // True once the register has a row for the scan in k1.
    bool takenIn() const {
        return !fixture.scratch
                    .rows(QStringLiteral(
                        "SELECT 1 FROM TEKENINGANALOOG WHERE TIFFNUMMER = '200_0001.TIF'"))
                    .empty();
    }
    QString list07() const { return fixture.dataDir() + QStringLiteral("/inn07.txt"); }

    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

TEST_P(KeyboardTest, EnterOnVuldatabaseTakesTheScansIn) {
    pressEnterOn(window->Command1);
    EXPECT_TRUE(takenIn());
    EXPECT_TRUE(QFileInfo::exists(window->runState().exportpad + QStringLiteral("/200_0001.TIF")));
    // Vuldatabase must not also write the delivery list for 07.
    EXPECT_FALSE(QFileInfo::exists(list07()));
}

TEST_P(KeyboardTest, EnterOnOpleverenWritesTheDeliveryList) {
    chooseBatch07();
    pressEnterOn(window->Command2);
    EXPECT_TRUE(QFileInfo::exists(list07()));
    EXPECT_FALSE(takenIn());
    ASSERT_EQ(fixture.messages.size(), 1u) << "what was written";
}

// Enter in the box's line edit must not reach Command1 or Command2: no intake, no list, no
// message. The batch and Command2's caption stay at 07.
TEST_P(KeyboardTest, EnterInTheBatchBoxPressesNoButton) {
    chooseBatch07();
    window->Combo1->lineEdit()->setText(QStringLiteral("07"));
    pressEnterOn(window->Combo1);
    EXPECT_FALSE(QFileInfo::exists(list07()));
    EXPECT_FALSE(takenIn());
    EXPECT_TRUE(fixture.messages.empty());
    EXPECT_EQ(window->runState().batch, QStringLiteral("07"));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 07"));
}

// The client area as it is drawn now, with the focus on `focus`.
QImage clientWith(Oplever& w, QWidget* focus) {
    // Events are processed before grabbing, so the repaint for the focus change is in the image.
    focus->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    return w.centralWidget()->grab().toImage();
}

// Pixels that differ between `a` and `b` in the band of `width` just around `place`.
int changedAround(const QImage& a, const QImage& b, const QRect& place, int width) {
    int changed = 0;
    const QRect outer = place.adjusted(-width, -width, width, width);
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (!place.contains(x, y) && a.rect().contains(x, y) &&
                a.pixel(x, y) != b.pixel(x, y)) {
                ++changed;
            }
        }
    }
    return changed;
}

struct FocusedList {
    const char* name;
    // Picks this list's widget from a given window.
    QWidget* (*list)(Oplever&);
};

void PrintTo(const FocusedList& list, std::ostream* os) {
    *os << list.name;
}

const FocusedList kLists[] = {
    {"Drive1", [](Oplever& w) -> QWidget* { return w.Drive1; }},
    {"Dir1", [](Oplever& w) -> QWidget* { return w.Dir1; }},
    {"File1", [](Oplever& w) -> QWidget* { return w.File1; }},
};

class ListFocusTest : public testing::TestWithParam<FocusedList> {
  protected:
    void SetUp() override {
        writeFile(fixture.scans() + QStringLiteral("/B123_4567.TIF"), tinyTiff());
        window = fixture.loadedWindow();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

TEST_P(ListFocusTest, TheListWithTheFocusHasAFrameAroundItInItsOwnPlace) {
    QWidget* list = GetParam().list(*window);
    const QRect place = list->geometry();
    const QImage elsewhere = clientWith(*window, window->Command1);
    const QImage focused = clientWith(*window, list);
    ASSERT_TRUE(list->hasFocus());

    // The bound 2*(width+height) is the list's perimeter, so more changed pixels than one line
    // around it means the frame runs all the way round. For Dir1, 185 by 171, the bound is 712.
    EXPECT_GT(changedAround(elsewhere, focused, place, 2), 2 * (place.width() + place.height()))
        << "a frame all around the list";
    // The frame is drawn around the list without moving or resizing it.
    EXPECT_EQ(list->geometry(), place);
    // Only one list is framed at a time: the others look as without the focus.
    for (const FocusedList& other : kLists) {
        QWidget* otherList = other.list(*window);
        if (otherList != list) {
            EXPECT_EQ(changedAround(elsewhere, focused, otherList->geometry(), 2), 0) << other.name;
        }
    }
    // The frame goes when the focus moves on.
    EXPECT_EQ(changedAround(elsewhere, clientWith(*window, window->Command1), place, 2), 0);
}

// Each list and each Enter key gives one test instance, named by its name field.
INSTANTIATE_TEST_SUITE_P(Lists, ListFocusTest, testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardTest, testing::ValuesIn(kEnterKeys),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
