// Unicode case folding of UTF-8 text: letters of many scripts, the runs of
// alternating capitals, characters that fold to another script's letter,
// and bytes that are no UTF-8.
#include "message/IdCaseFold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CaseFoldTest, TextsOfEveryScriptFoldAlike) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const std::vector<Case> cases = {
        {"Zofia@ŻÓŁW.pl", "zofia@żółw.pl"},
        {"ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż", "ąćęłńóśźż ąćęłńóśźż"},
        {"ÀÉÎÕÜÝ Þ Ÿ", "àéîõüý þ ÿ"},
        {"ĹĽŇ Ǆ ǅ", "ĺľň ǆ ǆ"},             // odd capitals; a title-case letter
        {"ΑΘΉΝΑ ΟΔΟΣ ς", "αθήνα οδοσ σ"},   // final sigma folds to sigma
        {"ПРИВЕТ ЁЖ Ѣ Ґ", "привет ёж ѣ ґ"},
        {"ԱՐԵՎ", "արեվ"},
        {"ＡＢＣ", "ａｂｃ"},                // full-width
        {"\xE2\x84\xAA \xE2\x84\xAB µ ẞ", "k å μ ß"},  // the Kelvin and Ångström signs, micro, capital sharp s
        {"𐐀𐐁", "𐐨𐐩"},                      // four-byte letters
        {"a\xFF" "B\xC3", "a\xFF" "b\xC3"},  // bytes that start no character stay
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8CaseFold(c.text), c.folded);
        EXPECT_EQ(Utf8CaseFold(c.folded), c.folded);
    }
}
