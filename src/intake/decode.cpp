#include "intake/intake.h"

#include "common/failure.h"
#include "common/text.h"
#include "common/translation.h"

#include <algorithm>
#include <optional>

namespace oplever::intake {

namespace {

using text::position;
using text::substring;
using text::Text;

const Text kLetterB = U"B";
const Text kLetterW = U"W";
const Text kUnderscore = U"_";

// Runs one step of the decoding; where its text operation fails, the file
// name is refused with `refusal` (its %1 the name), which says what the name
// lacks. Translated only then: most names pass every step.
template <typename Operation>
Text decodingStep(const char* refusal, const QString& fileName, Operation&& operation) {
    try {
        return operation();
    } catch (const Failure& failure) {
        if (failure.code() != FailureCode::ArgumentFailure) {
            throw;
        }
        throw Failure(FailureCode::TiffNameRefused, IntakeText::tr(refusal).arg(quoted(fileName)));
    }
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

} // namespace

DecodedName ontleed_tiffnaam(const QString& fileName) {
    if (auto decoded = decodeAsciiName(fileName)) {
        return *std::move(decoded);
    }
    const Text name = text::toText(fileName);
    const auto length = static_cast<long long>(name.size());
    DecodedName decoded;

    Text stem = decodingStep(
        QT_TRANSLATE_NOOP(
            "Intake", "The file name %1 is too short to hold a drawing name. Rename the file like "
                      "123_4567.TIF and take it in again."),
        fileName, [&] { return substring(name, 1, length - 4); });
    // Only the letter tests look at the upper-cased name; the results keep its case.
    const Text upper = text::toText(fileName.toUpper());
    const auto withoutFirstCharacter = [&] {
        return decodingStep(
            QT_TRANSLATE_NOOP(
                "Intake", "The file name %1 holds a B or W, so its first letter and the extension "
                          "are taken off, and then nothing is left of it. Rename the file like "
                          "B123_4567.TIF and take it in again."),
            fileName, [&] { return substring(name, 2, length - 5); });
    };
    if (position(upper, kLetterB) > 0) {
        stem = withoutFirstCharacter();
        decoded.bijlage = true;
    }
    if (position(upper, kLetterW) > 0) {
        stem = withoutFirstCharacter();
        decoded.wtd = true;
    }

    const long long underscore = position(stem, kUnderscore);
    const Text first = decodingStep(
        QT_TRANSLATE_NOOP("Intake",
                          "The file name %1 lacks the \"_\" that separates the map number from the "
                          "sheet number. Rename the file like 123_4567.TIF and take it in again."),
        fileName, [&] { return substring(stem, 1, underscore - 1); });
    const auto stemLength = static_cast<long long>(stem.size());
    const Text second = decodingStep(
        QT_TRANSLATE_NOOP("Intake",
                          "The file name %1 is too short: before the extension it needs at least 4 "
                          "characters, like 123_4567.TIF. Rename the file and take it in again."),
        fileName, [&] { return substring(stem, underscore + 1, stemLength - 4); });

    decoded.stem = text::toQString(stem);
    decoded.tekeningnaam = text::toQString(first) + QLatin1Char('.') + text::toQString(second);
    return decoded;
}

} // namespace oplever::intake
