#include "window/scan_preview.h"

#include "common/failure.h"
#include "common/language.h"
#include "common/translation.h"
#include "intake/intake.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <system_error>

namespace oplever::window {

namespace {

const QString kNone = QStringLiteral("–");

QString number(double value) {
    return QString::number(value, 'g', 6);
}

QString resolutionText(const intake::ScanFacts& facts) {
    if (facts.xResolution <= 0 && facts.yResolution <= 0) {
        return WindowText::tr("not given");
    }
    QString text =
        facts.xResolution == facts.yResolution
            ? number(facts.xResolution)
            : number(facts.xResolution) + QStringLiteral(" × ") + number(facts.yResolution);
    return text + QLatin1Char(' ') +
           (facts.resolutionUnit.isEmpty() ? WindowText::tr("(no unit)") : facts.resolutionUnit);
}

QString verdictText(const intake::ScanCheck& check) {
    if (check.verdict == intake::ScanVerdict::Sound) {
        return check.note.isEmpty() ? WindowText::tr("sound")
                                    : WindowText::tr("sound (note: %1)").arg(check.note);
    }
    if (!check.reason.isEmpty()) {
        return check.reason;
    }
    return check.verdict == intake::ScanVerdict::Unsettled ? WindowText::tr("still being written")
                                                           : WindowText::tr("not a sound scan");
}

QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

ScanTexts scanTexts(const QString& path) {
    ScanTexts texts;
    texts.fileName = QFileInfo(path).fileName();
    try {
        const intake::DecodedName decoded = intake::ontleed_tiffnaam(texts.fileName);
        texts.drawingName = decoded.tekeningnaam;
        // As the record gets it: WTD wins over BIJLAGE.
        if (decoded.wtd) {
            texts.drawingName += QStringLiteral(" (WTD)");
        } else if (decoded.bijlage) {
            texts.drawingName += QStringLiteral(" (BIJLAGE)");
        }
    } catch (const Failure& failure) {
        texts.drawingName = failure.text();
    }
    const std::optional<intake::ScanFacts> facts = intake::describeScan(path);
    if (!facts) {
        texts.pixels = WindowText::tr("cannot be read as a TIFF file");
        texts.resolution = texts.pages = texts.compression = kNone;
        const QFileInfo info(path);
        texts.fileSize = info.exists() ? numbersLocale().formattedDataSize(info.size()) : kNone;
        return texts;
    }
    const int bits = facts->bitsPerSample * facts->samplesPerPixel;
    texts.pixels = WindowText::tr("%1 × %2, %n bit(s) per pixel", nullptr, bits)
                       .arg(facts->width)
                       .arg(facts->length);
    texts.resolution = resolutionText(*facts);
    texts.pages = QString::number(facts->pages);
    texts.compression = facts->compression.isEmpty() ? kNone : facts->compression;
    texts.fileSize = WindowText::tr("%1 (%2 bytes)")
                         .arg(numbersLocale().formattedDataSize(facts->fileSize),
                              numbersLocale().toString(facts->fileSize));
    return texts;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, shade.color(QPalette::Mid));
    setPalette(shade);
}

void PictureView::setPicture(const QImage& picture) {
    picture_ = picture;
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

    auto* facts = new QFormLayout;
    facts->addRow(tr("File:"), fileName);
    facts->addRow(tr("Drawing name:"), drawingName);
    facts->addRow(tr("Pixels:"), pixels);
    facts->addRow(tr("Resolution:"), resolution);
    facts->addRow(tr("Pages:"), pages);
    facts->addRow(tr("Compression:"), compression);
    facts->addRow(tr("File size:"), fileSize);
    facts->addRow(tr("Checks:"), verdict);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addLayout(facts);
    resize(520, 760);
}

ScanPreview::~ScanPreview() {
    stopReading();
}

void ScanPreview::Reading::join() {
    for (std::thread* running : {&checking, &thread}) {
        if (running->joinable()) {
            running->join();
        }
    }
}

void ScanPreview::stopReading() {
    if (reading_) {
        reading_->cancelled = true;
        reading_->join();
        reading_.reset();
    }
}

void ScanPreview::showScan(const QString& path, const intake::CheckSettings& checks) {
    stopReading();
    path_ = path;
    const quint64 generation = ++generation_;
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

    reading_ = std::make_unique<Reading>();
    const std::atomic_bool* cancelled = &reading_->cancelled;
    intake::CheckSettings stoppable = checks;
    stoppable.cancelled = cancelled;
    try {
        // Answers are queued to this window's thread; the destructor joins
        // these threads first, so `this` outlives every answer sent.
        reading_->checking = std::thread([this, path, stoppable, generation] {
            const intake::ScanCheck check = intake::checkScan(path, stoppable);
            QMetaObject::invokeMethod(
                this,
                [this, generation, check] {
                    if (generation == generation_) {
                        showVerdict(check);
                    }
                },
                Qt::QueuedConnection);
        });
        reading_->thread = std::thread([this, path, generation, cancelled] {
            ReducedScan scan = readReducedScan(path, kReducedBound, cancelled);
            QMetaObject::invokeMethod(
                this,
                [this, generation, scan = std::move(scan)] {
                    if (generation == generation_) {
                        showPicture(scan);
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error& error) {
        reading_->cancelled = true;
        reading_->join();
        reading_.reset();
        ++generation_; // an answer the check sent before is dropped
        pending_ = 0;
        verdict->setText(QString());
        view->setText(
            tr("The scan cannot be read now: %1.").arg(QString::fromLocal8Bit(error.what())));
    }
}

void ScanPreview::showVerdict(const intake::ScanCheck& check) {
    verdict->setText(verdictText(check));
    oneLess();
}

void ScanPreview::showPicture(const ReducedScan& scan) {
    if (scan.image.isNull()) {
        view->setText(tr("The picture cannot be shown: %1.").arg(scan.reason));
    } else {
        view->setPicture(scan.image);
    }
    oneLess();
}

void ScanPreview::oneLess() {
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
    ++generation_;
    pending_ = 0;
    QWidget::closeEvent(event);
}

void ScanPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace oplever::window
