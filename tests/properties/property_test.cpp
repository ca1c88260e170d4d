// The rule properties on many generated inputs. Every run takes the same
// inputs unless OPLEVER_PROPERTY_SEED gives another seed; the seed is printed.
#include "properties/properties.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <iostream>

using namespace oplever::properties;

namespace {

// A failure seen once is seen again on the next run, and in CI.
constexpr quint32 kDefaultSeed = 20261213;

// Each test calls this, so each TEST restarts from the same seed and prints it. If the variable is
// unset or not an unsigned number, toUInt leaves ok false and the default is used.
quint32 seed() {
    bool ok = false;
    const quint32 given = qEnvironmentVariable("OPLEVER_PROPERTY_SEED").toUInt(&ok);
    const quint32 chosen = ok ? given : kDefaultSeed;
    std::cout << "property seed: " << chosen << " (set OPLEVER_PROPERTY_SEED to run with another)"
              << std::endl;
    return chosen;
}

QString randomText(QRandomGenerator& random, const QString& alphabet, int maxLength) {
    // bounded(n) gives 0 to n-1, so the length runs from 0 to maxLength inclusive and the empty
    // text is one of the inputs. Characters are drawn with repeats, so a character listed twice in
    // an alphabet is drawn twice as often.
    const int length = random.bounded(maxLength + 1);
    QString text;
    for (int i = 0; i < length; ++i) {
        text += alphabet[random.bounded(alphabet.size())];
    }
    return text;
}

// The table test below runs a tenth of these rounds, 2,000, since each round builds up to five
// texts.
const int kRounds = 20000;

TEST(Properties, NumericValueOfBatchTexts) {
    QRandomGenerator random(seed());
    // Digits, signs, exponents, separators, whitespace and non-ASCII characters, so that both
    // well-formed and broken numbers come up.
    const QString alphabet = QStringLiteral("0123456789000111.+-eE \t\n,xé٣");
    for (int i = 0; i < kRounds; ++i) {
        const QString text = randomText(random, alphabet, 14);
        const auto broken = checkNumericValue(text);
        // The first broken input stops the test, and checkNumericValue's description is the
        // message.
        ASSERT_FALSE(broken) << *broken;
    }
}

TEST(Properties, NextBatchNumberOfRandomTables) {
    QRandomGenerator random(seed());
    const QString alphabet = QStringLiteral("0123456789.5-E a");
    for (int i = 0; i < kRounds / 10; ++i) {
        QStringList numbers;
        // Between 0 and 5 numbers, each up to 6 characters long, so an empty table and empty
        // entries are possible.
        const int count = random.bounded(6);
        for (int n = 0; n < count; ++n) {
            numbers.push_back(randomText(random, alphabet, 6));
        }
        const auto broken = checkNextBatchNumber(numbers);
        ASSERT_FALSE(broken) << *broken;
    }
}

TEST(Properties, TiffNameDecoding) {
    QRandomGenerator random(seed());
    const QString alphabet = QStringLiteral("0123456789_bBwW.TIFtifé€𝄞\"', ");
    for (int i = 0; i < kRounds; ++i) {
        const QString name = randomText(random, alphabet, 14);
        const auto broken = checkTiffNameDecoding(name);
        ASSERT_FALSE(broken) << *broken;
    }
}

} // namespace
