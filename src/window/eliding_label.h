#pragma once

#include <QLabel>

namespace oplever::window {

// Label1 and Label2: a label of one line whose text, where wider than the
// label, is shown with its middle left out ("…"), so that both the start and
// the end of a long file or folder name stay readable. text() stays whole, and
// the whole text shows as the label's tooltip while its middle is left out.
class ElidingLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    // The text as painted: whole, or with its middle left out to fit.
    QString shownText() const;
    // The room the text is painted in.
    QRect textRoom() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace oplever::window
