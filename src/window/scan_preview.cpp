/*
 * Shows one scan in its own window: a reduced picture, its facts, and the verdict an intake run
 * would give it. showScan fills in the facts at once, then starts a picture thread and, where
 * checks are needed, a checking thread. The two threads share one PieceFeed, so the first page the
 * check decodes is handed to the picture reader. Each answer returns to the GUI thread through
 * post, tagged with a generation number that each new scan, failed start or close raises, so stale
 * answers are dropped. pending_ counts the answers still due, and the last one joins the threads
 * and emits scanShown.
 */
#include "window/scan_preview.h"

#include "common/thread_scratch.h"

#include "common/failure.h"
#include "common/translation.h"
#include "register/register.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

namespace oplever::window {

namespace {

// While a run holds the register, a verdict waiting for it looks again this often.
constexpr int kRegisterLookMs = 100;

QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Selectable and word-wrapped, so long reasons and details can be copied and stay within the
    // window's width.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    QPalette shade = palette();
    // The Mid colour fills the area around a fitted picture and behind the text.
    shade.setColor(QPalette::Window, shade.color(QPalette::Mid));
    setPalette(shade);
}

void PictureView::setPicture(const QImage& picture) {
    picture_ = picture;
    // The old scaled copy is dropped so the next paint scales the new picture afresh.
    scaled_ = QImage();
    text_.clear();
    update();
}

void PictureView::setText(const QString& text) {
    picture_ = QImage();
    scaled_ = QImage();
    text_ = text;
    update();
}

QRect PictureView::pictureRect() const {
    if (picture_.isNull()) {
        return {};
    }
    // Fitted inside the view and centred. A 1000×500 picture in a 400×400 view gives 400×200 at
    // (0, 100).
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text_);
        return;
    }
    const QRect target = pictureRect();
    // The scaled copy is kept until the target size changes, so a repaint without a resize reuses
    // it.
    if (scaled_.size() != target.size()) {
        // From the reduced picture, so a resize costs a few milliseconds.
        scaled_ = picture_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawImage(target.topLeft(), scaled_);
}

ScanPreview::ScanPreview(QWidget* parent) : QWidget(parent, Qt::Window) {
    // The main window's closing ends the program, whether or not this is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("Scan"));

    view = new PictureView(this);
    fileName = valueLabel(this);
    drawingName = valueLabel(this);
    pixels = valueLabel(this);
    resolution = valueLabel(this);
    pages = valueLabel(this);
    compression = valueLabel(this);
    fileSize = valueLabel(this);
    verdict = valueLabel(this);
    details = valueLabel(this);

    facts_ = new QFormLayout;
    facts_->addRow(tr("File:"), fileName);
    facts_->addRow(tr("Drawing name:"), drawingName);
    facts_->addRow(tr("Pixels:"), pixels);
    facts_->addRow(tr("Resolution:"), resolution);
    facts_->addRow(tr("Pages:"), pages);
    facts_->addRow(tr("Compression:"), compression);
    facts_->addRow(tr("File size:"), fileSize);
    facts_->addRow(tr("Checks:"), verdict);
    facts_->addRow(tr("Details:"), details);
    // Hidden until showDetails finds something to show.
    facts_->setRowVisible(details, false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addLayout(facts_);
    resize(520, 760);
}

ScanPreview::~ScanPreview() {
    // Joins the threads before any member is destroyed, so no thread or queued answer outlives the
    // widgets and the feed they use.
    stopReading();
}

void ScanPreview::Reading::join() {
    // A thread that never started is not joinable and is skipped.
    for (std::thread* running : {&checking, &picture}) {
        if (running->joinable()) {
            running->join();
        }
    }
}

void ScanPreview::stopReading() {
    if (reading_) {
        // Set before the join, so reads that check the flag can return early rather than read the
        // whole scan.
        reading_->cancelled = true;
        reading_->feed.end(); // a picture waiting for pieces reads on by itself
        reading_->join();
        reading_.reset();
    }
}

template <typename Work> bool ScanPreview::start(std::thread& thread, Work work) {
    try {
        // The thread owns a moved copy of the work and releases its thread scratch on the thread
        // itself once the work is done.
        thread = std::thread([work = std::move(work)]() mutable {
            work();
            releaseThreadScratch();
        });
        return true;
    } catch (const std::system_error& error) {
        stopReading();
        ++generation_; // answers sent before are dropped
        // No answer is due any more, so pending_ is cleared rather than counted down.
        pending_ = 0;
        verdict->setText(QString());
        view->setText(
            tr("The scan cannot be read now: %1.").arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
}

template <typename Show> void ScanPreview::post(quint64 generation, Show show) {
    // The destructor joins the threads first, so `this` outlives every answer sent.
    QMetaObject::invokeMethod(
        this,
        [this, generation, show = std::move(show)]() mutable {
            // An answer from an earlier scan, a failed start or a closed window carries an older
            // generation and does nothing.
            if (generation == generation_) {
                show();
            }
        },
        Qt::QueuedConnection);
}

void ScanPreview::showScan(const QString& path, const PreviewJudging& judging) {
    stopReading();
    path_ = path;
    judging_ = judging;
    // Raised before any thread starts, so every answer for this scan carries this value.
    const quint64 generation = ++generation_;
    // Two answers are due, the picture and the verdict. showPicture and showVerdict each count one
    // down, including when the verdict is shown right here on a failure.
    pending_ = 2;

    const ScanTexts texts = scanTexts(path);
    setWindowTitle(texts.fileName);
    fileName->setText(texts.fileName);
    drawingName->setText(texts.drawingName);
    pixels->setText(texts.pixels);
    resolution->setText(texts.resolution);
    pages->setText(texts.pages);
    compression->setText(texts.compression);
    fileSize->setText(texts.fileSize);
    verdict->setText(tr("checking…"));
    view->setText(tr("Reading…"));
    cutShort_ = texts.cutShort;
    pictureShown_ = false;
    pictureFailure_.clear();
    factsDetails_ = texts.details;
    verdictDetails_.clear();
    pictureDetails_.clear();
    showDetails();

    reading_ = std::make_unique<Reading>();
    // These pointers into reading_ stay valid until stopReading or oneLess joins the threads and
    // resets it.
    const std::atomic_bool* cancelled = &reading_->cancelled;
    PieceFeed* feed = &reading_->feed;
    const bool started = start(reading_->picture, [this, path, generation, cancelled, feed] {
        ReducedScan scan = readReducedScan(path, kReducedBound, cancelled, 0, feed);
        post(generation, [this, scan = std::move(scan)] { showPicture(scan); });
    });
    // Where the picture thread could not start, start has already reset reading_ and shown why, so
    // no judging follows.
    if (started) {
        judge();
    }
    // reading_ is still set here without a checking thread only where judge ended on this thread:
    // a lookup failure, an undecodable name or a registered scan. A failed start has already reset
    // reading_.
    if (reading_ && !reading_->checking.joinable()) {
        reading_->feed.end(); // no check decodes it: the picture does
    }
}

// The verdict as a run would give it: the name looked up here, the checks
// waited for in a thread, the content looked up here once they are done.
void ScanPreview::judge() {
    // Captured now, so each thread started here answers for this scan only.
    const quint64 generation = generation_;
    // Without a register, the scan gets its own checks only and no lookup.
    Register* reg = judging_.reg ? judging_.reg() : nullptr;
    intake::CheckSettings checks = judging_.checks;
    checks.cancelled = &reading_->cancelled;
    checks.firstPage = &reading_->feed;
    if (reg == nullptr) {
        start(reading_->checking, [this, path = path_, checks, generation] {
            const intake::ScanCheck check = intake::checkScan(path, checks);
            // Ended whether or not the check handed any piece, so the picture reader is not left
            // waiting.
            checks.firstPage->end();
            post(generation, [this, check] {
                showVerdict(checkAloneText(check), check.details, check.cutShort);
            });
        });
        return;
    }
    checks.fingerprint = reg->hasFingerprints();
    const QFileInfo scan(path_);
    // A one-file list, kept in reading_ because completeChecks takes it again once the checks are
    // done.
    reading_->files = FileList{scan.path(), {scan.fileName()}, {}, {}};
    auto plan = std::make_unique<intake::GroupPlan>();
    try {
        *plan = intake::lookUpGroup(*reg, reading_->files, 0, 1, checks);
    } catch (const Failure& failure) {
        const OperatorMessage message = operatorMessage(failure);
        showVerdict(tr("cannot be judged now: %1").arg(message.text), message.details, false);
        return;
    }
    // An empty plan is shown as the verdict for a name that gives no drawing name.
    if (plan->files.empty()) {
        showVerdict(undecodableVerdictText(), {}, false);
        return;
    }
    // The raw pointer stays valid after the move below, because reading_ then owns the plan and
    // the plan owns its checks.
    intake::ParallelChecks* checking = plan->checks.get();
    reading_->plan = std::move(plan);
    if (checking == nullptr) { // registered: nothing to check
        completeJudging();
        return;
    }
    start(reading_->checking, [this, checking, generation, feed = &reading_->feed] {
        checking->verdicts(); // no helpers for one scan: checked right here
        feed->end();
        post(generation, [this] { completeJudging(); });
    });
}

void ScanPreview::completeJudging() {
    if (reading_->checking.joinable()) {
        reading_->checking.join(); // it has sent its answer: a moment
    }
    // Looked up again here, because a run may have taken the register since judge.
    Register* reg = judging_.reg ? judging_.reg() : nullptr;
    if (reg == nullptr) {
        // A run holds the register: the content is looked up once it is done.
        const quint64 generation = generation_;
        // Retried every 100 ms while the register is held, and pending_ is not counted down
        // meanwhile. A new scan or a close raises the generation, which ends the retries.
        QTimer::singleShot(kRegisterLookMs, this, [this, generation] {
            if (generation == generation_) {
                completeJudging();
            }
        });
        return;
    }
    if (!QFileInfo::exists(path_)) {
        // A run took it in meanwhile: what was looked up before no longer holds.
        showVerdict(tr("no longer in its folder"), {}, false);
        return;
    }
    intake::GroupPlan& plan = *reading_->plan;
    try {
        intake::completeChecks(plan, *reg, reading_->files, nullptr, nullptr, judging_.batch);
    } catch (const Failure& failure) {
        const OperatorMessage message = operatorMessage(failure);
        showVerdict(tr("cannot be judged now: %1").arg(message.text), message.details, false);
        return;
    }
    // The plan's first file is the one scan listed in judge.
    const intake::PlannedFile& file = plan.files.front();
    showVerdict(plannedVerdictText(file), plannedVerdictDetails(file), file.cutShort);
}

void ScanPreview::showVerdict(const QString& text, const QString& found, bool cutShort) {
    verdict->setText(text);
    verdictDetails_ = found;
    // A cut-short verdict that arrives after the picture failed rewrites the picture's text in the
    // cut-short form; a picture already shown is left alone.
    if (cutShort && !cutShort_) {
        cutShort_ = true;
        if (!pictureShown_ && !pictureFailure_.isEmpty()) {
            view->setText(noPictureText(pictureFailure_, cutShort_));
        }
    }
    showDetails();
    oneLess();
}

void ScanPreview::showPicture(const ReducedScan& scan) {
    // A null image means the reader gave a reason instead of a picture.
    pictureShown_ = !scan.image.isNull();
    if (pictureShown_) {
        view->setPicture(scan.image);
    } else {
        // Kept so that a later cut-short verdict can reword the picture's text.
        pictureFailure_ = scan.reason;
        pictureDetails_ = scan.details;
        view->setText(noPictureText(scan.reason, cutShort_));
    }
    showDetails();
    oneLess();
}

void ScanPreview::showDetails() {
    QStringList lines;
    for (const QString* found : {&factsDetails_, &verdictDetails_, &pictureDetails_}) {
        // Repeats are dropped, so the same words from the facts, the check and the picture show
        // only once.
        if (!found->isEmpty() && !lines.contains(*found)) {
            lines << *found;
        }
    }
    details->setText(lines.join(QLatin1Char('\n')));
    facts_->setRowVisible(details, !lines.isEmpty());
}

void ScanPreview::oneLess() {
    // The last of the two answers joins the finished threads and frees the reading before
    // scanShown is emitted.
    if (--pending_ == 0) {
        if (reading_) {
            reading_->join();
            reading_.reset();
        }
        emit scanShown();
    }
}

void ScanPreview::closeEvent(QCloseEvent* event) {
    // Nothing to read for a window no one sees; answers on their way are dropped.
    stopReading();
    // Raised after the threads are joined, so answers they queued before stopping are dropped.
    ++generation_;
    pending_ = 0;
    QWidget::closeEvent(event);
}

void ScanPreview::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the window; Escape with a modifier goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace oplever::window
