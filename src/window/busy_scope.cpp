#include "window/busy_scope.h"

#include <QCoreApplication>

namespace oplever::window {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool isInside(const QObject* object, const QObject* window) {
    for (; object != nullptr; object = object->parent()) {
        if (object == window) {
            return true;
        }
    }
    return false;
}

BusyScope::BusyScope(QObject& window, bool& busy) : window_(window), busy_(busy) {
    busy_ = true;
    // On the application: input reaches a control through it first.
    QCoreApplication::instance()->installEventFilter(this);
}

BusyScope::~BusyScope() {
    QCoreApplication::instance()->removeEventFilter(this);
    busy_ = false;
}

bool BusyScope::eventFilter(QObject* watched, QEvent* event) {
    if (isUserInput(event->type()) && isInside(watched, &window_)) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace oplever::window
