#pragma once

#include <QPushButton>

class QStyleOptionButton;

namespace oplever::window {

// Command1 and Command2: a command button whose caption wraps onto more lines
// where one line is too narrow, as classic command buttons do. The buttons are
// tall and narrow, and "Opleveren Batch 07" is wider than they are.
class CaptionButton : public QPushButton {
    Q_OBJECT

  public:
    explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);

    // The size that shows the whole caption, wrapped at the button's width.
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect captionRoom(const QStyleOptionButton& option) const;
};

} // namespace oplever::window
