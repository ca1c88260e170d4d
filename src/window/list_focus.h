#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace oplever::window {

// Shows which list has the focus: a focus frame drawn just around it, outside
// its place, so the list keeps its place and size and draws as before. Only
// the lists given get the frame; with the focus anywhere else it is hidden.
class ListFocus : public QObject {
    Q_OBJECT

  public:
    explicit ListFocus(const QList<QWidget*>& lists, QObject* parent = nullptr);
    ~ListFocus() override;

  private:
    void follow(QWidget* focus);

    QList<QPointer<QWidget>> lists_; // the window may take them down first
    QPointer<QFocusFrame> frame_;
};

} // namespace oplever::window
