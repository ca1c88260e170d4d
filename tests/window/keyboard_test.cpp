// The keyboard in the window: Enter presses the button that has the focus,
// and means nothing more than before in the batch box.
#include "window/batch_box.h"
#include "window/dir_list.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

struct EnterKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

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
        fixture.scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
        fixture.scratch.exec(QStringLiteral(
            "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, BATCHNUMMER, "
            "DISTRICTSNAAM_KORT) VALUES ('123.4567', 'B123_4567.TIF', '07', 'INN')"));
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
        window->Combo1->setCurrentIndex(1);
        QTest::keyClick(window->Combo1, Qt::Key_Up);
        ASSERT_EQ(window->runState().batch, QStringLiteral("07"));
        ASSERT_TRUE(window->Command2->isEnabled());
    }
    // Presses the key where the focus is, as the keyboard does.
    void pressEnterOn(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == widget || widget->isAncestorOf(focus));
        QTest::keyClick(QApplication::focusWidget(), GetParam().key, GetParam().modifiers);
    }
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
    EXPECT_FALSE(QFileInfo::exists(list07()));
}

TEST_P(KeyboardTest, EnterOnOpleverenWritesTheDeliveryList) {
    chooseBatch07();
    pressEnterOn(window->Command2);
    EXPECT_TRUE(QFileInfo::exists(list07()));
    EXPECT_FALSE(takenIn());
    ASSERT_EQ(fixture.messages.size(), 1u) << "what was written";
}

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

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardTest, testing::ValuesIn(kEnterKeys),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
