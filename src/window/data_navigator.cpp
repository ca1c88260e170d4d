/*
 * Builds a boxed row of four narrow mark buttons around a centred label, and keeps a tooltip
 * describing the query held. Each setter stores its value and calls describe, which rewrites the
 * tooltip from the database name, the record source and, once holdResult has given one, the row
 * count. refresh forgets that count. The buttons take no focus, and nothing here connects their
 * clicks.
 */
#include "window/data_navigator.h"

#include "common/translation.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace oplever::window {

namespace {

enum class Mark { First, Previous, Next, Last };

// A narrow button of the navigator: a plain bevel with the classic mark, a
// triangle, with a bar at its end for first and last. Narrow enough that the
// caption between the four of them shows whole in the default font.
constexpr int kMarkButtonWidth = 9;

class MarkButton : public QAbstractButton {
  public:
    // The width is fixed and the height expands, so each button takes the row's full height and
    // the label takes the width left over. NoFocus keeps the buttons out of the tab order.
    MarkButton(Mark mark, QWidget* parent) : QAbstractButton(parent), mark_(mark) {
        setFixedWidth(kMarkButtonWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return QSize(kMarkButtonWidth, 21); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        painter.drawPrimitive(QStyle::PE_PanelButtonCommand, option);

        const bool left = mark_ == Mark::First || mark_ == Mark::Previous;
        const bool bar = mark_ == Mark::First || mark_ == Mark::Last;
        const int half = 3;
        // While pressed, the mark moves one pixel down and right along with the sunken bevel.
        const QPoint centre = rect().center() + (isDown() ? QPoint(1, 1) : QPoint());
        // With the centre at x 4, Next has its tip at 6 and its base at 3, a triangle pointing
        // right. Last has its tip at 5, its base at 2 and its bar at 7.
        const int tip = centre.x() + (left ? -1 : 1) * (bar ? 1 : 2);
        const int base = tip + (left ? half : -half);
        // A disabled button draws its mark in the Disabled colour group.
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::ButtonText);
        // Without antialiasing, the few-pixel triangle keeps hard edges.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(ink);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygon({QPoint(tip, centre.y()), QPoint(base, centre.y() - half),
                                      QPoint(base, centre.y() + half)}));
        if (bar) {
            const int x = left ? tip - 2 : tip + 2;
            painter.drawLine(x, centre.y() - half, x, centre.y() + half);
        }
    }

  private:
    Mark mark_;
};

} // namespace

DataNavigator::DataNavigator(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);

    first_ = new MarkButton(Mark::First, this);
    previous_ = new MarkButton(Mark::Previous, this);
    caption_ = new QLabel(this);
    caption_->setAlignment(Qt::AlignCenter);
    // An Ignored horizontal policy lets the label shrink below its text's width instead of
    // widening the navigator.
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    next_ = new MarkButton(Mark::Next, this);
    last_ = new MarkButton(Mark::Last, this);

    auto* row = new QHBoxLayout(this);
    // A margin of 1 keeps the buttons inside the one-pixel box line.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    row->addWidget(first_);
    row->addWidget(previous_);
    row->addWidget(caption_, 1);
    row->addWidget(next_);
    row->addWidget(last_);
    describe();
}

QString DataNavigator::caption() const {
    return caption_->text();
}

void DataNavigator::setCaption(const QString& caption) {
    caption_->setText(caption);
}

void DataNavigator::setDatabaseName(const QString& name) {
    databaseName_ = name;
    describe();
}

void DataNavigator::setRecordSource(const QString& source) {
    recordSource_ = source;
    describe();
}

void DataNavigator::refresh() {
    // After a refresh the tooltip keeps only the name and source lines.
    recordCount_.reset();
    describe();
}

void DataNavigator::holdResult(qint64 rows) {
    recordCount_ = rows;
    describe();
}

void DataNavigator::describe() {
    // With no database name the tooltip is empty, whatever source or count is held.
    if (databaseName_.isEmpty()) {
        setToolTip(QString());
        return;
    }
    QString text = QStringLiteral("%1\n%2").arg(databaseName_, recordSource_);
    if (recordCount_) {
        // The third line appears only once a count is held, and the count picks the plural form of
        // the translated text.
        text += QLatin1Char('\n') + tr("%n record(s)", nullptr, countOf(*recordCount_));
    }
    setToolTip(text);
}

} // namespace oplever::window
