/*
 * Makes a window busy for the life of a BusyScope. The constructor raises the caller's flag,
 * disables the listed controls and actions that are enabled, remembers the focus widget and
 * installs itself as an event filter on the whole application. eventFilter then drops every
 * user-input event aimed inside the window, except input to another modal dialog, and calls
 * onEscape on a plain, non-repeated Escape press. The destructor undoes this: it removes the
 * filter, re-enables only what it disabled and still exists, gives the focus back and clears the
 * flag.
 */
#include "window/busy_scope.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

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

// Walks up the QObject parent chain, so a dialog parented to the window counts as inside it; a
// null object gives false.
bool isInside(const QObject* object, const QObject* window) {
    for (; object != nullptr; object = object->parent()) {
        if (object == window) {
            return true;
        }
    }
    return false;
}

BusyScope::BusyScope(QObject& window, bool& busy, BusyControls controls)
    : window_(window), busy_(busy), controls_(std::move(controls)) {
    busy_ = true;
    focus_ = QApplication::focusWidget();
    // Only controls enabled now are disabled and remembered, so the destructor never enables one
    // that was already disabled before the scope began.
    for (QWidget* control : controls_.unavailable) {
        if (control->isEnabled()) {
            control->setEnabled(false);
            disabled_.append(control);
        }
    }
    for (QAction* action : controls_.unavailableActions) {
        if (action->isEnabled()) {
            action->setEnabled(false);
            disabledActions_.append(action);
        }
    }
    // On the application: input reaches a control through it first.
    QCoreApplication::instance()->installEventFilter(this);
}

BusyScope::~BusyScope() {
    QCoreApplication::instance()->removeEventFilter(this);
    for (const QPointer<QWidget>& control : disabled_) {
        if (control) {
            control->setEnabled(true);
        }
    }
    for (const QPointer<QAction>& action : disabledActions_) {
        if (action) {
            action->setEnabled(true);
        }
    }
    // A disabled control hands its focus on; the operator gets it back.
    if (focus_ && focus_->isEnabled() && focus_->isVisible()) {
        focus_->setFocus(Qt::OtherFocusReason);
    }
    busy_ = false;
}

bool BusyScope::eventFilter(QObject* watched, QEvent* event) {
    // Events that are not input, such as paints, timers and resizes, pass, so the window still
    // repaints during the run.
    if (!isUserInput(event->type()) || !isInside(watched, &window_)) {
        return QObject::eventFilter(watched, event);
    }
    // A question the window asks meanwhile is answered as usual.
    if (const QWidget* dialog = QApplication::activeModalWidget();
        dialog != nullptr && dialog != &window_ && isInside(watched, dialog)) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && controls_.onEscape) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            !key->isAutoRepeat()) {
            controls_.onEscape();
        }
    }
    // Returning true drops the event, including an Escape press after its callback has run.
    return true;
}

} // namespace oplever::window
