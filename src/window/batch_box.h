#pragma once

#include <QComboBox>

#include <limits>

namespace oplever::window {

// The length of the largest batch number the register counts to; the box
// takes longer texts too, typed or stored.
inline constexpr int kLongestBatchNumber = std::numeric_limits<qint64>::digits10 + 1;

// Command2's caption once a batch is chosen from the box, naming `batch`, what
// the box holds; fixed in every language.
QString deliveryCaption(const QString& batch);

// Combo1: the batch box, an editable text with a drop-down list of batch
// numbers. Its text is whatever the user types or takes from the list; only
// taking an item from the list is a choice.
class BatchBox : public QComboBox {
    Q_OBJECT

  public:
    explicit BatchBox(QWidget* parent = nullptr);

  signals:
    // The user took an item from the list (Combo1's Click): clicked it, or
    // took it with Enter after moving to it with the arrow keys in the open
    // list, or stepped to it with the arrow keys or the wheel on the closed
    // box. The text holds the item by then. Typing never raises it, not even
    // a typed text that equals an item once the typing ends.
    void chosen();
};

} // namespace oplever::window
