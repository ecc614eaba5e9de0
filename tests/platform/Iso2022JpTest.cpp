// Japanese text between Shift_JIS and ISO-2022-JP, checked against the
// system's own converter where it has one.
#include "platform/Iso2022Jp.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Charsets.h"

using namespace platform;

TEST(Iso2022Jp, ConvertsShiftJisBothWays) {
    EXPECT_EQ(ConvertToIso2022Jp("plain ASCII"), "plain ASCII");

    std::string shiftJis;
    std::string jis;
    ASSERT_TRUE(ConvertCharset("UTF-8", "SHIFT_JIS", "abc 日本語のテキスト def 漢字", shiftJis));
    ASSERT_TRUE(ConvertCharset("UTF-8", "ISO-2022-JP", "abc 日本語のテキスト def 漢字", jis));
    EXPECT_EQ(ConvertToIso2022Jp(shiftJis), jis);
    EXPECT_EQ(jis.substr(jis.size() - 3), "\x1b(B");
    EXPECT_EQ(ConvertFromIso2022Jp(jis), shiftJis);

    // Half-width katakana become full-width, voiced and semi-voiced marks
    // combine where the kana has such a form and stand alone otherwise.
    std::string fullWidth;
    ASSERT_TRUE(ConvertCharset("UTF-8", "ISO-2022-JP", "ガパヴッ゛゛「ｰ」", fullWidth) ||
                ConvertCharset("UTF-8", "ISO-2022-JP", "ガパヴッ゛゛「ー」", fullWidth));
    EXPECT_EQ(ConvertToIso2022Jp("\xb6\xde\xca\xdf\xb3\xde\xaf\xde\xde\xa2\xb0\xa3"), fullWidth);

    // Dropped: lone 128, 160, 253..255, pairs led by 240..252 and pairs with an invalid trail.
    EXPECT_EQ(ConvertToIso2022Jp("a\x80" "b\xa0\xfd" "c\xf0\x41" "d\x88\x20" "e\x88"), "abcde");
    EXPECT_EQ(ConvertFromIso2022Jp("\x1b$B0!\x1b(Bx\x1b"), "\x88\x9fx");
    EXPECT_EQ(ConvertFromIso2022Jp("\x1b$B0!0"), "\x88\x9f");
}
