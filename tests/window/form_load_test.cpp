// The load step through the window: what a start leaves in the controls,
// the register and the export root, and a start that fails.
#include "common/failure.h"
#include "window/batch_box.h"
#include "window/file_list.h"
#include "window/run_window.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTimer>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// Reads the combo's item texts in list order, so a whole list can be compared with one expected
// QStringList; an empty combo gives an empty list.
QStringList itemsOf(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) {
        items << combo.itemText(i);
    }
    return items;
}

// One scenario of the load step: the batch numbers already in the register, the number of drawing
// rows, and what the batch box must list and select afterwards.
struct LoadCase {
    const char* name;
    QStringList storedBatches;
    // Number of TEKENINGANALOOG rows put in before the load; Label1 must show exactly this count
    // as text.
    int drawings;
    QStringList expectedItems;
    QString expectedBatch;
};

// Runs once per database engine; each case inside builds its own WindowFixture, so no register,
// scan or export folder carries over from one case to the next.
class FormLoadTest : public testing::TestWithParam<Engine> {};

TEST_P(FormLoadTest, StartFillsTheControlsStoresTheBatchAndMakesItsExportFolder) {
    OPLEVER_REQUIRE_ENGINE(GetParam());
    // With nothing stored, the box holds only the new "00". With "00", "07", "9" and "12" stored,
    // the new number is "13": one past 12, the largest by value, where a text comparison would
    // have picked "9". The stored numbers keep the order they were put in, and the new one is
    // added at the end.
    const std::vector<LoadCase> cases = {
        {"empty register", {}, 0, {"00"}, "00"},
        {"registered batches", {"00", "07", "9", "12"}, 3, {"00", "07", "9", "12", "13"}, "13"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture fixture(GetParam());
        for (const QString& number : c.storedBatches) {
            fixture.scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES (?)"),
                                 {number});
        }
        // Only the count of these rows matters; each gets a TIFFNUMMER such as "0.TIF".
        for (int i = 0; i < c.drawings; ++i) {
            fixture.scratch.exec(
                QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER) VALUES (?)"),
                {QStringLiteral("%1.TIF").arg(i)});
        }
        // A TIFF and a text file in the starting folder: File1 must list the TIFF and leave out
        // the text file.
        writeFile(fixture.scans() + QStringLiteral("/100_0001.tif"), tinyTiff());
        writeFile(fixture.scans() + QStringLiteral("/notes.txt"), "x");

        // Runs the load step and gives back the window.
        const auto window = fixture.loadedWindow();

        EXPECT_EQ(itemsOf(*window->Combo1), c.expectedItems);
        EXPECT_EQ(window->Combo1->currentText(), c.expectedBatch);
        EXPECT_EQ(window->runState().batch, c.expectedBatch);
        EXPECT_EQ(window->Label1->text(), QString::number(c.drawings));
        EXPECT_EQ(window->Label2->text(), QString());
        // Command2 stays disabled, with its bare caption, until a batch is chosen in the box.
        EXPECT_FALSE(window->Command2->isEnabled());
        EXPECT_EQ(window->Command2->text(), QStringLiteral("Opleveren"));
        EXPECT_TRUE(window->ProgressBar1->isHidden());
        EXPECT_EQ(window->runState().route, QString());
        EXPECT_EQ(window->File1->listCount(), 1) << "only the TIFF of the starting folder";
        EXPECT_TRUE(fixture.messages.empty());

        // For example, export root "/r/export" and batch "13" give "/r/export/13"; the folder must
        // exist once the load is done.
        const QString exportpad = fixture.exportRoot() + QLatin1Char('/') + c.expectedBatch;
        EXPECT_EQ(window->runState().exportpad, exportpad);
        EXPECT_TRUE(QFileInfo(exportpad).isDir());
        const auto stored = fixture.scratch.rows(QStringLiteral(
            "SELECT batchnummer, districtsnaam_kort, Organisatie_ontvangst, adres_ontvangst, "
            "plaats_ontvangst, postcodeontvangst FROM batch ORDER BY id"));
        // The load step adds exactly one batch row to those already stored.
        ASSERT_EQ(stored.size(), static_cast<size_t>(c.storedBatches.size() + 1));
        // The added row is the newest by id, so it is the last one. It holds the chosen number and
        // the receiving details expected from the fixture's start.
        EXPECT_EQ(stored.back(), (QVariantList{c.expectedBatch, "Inn", "Velmaro", "Kornelaan 58",
                                               "Brammerveen", "7399 QX"}));
        EXPECT_NE(window->tekdb(), nullptr) << "the register stays open for the run";
    }
}

// One instance per engine in kBothEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, FormLoadTest, kBothEngines, engineName);

// Records whether any window of the tool was ever shown.
class ShowWatcher : public QObject {
  public:
    // Returns false, so every event still reaches its target. Only a Show event on an Oplever sets
    // the flag.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<Oplever*>(watched) != nullptr) {
            shown = true;
        }
        return false;
    }
    bool shown = false;
};

struct FailedStartCase {
    const char* name;
    // Changes the fixture or the settings before the start, to bring about one failure.
    std::function<void(WindowFixture&, Settings&)> arrange;
    FailureCode expected;
    QString named; // the object the message names
};

// Each case must end runWindow with status 1. It must print "Failure N:" on stderr, where N is the
// code's integer value, and name the object involved. No Oplever window may ever be shown.
TEST(FailedStartTest, StatusOneWithTheMessageAndTheWindowNeverShown) {
    const std::vector<FailedStartCase> cases = {
        {"export folder of the new number exists",
         [](WindowFixture& f, Settings&) { makeFolder(f.exportRoot() + QStringLiteral("/00")); },
         FailureCode::ExportFolderExists, QStringLiteral("/export/00")},
        {"register missing",
         [](WindowFixture& f, Settings& s) {
             s.registerLocation = f.temp / QStringLiteral("none.sqlite");
         },
         FailureCode::RegisterMissing, QStringLiteral("none.sqlite")},
    };
    for (const FailedStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture fixture;
        Settings settings = fixture.settings();
        c.arrange(fixture, settings);
        ShowWatcher watcher;
        // The filter goes on qApp so it sees Show events of every object. It is removed right
        // after the run, because the watcher lives on the stack and would otherwise stay installed
        // after it is gone.
        qApp->installEventFilter(&watcher);
        testing::internal::CaptureStderr();
        const int status = runWindow(settings);
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        qApp->removeEventFilter(&watcher);

        EXPECT_EQ(status, 1);
        EXPECT_FALSE(watcher.shown);
        EXPECT_TRUE(err.contains(QStringLiteral("Failure %1:").arg(static_cast<int>(c.expected))))
            << err.toStdString();
        EXPECT_TRUE(err.contains(c.named)) << err.toStdString();
    }
}

// The new batch row "00" is stored before the clash with the existing export folder ends the
// start, and it is still there afterwards.
TEST(FailedStartTest, WhatWasDoneBeforeTheFailureStaysDone) {
    WindowFixture fixture;
    makeFolder(fixture.exportRoot() + QStringLiteral("/00"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(runWindow(fixture.settings()), 1);
    // Ends the capture; the output is not needed here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fixture.scratch.scalar(QStringLiteral("SELECT batchnummer FROM batch")).toString(),
              QStringLiteral("00"));
}

TEST(RunWindowTest, RunsUntilEindeAndEndsWithStatusZero) {
    WindowFixture fixture;
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    bool shownWithRegister = false;
    // Fires once runWindow's event loop is running. It records whether the visible window had its
    // register open, then triggers Einde, which must end the loop with status 0.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<Oplever*>(widget);
                window != nullptr && window->isVisible()) {
                shownWithRegister = window->tekdb() != nullptr;
                window->Einde->trigger();
            }
        }
    });
    // If Einde does not end the loop, this exits with 99 after 30 seconds, so the status check
    // fails instead of the test hanging.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); }); // never left waiting
    EXPECT_EQ(runWindow(fixture.settings()), 0);
    EXPECT_TRUE(shownWithRegister);
    // Equal connection names before and after show that the run removed the connection it opened
    // for the register.
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore) << "the register was closed";
}

} // namespace
