#include "delivery/windows1252.h"

#include <QString>
#include <gtest/gtest.h>

using namespace oplever::delivery;

namespace {

struct Encoding {
    const char16_t* text;
    QByteArray bytes;
    qint64 replaced;
};

class Windows1252Test : public testing::TestWithParam<Encoding> {};

TEST_P(Windows1252Test, EncodesEachCharacterOrCountsItAsReplaced) {
    QByteArray out("x");
    const qint64 replaced = appendWindows1252(out, QString::fromUtf16(GetParam().text));
    EXPECT_EQ(out, QByteArray("x") + GetParam().bytes);
    EXPECT_EQ(replaced, GetParam().replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Windows1252Test,
    testing::Values(Encoding{u"", "", 0}, Encoding{u"A \"q\", 07\r\n", "A \"q\", 07\r\n", 0},
                    Encoding{u"\u00A0caf\u00e9 \u00ff",
                             "\xA0"
                             "caf\xE9 \xFF",
                             0},
                    // The 27 characters of 0x80 to 0x9F, in byte order.
                    Encoding{u"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ",
                             "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94"
                             "\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
                             0},
                    // The C1 controls have no byte: 0x81, 0x8D, 0x8F, 0x90, 0x9D are unassigned.
                    Encoding{u"\u0080\u0081\u008D\u009F", "????", 4},
                    Encoding{u"\u0141\u00f3d\u017a",
                             "?\xF3"
                             "d?",
                             2},
                    // A character outside the BMP is one character, one "?".
                    Encoding{u"a\U0001F600b", "a?b", 1},
                    // A lone surrogate, either half.
                    Encoding{u"\xD800-\xDC00", "?-?", 2}));

TEST(Windows1252Sweep, HoldsExactly123CharactersAbove0x7F) {
    int held = 0;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        QByteArray out;
        if (appendWindows1252(out, QString(QChar(static_cast<char16_t>(c)))) == 0) {
            ++held;
            ASSERT_EQ(out.size(), 1);
            EXPECT_GE(static_cast<unsigned char>(out[0]), 0x80u) << "U+" << std::hex << unsigned(c);
        } else {
            EXPECT_EQ(out, QByteArray("?"));
        }
    }
    // 96 of Latin-1's upper half plus 27 in 0x80 to 0x9F.
    EXPECT_EQ(held, 123);
}

} // namespace
