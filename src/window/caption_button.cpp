#include "window/caption_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace oplever::window {

namespace {
constexpr int kCaptionFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
} // namespace

CaptionButton::CaptionButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

QRect CaptionButton::captionRoom(const QStyleOptionButton& option) const {
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QSize CaptionButton::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = captionRoom(option);
    if (room.width() <= 0) {
        return QPushButton::sizeHint(); // not placed yet: the caption on one line
    }
    const QSize caption = fontMetrics().boundingRect(room, kCaptionFlags, text()).size();
    return size() - room.size() + caption;
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option); // the button without its caption
    QRect room = captionRoom(option);
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        room.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    painter.drawItemText(room, kCaptionFlags, option.palette, isEnabled(), caption,
                         QPalette::ButtonText);
}

} // namespace oplever::window
