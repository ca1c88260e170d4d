#include "window/list_focus.h"

#include <QApplication>
#include <QFocusFrame>

namespace oplever::window {

ListFocus::ListFocus(const QList<QWidget*>& lists, QObject* parent)
    : QObject(parent), lists_(lists.begin(), lists.end()) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
}

ListFocus::~ListFocus() {
    delete frame_; // it lives beside the lists, which may outlive this
}

void ListFocus::follow(QWidget* focus) {
    QWidget* list = nullptr;
    for (QWidget* candidate : lists_) {
        // A list's own parts (a drop-down's edit, a view's editor) count as the list.
        if (candidate != nullptr && focus != nullptr &&
            (focus == candidate || candidate->isAncestorOf(focus))) {
            list = candidate;
        }
    }
    if (list == nullptr) {
        if (frame_) {
            frame_->setWidget(nullptr); // hides it
        }
        return;
    }
    if (!frame_) {
        frame_ = new QFocusFrame(list);
    }
    frame_->setWidget(list);
    frame_->show();
}

} // namespace oplever::window
