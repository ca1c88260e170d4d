#pragma once

#include "common/folder_listing.h"
#include "intake/plan.h"
#include "intake/scan_check.h"
#include "window/piece_feed.h"
#include "window/preview_texts.h"
#include "window/scan_reader.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QFormLayout;
class QLabel;

namespace oplever {
class Register;
} // namespace oplever

namespace oplever::window {

// What the preview judges a scan by: the intake's checks and, where the
// window has its register open, that register, so that the verdict is the
// one a run (and `check`) would give.
struct PreviewJudging {
    intake::CheckSettings checks;
    QString batch; // the batch a run would fill, named in a duplicate's reason
    // The window's register while it is open and no run uses it; null
    // otherwise. Asked on the window's thread, each time it is needed.
    std::function<Register*()> reg;
};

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
// The picture and the checks each run in a thread of its own; the texts
// show at once. The register is used on the window's thread only.
class ScanPreview : public QWidget {
    Q_OBJECT

  public:
    // The bound the scan is reduced to; the window scales that further.
    static constexpr QSize kReducedBound{1400, 1400};

    explicit ScanPreview(QWidget* parent = nullptr);
    ~ScanPreview() override;

    // Shows the scan at `path` in place of the one shown, judged as
    // `judging` says.
    void showScan(const QString& path, const PreviewJudging& judging);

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
    // libtiff's own words behind what the texts above say; hidden without any.
    QLabel* details = nullptr;

  signals:
    // The picture (or why there is none) and the verdict are on screen.
    void scanShown();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The checks and the picture, each in a thread of its own. The deep
    // check hands the first page's pieces to the picture through `feed`, so
    // that page is decoded once.
    struct Reading {
        ~Reading() { join(); }
        std::atomic_bool cancelled{false};
        PieceFeed feed;
        std::thread checking;
        std::thread picture;
        FileList files;                          // the scan alone, as the planner takes it
        std::unique_ptr<intake::GroupPlan> plan; // its lookup, while its checks run
        void join();
    };

    void stopReading();
    void judge();
    void completeJudging();
    // Runs `work` in `thread`; false (the reading stopped, the reason shown)
    // where no thread is to be had.
    template <typename Work> bool start(std::thread& thread, Work work);
    // Has `show` run on the window's thread, unless another scan is shown by then.
    template <typename Show> void post(quint64 generation, Show show);
    void showVerdict(const QString& text, const QString& details, bool cutShort);
    void showPicture(const ReducedScan& scan);
    void showDetails();
    void oneLess();

    QString path_;
    PreviewJudging judging_;
    std::unique_ptr<Reading> reading_;
    quint64 generation_ = 0; // which showScan the thread's answers belong to
    int pending_ = 0;
    QFormLayout* facts_ = nullptr;
    // What the facts, the verdict and the picture found, for the texts that
    // depend on more than one of them.
    bool cutShort_ = false;
    bool pictureShown_ = false;
    QString pictureFailure_;
    QString factsDetails_;
    QString verdictDetails_;
    QString pictureDetails_;
};

} // namespace oplever::window
