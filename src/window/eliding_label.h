#pragma once

#include <QLabel>

namespace oplever::window {

// Label1 and Label2: a label of one line whose text, where wider than the
// label, is shown with its middle left out ("…"), so that both the start and
// the end of a long file or folder name stay readable; a sentence loses its
// end instead, so that it reads from its start. text() stays whole, and the
// whole text shows as the label's tooltip while part of it is left out.
class ElidingLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    // Where a text too wide loses its part: Qt::ElideMiddle for names (the
    // default), Qt::ElideRight for a sentence.
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return elideMode_; }

    // The text as painted: whole, or with part of it left out to fit.
    QString shownText() const;
    // The room the text is painted in.
    QRect textRoom() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::TextElideMode elideMode_ = Qt::ElideMiddle;
};

} // namespace oplever::window
