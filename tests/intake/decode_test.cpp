#include "intake/intake.h"
#include "intake_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <map>

using namespace oplever;
using namespace oplever::test;

namespace {

struct DecodingCase {
    QString name;
    QString stem; // empty where the name is refused
    bool bijlage = false;
    bool wtd = false;
    QString tekeningnaam;
    int refusedAtStep = 0; // the step whose text operation fails, 0 when none does
};

const DecodingCase kDecodingCases[] = {
    {"123_4567.TIF", "123_4567", false, false, "123.4567"},
    {"123_4567.tif", "123_4567", false, false, "123.4567"},
    {"B123_4567.TIF", "123_4567", true, false, "123.4567"},
    {"W12_3456.TIF", "12_3456", false, true, "12.345"},
    {"1234_567.TIF", "1234_567", false, false, "1234.567"},
    {"12_34_56.TIF", "12_34_56", false, false, "12.34_5"},
    {"bw123_4567.tif", "w123_4567", true, true, "w123.4567"},
    {"WB12_3456.TIF", "B12_3456", true, true, "B12.3456"},
    {"123_45B7.TIF", "23_45B7", true, false, "23.45B"},
    {"12_4.TIF", "12_4", false, false, "12."},
    {"123_.TIF", "123_", false, false, "123."},
    {"_1234.TIF", "_1234", false, false, ".1"},
    {"1_234.TIF", "1_234", false, false, "1.2"},
    {"ABC.TIF", "", true, false, "", 6},
    {"123.TIF", "", false, false, "", 6},
    {"1_2.TIF", "", false, false, "", 7},
    {"W1_2.TIF", "", false, true, "", 7},
    {"TIF", "", false, false, "", 1},
    // Four characters and a letter: nothing is left to drop the first character from.
    {"B.TI", "", true, false, "", 3},
    // Positions count characters: counted in UTF-8 bytes these would keep one more character.
    {QStringLiteral("é2_3456.TIF"), QStringLiteral("é2_3456"), false, false,
     QStringLiteral("é2.345")},
    {QStringLiteral("ü1_234.tif"), QStringLiteral("ü1_234"), false, false, QStringLiteral("ü1.23")},
    {QStringLiteral("éB12_3456.TIF"), QStringLiteral("B12_3456"), true, false,
     QStringLiteral("B12.3456")},
    // A character outside the Basic Multilingual Plane is one character too, not two UTF-16 units.
    {QStringLiteral("W\U0001D7D92_3456.TIF"), QStringLiteral("\U0001D7D92_3456"), false, true,
     QStringLiteral("\U0001D7D92.345")},
};

TEST(DecodingTest, EveryNameDecodesAsItsStepsGive) {
    for (const DecodingCase& c : kDecodingCases) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.refusedAtStep == 0) {
            const intake::DecodedName decoded = intake::ontleed_tiffnaam(c.name);
            EXPECT_EQ(decoded.stem, c.stem);
            EXPECT_EQ(decoded.bijlage, c.bijlage);
            EXPECT_EQ(decoded.wtd, c.wtd);
            EXPECT_EQ(decoded.tekeningnaam, c.tekeningnaam);
        } else {
            const auto failure = failureOf([&] { intake::ontleed_tiffnaam(c.name); });
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->code(), FailureCode::TiffNameRefused);
            EXPECT_TRUE(failure->text().contains(quoted(c.name))) << failure->text().toStdString();
            // Each refusal says what the name lacks, in words an operator knows.
            const std::map<int, QString> lacking{{1, QStringLiteral("is too short to hold")},
                                                 {3, QStringLiteral("nothing is left")},
                                                 {4, QStringLiteral("nothing is left")},
                                                 {6, QStringLiteral("lacks the \"_\"")},
                                                 {7, QStringLiteral("at least 4 characters")}};
            EXPECT_TRUE(failure->text().contains(lacking.at(c.refusedAtStep)))
                << failure->text().toStdString();
            EXPECT_TRUE(failure->text().contains(QStringLiteral("Rename the file")));
        }
    }
}

} // namespace
