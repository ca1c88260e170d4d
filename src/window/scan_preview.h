#pragma once

#include "intake/scan_check.h"
#include "window/scan_reader.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

class QLabel;

namespace oplever::window {

// Shows a picture scaled to fit, aspect kept, or a line of text instead.
class PictureView : public QWidget {
    Q_OBJECT

  public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    void setText(const QString& text);
    const QImage& picture() const { return picture_; }
    const QString& text() const { return text_; }
    // Where the picture lies in the view, as last painted; empty without one.
    QRect pictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    QImage scaled_; // picture_ at the size last painted
    QString text_;
};

// The preview of one scan, in a window of its own beside the main window:
// the scan reduced to fit, and under it what the intake would make of it.
// Reading the picture runs in a thread of its own; the texts show at once.
class ScanPreview : public QWidget {
    Q_OBJECT

  public:
    // The bound the scan is reduced to; the window scales that further.
    static constexpr QSize kReducedBound{1400, 1400};

    explicit ScanPreview(QWidget* parent = nullptr);
    ~ScanPreview() override;

    // Shows the scan at `path` in place of the one shown, judged by the
    // intake's checks with `checks`.
    void showScan(const QString& path, const intake::CheckSettings& checks);

    const QString& path() const { return path_; }
    // True while the picture or the checks' verdict are still to come.
    bool reading() const { return pending_ > 0; }

    PictureView* view = nullptr;
    QLabel* fileName = nullptr;
    QLabel* drawingName = nullptr;
    QLabel* pixels = nullptr;
    QLabel* resolution = nullptr;
    QLabel* pages = nullptr;
    QLabel* compression = nullptr;
    QLabel* fileSize = nullptr;
    QLabel* verdict = nullptr;

  signals:
    // The picture (or why there is none) and the verdict are on screen.
    void scanShown();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The checks and the picture, each in a thread of its own: decoding
    // the whole scan for the checks takes about as long as reading it.
    struct Reading {
        std::atomic_bool cancelled{false};
        std::thread checking;
        std::thread thread;
        void join();
    };

    void stopReading();
    void showVerdict(const intake::ScanCheck& check);
    void showPicture(const ReducedScan& scan);
    void oneLess();

    QString path_;
    std::unique_ptr<Reading> reading_;
    quint64 generation_ = 0; // which showScan the thread's answers belong to
    int pending_ = 0;
};

// The texts the preview shows for a scan, apart from its picture and verdict.
struct ScanTexts {
    QString fileName;
    QString drawingName;
    QString pixels;
    QString resolution;
    QString pages;
    QString compression;
    QString fileSize;
};
ScanTexts scanTexts(const QString& path);

} // namespace oplever::window
