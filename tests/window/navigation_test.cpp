// Navigation, batch choice and exit.
#include "common/failure.h"
#include "window/batch_box.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/file_list.h"
#include "window/route.h"
#include "window_fixture.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>
#include <functional>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// Each case gives routeOf a path and its separator and expects the text after the last separator,
// upper-cased. For example, "C:\\SCANS\\Batch 07" with '\\' gives "BATCH 07". A bare root such as
// "C:\\" or "/" gives an empty route because nothing follows its last separator. "relative" has no
// separator, so the whole string is upper-cased. "één" becoming "ÉÉN" means upper-casing must also
// cover letters outside ASCII.
TEST(RouteTest, LastComponentUpperCasedForEitherSeparator) {
    struct Case {
        QString path;
        QChar separator;
        QString route;
    };
    const std::vector<Case> cases = {
        {"C:\\", u'\\', ""},
        {"C:\\SCANS", u'\\', "SCANS"},
        {"C:\\SCANS\\Batch 07", u'\\', "BATCH 07"},
        {"d:\\scans\\b12", u'\\', "B12"},
        {"\\\\server\\share", u'\\', "SHARE"},
        {"\\\\server\\share\\Kaarten\\k12", u'\\', "K12"},
        {"/", u'/', ""},
        {"/srv/scans", u'/', "SCANS"},
        {"/srv/scans/Batch 07", u'/', "BATCH 07"},
        {"/srv/één", u'/', "ÉÉN"},
        {"relative", u'/', "RELATIVE"},
    };
    for (const Case& c : cases) {
        // All cases share one test, so the path is streamed into the failure text to name the case
        // that failed.
        EXPECT_EQ(routeOf(c.path, c.separator), c.route) << c.path.toStdString();
    }
}

// Puts three batch numbers in the scratch register before loading the window. The later tests find
// them in the box in the order 00, 07, 9. The insert comes first so that the window loaded here
// starts with those rows.
class NavigationTest : public testing::Test {
  protected:
    void SetUp() override {
        fixture.scratch.exec(
            QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('00'), ('07'), ('9')"));
        window = fixture.loadedWindow();
    }
    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

// For each folder, writes one scan into it, points Dir1 at it, and expects File1 to follow. The
// run state's route and Label1 must both hold the last component upper-cased.
TEST_F(NavigationTest, OpeningAFolderMovesTheFileListAndShowsItsNameInUpperCase) {
    struct Case {
        QString folder; // below the temporary folder; "/" is the real root
        QString label;
    };
    const std::vector<Case> cases = {
        {"SCANS", "SCANS"},
        {"SCANS/Batch 07", "BATCH 07"},
        {"scans/b12", "B12"},
        {"Kaarten/één", "ÉÉN"},
        {"/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // The real root is used as it stands. Every other case is joined below the fixture's
        // temporary folder.
        const QString folder = c.folder == QStringLiteral("/") ? c.folder : fixture.temp / c.folder;
        // Nothing is written to the real root. Its file count is not checked either, because its
        // contents are not the test's own.
        if (folder != QStringLiteral("/")) {
            makeFolder(folder);
            writeFile(folder + QStringLiteral("/100_0001.TIF"), tinyTiff());
        }
        window->Dir1->setPath(folder);
        EXPECT_EQ(window->File1->path(), window->Dir1->path());
        EXPECT_EQ(window->runState().route, c.label);
        EXPECT_EQ(window->Label1->text(), c.label);
        if (folder != QStringLiteral("/")) {
            EXPECT_EQ(window->File1->listCount(), 1);
        }
    }
    EXPECT_TRUE(fixture.messages.empty());
}

// Calls Drive1_Change directly, after moving Dir1 away to the temporary folder. The handler must
// bring Dir1 and File1 back to the process's current folder on that volume and label it SCANS.
TEST_F(NavigationTest, PickingADriveOpensItsCurrentFolderAndMovesEverythingAlong) {
    window->Dir1->setPath(fixture.temp.path());
    // The process's current folder (scans) lies on the chosen volume.
    window->Drive1_Change();
    EXPECT_EQ(window->Dir1->path(), fixture.scans());
    EXPECT_EQ(window->File1->path(), fixture.scans());
    EXPECT_EQ(window->Label1->text(), QStringLiteral("SCANS"));

    // Another volume, where the process's current folder does not lie: its root.
    const QString other = fixture.temp / QStringLiteral("other-volume");
    makeFolder(other + QStringLiteral("/Kaarten"));
    // Replaces the volume list with the current drive plus a plain folder that stands as a second
    // volume. The process's current folder does not lie on it, so the handler falls back to its
    // root.
    window->Drive1->setVolumes({Volume{window->Drive1->drive(), {}}, Volume{other, {}}});
    window->Drive1->setDrive(other); // raises Drive1_Change
    EXPECT_EQ(window->Dir1->path(), other);
    // The one entry is the Kaarten subfolder made above.
    EXPECT_EQ(window->Dir1->listCount(), 1);
    EXPECT_EQ(window->File1->path(), other);
    EXPECT_EQ(window->Label1->text(), QStringLiteral("OTHER-VOLUME"));
    EXPECT_TRUE(fixture.messages.empty());
}

// The folder named as a volume is never created, so choosing it must fail. Exactly one message
// must appear, starting with "Failure 50:" and naming the path. The drive box keeps the new
// choice, but Dir1, File1, Label1 and the route all stay on scans.
TEST_F(NavigationTest, DriveNotReadyShowsTheMessageAndChangesNothingElse) {
    const QString gone = fixture.temp / QStringLiteral("media-stick");
    window->Dir1->setPath(fixture.scans());
    window->Drive1->setVolumes(
        {Volume{window->Drive1->drive(), {}}, Volume{gone, QStringLiteral("STICK")}});

    window->Drive1->setDrive(gone);

    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_TRUE(fixture.messages[0].text.startsWith(QStringLiteral("Failure 50:")));
    EXPECT_TRUE(fixture.messages[0].text.contains(gone));
    EXPECT_EQ(window->Drive1->drive(), gone);
    EXPECT_EQ(window->Dir1->path(), fixture.scans());
    EXPECT_EQ(window->File1->path(), fixture.scans());
    EXPECT_EQ(window->Label1->text(), QStringLiteral("SCANS"));
    EXPECT_EQ(window->runState().route, QStringLiteral("SCANS"));
}

// Creates k12 and opens scans so the tree lists k12 as a child. It then deletes k12 on disk while
// the tree still shows it. Opening that entry must raise "Failure 31:". Dir1 still moves to the
// k12 path, while File1 and Label1 stay on scans.
TEST_F(NavigationTest, UnreadableFolderShowsTheMessageAndKeepsFileListAndLabel) {
    makeFolder(fixture.scans() + QStringLiteral("/k12"));
    window->Dir1->setPath(fixture.scans());
    ASSERT_TRUE(QDir(fixture.scans() + QStringLiteral("/k12")).removeRecursively());

    // After setPath the current item is the scans folder, and k12 is its only subfolder, so
    // child(0) is k12.
    window->Dir1->setCurrentItem(window->Dir1->currentItem()->child(0));
    QTest::keyClick(window->Dir1, Qt::Key_Return);

    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_TRUE(fixture.messages[0].text.startsWith(QStringLiteral("Failure 31:")));
    EXPECT_TRUE(fixture.messages[0].text.contains(QStringLiteral("k12")));
    EXPECT_EQ(window->Dir1->path(), fixture.scans() + QStringLiteral("/k12"));
    EXPECT_EQ(window->File1->path(), fixture.scans());
    EXPECT_EQ(window->Label1->text(), QStringLiteral("SCANS"));
    // Still usable: the folder above opens as ever.
    window->Dir1->setCurrentItem(window->Dir1->currentItem()->parent());
    QTest::keyClick(window->Dir1, Qt::Key_Return);
    EXPECT_EQ(window->Dir1->path(), fixture.scans());
}

// The window is shown and made active so that the focus changes and the popup used below take
// effect as they would for a user.
TEST_F(NavigationTest, TypingSetsTheBatchAndOnlyAChoiceEnablesAndCaptionsOpleveren) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Combo1->setFocus();
    QLineEdit* edit = window->Combo1->lineEdit();
    edit->clear();
    // Every edit of the box's text updates the run state's batch at once, including clearing it.
    EXPECT_EQ(window->runState().batch, QString());
    QTest::keyClicks(edit, QStringLiteral("1"));
    EXPECT_EQ(window->runState().batch, QStringLiteral("1"));
    QTest::keyClicks(edit, QStringLiteral("2"));
    EXPECT_EQ(window->runState().batch, QStringLiteral("12"));
    // Typed text alone leaves Command2 disabled, with its plain caption.
    EXPECT_FALSE(window->Command2->isEnabled());
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren"));

    // A typed text that is also in the list is still typed, not chosen, also
    // once the typing ends: by Enter, by leaving the box, or by opening the
    // list and closing it again without taking an item.
    edit->clear();
    // "07" is also an item in the list, so this checks that matching text is not mistaken for a
    // choice.
    QTest::keyClicks(edit, QStringLiteral("07"));
    QTest::keyClick(edit, Qt::Key_Return);
    window->Drive1->setFocus();
    window->Combo1->setFocus();
    window->Combo1->showPopup();
    QTest::keyClick(window->Combo1->view(), Qt::Key_Escape);
    window->Drive1->setFocus();
    EXPECT_EQ(window->runState().batch, QStringLiteral("07"));
    EXPECT_FALSE(window->Command2->isEnabled());
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren"));

    // Choose 07 (the second item) with the arrow key.
    window->Combo1->setCurrentIndex(0);
    QTest::keyClick(window->Combo1, Qt::Key_Down);
    EXPECT_EQ(window->Combo1->currentText(), QStringLiteral("07"));
    EXPECT_EQ(window->runState().batch, QStringLiteral("07"));
    EXPECT_TRUE(window->Command2->isEnabled());
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 07"));

    // Typing afterwards changes the batch, and the caption names it: the
    // caption is the batch a press writes. Clearing empties both.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("5"));
    EXPECT_EQ(window->runState().batch, QStringLiteral("5"));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 5"));
    edit->clear();
    EXPECT_EQ(window->runState().batch, QString());
    // With an empty batch the caption keeps its trailing space, and the button stays enabled once
    // a choice was made.
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch "));
    EXPECT_TRUE(window->Command2->isEnabled());

    // Another choice renames the button; it never goes back to disabled.
    QTest::keyClick(window->Combo1, Qt::Key_Down);
    EXPECT_EQ(window->runState().batch, QStringLiteral("9"));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 9"));
    EXPECT_TRUE(window->Command2->isEnabled());
    EXPECT_EQ(window->runState().exportpad, fixture.exportRoot() + QStringLiteral("/10"));
}

// The long text is 40 characters. Typing it whole and reading it back checks that neither the edit
// nor the batch cuts it short.
TEST_F(NavigationTest, ALongBatchTextIsTakenWholeTypedOrChosen) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Combo1->setFocus();
    QLineEdit* edit = window->Combo1->lineEdit();
    const QString longText = QStringLiteral("1234567890").repeated(4);

    edit->clear();
    QTest::keyClicks(edit, longText);
    EXPECT_EQ(edit->text(), longText);
    EXPECT_EQ(window->runState().batch, longText);

    // A batch text stored that long is chosen whole, and shortened by a keystroke.
    window->Combo1->addItem(longText);
    // The long text was appended as the last item, so starting one row above it lets a single Down
    // key choose it.
    window->Combo1->setCurrentIndex(window->Combo1->count() - 2);
    QTest::keyClick(window->Combo1, Qt::Key_Down);
    EXPECT_EQ(window->runState().batch, longText);
    EXPECT_EQ(window->Command2->text(), deliveryCaption(longText));
    // end(false) moves the cursor to the end without selecting, so Backspace removes only the last
    // character: 40 characters become 39.
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(window->runState().batch, longText.chopped(1));
}

// Takes the item at `row` from the box's list in one of the ways a user can.
struct WayOfChoosing {
    const char* name;
    std::function<void(QComboBox&, int row)> take;
};

// Moves with the arrow keys on `target` from the box's current item to `row`.
void stepTo(QComboBox&, QWidget* target, int from, int row) {
    for (int at = from; at != row; at += row > at ? 1 : -1) {
        QTest::keyClick(target, row > at ? Qt::Key_Down : Qt::Key_Up);
    }
}

// Each way of taking an item runs on a fresh window, so all start from the same list and current
// item. Each takes row 1 twice: the second time must leave the popup closed, the text "07" and the
// button enabled with the same caption.
TEST_F(NavigationTest, TakingAnItemFromTheListEnablesAndCaptionsOpleverenAndAgainChangesNothing) {
    const std::vector<WayOfChoosing> ways = {
        {"click in the open list",
         [](QComboBox& box, int row) {
             box.showPopup();
             QAbstractItemView* list = box.view();
             // Clicks the centre of the row's rectangle in the list's viewport, where the list
             // takes mouse input.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualRect(list->model()->index(row, 0)).center());
         }},
        {"arrow keys and Enter in the open list",
         [](QComboBox& box, int row) {
             box.showPopup();
             QAbstractItemView* list = box.view();
             // Steps from the open list's current row, not from the box's index.
             stepTo(box, list, list->currentIndex().row(), row);
             QTest::keyClick(list, Qt::Key_Return);
         }},
        {"arrow keys on the closed box",
         [](QComboBox& box, int row) { stepTo(box, &box, box.currentIndex(), row); }},
    };
    for (const WayOfChoosing& way : ways) {
        SCOPED_TRACE(way.name);
        // Assigning a new window destroys the previous one through the unique_ptr.
        window = fixture.loadedWindow(); // a new start: 00, 07, 9, ..., the new batch
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->Combo1->setFocus();
        // Guards the assumption that row 1 is "07", so the checks below are about that item.
        ASSERT_EQ(window->Combo1->itemText(1), QStringLiteral("07"));

        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(time);
            way.take(*window->Combo1, 1);
            EXPECT_FALSE(window->Combo1->view()->isVisible());
            EXPECT_EQ(window->Combo1->currentText(), QStringLiteral("07"));
            EXPECT_EQ(window->runState().batch, QStringLiteral("07"));
            EXPECT_TRUE(window->Command2->isEnabled());
            EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren Batch 07"));
        }
    }
    EXPECT_TRUE(fixture.messages.empty());
}

// How many of this process's open files are `path`.
// Linux's /proc tells a process's open files; Windows has nothing as plain.
int openHandlesTo(const QString& path) {
    // Both sides are compared as resolved absolute paths, since each entry in /proc/self/fd is a
    // link to the full path of an open file.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        count += QFileInfo(fds.filePath(fd)).symLinkTarget() == wanted ? 1 : 0;
    }
    return count;
}

// Each way of closing gets its own fixture and window, so the handle count concerns that window's
// register file alone.
TEST(ExitTest, EindeAndEveryOtherCloseCloseTheRegister) {
    SKIP_ON_WINDOWS("no /proc to count a file's open handles");
    struct Case {
        const char* name;
        std::function<void(Oplever&)> close;
    };
    const std::vector<Case> cases = {
        {"Einde in the menu bar",
         [](Oplever& w) {
             // Clicks the centre of the Einde action's rectangle in the menu bar.
             QTest::mouseClick(w.menuBar(), Qt::LeftButton, {},
                               w.menuBar()->actionGeometry(w.Einde).center());
         }},
        {"close button", [](Oplever& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture fixture;
        const QString file = fixture.scratch.location().sqlitePath;
        auto window = fixture.loadedWindow();
        window->show();
        // Asserting that the file is open first shows the count can see the file, so a zero after
        // closing means something.
        ASSERT_GT(openHandlesTo(file), 0);

        c.close(*window);

        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->tekdb(), nullptr);
        // After closing, the window is hidden, its register pointer is null and no handle to the
        // SQLite file remains.
        EXPECT_EQ(openHandlesTo(file), 0);
        EXPECT_TRUE(fixture.messages.empty());
    }
}

} // namespace
