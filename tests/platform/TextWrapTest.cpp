// Wrapping a box's text: breaks at blanks, long words broken between
// characters (never inside a UTF-8 character), every character kept.
#include "platform/TextWrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::WrapText;

namespace {

// One unit per character, so the widths in the cases read as character counts.
int Characters(const std::string& text) {
    int count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80. Skipping
    // them counts "ż", two bytes, as one character.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Wrapping drops blanks at breaks and the caller adds line ends, so both are taken out of input
// and output before they are compared.
std::string WithoutBlanksAndBreaks(const std::string& text) {
    std::string result;
    for (const char c : text)
        if (c != ' ' && c != '\n') result += c;
    return result;
}

}  // namespace

TEST(TextWrapTest, BreaksAtBlanksAndBreaksOnlyTheWordsThatCannotFit) {
    using Lines = std::vector<std::string>;
    // At width 12, "550 5.1.1 User" would take 14, so the line ends after 9. At width 8 the token
    // of 20 characters does not start in the room left after "AUTH"; it is cut into 8, 8 and 4,
    // and its last piece shares a line with "ok" (4 + 1 + 2 = 7).
    const struct {
        const char* name;
        std::string text;
        int width;
        Lines lines;
    } cases[] = {
        {"fits", "550 User unknown", 20, {"550 User unknown"}},
        {"at the last blank that fits", "550 5.1.1 User unknown here", 12, {"550 5.1.1", "User unknown", "here"}},
        {"a word exactly as wide as the line", "abc defghi", 6, {"abc", "defghi"}},
        {"the text's own breaks and empty lines stay", "Serwer\n\nSzczegóły: 550 x", 40,
         {"Serwer", "", "Szczegóły: 550 x"}},
        {"a long token is broken, the words around it are not", "AUTH dGVzdDp0ZXN0OnRlc3Q= ok", 8,
         {"AUTH", "dGVzdDp0", "ZXN0OnRl", "c3Q= ok"}},
        {"a long address after text starts its own line", "do anna.kowalska@example.com", 10,
         {"do", "anna.kowal", "ska@exampl", "e.com"}},
        {"UTF-8 characters are not split", "zażółćgęśląjaźń", 4, {"zażó", "łćgę", "śląj", "aźń"}},
        {"leading blanks stay while they fit", "  indented", 20, {"  indented"}},
        {"blanks at a break are dropped", "one     two", 5, {"one", "two"}},
        {"empty text is one empty line", "", 10, {""}},
        {"a width below one character still moves on", "abc", 0, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The measuring function is passed in, so the width is in whatever unit that function
        // returns.
        const Lines lines = WrapText(c.text, c.width, Characters);
        EXPECT_EQ(lines, c.lines);
        std::string joined;
        for (const std::string& line : lines) {
            joined += line + "\n";
            // At width 0 each line still holds one character and so exceeds the width; the limit
            // is checked only for positive widths.
            if (c.width > 0) {
                EXPECT_LE(Characters(line), c.width) << line;
            }
        }
        EXPECT_EQ(WithoutBlanksAndBreaks(joined), WithoutBlanksAndBreaks(c.text)) << "no character is lost";
    }
}
