/*
 * Checks, for one input text, rules that text::numericValue, startup::nextBatchNumber and
 * intake::ontleed_tiffnaam must keep, returning a message for the first broken rule or nullopt.
 * Each check works out what it expects by its own route, such as the C library's strtod_l, its own
 * half-to-even rounding and its own stem arithmetic, and then compares that with the function's
 * result. Expected Failure codes count as a correct outcome only where the recomputed input says
 * so. The fuzz entry point aborts on any message returned.
 */
#include "properties/properties.h"

#include "common/failure.h"
#include "common/text.h"
#include "intake/intake.h"
#include "startup/load_step.h"

#include <QRegularExpression>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <sstream>

namespace oplever::properties {

namespace {

std::string show(const QString& text) {
    std::ostringstream out;
    out << '"';
    for (const char32_t c : text.toStdU32String()) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out << static_cast<char>(c);
        } else {
            out << "\\u{" << std::hex << static_cast<unsigned>(c) << std::dec << '}';
        }
    }
    out << '"';
    return out.str();
}

// Only space, tab and line feed count; a carriage return is not blank here.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

QString withoutBlanks(const QString& text) {
    QString result;
    for (const QChar c : text) {
        if (!isBlank(c)) {
            result += c;
        }
    }
    return result;
}

// Unlike ==, two NaNs count as the same value.
bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// An independent reading of a complete number: the C library in the C locale.
double referenceValue(const QByteArray& number) {
#ifdef _WIN32
    static _locale_t c = _create_locale(LC_ALL, "C");
    return _strtod_l(number.constData(), nullptr, c);
#else
    // The C locale is made once and kept, so strtod_l always reads "." as the decimal point
    // whatever the process locale is.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(number.constData(), nullptr, c);
#endif
}

} // namespace

std::optional<std::string> checkNumericValue(const QString& text) {
    const double value = text::numericValue(text);
    const QString bare = withoutBlanks(text);
    if (std::isnan(value)) {
        return "value of " + show(text) + " is NaN";
    }
    // Blanks, tabs and line feeds do not count wherever they stand.
    if (!same(text::numericValue(bare), value)) {
        return "blanks changed the value of " + show(text);
    }
    // A character that can never continue a number ends it: what follows is ignored.
    if (!same(text::numericValue(text + QStringLiteral("x9")), value) ||
        !same(text::numericValue(text + QStringLiteral(",5")), value)) {
        return "text after the number changed the value of " + show(text);
    }
    // A text that does not begin with a number is 0.
    static const QRegularExpression start(QStringLiteral("\\A[+-]?([0-9]|\\.[0-9])"));
    if (!start.match(bare).hasMatch() && value != 0.0) {
        return show(text) + " does not begin with a number but has value " + std::to_string(value);
    }
    // The number read is the longest prefix of the grammar; check it against the C library.
    static const QRegularExpression number(
        QStringLiteral("\\A[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)(E[+-]?[0-9]+)?"));
    const auto match = number.match(bare);
    if (match.hasMatch()) {
        const double expected = referenceValue(match.captured(0).toLatin1());
        // A subnormal C-library result read as 0 is tolerated.
        const bool underflow = std::fpclassify(expected) == FP_SUBNORMAL && value == 0.0;
        if (!same(expected, value) && !underflow) {
            return show(text) + " read as " + std::to_string(value) + ", the C library reads " +
                   std::to_string(expected);
        }
        // A leading minus negates what follows.
        if (bare.startsWith(QLatin1Char('-')) && !same(text::numericValue(bare.mid(1)), -value)) {
            return "the sign of " + show(text) + " does not negate";
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkNextBatchNumber(const QStringList& numbers) {
    std::vector<std::optional<QString>> records(numbers.begin(), numbers.end());
    double highest = 0;
    for (const QString& number : numbers) {
        // Starting at 0 and raising only on a strictly larger value means negatives, texts reading
        // as 0 and NaN never set the highest.
        const double value = text::numericValue(number);
        if (value > highest) {
            // Round half to even without the library's rounding mode.
            const double floor = std::floor(value);
            const double fraction = value - floor;
            // Half to even: 2.5 has floor 2, fraction 0.5, even floor, so 2; 3.5 gives 4.
            double rounded = fraction > 0.5   ? floor + 1
                             : fraction < 0.5 ? floor
                                              : (std::fmod(floor, 2) == 0 ? floor : floor + 1);
            highest = rounded;
        }
    }
    std::optional<startup::NextBatch> next;
    try {
        next = startup::nextBatchNumber(records);
    } catch (const Failure& failure) {
        if (failure.code() != FailureCode::BatchNumberOverflow) {
            return "unexpected failure " + failure.text().toStdString();
        }
        // Near the 64-bit limit of about 9.22e18 both outcomes are accepted: overflow is an error
        // below 9.2e18, and its absence is an error at 9.3e18 or more.
        if (highest < 9.2e18) {
            return "overflow for a highest value of " + std::to_string(highest);
        }
        return std::nullopt;
    }
    if (highest >= 9.3e18) {
        return "no overflow for a highest value of " + std::to_string(highest);
    }
    if (next->listed != numbers) {
        return "the batch list is not the records in their order";
    }
    // An empty table starts at 00.
    if (numbers.isEmpty()) {
        return next->batch == QLatin1String("00")
                   ? std::nullopt
                   : std::optional<std::string>("empty table did not give 00");
    }
    if (next->batch.size() < 2 ||
        !QRegularExpression(QStringLiteral("\\A[0-9]+\\z")).match(next->batch).hasMatch()) {
        return "batch number " + show(next->batch) + " is not two or more digits";
    }
    // Below 1e15 doubles hold integers exactly, so the next number must be highest plus one, e.g.
    // 07 and 12 give 13.
    if (highest < 1e15) {
        const auto expected = static_cast<long long>(highest) + 1;
        if (next->batch.toLongLong() != expected) {
            return "batch number " + show(next->batch) + ", expected " + std::to_string(expected);
        }
    }
    return std::nullopt;
}

// Predicts the stem and whether the name is refused. For B123_4567.TIF: length 13, a B is present,
// so the stem is the 8 characters after the first, 123_4567.
std::optional<std::string> checkTiffNameDecoding(const QString& fileName) {
    const std::u32string name = fileName.toStdU32String();
    const auto length = static_cast<long long>(name.size());
    // The flags follow a B or W anywhere in the name, in either case, not only at its start.
    const bool hasB = fileName.contains(QLatin1Char('B'), Qt::CaseInsensitive);
    const bool hasW = fileName.contains(QLatin1Char('W'), Qt::CaseInsensitive);
    // The stem: the name less its extension, and less its first character when flagged.
    std::u32string stem;
    if (length >= 4) {
        stem = (hasB || hasW) ? (length >= 5 ? name.substr(1, length - 5) : std::u32string())
                              : name.substr(0, length - 4);
    }
    const auto underscore = stem.find(U'_');
    const bool refused = length < 4 || (hasB || hasW ? length < 5 : false) ||
                         underscore == std::u32string::npos || stem.size() < 4;
    intake::DecodedName decoded;
    try {
        decoded = intake::ontleed_tiffnaam(fileName);
    } catch (const Failure& failure) {
        if (failure.code() != FailureCode::TiffNameRefused) {
            return "unexpected failure " + failure.text().toStdString();
        }
        if (!refused) {
            return show(fileName) + " refused: " + failure.text().toStdString();
        }
        const bool printable = std::none_of(fileName.begin(), fileName.end(),
                                            [](QChar c) { return c.unicode() < 32; });
        // The refusal must quote the name unless it holds a control character below 32.
        if (printable && !failure.text().contains(fileName)) {
            return "the refusal does not name " + show(fileName);
        }
        return std::nullopt;
    }
    if (refused) {
        return show(fileName) + " was not refused";
    }
    if (decoded.bijlage != hasB || decoded.wtd != hasW) {
        return "flags of " + show(fileName) + " do not follow its letters B and W";
    }
    if (decoded.stem.toStdU32String() != stem) {
        return "stem of " + show(fileName) + " is " + show(decoded.stem);
    }
    // The drawing name: the stem's text before its first "_", ".", then the
    // start of what follows the "_", at most (stem length - 4) characters.
    const std::u32string result = decoded.tekeningnaam.toStdU32String();
    const std::u32string first = stem.substr(0, underscore);
    const std::u32string rest = stem.substr(underscore + 1);
    // For 123_4567: first 123, rest 4567, take min(4, 8 - 4) = 4, giving 123.4567.
    const auto take = std::min<size_t>(rest.size(), stem.size() - 4);
    if (result != first + U"." + rest.substr(0, take)) {
        return "drawing name of " + show(fileName) + " is " + show(decoded.tekeningnaam);
    }
    // The usual shape: three characters, "_", the rest: every character is kept.
    if (first.size() == 3 && result.size() != stem.size()) {
        return "a character of " + show(fileName) + " was lost";
    }
    return std::nullopt;
}

} // namespace oplever::properties
