#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QWidget;

namespace oplever::window {

// True for the events a person causes: mouse, wheel, keys, touch, tablet,
// drag and drop, and input methods.
bool isUserInput(QEvent::Type type);

// True where `object` is `window` or lies inside it (its own windows too).
bool isInside(const QObject* object, const QObject* window);

// What a busy window offers the operator meanwhile.
struct BusyControls {
    QList<QWidget*> unavailable; // shown disabled while busy
    QList<QAction*> unavailableActions;
    std::function<void()> onEscape; // Escape pressed in the window
};

// While it lives, `window` is busy: `busy` is true and every user input aimed
// at the window is dropped before it arrives, so no handler starts while a
// run repaints the window; the controls that would start one look disabled.
// Escape is passed to `controls.onEscape`, and a dialog it opens takes input
// as usual. The window refuses to close while `busy` holds.
class BusyScope : public QObject {
  public:
    BusyScope(QObject& window, bool& busy, BusyControls controls = {});
    ~BusyScope() override;
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QObject& window_;
    bool& busy_;
    BusyControls controls_;
    QList<QPointer<QWidget>> disabled_;
    QList<QPointer<QAction>> disabledActions_;
    QPointer<QWidget> focus_; // where the focus was, given back after
};

} // namespace oplever::window
