/*
 * Lays out a button caption with QTextLayout, wrapping it to the room's width and shrinking the
 * font until the lines fit, and paints it in place of the style's one-line text. CaptionLayout
 * strips the & marks, underlines the mnemonic where asked, then repeats layOut with ever smaller
 * fonts until it fits or shrink gives up. CaptionButton takes its room from the style's contents
 * rectangle and builds a fresh CaptionLayout for each sizeHint and paint. It draws the bevel with
 * the text emptied, then the caption, and turns Enter and Return into a click.
 */
#include "window/caption_button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

#include <cmath>

namespace oplever::window {

namespace {

// The smallest font a caption shrinks to; below it the lines overflow the room.
constexpr qreal kSmallestPointSize = 1.0;
constexpr int kSmallestPixelSize = 1;
constexpr qreal kPointStep = 0.5;

// The next smaller font, or false where `font` is the smallest already.
bool shrink(QFont& font) {
    // A font set in pixels reports a point size of -1 and falls through to the pixel branch.
    // Points shrink by 0.5 and are clamped at 1.0, so 1.3 becomes 1.0, and the next call returns
    // false.
    if (font.pointSizeF() > 0) {
        if (font.pointSizeF() <= kSmallestPointSize) {
            return false;
        }
        font.setPointSizeF(std::max(kSmallestPointSize, font.pointSizeF() - kPointStep));
        return true;
    }
    if (font.pixelSize() <= kSmallestPixelSize) {
        return false;
    }
    font.setPixelSize(font.pixelSize() - 1);
    return true;
}

// The caption as shown: "&&" gives "&", a single "&" marks the next character
// (at `mnemonic`, -1 where there is none).
QString withoutMarks(const QString& caption, int& mnemonic) {
    QString shown;
    mnemonic = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // A trailing single & is dropped, so "Go&" shows "Go".
            if (++i == caption.size()) {
                break;
            }
            // Only the first single mark counts, and "&&" skips it and adds one "&": "A&&B &Cd"
            // shows "A&B Cd" with the mnemonic at 4.
            if (caption[i] != QLatin1Char('&') && mnemonic < 0) {
                mnemonic = int(shown.size());
            }
        }
        shown += caption[i];
    }
    return shown;
}

} // namespace

CaptionLayout::CaptionLayout(const QString& caption, const QFont& font, const QRectF& room,
                             bool underlineMnemonic)
    : room_(room), font_(font) {
    int mnemonic = -1;
    layout_ = std::make_unique<QTextLayout>(withoutMarks(caption, mnemonic));
    if (underlineMnemonic && mnemonic >= 0) {
        QTextLayout::FormatRange underline;
        underline.start = mnemonic;
        underline.length = 1;
        underline.format.setFontUnderline(true);
        layout_->setFormats({underline});
    }
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    // Each pass lays out the whole text again in the current font. The loop ends at the first fit,
    // or once the smallest font is reached with fits_ left false.
    while (!layOut() && shrink(font_)) {
    }
}

CaptionLayout::CaptionLayout(CaptionLayout&&) noexcept = default;
CaptionLayout& CaptionLayout::operator=(CaptionLayout&&) noexcept = default;
CaptionLayout::~CaptionLayout() = default;

bool CaptionLayout::layOut() {
    layout_->setFont(font_);
    layout_->beginLayout();
    qreal height = 0;
    bool narrowEnough = true;
    // createLine returns an invalid line once all the text is placed. Each line gets the full room
    // width and is stacked below the last, at a position relative to origin_.
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(room_.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
        // Only a single character wider than the room makes a line wider.
        narrowEnough = narrowEnough && line.naturalTextWidth() <= room_.width();
    }
    layout_->endLayout();
    fits_ = narrowEnough && height <= room_.height();
    // Centred; a caption that cannot fit at all shows its start.
    origin_ =
        QPointF(room_.left(), room_.top() + std::max<qreal>(0, (room_.height() - height) / 2));
    return fits_;
}

QStringList CaptionLayout::lines() const {
    QStringList texts;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        texts << layout_->text().mid(line.textStart(), line.textLength());
    }
    return texts;
}

QList<QRectF> CaptionLayout::lineRects() const {
    QList<QRectF> rects;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        rects << layout_->lineAt(i).naturalTextRect().translated(origin_);
    }
    return rects;
}

QRectF CaptionLayout::boundingRect() const {
    QRectF all;
    for (const QRectF& rect : lineRects()) {
        all = all.united(rect);
    }
    return all;
}

void CaptionLayout::draw(QPainter& painter, const QPointF& offset) const {
    layout_->draw(&painter, origin_ + offset);
}

CaptionButton::CaptionButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

QRect CaptionButton::captionRoom(const QStyleOptionButton& option) const {
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QRect CaptionButton::captionRoom() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return captionRoom(option);
}

CaptionLayout CaptionButton::captionLayout(const QStyleOptionButton& option) const {
    return CaptionLayout(text(), font(), captionRoom(option),
                         style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) != 0);
}

CaptionLayout CaptionButton::captionLayout() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return captionLayout(option);
}

QSize CaptionButton::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = captionRoom(option);
    if (room.width() <= 0) {
        return QPushButton::sizeHint(); // not placed yet: the caption on one line
    }
    const QSizeF caption = captionLayout(option).boundingRect().size();
    // The frame (the size minus the room) plus the caption's box, rounded up: an 80x40 button with
    // a 70x30 room and a 50.2x28 caption gives 61x38. The frame is measured at the button's
    // current size.
    return size() - room.size() +
           QSize(int(std::ceil(caption.width())), int(std::ceil(caption.height())));
}

void CaptionButton::keyPressEvent(QKeyEvent* event) {
    // Not by making the button auto-default: a style may then draw it as the
    // window's default button and give its caption less room.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, which is masked off. Any other modifier, such as Shift,
    // leaves the key to QPushButton.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) { // a held key starts one run, not many
            click();
        }
        // Auto-repeats are accepted too, so they do not travel on to the parent widget.
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const CaptionLayout caption = captionLayout(option);
    // The style draws the bevel and focus frame without its single-line text. The layout built
    // just above still holds the caption.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option); // the button without its caption
    QPointF shift;
    // The caption moves by the style's own shift while the button is pressed or checked, as the
    // style's text would.
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        shift = QPointF(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                        style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    // CaptionLayout::draw paints with the painter's pen, so it needs the ButtonText brush from the
    // palette.
    painter.setPen(QPen(option.palette.brush(QPalette::ButtonText), painter.pen().widthF()));
    caption.draw(painter, shift);
}

} // namespace oplever::window
