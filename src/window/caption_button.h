#pragma once

#include <QFont>
#include <QList>
#include <QPushButton>
#include <QRectF>
#include <QStringList>

#include <memory>

class QKeyEvent;
class QPainter;
class QStyleOptionButton;
class QTextLayout;

namespace oplever::window {

// A caption laid out in a room, as a command button shows it: wrapped onto
// lines at spaces, and anywhere inside a word wider than the room; each line
// centred, the lines together centred in the room. Where the lines do not fit
// the room's height in the font given, the font shrinks in steps until they
// do: the caption is never cut. A "&" marks a mnemonic as in a button's text.
class CaptionLayout {
  public:
    CaptionLayout(const QString& caption, const QFont& font, const QRectF& room,
                  bool underlineMnemonic);
    CaptionLayout(CaptionLayout&&) noexcept;
    CaptionLayout& operator=(CaptionLayout&&) noexcept;
    ~CaptionLayout();

    // The font the lines are in: the one given, or a smaller one that fits.
    const QFont& font() const { return font_; }
    // False only where not even the smallest font fits the room.
    bool fits() const { return fits_; }
    // Each line's text, spaces at its end included; together the caption shown.
    QStringList lines() const;
    // Where each line's text stands.
    QList<QRectF> lineRects() const;
    // Where the lines together stand.
    QRectF boundingRect() const;

    // Draws the lines with the painter's pen, moved by `offset`.
    void draw(QPainter& painter, const QPointF& offset = {}) const;

  private:
    bool layOut();

    std::unique_ptr<QTextLayout> layout_;
    QRectF room_;
    QFont font_;
    QPointF origin_;
    bool fits_ = false;
};

// Command1 and Command2: a command button whose caption wraps onto more lines
// where one line is too narrow, as classic command buttons do. The buttons are
// tall and narrow, and "Opleveren Batch 07" is wider than they are.
class CaptionButton : public QPushButton {
    Q_OBJECT

  public:
    explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);

    // The size that shows the whole caption, wrapped at the button's width.
    QSize sizeHint() const override;

    // The room the caption has: the button's contents, inside its bevel.
    QRect captionRoom() const;
    // The caption as the button paints it now.
    CaptionLayout captionLayout() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Enter and Return press the button that has the focus, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QRect captionRoom(const QStyleOptionButton& option) const;
    CaptionLayout captionLayout(const QStyleOptionButton& option) const;
};

} // namespace oplever::window
