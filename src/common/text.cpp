/*
 * Text helpers that work on UTF-32 strings, so positions count whole characters. They cover
 * conversion to and from QString, 1-based substring and position lookups, and numericValue.
 * numericValue reads numbers leniently: blanks anywhere inside are skipped, trailing text ends the
 * number, and text with no digits gives 0.
 */
#include "common/text.h"

#include "common/failure.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace oplever::text {

Text toText(const QString& s) {
    return s.toStdU32String();
}

QString toQString(const Text& s) {
    return QString::fromStdU32String(s);
}

// p is 1-based and n is a count. A start past the end gives empty text, and n is cut to what
// remains, e.g. substring("abcde", 4, 10) gives "de".
Text substring(const Text& s, long long p, long long n) {
    if (n < 0 || p < 1) {
        throw Failure(FailureCode::ArgumentFailure,
                      CommonText::tr("The program asked for a part of the text %1 that does not "
                                     "exist (from character %2, %3 characters).")
                          .arg(quoted(toQString(s)), QString::number(p), QString::number(n)));
    }
    const auto length = static_cast<long long>(s.size());
    if (p > length) {
        return {};
    }
    return s.substr(static_cast<size_t>(p - 1), static_cast<size_t>(std::min(n, length - p + 1)));
}

// Gives the 1-based position of the first match, or 0 when there is none; an empty t is found at
// 1.
long long position(const Text& s, const Text& t) {
    const auto at = s.find(t);
    return at == Text::npos ? 0 : static_cast<long long>(at) + 1;
}

namespace {

bool isIgnoredBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

double numericValue(const QString& s) {
    // Plain digits, as batch numbers are: up to 15 digits the value is an exact
    // integer, the same double the full reading below gives.
    if (const qsizetype size = s.size(); size > 0 && size <= 15) {
        quint64 plain = 0;
        qsizetype k = 0;
        for (; k < size && isDigit(s[k]); ++k) {
            plain = plain * 10 + (s[k].unicode() - u'0');
        }
        // Any sign, blank, point or other character sends the text to the general reading below.
        if (k == size) {
            return static_cast<double>(plain);
        }
    }
    // Gather the number's characters, skipping blanks, into a plain ASCII form.
    std::string mantissa;
    bool negative = false;
    bool seenPoint = false;
    bool seenDigit = false;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipBlanks = [&] {
        while (i < n && isIgnoredBlank(s[i])) {
            ++i;
        }
    };

    // Blanks are skipped before the sign and between any two characters, so " - 1 2.5" reads as
    // -12.5.
    skipBlanks();
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    for (;; ++i) {
        skipBlanks();
        if (i >= n) {
            break;
        }
        if (isDigit(s[i])) {
            mantissa.push_back(static_cast<char>(s[i].unicode()));
            seenDigit = true;
        } else if (s[i] == u'.' && !seenPoint) {
            mantissa.push_back('.');
            seenPoint = true;
        } else {
            break;
        }
    }
    // Text with no digit, even "." or "-", reads as 0.
    if (!seenDigit) {
        return 0.0;
    }

    std::string exponent;
    skipBlanks();
    // Only a capital E starts an exponent; a lowercase e ends the number.
    if (i < n && s[i] == u'E') {
        // The exponent is read ahead on j and kept only if it has a digit, so "2E" and "2E+" both
        // read as 2.
        qsizetype j = i + 1;
        std::string candidate;
        auto skip = [&] {
            while (j < n && isIgnoredBlank(s[j])) {
                ++j;
            }
        };
        skip();
        if (j < n && (s[j] == u'+' || s[j] == u'-')) {
            candidate.push_back(static_cast<char>(s[j].unicode()));
            ++j;
        }
        bool digits = false;
        for (;; ++j) {
            skip();
            if (j >= n || !isDigit(s[j])) {
                break;
            }
            candidate.push_back(static_cast<char>(s[j].unicode()));
            digits = true;
        }
        if (digits) {
            exponent = std::move(candidate);
        }
    }

    std::string number = mantissa;
    if (!exponent.empty()) {
        number += 'e';
        number += exponent;
    }
    double value = 0.0;
    // from_chars never sees the sign, because the sign is applied at the end.
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::general);
    // On out-of-range, from_chars leaves value untouched, so the result is chosen here instead.
    if (result.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal magnitude.
        long long magnitude = 0;
        const auto point = mantissa.find('.');
        const auto firstNonZero = mantissa.find_first_not_of("0.");
        if (firstNonZero == std::string::npos) {
            value = 0.0;
        } else {
            const long long pointAt =
                point == std::string::npos ? static_cast<long long>(mantissa.size()) : point;
            // magnitude is the power of ten just above the leading nonzero digit: "123.4" gives 3
            // and "0.001" gives -3 + 1 = -2. A sum with the exponent above 0 means overflow;
            // otherwise it is underflow.
            magnitude = pointAt - static_cast<long long>(firstNonZero);
            if (firstNonZero > static_cast<size_t>(pointAt)) {
                ++magnitude;
            }
            long long exp = 0;
            if (!exponent.empty()) {
                const auto parsed = std::from_chars(exponent.data() + (exponent[0] == '+' ? 1 : 0),
                                                    exponent.data() + exponent.size(), exp);
                if (parsed.ec == std::errc::result_out_of_range) {
                    // An exponent too large even for long long is clamped so far out that it alone
                    // decides the sign of magnitude + exp.
                    exp = exponent[0] == '-' ? -1'000'000 : 1'000'000;
                }
            }
            value = magnitude + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    // Negation comes last, so "-0" gives negative zero and a negative overflow gives minus
    // infinity.
    return negative ? -value : value;
}

} // namespace oplever::text
