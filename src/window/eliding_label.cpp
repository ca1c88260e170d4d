#include "window/eliding_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace oplever::window {

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // File and folder names are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QRect ElidingLabel::textRoom() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    update();
}

QString ElidingLabel::shownText() const {
    return fontMetrics().elidedText(text(), elideMode_, textRoom().width());
}

bool ElidingLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Asked for only when shown: the whole text where part of it is left out.
        setToolTip(shownText() == text() ? QString() : text());
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRoom(),
                          int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

} // namespace oplever::window
