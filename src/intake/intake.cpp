#include "intake/intake.h"

#include "common/failure.h"
#include "common/text.h"
#include "intake/file_move.h"
#include "intake/move_journal.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>
#include <ctime>
#include <optional>

namespace oplever::intake {

namespace {

using text::position;
using text::substring;
using text::Text;

const Text kLetterB = U"B";
const Text kLetterW = U"W";
const Text kUnderscore = U"_";

// Runs one step of the decoding; an argument failure of its text operation
// becomes a refusal of the file name that says which step and why.
template <typename Operation>
Text decodingStep(const QString& fileName, int step, const QString& cause, Operation&& operation) {
    try {
        return operation();
    } catch (const Failure& failure) {
        if (failure.code() != FailureCode::ArgumentFailure) {
            throw;
        }
        QString detail = failure.text();
        if (detail.endsWith(QLatin1Char('.'))) {
            detail.chop(1);
        }
        throw Failure(FailureCode::TiffNameRefused,
                      QStringLiteral("The file name %1 cannot be decoded into a drawing name: %2 "
                                     "(decoding step %3: %4).")
                          .arg(quoted(fileName), cause, QString::number(step), detail));
    }
}

// Today's date as DATUM holds it, read anew for every record (a run may pass
// midnight) but worked out only when the second changes: the date cannot
// change within one second.
QString todayText() {
    thread_local std::time_t formattedSecond = -1;
    thread_local QDate formattedDay;
    thread_local QString formatted;
    const std::time_t now = std::time(nullptr);
    if (now != formattedSecond || formatted.isNull()) {
        const QDate today = QDate::currentDate();
        if (today != formattedDay || formatted.isNull()) {
            // Numeric formats only, so no locale changes the text.
            formatted = today.toString(QStringLiteral("dd MM yyyy"));
            formattedDay = today;
        }
        formattedSecond = now;
    }
    return formatted;
}

// The decoding of a name of ASCII characters only, where a character is one
// UTF-16 unit and upper-casing changes no length. Gives no answer where a step
// would fail, so the full decoding below reports it.
std::optional<DecodedName> decodeAsciiName(const QString& fileName) {
    const qsizetype length = fileName.size();
    const QChar* characters = fileName.constData();
    bool hasB = false;
    bool hasW = false;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = characters[i].unicode();
        if (c >= 0x80) {
            return std::nullopt;
        }
        hasB = hasB || c == u'B' || c == u'b';
        hasW = hasW || c == u'W' || c == u'w';
    }
    if (length < 4 || ((hasB || hasW) && length < 5)) {
        return std::nullopt;
    }
    const qsizetype stemStart = hasB || hasW ? 1 : 0;
    const QStringView stem = QStringView(fileName).mid(stemStart, length - 4 - stemStart);
    const qsizetype underscore = stem.indexOf(QLatin1Char('_'));
    if (underscore < 0 || stem.size() < 4) {
        return std::nullopt;
    }
    // The second part: from after the "_", at most the stem's length less 4 characters.
    const qsizetype secondStart = underscore + 1;
    const qsizetype secondLength =
        std::min<qsizetype>(stem.size() - 4, std::max<qsizetype>(stem.size() - secondStart, 0));
    DecodedName decoded;
    decoded.bijlage = hasB;
    decoded.wtd = hasW;
    decoded.stem = stem.toString();
    QString tekeningnaam;
    tekeningnaam.reserve(underscore + 1 + secondLength);
    tekeningnaam.append(stem.left(underscore));
    tekeningnaam.append(QLatin1Char('.'));
    if (secondStart < stem.size()) {
        tekeningnaam.append(stem.mid(secondStart, secondLength));
    }
    decoded.tekeningnaam = tekeningnaam;
    return decoded;
}

DrawingRecord newRecord(const QString& fileName, const DecodedName& decoded, const QString& batch) {
    DrawingRecord record;
    record.tekeningnaam = decoded.tekeningnaam;
    record.tiffnummer = fileName;
    record.typetekening = QStringLiteral("GEUL");
    record.documentsoort = QStringLiteral("GBKN");
    if (decoded.bijlage) {
        record.tekToev = QStringLiteral("BIJLAGE");
    }
    if (decoded.wtd) {
        record.tekToev = QStringLiteral("WTD");
    }
    record.districtsnaamKort = QStringLiteral("INN");
    record.batchnummer = batch;
    record.datum = todayText();
    return record;
}

void markFound(Register& reg, const DrawingRef& drawing, IntakeCounts& counts) {
    reg.markRegistered(drawing);
    ++counts.alreadyRegistered;
}

// A new name: its record is stored (and durable) before the file moves, and
// taken out again when the move is refused, so no record points at a file
// that never reached the export folder.
void takeInNewFile(Register& reg, const FileList& files, const QString& fileName,
                   const DecodedName& decoded, const QString& batch, const QString& exportpad,
                   MoveJournal& journal, IntakeCounts& counts) {
    DrawingRef drawing;
    try {
        // The journal names the move before the record is stored, so a run
        // killed between the two leaves the next start a move to finish.
        journal.noteIntent(batch, files.folder, fileName, exportpad);
        drawing = reg.addDrawing(newRecord(fileName, decoded, batch));
    } catch (const Failure& failure) {
        if (failure.code() != FailureCode::DrawingAlreadyRegistered) {
            throw;
        }
        journal.noteEnded(); // nothing was stored
        // Another workstation stored the name since the lookup: it counts as found.
        const auto stored = reg.findDrawing(fileName);
        if (!stored) {
            throw;
        }
        markFound(reg, *stored, counts);
        return;
    }
    try {
        moveFileInto(files.folder, fileName, exportpad);
        journal.noteEnded();
    } catch (const Failure& refusal) {
        QString outcome;
        try {
            reg.removeDrawing(drawing);
            journal.noteEnded();
            // Say the scan waits in its folder only where it still does.
            outcome =
                QFileInfo::exists(joinPath(files.folder, fileName))
                    ? QStringLiteral(" Its new record was taken out of the register again; "
                                     "the file stays in its folder and a later run takes it in.")
                    : QStringLiteral(" Its new record was taken out of the register again; "
                                     "the file is no longer in its folder.");
        } catch (const Failure& removal) {
            outcome =
                QStringLiteral(" Its new record could not be taken out of the register again (%1).")
                    .arg(userMessage(removal));
        }
        throw Failure(refusal.code(), refusal.text() + outcome);
    }
    ++counts.registered;
}

// The rest of the folder is taken in first; these files wait where they are.
[[noreturn]] void refuseUndecodableNames(const FileList& files) {
    constexpr qsizetype kNamesShown = 5;
    QStringList shown;
    for (qsizetype i = 0; i < files.undecodable.size() && i < kNamesShown; ++i) {
        shown << quoted(files.undecodable[i]);
    }
    QString names = shown.join(QStringLiteral(", "));
    if (files.undecodable.size() > kNamesShown) {
        names += QStringLiteral(" and %1 more").arg(files.undecodable.size() - kNamesShown);
    }
    throw Failure(FailureCode::TiffNameRefused,
                  QStringLiteral("The folder %1 holds scans whose names are not valid UTF-8 "
                                 "text, so no drawing name can be read from them: %2. They stay "
                                 "in the folder; rename them and run the intake again.")
                      .arg(quoted(files.folder), names));
}

} // namespace

DecodedName ontleed_tiffnaam(const QString& fileName) {
    if (auto decoded = decodeAsciiName(fileName)) {
        return *std::move(decoded);
    }
    const Text name = text::toText(fileName);
    const auto length = static_cast<long long>(name.size());
    DecodedName decoded;

    Text stem =
        decodingStep(fileName, 1, QStringLiteral("it is shorter than a four-character extension"),
                     [&] { return substring(name, 1, length - 4); });
    // Only the letter tests look at the upper-cased name; the results keep its case.
    const Text upper = text::toText(fileName.toUpper());
    const auto withoutFirstCharacter = [&](int step) {
        return decodingStep(fileName, step,
                            QStringLiteral("nothing is left once its first character and a "
                                           "four-character extension are taken off"),
                            [&] { return substring(name, 2, length - 5); });
    };
    if (position(upper, kLetterB) > 0) {
        stem = withoutFirstCharacter(3);
        decoded.bijlage = true;
    }
    if (position(upper, kLetterW) > 0) {
        stem = withoutFirstCharacter(4);
        decoded.wtd = true;
    }

    const QString shownStem = quoted(text::toQString(stem));
    const long long underscore = position(stem, kUnderscore);
    const Text first = decodingStep(fileName, 6, QStringLiteral("%1 holds no \"_\"").arg(shownStem),
                                    [&] { return substring(stem, 1, underscore - 1); });
    const auto stemLength = static_cast<long long>(stem.size());
    const Text second =
        decodingStep(fileName, 7, QStringLiteral("%1 is shorter than 4 characters").arg(shownStem),
                     [&] { return substring(stem, underscore + 1, stemLength - 4); });

    decoded.stem = text::toQString(stem);
    decoded.tekeningnaam = text::toQString(first) + QLatin1Char('.') + text::toQString(second);
    return decoded;
}

void vul_database(Register& reg, const FileList& files, const QString& batch,
                  const QString& exportpad, IntakeObserver& observer, IntakeCounts& counts) {
    ++counts.foldersTakenIn;
    const qint64 count = files.names.size();
    observer.folderStarted(count);
    // The bound is fixed before the first file; the snapshot keeps naming
    // the same files while they leave the folder.
    const qint64 last = count - 1;
    MoveJournal journal(QFileInfo(exportpad).absolutePath());
    for (qint64 i = 0; i <= last; ++i) {
        const QString& fileName = files.names[i];
        observer.fileStarted(i, fileName);
        DecodedName decoded;
        try {
            decoded = ontleed_tiffnaam(fileName);
        } catch (const Failure& refusal) {
            throw Failure(refusal.code(),
                          refusal.text() +
                              QStringLiteral(" The file stays in the folder %1; rename it and "
                                             "run the intake again.")
                                  .arg(quoted(files.folder)));
        }
        if (const auto found = reg.findDrawing(fileName)) {
            markFound(reg, *found, counts);
        } else {
            takeInNewFile(reg, files, fileName, decoded, batch, exportpad, journal, counts);
        }
        observer.fileDone(i);
    }
}

void runIntake(Register& reg, const QString& folder, const QStringList& subfolders,
               const QString& batch, const QString& exportpad, IntakeObserver& observer,
               IntakeCounts& counts) {
    const auto takeIn = [&](const QString& path) {
        const FileList files = listMatchingFiles(path, QString::fromLatin1(kScanPattern));
        observer.folderListed(files);
        if (!files.names.isEmpty()) {
            vul_database(reg, files, batch, exportpad, observer, counts);
        }
        if (!files.undecodable.isEmpty()) {
            refuseUndecodableNames(files);
        }
    };
    if (!subfolders.isEmpty()) {
        for (const QString& subfolder : subfolders) {
            takeIn(subfolder);
        }
    } else {
        takeIn(folder);
    }
}

} // namespace oplever::intake
