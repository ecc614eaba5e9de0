// xtext: the bytes that pass as themselves, the ones escaped, and what the
// tolerant decoder makes of broken escapes.
#include "coders/IdCoderXText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(XTextTest, EncodesWhatXTextCannotHoldAndReadsItBack) {
    struct Case {
        std::string text;
        std::string xtext;
    };
    // A blank, "+", "=", control characters and bytes from 7F up become "+" and two upper-case hex
    // digits. "+" must be among them because it starts an escape.
    const std::vector<Case> cases = {
        {"", ""},
        {"3f9a0c.12", "3f9a0c.12"},
        {"a+b=c", "a+2Bb+3Dc"},
        {"john smith@example.com", "john+20smith@example.com"},
        {"\"q\"@x!~", "\"q\"@x!~"},
        {std::string("\x00\x1F\x7F\xC5\x82", 5), "+00+1F+7F+C5+82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeXText(c.text), c.xtext) << c.text;
        EXPECT_EQ(DecodeXText(c.xtext), c.text) << c.xtext;
    }
}

TEST(XTextTest, BrokenEscapesStayAsTheyAre) {
    struct Case {
        std::string xtext;
        std::string text;
    };
    // An escape needs two hex digits, in either case, or its "+" stays as text. In "++41" the
    // first "+" stays and the second starts the escape 41, which is "A".
    const std::vector<Case> cases = {
        {"+", "+"}, {"a+4", "a+4"}, {"+zz", "+zz"}, {"+4g1", "+4g1"}, {"+2b+", "++"}, {"++41", "+A"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeXText(c.xtext), c.text) << c.xtext;
}

}  // namespace
