// The message after a run that left new scans in their folders: it names
// only the causes that occurred, each with its count, points at the box's
// details button, and lists every scan there with why.
#include "common/language.h"
#include "window/dir_list.h"
#include "window/run_window.h"
#include "window_fixture.h"

#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;
using intake::LeftCause;

namespace {

struct MessageCase {
    const char* name;
    std::vector<intake::LeftFile> left;
    QString text;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kPointer = QStringLiteral("\n\nEach scan, with why, is under “Show Details...”.");
const QString kAgain = QStringLiteral(" Run Vuldatabase again once they are fixed.");

class LeftFilesMessageTest : public testing::TestWithParam<MessageCase> {};

// Reads one row of the kMessageCases table, so each row runs this same check once.
TEST_P(LeftFilesMessageTest, NamesTheCausesThatOccurredAndListsEveryScan) {
    const MessageCase& c = GetParam();
    // Only the list of left scans goes in; the main text and the details both come back in the
    // returned message.
    const LeftFilesMessage message = leftFilesMessage(c.left);
    EXPECT_EQ(message.text, c.text);
    QStringList lines;
    // The expected details are built here rather than stored per case: one line per left scan, in
    // input order, as the shown path, ": " and the reason, joined by newlines with none at the
    // end, so two scans give "p1: r1\np2: r2".
    for (const intake::LeftFile& file : c.left) {
        lines << shown(file.path) + QStringLiteral(": ") + file.reason;
    }
    EXPECT_EQ(message.details, lines.join(QLatin1Char('\n')));
}

// kPointer ends every expected text, while kAgain is left off only where SameContent is the one
// cause; the count also switches between "1 scan … its folder" and "N scans … their folders".
const MessageCase kMessageCases[] = {
    {"OneCutShort",
     {{"/scans/100_0001.TIF", "cut short: the file ends at byte 586", LeftCause::CutShort}},
     "1 scan was left in its folder: it is cut short." + kPointer + kAgain},
    {"TwoBeingWritten",
     {{"/scans/100_0001.TIF", "still being written (changed 2 s ago)", LeftCause::BeingWritten},
      {"/scans/100_0002.TIF", "still being written (changed 1 s ago)", LeftCause::BeingWritten}},
     "2 scans were left in their folders: they are still being written." + kPointer + kAgain},
    // Nothing to fix where the content is in the register already.
    {"OneSameContent",
     {{"/scans/100_0001.TIF", "same content as 100_0009.TIF, batch 03", LeftCause::SameContent}},
     "1 scan was left in its folder: it holds the same content as a scan taken in before." +
         kPointer},
    {"SeveralCauses",
     {{"/scans/k1/100_0001.TIF", "not a TIFF file", LeftCause::NotSound},
      {"/scans/k1/100_0002.TIF", "cut short: the file ends at byte 586", LeftCause::CutShort},
      {"/scans/k2/B7_0003.TIF", "same content as 7_0001.TIF, batch 01", LeftCause::SameContent},
      {"/scans/k2/B7_0004.TIF", "not a TIFF file", LeftCause::NotSound}},
     "4 scans were left in their folders:\n– 1 cut short\n– 2 not sound scans\n– 1 the same "
     "content as a scan taken in before" +
         kPointer + kAgain},
};

// The lambda turns each row's name into the test's suffix, so a failure reads as for example
// Causes/LeftFilesMessageTest.NamesTheCausesThatOccurredAndListsEveryScan/OneCutShort.
INSTANTIATE_TEST_SUITE_P(Causes, LeftFilesMessageTest, testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In Dutch, as the operators read it, with the box's own Dutch button.
TEST(LeftFilesMessageDutch, OneCutShortScan) {
    // If the Dutch translations fail to install, ASSERT ends the test here, before the guard
    // exists, so there is nothing to restore.
    ASSERT_TRUE(installTranslations(Language::Dutch));
    // Puts English back when the test ends, even after a failed EXPECT, so later tests in the same
    // process still compare against English texts.
    const auto english = qScopeGuard([] { installTranslations(Language::English); });
    const LeftFilesMessage message =
        leftFilesMessage({{"/scans/100_0001.TIF", "afgebroken: het bestand houdt op bij byte 586",
                           LeftCause::CutShort}});
    // Only the opening sentence and the quoted name of the details button are checked, not the
    // whole translated text.
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("1 scan is in zijn map gelaten: hij is "
                                                       "afgebroken.")))
        << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(QStringLiteral("“Details tonen...”")))
        << message.text.toStdString();
}

// A scan copied only in part is left by the run, and the message says so.
TEST(LeftFilesAfterARunCause, ACutShortScanIsCalledCutShort) {
    WindowFixture fixture;
    const QString cut = fixture.scans() + QStringLiteral("/100_0001.TIF");
    // Only the first 12 bytes of a small valid TIFF are written, so the run should meet a file
    // that is cut short.
    writeFile(cut, tinyTiff().left(12));
    auto window = fixture.loadedWindow();
    window->show();
    window->Dir1->setPath(fixture.scans());

    // Clicking Command1 starts the run over the folder set on Dir1 just above; the fixture records
    // every message box it raises.
    window->Command1->click();

    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_TRUE(fixture.messages[0].main.startsWith(
        QStringLiteral("1 scan was left in its folder: it is cut short.")))
        << fixture.messages[0].text.toStdString();
    // Each line of the details starts with the shown path, so the cut file's line must open with
    // its path and ": cut short".
    EXPECT_TRUE(fixture.messages[0].details.startsWith(shown(cut) + QStringLiteral(": cut short")))
        << fixture.messages[0].details.toStdString();
    // The file still holds the same 12 bytes: the run left it where it was and did not change it.
    EXPECT_EQ(readFile(cut), tinyTiff().left(12));
}

} // namespace
