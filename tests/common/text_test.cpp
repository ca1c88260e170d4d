/*
 * Tests the text helpers. substring and position work on Text, which counts characters from 1, not
 * bytes or UTF-16 units. numericValue reads the leading number of a string: its cases fix that
 * only an upper-case E starts an exponent, that overflow gives infinity and underflow 0.
 */
#include "common/failure.h"
#include "common/text.h"
#include "support/test_support.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::text;

namespace {

TEST(Substring, FollowsTheCountedRules) {
    struct Case {
        const char* s;
        long long p, n;
        const char* expected;
    };
    // A count running past the end is cut at the end. A start beyond the end, or a count of 0,
    // gives an empty result, on an empty string too.
    const Case cases[] = {
        {"ABCDEF", 1, 3, "ABC"}, {"ABCDEF", 4, 10, "DEF"}, {"ABCDEF", 7, 2, ""},
        {"ABCDEF", 99, 0, ""},   {"ABCDEF", 2, 0, ""},     {"", 1, 5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toQString(substring(toText(QString::fromUtf8(c.s)), c.p, c.n)),
                  QString::fromUtf8(c.expected))
            << c.s << " " << c.p << " " << c.n;
    }
}

TEST(Substring, CountsCharactersNotBytes) {
    const Text s = toText(QStringLiteral("é€ü_𝄞x"));
    // There are six characters although the fifth takes two UTF-16 units, so substring(s, 5, 1)
    // gives it whole.
    EXPECT_EQ(s.size(), 6u);
    EXPECT_EQ(toQString(substring(s, 2, 2)), QStringLiteral("€ü"));
    EXPECT_EQ(toQString(substring(s, 5, 1)), QStringLiteral("𝄞"));
    EXPECT_EQ(position(s, toText(QStringLiteral("_"))), 4);
}

TEST(Substring, NegativeCountOrPositionBelowOneIsAnArgumentFailure) {
    // Only a negative count or a start below 1 fails; a start past the end does not.
    for (auto [p, n] : {std::pair{1LL, -1LL}, {0LL, 1LL}, {-3LL, 2LL}}) {
        const auto failure = failureOf([&] { substring(toText(QStringLiteral("ABC")), p, n); });
        ASSERT_TRUE(failure) << p << " " << n;
        EXPECT_EQ(failure->code(), FailureCode::ArgumentFailure);
    }
}

TEST(Position, FirstOccurrenceFromOneOrZero) {
    // Position counts from 1, 0 means not found, and the match keeps case, so B is not found in
    // abc.
    EXPECT_EQ(position(toText(QStringLiteral("a_b_c")), toText(QStringLiteral("_"))), 2);
    EXPECT_EQ(position(toText(QStringLiteral("abc")), toText(QStringLiteral("_"))), 0);
    EXPECT_EQ(position(toText(QStringLiteral("abc")), toText(QStringLiteral("B"))), 0);
}

TEST(NumericValue, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    };
    // " 1 2 " gives 12 and "1 E 2" gives 100 because spaces are passed over. "1\r2" gives 1 and
    // "1e3" gives 1, since a carriage return or a lower-case e ends the number. Digits outside
    // ASCII give 0.
    const Case cases[] = {
        {"", 0},           {"abc", 0},  {"12abc", 12}, {"-4", -4},     {"+3", 3},  {"--3", 0},
        {"7.5", 7.5},      {".5", 0.5}, {".", 0},      {"1.5.3", 1.5}, {"1,9", 1}, {" 1 2 ", 12},
        {"\t7\n", 7},      {"1\r2", 1}, {"- 4", -4},   {"1E3", 1000},  {"1e3", 1}, {"1e+2", 1},
        {"2E-1", 0.2},     {"2e-1", 2}, {"1E", 1},     {"1e", 1},      {"1E+", 1}, {"1 E 2", 100},
        {"1 e 2", 1},      {"E5", 0},   {"e5", 0},     {"1E-400", 0},  {"00", 0},  {"0x10", 0},
        {"12 345", 12345}, {"٣", 0},    {"１２", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(numericValue(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::isinf(numericValue(QStringLiteral("1E400"))));
    EXPECT_TRUE(std::isinf(numericValue(QStringLiteral("1") + QString(400, QLatin1Char('0')))));
    EXPECT_EQ(
        numericValue(QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QStringLiteral("1")),
        0.0);
    EXPECT_TRUE(std::isinf(numericValue(QStringLiteral("1E99999999999999999999"))));
}

} // namespace
