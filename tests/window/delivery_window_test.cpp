// "Opleveren" from the window: the same list the core writes, the hourglass,
// what Data1 holds, and what the user is told.
#include "delivery/delivery_list.h"
#include "window/batch_box.h"
#include "window/data_navigator.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// Each test gets a fresh fixture whose scratch register holds batch 07 and three drawings, all in
// district INN: 123.4567 and 123.4568 in batch 07, and 999.0001 in batch 06. So a list for 07 has
// two drawing lines and Data1 shows one record for 06.
class DeliveryWindowTest : public testing::Test {
  protected:
    // The rows go in before loadedWindow() is called, so the window starts against a register that
    // already holds them.
    void SetUp() override {
        fixture.scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
        drawing(QStringLiteral("123.4567"), QStringLiteral("B123_4567.TIF"), QStringLiteral("07"));
        drawing(QStringLiteral("123.4568"), QStringLiteral("123_4568.TIF"), QStringLiteral("07"));
        drawing(QStringLiteral("999.0001"), QStringLiteral("999_0001.TIF"), QStringLiteral("06"));
        window = fixture.loadedWindow();
        window->show();
    }
    // Inserts one analogue drawing of district INN, binding name, TIFF file and batch as
    // parameters.
    void drawing(const QString& name, const QString& tiff, const QString& batch) {
        fixture.scratch.exec(
            QStringLiteral("INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, "
                           "BATCHNUMMER, DISTRICTSNAAM_KORT) VALUES (?, ?, ?, 'INN')"),
            {name, tiff, batch});
    }
    // Selects index 1, then presses Up, so the choice arrives through a keystroke as a user's
    // would. The assertion checks that the window's run state took 07 from the list.
    void chooseFirstBatch() {
        window->Combo1->setCurrentIndex(1);
        QTest::keyClick(window->Combo1, Qt::Key_Up); // 07, from the list
        ASSERT_EQ(window->runState().batch, QStringLiteral("07"));
    }
    // The path the window writes a batch's list to, e.g. "07" gives <data folder>/inn07.txt.
    QString list(const QString& batch) const {
        return fixture.dataDir() + QStringLiteral("/inn") + batch + QStringLiteral(".txt");
    }

    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

// After the window's click, the core writer writes the same batch into another folder, so byte
// equality shows the window adds nothing of its own to the list.
TEST_F(DeliveryWindowTest, WritesTheSameBytesAsTheCoreAndDataOneHoldsTheQuery) {
    chooseFirstBatch();
    window->Command2->click();

    TempFolder elsewhere;
    delivery::writeDeliveryList(*window->tekdb(), elsewhere.path(), QStringLiteral("07"));
    const QByteArray written = readFile(list(QStringLiteral("07")));
    EXPECT_EQ(written, readFile(elsewhere / QStringLiteral("inn07.txt")));
    // Three CRLF-ended lines: the header, then 123.4567 and 123.4568. Drawing 999.0001 belongs to
    // batch 06 and stays out.
    EXPECT_EQ(written.count("\r\n"), 3) << "the header and two drawings";
    ASSERT_EQ(fixture.messages.size(), 1u);
    // The drawings were stored past the intake, so they have no fingerprints.
    // Counts are worded by the translation's plural forms: the numbers are checked.
    const QStringList told = fixture.messages[0].text.split(QLatin1Char('\n'));
    // The one message has three lines: what was written, why no checksum file exists, and how many
    // drawings lack a fingerprint.
    ASSERT_EQ(told.size(), 3) << fixture.messages[0].text.toStdString();
    EXPECT_TRUE(told[0].startsWith(
        QStringLiteral("Wrote %1: 2 drawing line").arg(shown(list(QStringLiteral("07"))))))
        << told[0].toStdString();
    // No checksum file without a fingerprint: sha256sum -c refuses an empty one.
    EXPECT_EQ(told[1], QStringLiteral("No checksum file was written: no drawing of the batch has "
                                      "a fingerprint."));
    EXPECT_FALSE(QFileInfo::exists(fixture.dataDir() + QStringLiteral("/inn07.sha256")));
    EXPECT_TRUE(told[2].startsWith(QStringLiteral("2 drawing")) &&
                told[2].contains(QStringLiteral("no fingerprint")))
        << told[2].toStdString();
    // No override cursor left means the hourglass set for the work was taken down again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Data1 must point at the same register, with a record source filtering on the quoted batch,
    // and show the two drawings of 07.
    EXPECT_EQ(window->Data1->databaseName(), fixture.scratch.location().display());
    EXPECT_TRUE(window->Data1->recordSource().contains(QStringLiteral("\"07\"")));
    EXPECT_EQ(window->Data1->recordCount(), 2);
    EXPECT_TRUE(window->Data1->toolTip()
                    .split(QLatin1Char('\n'))
                    .last()
                    .startsWith(QStringLiteral("2 record")))
        << window->Data1->toolTip().toStdString();
    EXPECT_EQ(window->Data1->caption(), QStringLiteral("Data1"));
}

// Text typed over a chosen batch wins: the list, the caption and Data1 all follow 06, whose one
// drawing is 999.0001.
TEST_F(DeliveryWindowTest, ATypedBatchAfterAChoiceIsTheOneWritten) {
    chooseFirstBatch();
    window->Combo1->lineEdit()->setText(QStringLiteral("06"));
    window->Command2->click();
    EXPECT_TRUE(QFileInfo::exists(list(QStringLiteral("06"))));
    EXPECT_FALSE(QFileInfo::exists(list(QStringLiteral("07"))));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 06"));
    EXPECT_EQ(window->Data1->recordCount(), 1);
}

// Before a choice the button stays as built; after one, every keystroke
// renames it to what the box holds, so the caption and the list written agree.
TEST_F(DeliveryWindowTest, OnceABatchIsChosenTheCaptionFollowsTyping) {
    // Typing before any choice leaves the button disabled and with its built caption.
    QTest::keyClicks(window->Combo1->lineEdit(), QStringLiteral("1"));
    EXPECT_FALSE(window->Command2->isEnabled());
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren"));

    chooseFirstBatch();
    ASSERT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 07"));
    // Selecting all, then typing 0, replaces "07" whole, so the caption passes through "Batch 0"
    // before "Batch 06".
    window->Combo1->lineEdit()->selectAll();
    QTest::keyClick(window->Combo1->lineEdit(), Qt::Key_0);
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 0"));
    QTest::keyClick(window->Combo1->lineEdit(), Qt::Key_6);
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 06"));
    EXPECT_TRUE(window->Command2->isEnabled());

    window->Command2->click();
    EXPECT_TRUE(QFileInfo::exists(list(QStringLiteral("06"))));
    EXPECT_FALSE(QFileInfo::exists(list(QStringLiteral("07"))));
}

// Index 0 plus Down lands on 08, which no drawing row names. The list then holds only its header
// (one CRLF), and the user gets an information message, not a failure.
TEST_F(DeliveryWindowTest, ABatchWithoutDrawingsWritesTheHeaderAndSaysSo) {
    window->Combo1->setCurrentIndex(0);
    QTest::keyClick(window->Combo1, Qt::Key_Down); // 08, the batch of this start
    ASSERT_EQ(window->runState().batch, QStringLiteral("08"));
    window->Command2->click();

    EXPECT_EQ(readFile(list(QStringLiteral("08"))).count("\r\n"), 1);
    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_EQ(fixture.messages[0].icon, QMessageBox::Information);
    EXPECT_TRUE(fixture.messages[0].text.contains(QStringLiteral("Batch 08 has no drawings")))
        << fixture.messages[0].text.toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// In the name "Ω€é.1", Ω has no Windows-1252 byte and is written as ?, while € becomes 0x80 and é
// becomes 0xE9. Hence one counted character and the quoted bytes checked at the end.
TEST_F(DeliveryWindowTest, CharactersOutsideWindows1252AreCountedToTheUser) {
    drawing(QStringLiteral("Ω€é.1"), QStringLiteral("555_0001.TIF"), QStringLiteral("07"));
    chooseFirstBatch();
    window->Command2->click();
    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_EQ(fixture.messages[0].icon, QMessageBox::Information);
    const QStringList told = fixture.messages[0].text.split(QLatin1Char('\n'));
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("1 character")) &&
               line.contains(QStringLiteral("Windows-1252")) &&
               line.endsWith(QStringLiteral("written as ?"));
    })) << fixture.messages[0].text.toStdString();
    EXPECT_TRUE(readFile(list(QStringLiteral("07"))).contains("\"?\x80\xe9.1\""));
}

// Each text tries a path step, a quote, a backslash, a terminal escape or a line break. Each must
// end in one Critical "Failure 40" message that echoes no escape or newline, with no file left in
// the data folder, hidden ones included, and no stray .txt in the temp folder.
TEST_F(DeliveryWindowTest, RefusedBatchTextsWriteNothingAndTheWindowStaysUsable) {
    chooseFirstBatch();
    const QStringList hostile{QStringLiteral("../07"), QStringLiteral("07\""),
                              QStringLiteral("0\\7"), QStringLiteral("07\x1b[2J"),
                              QStringLiteral("07\n08")};
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.toStdString());
        fixture.messages.clear();
        window->Combo1->lineEdit()->setText(text);
        window->Command2->click();

        ASSERT_EQ(fixture.messages.size(), 1u);
        EXPECT_EQ(fixture.messages[0].icon, QMessageBox::Critical);
        const QString shown = fixture.messages[0].text;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Failure 40:"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QChar(0x1b)) || shown.contains(u'\n')) << shown.toStdString();
        EXPECT_TRUE(QDir(fixture.dataDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(
            QDir(fixture.temp.path()).entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // A valid batch afterwards still writes, so the refusals left no state behind.
    window->Combo1->lineEdit()->setText(QStringLiteral("07"));
    window->Command2->click();
    EXPECT_TRUE(QFileInfo::exists(list(QStringLiteral("07"))));
}

} // namespace
