/*
 * Builds Oplever's window from the tables in window_layout.h. Each row of kControlPlaces makes one
 * control, gives it its caption and geometry, and stores it both in the matching Oplever member
 * and in a local array indexed by Control. After the loop, that array lets kTabOrder give the
 * listed controls strong focus and chain them with setTabOrder. Combo1 is parented to Frame1, so
 * Frame1 must already exist when Combo1's row is reached; the header's static_assert keeps the
 * rows in Control order, where Frame1 comes first.
 */
#include "window/window_layout.h"

#include "window/batch_box.h"
#include "window/caption_button.h"
#include "window/data_navigator.h"
#include "window/dir_list.h"
#include "window/drive_list.h"
#include "window/eliding_label.h"
#include "window/file_list.h"
#include "window/list_focus.h"
#include "window/oplever_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QMenuBar>
#include <QProgressBar>

namespace oplever::window {

namespace {

// The platform's default font with every attribute fixed, so a control inside
// the frame keeps it rather than inheriting the frame's caption font.
QFont defaultFontFor(const QWidget* widget) {
    // Marking every property as resolved makes the font count as explicitly set, so Qt does not
    // replace it with the font the parent frame passes down.
    QFont font = QApplication::font(widget);
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

// A fixed family at kFrameCaptionPointSize, with weight and style set explicitly rather than left
// to the defaults.
QFont frameCaptionFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(kFrameCaptionPointSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

} // namespace

void Oplever::createControls() {
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    Einde = menuBar()->addAction(QString::fromLatin1(kEindeCaption));

    // Every row's x and y are relative to this widget, except Combo1's, which are relative to
    // Frame1.
    auto* client = new QWidget(this);
    setCentralWidget(client);

    // Indexed by Control's value so that kTabOrder can find the widgets once the loop is done;
    // value-initialised to null.
    std::array<QWidget*, kControlPlaces.size()> made{};
    for (const ControlPlace& place : kControlPlaces) {
        const QString caption = QString::fromLatin1(place.caption);
        QWidget* widget = nullptr;
        switch (place.control) {
        case Control::Command2:
            widget = Command2 = new CaptionButton(caption, client);
            Command2->setEnabled(false); // until a batch is chosen
            break;
        case Control::Frame1:
            widget = Frame1 = new QGroupBox(caption, client);
            Frame1->setFont(frameCaptionFont());
            break;
        case Control::Combo1:
            // Frame1 is already set here because its row precedes Combo1's, so the table's 24,32
            // places the combo inside the frame.
            widget = Combo1 = new BatchBox(Frame1);
            // Without this the combo would show the frame's larger caption font.
            Combo1->setFont(defaultFontFor(Combo1));
            Combo1->setEditText(caption);
            break;
        case Control::Data1:
            widget = Data1 = new DataNavigator(client);
            Data1->setCaption(caption);
            break;
        case Control::ProgressBar1:
            widget = ProgressBar1 = new QProgressBar(client);
            ProgressBar1->setRange(0, 100);
            ProgressBar1->setValue(0);
            ProgressBar1->setTextVisible(false);
            break;
        case Control::Command1:
            widget = Command1 = new CaptionButton(caption, client);
            break;
        case Control::Dir1:
            widget = Dir1 = new DirListBox(client);
            break;
        case Control::File1:
            widget = File1 = new FileListBox(client);
            break;
        case Control::Drive1:
            widget = Drive1 = new DriveListBox(client);
            break;
        case Control::Label2:
            widget = Label2 = new ElidingLabel(caption, client);
            Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            break;
        case Control::Label1:
            widget = Label1 = new ElidingLabel(caption, client);
            Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            break;
        }
        // Each case above sets widget, so every Control value needs its own case.
        widget->setGeometry(place.x, place.y, place.width, place.height);
        made[static_cast<std::size_t>(place.control)] = widget;
    }

    // Neither is a default button: Enter presses the one with the focus (CaptionButton).
    for (QPushButton* button : {Command1, Command2}) {
        button->setAutoDefault(false);
    }
    QWidget* previous = nullptr;
    // Each widget gets StrongFocus and is chained after the previous one, so Tab goes Drive1,
    // File1, Dir1, Command1, Command2, Combo1.
    for (const Control control : kTabOrder) {
        QWidget* widget = made[static_cast<std::size_t>(control)];
        widget->setFocusPolicy(Qt::StrongFocus);
        if (previous != nullptr) {
            setTabOrder(previous, widget);
        }
        previous = widget;
    }

    // Made after the three lists exist, with the window as its parent.
    listFocus_ = new ListFocus({Drive1, Dir1, File1}, this);

    // kClientSize excludes the menu bar, so its hinted height is added: 473 plus that height.
    resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
}

} // namespace oplever::window
