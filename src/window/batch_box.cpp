#include "window/batch_box.h"
#include "window/eliding_label.h"

#include "window/oplever_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace oplever::window {

namespace {

// The box's edit. A combo box takes a typed text that equals one of its items
// as a choice of that item when the typing ends (Enter, or the focus leaving
// the box). Here every keystroke sets the batch already and typing is never a
// choice, so the edit does not announce the end of typing to anyone.
class TypingEdit : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            const QSignalBlocker quiet(this);
            QLineEdit::keyPressEvent(event);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override {
        const QSignalBlocker quiet(this);
        QLineEdit::focusOutEvent(event);
    }
};

} // namespace

QString deliveryCaption(const QString& batch) {
    return QStringLiteral("Opleveren Batch ") + batch;
}

BatchBox::BatchBox(QWidget* parent) : QComboBox(parent) {
    setLineEdit(new TypingEdit(this));
    setInsertPolicy(QComboBox::NoInsert); // a typed batch is not added to the list
    setCompleter(nullptr);                // what is typed is the batch, never a completed item
    // With the end of typing silent, the box activates an item only when the
    // user takes it from the list.
    connect(this, &QComboBox::activated, this, &BatchBox::chosen);
}

// The window's rules for the box: every change of its text is the batch at
// once; only a choice from the list enables Command2. From then on Command2
// names whatever the box holds, the batch a press writes.

void Oplever::Combo1_Change() {
    state_.batch = Combo1->currentText();
    if (Command2->isEnabled()) {
        Command2->setText(deliveryCaption(state_.batch));
    }
    showTargetBatch();
}

void Oplever::showTargetBatch() {
    // An empty text names no batch; a run refuses it anyway.
    const bool another = !state_.batch.isEmpty() && state_.batch != state_.startBatch;
    Label2->setElideMode(Qt::ElideRight);
    Label2->setText(another ? tr("Taking in into batch %1").arg(state_.batch) : QString());
}

void Oplever::Combo1_Click() {
    state_.batch = Combo1->currentText();
    Command2->setEnabled(true);
    Command2->setText(deliveryCaption(state_.batch));
}

} // namespace oplever::window
