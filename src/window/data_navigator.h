#pragma once

#include <QFrame>
#include <QString>
#include <optional>

class QLabel;
class QAbstractButton;

namespace oplever::window {

// Data1: a small data navigator (first, previous, caption, next, last) that
// holds the latest delivery query: where it ran, what it asked and how many
// rows came back. No control is bound to it, so its buttons change nothing.
class DataNavigator : public QFrame {
    Q_OBJECT

  public:
    explicit DataNavigator(QWidget* parent = nullptr);

    QString caption() const;
    void setCaption(const QString& caption);

    const QString& databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name);
    const QString& recordSource() const { return recordSource_; }
    void setRecordSource(const QString& source);

    // Drops the result held; with no database name there is nothing to open.
    void refresh();
    // Holds the row count of the query just run.
    void holdResult(qint64 rows);
    std::optional<qint64> recordCount() const { return recordCount_; }

    QAbstractButton* firstButton() const { return first_; }
    QAbstractButton* previousButton() const { return previous_; }
    QAbstractButton* nextButton() const { return next_; }
    QAbstractButton* lastButton() const { return last_; }

  private:
    void describe();

    QAbstractButton* first_;
    QAbstractButton* previous_;
    QLabel* caption_;
    QAbstractButton* next_;
    QAbstractButton* last_;
    QString databaseName_;
    QString recordSource_;
    std::optional<qint64> recordCount_;
};

} // namespace oplever::window
