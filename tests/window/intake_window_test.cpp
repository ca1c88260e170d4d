// "Vuldatabase" from the window: the run over the open folder, what the bar
// and the labels show, a run that stops, and a window that stays usable.
#include "common/language.h"
#include "window/batch_box.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/eliding_label.h"
#include "window/file_list.h"
#include "window/run_window.h"
#include "window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

class IntakeWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        window = fixture.loadedWindow();
        window->show();
    }
    // A scan of its own content: bytes after the image data mark it.
    void scan(const QString& relative) {
        writeFile(fixture.scans() + QLatin1Char('/') + relative, tinyTiff() + relative.toUtf8());
    }
    bool inScans(const QString& relative) const {
        return QFileInfo::exists(fixture.scans() + QLatin1Char('/') + relative);
    }
    bool exported(const QString& name) const {
        return QFileInfo::exists(window->runState().exportpad + QLatin1Char('/') + name);
    }
    QStringList registered() const {
        QStringList names;
        for (const auto& row : fixture.scratch.rows(QStringLiteral(
                 "SELECT TIFFNUMMER, BATCHNUMMER FROM TEKENINGANALOOG ORDER BY TIFFNUMMER"))) {
            names << row[0].toString() + QLatin1Char('@') + row[1].toString();
        }
        return names;
    }

    WindowFixture fixture;
    std::unique_ptr<Oplever> window;
};

TEST_F(IntakeWindowTest, RunOverSubfoldersRegistersAndMovesAndHidesTheBarAfter) {
    makeFolder(fixture.scans() + QStringLiteral("/k1"));
    makeFolder(fixture.scans() + QStringLiteral("/k2"));
    scan(QStringLiteral("k1/B123_4567.TIF"));
    scan(QStringLiteral("k1/200_0001.TIF"));
    scan(QStringLiteral("k2/300_0002.tif"));
    scan(QStringLiteral("400_0003.TIF")); // in the open folder itself: not taken in
    window->Dir1->setPath(fixture.scans());

    window->Command1->click();

    EXPECT_EQ(registered(),
              (QStringList{"200_0001.TIF@00", "300_0002.tif@00", "B123_4567.TIF@00"}));
    for (const char* name : {"B123_4567.TIF", "200_0001.TIF", "300_0002.tif"}) {
        EXPECT_TRUE(exported(name)) << name;
    }
    EXPECT_FALSE(inScans(QStringLiteral("k1/B123_4567.TIF")));
    EXPECT_TRUE(inScans(QStringLiteral("400_0003.TIF")));
    EXPECT_TRUE(window->ProgressBar1->isHidden());
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    EXPECT_EQ(window->ProgressBar1->maximum(), 1) << "the last folder's count";
    EXPECT_TRUE(window->Label2->text().startsWith(QStringLiteral("3 scan")))
        << window->Label2->text().toStdString();
    EXPECT_EQ(window->File1->path(), fixture.scans() + QStringLiteral("/k2"));
    EXPECT_EQ(window->Dir1->path(), fixture.scans());
    EXPECT_FALSE(window->busy());
    EXPECT_TRUE(fixture.messages.empty());
}

TEST_F(IntakeWindowTest, AChosenOlderBatchKeepsItsRecordsAndItsFilesTogether) {
    window->Combo1->lineEdit()->setText(QStringLiteral("07"));
    scan(QStringLiteral("100_0001.TIF"));
    window->Dir1->setPath(fixture.scans());
    window->Command1->click();
    EXPECT_EQ(registered(), (QStringList{"100_0001.TIF@07"}));
    EXPECT_TRUE(QFileInfo::exists(fixture.exportRoot() + QStringLiteral("/07/100_0001.TIF")));
    EXPECT_FALSE(QFileInfo::exists(fixture.exportRoot() + QStringLiteral("/00/100_0001.TIF")));
    EXPECT_TRUE(fixture.messages.empty());
}

// Where the scans will go, under the lists before a run: named only while the
// box holds another batch than the one this start opened.
TEST_F(IntakeWindowTest, AnotherBatchThanTheStartsIsNamedBeforeARun) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    EXPECT_EQ(window->Label2->text(), QString());
    for (const Case c : {Case{"07", "Taking in into batch 07"}, Case{"00", ""},
                         Case{"0", "Taking in into batch 0"}, Case{"", ""},
                         Case{"001", "Taking in into batch 001"}}) {
        SCOPED_TRACE(c.typed);
        window->Combo1->lineEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(window->Label2->text(), QString::fromUtf8(c.shown));
    }

    // A run overwrites it with what it does.
    window->Combo1->lineEdit()->setText(QStringLiteral("07"));
    scan(QStringLiteral("100_0001.TIF"));
    window->Dir1->setPath(fixture.scans());
    window->Command1->click();
    EXPECT_FALSE(window->Label2->text().startsWith(QStringLiteral("Taking in")))
        << window->Label2->text().toStdString();
}

// After a run the list shows the folder as it is now: moved scans are gone,
// a scan that was registered already stays where it is and stays listed.
TEST_F(IntakeWindowTest, AfterARunTheFileListShowsWhatTheFolderHoldsNow) {
    scan(QStringLiteral("100_0001.TIF"));
    window->Dir1->setPath(fixture.scans());
    window->Command1->click();
    ASSERT_TRUE(exported(QStringLiteral("100_0001.TIF")));
    scan(QStringLiteral("100_0001.TIF")); // again: registered already
    scan(QStringLiteral("200_0002.TIF"));
    window->Dir1->setPath(fixture.scans());
    ASSERT_EQ(window->File1->listCount(), 2);

    window->Command1->click();

    EXPECT_TRUE(exported(QStringLiteral("200_0002.TIF")));
    EXPECT_EQ(window->File1->path(), fixture.scans());
    EXPECT_EQ(window->File1->snapshot().names, QStringList{"100_0001.TIF"});
    EXPECT_EQ(window->File1->model()->rowCount(), 1);
    EXPECT_TRUE(fixture.messages.empty());
}

// A clean run tells what it did in Label2, without a message to click away:
// the scans taken in, the batch, and the scans skipped as registered already.
TEST_F(IntakeWindowTest, ACleanRunSummarisesItselfInLabelTwo) {
    struct Step {
        const char* name;
        QStringList scans; // put in the open folder before the run
        const char* batch;
        const char* startsWith;
        const char* endsWith;
    };
    const Step steps[] = {
        {"an empty folder", {}, "00", "0 scan", " taken in into batch 00, 0 skipped"},
        {"one new scan", {"100_0001.TIF"}, "00", "1 scan", " taken in into batch 00, 0 skipped"},
        {"one registered already, two new",
         {"100_0001.TIF", "200_0002.TIF", "300_0003.TIF"},
         "07",
         "2 scan",
         " taken in into batch 07, 1 skipped"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const QString& name : step.scans) {
            scan(name);
        }
        window->Combo1->lineEdit()->setText(QString::fromUtf8(step.batch));
        window->Dir1->setPath(fixture.scans());

        window->Command1->click();

        const QString shown = window->Label2->text();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(step.startsWith))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8(step.endsWith))) << shown.toStdString();
        // Too wide for the label, it reads from its start; its end is in the tooltip.
        const QString painted = window->Label2->shownText();
        EXPECT_TRUE(painted == shown ||
                    (painted.endsWith(QChar(0x2026)) && shown.startsWith(painted.chopped(1))))
            << painted.toStdString();
        EXPECT_TRUE(fixture.messages.empty());
    }
    EXPECT_EQ(registered(), (QStringList{"100_0001.TIF@00", "200_0002.TIF@07", "300_0003.TIF@07"}));
}

// The summary's counts are written as the language writes numbers.
TEST(RunSummary, CountsAreWrittenInTheLanguagesWay) {
    intake::IntakeCounts counts;
    counts.registered = 3000;
    counts.alreadyRegistered = 1234;
    const QString english = runSummary(counts, QStringLiteral("05"));
    EXPECT_TRUE(english.startsWith(QStringLiteral("3,000 scan"))) << english.toStdString();
    EXPECT_TRUE(english.endsWith(QStringLiteral("batch 05, 1,234 skipped")))
        << english.toStdString();

    ASSERT_TRUE(installTranslations(Language::Dutch));
    const auto back = qScopeGuard([] { installTranslations(Language::English); });
    const QString dutch = runSummary(counts, QStringLiteral("05"));
    EXPECT_TRUE(dutch.startsWith(QStringLiteral("3.000 scan"))) << dutch.toStdString();
    EXPECT_TRUE(dutch.contains(QStringLiteral("1.234"))) << dutch.toStdString();
    EXPECT_TRUE(dutch.contains(QStringLiteral("batch 05"))) << dutch.toStdString();
}

TEST_F(IntakeWindowTest, ABatchTextThatCannotNameAFolderIsRefusedBeforeAnyScanIsRegistered) {
    for (const QString text : {"", "..", "07/08"}) {
        window->Combo1->lineEdit()->setText(text);
        scan(QStringLiteral("100_0001.TIF"));
        window->Dir1->setPath(fixture.scans());
        fixture.messages.clear();

        window->Command1->click();

        ASSERT_EQ(fixture.messages.size(), 1u) << text.toStdString();
        EXPECT_EQ(fixture.messages[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(fixture.messages[0].text.startsWith(QStringLiteral("Failure 40:")))
            << fixture.messages[0].text.toStdString();
        // No run began, so there is no "Before this" to tell.
        EXPECT_FALSE(fixture.messages[0].text.contains(QStringLiteral("\n\n")))
            << fixture.messages[0].text.toStdString();
        EXPECT_TRUE(window->ProgressBar1->isHidden());
        EXPECT_EQ(registered(), QStringList());
        EXPECT_TRUE(inScans(QStringLiteral("100_0001.TIF")));
        EXPECT_FALSE(window->busy());
    }
    EXPECT_EQ(QDir(fixture.exportRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"00"});
}

TEST_F(IntakeWindowTest, ARefusedNameStopsTheRunWithAMessageAndTheWindowStaysUsable) {
    scan(QStringLiteral("100_0001.TIF"));
    scan(QStringLiteral("1ABC.TIF")); // no "_" in its stem
    scan(QStringLiteral("200_0002.TIF"));
    window->Dir1->setPath(fixture.scans());

    window->Command1->click();

    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_EQ(fixture.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(fixture.messages[0].text.startsWith(QStringLiteral("Failure 30:")));
    EXPECT_TRUE(fixture.messages[0].text.contains(QStringLiteral("1ABC.TIF")));
    // After the failure: how far the run got, and where the scans went.
    const QString after = fixture.messages[0].text.section(QStringLiteral("\n\n"), 1);
    EXPECT_TRUE(after.contains(QStringLiteral("1 scan"))) << after.toStdString();
    EXPECT_TRUE(after.contains(shown(window->runState().exportpad))) << after.toStdString();
    EXPECT_EQ(registered(), (QStringList{"100_0001.TIF@00"}));
    EXPECT_TRUE(exported(QStringLiteral("100_0001.TIF")));
    EXPECT_TRUE(inScans(QStringLiteral("1ABC.TIF")));
    EXPECT_TRUE(inScans(QStringLiteral("200_0002.TIF")));
    EXPECT_TRUE(window->ProgressBar1->isHidden());
    EXPECT_EQ(window->Label2->text(), QStringLiteral("1ABC.TIF"));
    EXPECT_FALSE(window->busy());

    // Usable: with the name put right, the next press takes in the rest.
    ASSERT_TRUE(QFile::rename(fixture.scans() + QStringLiteral("/1ABC.TIF"),
                              fixture.scans() + QStringLiteral("/150_0001.TIF")));
    window->Command1->click();
    EXPECT_EQ(fixture.messages.size(), 1u);
    EXPECT_EQ(registered(), (QStringList{"100_0001.TIF@00", "150_0001.TIF@00", "200_0002.TIF@00"}));
}

TEST_F(IntakeWindowTest, DuringARunTheWindowRefusesInputAndClosing) {
    scan(QStringLiteral("100_0001.TIF"));
    window->Dir1->setPath(fixture.scans());
    const QString batch = window->runState().batch;
    // Waiting in the queue when the run starts, handled while it repaints.
    QMetaObject::invokeMethod(window.get(), &QWidget::close, Qt::QueuedConnection);
    QCoreApplication::postEvent(
        window->Combo1->lineEdit(),
        new QKeyEvent(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9")));

    window->Command1->click();
    QCoreApplication::processEvents();

    EXPECT_TRUE(exported(QStringLiteral("100_0001.TIF")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->tekdb(), nullptr);
    EXPECT_EQ(window->runState().batch, batch);
    EXPECT_EQ(window->Combo1->currentText(), batch);
}

TEST_F(IntakeWindowTest, DuringARunTheControlsLookUnavailableAndAreBackAfter) {
    scan(QStringLiteral("100_0001.TIF"));
    window->Dir1->setPath(fixture.scans());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Command1->setFocus();
    const QList<QWidget*> controls{
        window->Command1, window->Command2, static_cast<QWidget*>(window->Combo1),
        static_cast<QWidget*>(window->Drive1), static_cast<QWidget*>(window->Dir1)};
    QList<bool> enabledBefore;
    for (QWidget* control : controls) {
        enabledBefore << control->isEnabled();
    }
    QList<bool> enabledDuring;
    bool endEnabledDuring = true;
    // Runs while the run repaints the window, as a paint would.
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
            for (QWidget* control : controls) {
                enabledDuring << control->isEnabled();
            }
            endEnabledDuring = window->Einde->isEnabled();
        },
        Qt::QueuedConnection);

    window->Command1->click();

    EXPECT_EQ(enabledDuring, (QList<bool>{false, false, false, false, false}));
    EXPECT_FALSE(endEnabledDuring);
    QList<bool> enabledAfter;
    for (QWidget* control : controls) {
        enabledAfter << control->isEnabled();
    }
    EXPECT_EQ(enabledAfter, enabledBefore);
    EXPECT_TRUE(window->Einde->isEnabled());
    EXPECT_TRUE(exported(QStringLiteral("100_0001.TIF")));
    // The operator's place is kept: Space or Enter starts the next run.
    EXPECT_EQ(QApplication::focusWidget(), window->Command1);
}

// Escape during a run asks, and a yes ends the run before the next scan,
// keeping what was done; a no lets it run on.
TEST_F(IntakeWindowTest, EscapeAsksToStopAndAStoppedRunKeepsWhatWasDone) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "run on");
        // Each pass in a folder of its own, with two subfolders.
        const QString base = stop ? QStringLiteral("stopped") : QStringLiteral("runon");
        const QString k1 = base + QStringLiteral("/k1");
        const QString k2 = base + QStringLiteral("/k2");
        const QString number = stop ? QStringLiteral("2") : QStringLiteral("1");
        makeFolder(fixture.scans() + QLatin1Char('/') + k1);
        makeFolder(fixture.scans() + QLatin1Char('/') + k2);
        scan(k1 + QStringLiteral("/10%1_0001.TIF").arg(number));
        scan(k1 + QStringLiteral("/10%1_0002.TIF").arg(number));
        scan(k2 + QStringLiteral("/20%1_0001.TIF").arg(number));
        window->Dir1->setPath(fixture.scans() + QLatin1Char('/') + base);
        fixture.messages.clear();
        QStringList questions;
        window->setQuestionSink([&](const QString& question) {
            questions << question;
            return stop;
        });
        // Escape, pressed while the second folder is listed, arrives before its first scan.
        const auto escape = QObject::connect(
            window->File1->model(), &QAbstractItemModel::modelReset, window.get(), [&] {
                if (window->busy() && window->File1->path().endsWith(k2)) {
                    QCoreApplication::postEvent(
                        window->File1,
                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                }
            });
        const auto disconnect = qScopeGuard([&] { QObject::disconnect(escape); });

        window->Command1->click();

        EXPECT_EQ(questions, QStringList{"Stop after this scan?"});
        EXPECT_TRUE(exported(QStringLiteral("10%1_0001.TIF").arg(number)));
        EXPECT_TRUE(exported(QStringLiteral("10%1_0002.TIF").arg(number)));
        EXPECT_EQ(exported(QStringLiteral("20%1_0001.TIF").arg(number)), !stop);
        EXPECT_EQ(inScans(k2 + QStringLiteral("/20%1_0001.TIF").arg(number)), stop);
        if (stop) {
            ASSERT_EQ(fixture.messages.size(), 1u);
            const ShownMessage& message = fixture.messages.front();
            EXPECT_EQ(message.icon, QMessageBox::Warning);
            EXPECT_TRUE(message.main.contains(QStringLiteral("stopped on request")))
                << message.text.toStdString();
            EXPECT_TRUE(message.main.contains(k2 + QStringLiteral("/20%1_0001.TIF").arg(number)));
            EXPECT_TRUE(message.main.contains(QStringLiteral("2 scans were registered")))
                << message.text.toStdString();
        } else {
            EXPECT_TRUE(fixture.messages.empty());
        }
        EXPECT_FALSE(window->busy());
    }
    EXPECT_EQ(registered().size(), 5);
}

// The question is a real message box: it takes the operator's keys while
// the rest of the window waits, and Enter gives its preselected yes.
TEST_F(IntakeWindowTest, TheStopQuestionTakesKeysWhileTheWindowWaits) {
    scan(QStringLiteral("100_0001.TIF"));
    window->Dir1->setPath(fixture.scans());
    QString asked;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start();
    QCoreApplication::postEvent(window->File1,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));

    window->Command1->click();

    EXPECT_EQ(asked, QStringLiteral("Stop after this scan?"));
    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_TRUE(fixture.messages.front().main.startsWith(QStringLiteral("Failure 35:")))
        << fixture.messages.front().text.toStdString();
    EXPECT_TRUE(inScans(QStringLiteral("100_0001.TIF")));
    EXPECT_TRUE(registered().isEmpty());
}

} // namespace
