/*
 * Turns a scan's file, its intake facts and its planned or checked verdict into the strings the
 * preview window shows, each through WindowText::tr. scanTexts reads the name and the facts
 * itself, and falls back to the structure's quick check where the facts cannot be read. The
 * verdict helpers only format what a plan or check already holds. Fields with no value show the
 * dash kNone rather than empty text.
 */
#include "window/preview_texts.h"

#include "common/failure.h"
#include "common/language.h"
#include "common/translation.h"
#include "intake/intake.h"

#include <QFileInfo>
#include <QLocale>

namespace oplever::window {

namespace {

const QString kNone = QStringLiteral("–");

QString number(double value) {
    // Six significant digits in 'g' form drop trailing zeros: 300.0 gives "300" and 72.5 gives
    // "72.5".
    return QString::number(value, 'g', 6);
}

QString resolutionText(const intake::ScanFacts& facts) {
    // Falls back only where both values are zero or less; a single given value still shows with
    // the other as it stands, for example 300 × 0.
    if (facts.xResolution <= 0 && facts.yResolution <= 0) {
        return WindowText::tr("not given");
    }
    // Equal values show once: 300 and 300 give "300", while 300 and 600 give "300 × 600".
    QString text =
        facts.xResolution == facts.yResolution
            ? number(facts.xResolution)
            : number(facts.xResolution) + QStringLiteral(" × ") + number(facts.yResolution);
    return text + QLatin1Char(' ') +
           (facts.resolutionUnit.isEmpty() ? WindowText::tr("(no unit)") : facts.resolutionUnit);
}

QString soundText(const QString& note) {
    return note.isEmpty() ? WindowText::tr("sound") : WindowText::tr("sound (note: %1)").arg(note);
}

} // namespace

QString fileSizeText(qint64 bytes) {
    // Below a KiB the size in bytes says it all; above, both, the exact
    // count for whoever compares it with another listing.
    if (bytes < 1024) {
        return WindowText::tr("%n byte(s)", nullptr, countOf(bytes));
    }
    return WindowText::tr("%1 (%2 bytes)")
        .arg(numbersLocale().formattedDataSize(bytes), numbersLocale().toString(bytes));
}

ScanTexts scanTexts(const QString& path) {
    ScanTexts texts;
    texts.fileName = QFileInfo(path).fileName();
    // A name that does not decode throws Failure, and its text then stands where the drawing name
    // would be.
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
    // Empty where the facts cannot be read. The file may still exist, so its size is then taken
    // from the file system.
    const std::optional<intake::ScanFacts> facts = intake::describeScan(path);
    if (!facts) {
        // The structure's quick check says why: a header or a first page
        // description, a few reads.
        const intake::ScanCheck check = intake::checkScan(path, {0, false});
        texts.cutShort = check.cutShort;
        texts.details = check.details;
        texts.pixels = check.cutShort ? WindowText::tr("cannot be read: the file is cut short")
                                      : WindowText::tr("cannot be read as a TIFF file");
        texts.resolution = texts.pages = texts.compression = kNone;
        const QFileInfo info(path);
        texts.fileSize = info.exists() ? fileSizeText(info.size()) : kNone;
        return texts;
    }
    // For example, 1 bit with 1 sample gives 1 bit per pixel, and 8 bits with 3 samples give 24.
    const int bits = facts->bitsPerSample * facts->samplesPerPixel;
    texts.pixels = WindowText::tr("%1 × %2, %n bit(s) per pixel", nullptr, bits)
                       .arg(facts->width)
                       .arg(facts->length);
    texts.resolution = resolutionText(*facts);
    texts.pages = QString::number(facts->pages);
    texts.compression = facts->compression.isEmpty() ? kNone : facts->compression;
    texts.fileSize = fileSizeText(facts->fileSize);
    return texts;
}

QString plannedVerdictText(const intake::PlannedFile& file) {
    // Each FileVerdict has its own case; the empty return after the switch is reached only for a
    // value outside them.
    switch (file.verdict) {
    case intake::FileVerdict::New:
        return soundText(file.note);
    case intake::FileVerdict::Registered:
        // The batch number shows only where a found record exists and carries one.
        return file.found && !file.found->batchnummer.isEmpty()
                   ? WindowText::tr("registered already (batch %1); a run leaves it where it is")
                         .arg(file.found->batchnummer)
                   : WindowText::tr("registered already; a run leaves it where it is");
    case intake::FileVerdict::Duplicate:
        return WindowText::tr("duplicate (%1); a run leaves it where it is").arg(file.reason);
    case intake::FileVerdict::Unsettled:
        return WindowText::tr("%1; a run leaves it for a later run").arg(file.reason);
    case intake::FileVerdict::Invalid:
        return WindowText::tr("%1; a run leaves it where it is").arg(file.reason);
    case intake::FileVerdict::Undecodable:
        return undecodableVerdictText();
    }
    return {};
}

QString plannedVerdictDetails(const intake::PlannedFile& file) {
    // Only Invalid, Unsettled, and New with a note give details; every other verdict gives empty
    // text.
    const bool shown = file.verdict == intake::FileVerdict::Invalid ||
                       file.verdict == intake::FileVerdict::Unsettled ||
                       (file.verdict == intake::FileVerdict::New && !file.note.isEmpty());
    return shown ? file.details : QString();
}

QString undecodableVerdictText() {
    return WindowText::tr("its name gives no drawing name; a run stops at it");
}

QString checkAloneText(const intake::ScanCheck& check) {
    // The text is chosen in this order: a sound scan's text with its note, then the check's own
    // reason, then a text chosen by the verdict.
    QString text = check.verdict == intake::ScanVerdict::Sound ? soundText(check.note)
                   : !check.reason.isEmpty()                   ? check.reason
                   : check.verdict == intake::ScanVerdict::Unsettled
                       ? WindowText::tr("still being written")
                       : WindowText::tr("not a sound scan");
    return WindowText::tr("%1; not looked up in the register: none is open").arg(text);
}

QString noPictureText(const QString& reason, bool cutShort) {
    return cutShort ? WindowText::tr("The picture cannot be shown: the file is cut short.")
                    : WindowText::tr("The picture cannot be shown: %1.").arg(reason);
}

} // namespace oplever::window
