#pragma once

#include <QEvent>
#include <QObject>

namespace oplever::window {

// True for the events a person causes: mouse, wheel, keys, touch, tablet,
// drag and drop, and input methods.
bool isUserInput(QEvent::Type type);

// True where `object` is `window` or lies inside it (its own windows too).
bool isInside(const QObject* object, const QObject* window);

// While it lives, `window` is busy: `busy` is true and every user input aimed
// at the window is dropped before it arrives, so no handler starts while a
// run repaints the window. The window refuses to close while `busy` holds.
class BusyScope : public QObject {
  public:
    BusyScope(QObject& window, bool& busy);
    ~BusyScope() override;
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QObject& window_;
    bool& busy_;
};

} // namespace oplever::window
