#include <gtest/gtest.h>

#include "message/IdHeaderList.h"

namespace {

std::string SixLetterWords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += std::string(6, static_cast<char>('a' + i % 26));
    }
    return text;
}

}  // namespace

TEST(HeaderListFolding, LongValueFoldsAtBlanksNearColumn78) {
    TIdHeaderList headers;
    headers.SetHeader("Subject", SixLetterWords(24));
    ASSERT_EQ(headers.Count(), 3);
    EXPECT_EQ(headers[0], "Subject: " + SixLetterWords(9));
    EXPECT_EQ(headers[0].size(), 71u);
    EXPECT_EQ(headers[1].size(), 77u);
    EXPECT_EQ(headers[1].substr(0, 8), " jjjjjj ");
    EXPECT_EQ(headers[2], " uuuuuu vvvvvv wwwwww xxxxxx");
    EXPECT_EQ(headers.HeaderValue("subject"), SixLetterWords(24));
}

TEST(HeaderListFolding, PhysicalLinesOfOneLogicalLine) {
    struct Case {
        std::string name;
        std::string line;
        std::vector<std::string> lines;
    };
    const std::string related =
        "Content-Type: multipart/related; type=\"multipart/alternative\"; "
        "boundary=\"=_MoreStuf_2relzzzsadvnq1234w3nerasdf\"";
    const std::string quotedTail = "X-Q: " + std::string(60, 'a') + " \"" + std::string(30, 'b') + " c d\" e";
    const Case cases[] = {
        {"no blank in a long run", "Subject: " + std::string(100, 'x'), {"Subject:", std::string(1, ' ') + std::string(100, 'x')}},
        {"closing quote allows no cut at the end", related, {related}},
        {"short line", "Subject: Offer", {"Subject: Offer"}},
        {"existing CR LF tab starts a continuation line", "Content-Type: text/plain;\r\n\tcharset=\"ISO-8859-2\"",
         {"Content-Type: text/plain;", "\tcharset=\"ISO-8859-2\""}},
        {"existing break stays the only cut", "X-A: one\r\n two", {"X-A: one", " two"}},
        {"no cut inside quotes", quotedTail,
         {"X-Q: " + std::string(60, 'a'), std::string(" \"") + std::string(30, 'b') + " c d\" e"}},
        {"a long word before the value's own line break leaves no empty line",
         "Subject: " + std::string(75, 'w') + "\r\n\tnext", {"Subject:", " " + std::string(75, 'w'), " next"}},
        {"commas are cut points too", "To: " + std::string(70, 'a') + ",bbbbbbbbbb",
         {"To: " + std::string(70, 'a') + ",", " bbbbbbbbbb"}},
    };
    TIdHeaderList headers;
    for (const Case& c : cases) {
        const auto folded = headers.FoldHeaderLine(c.line);
        EXPECT_EQ(folded->Lines(), c.lines) << c.name;
    }
    EXPECT_EQ(related.size(), 111u);
}

TEST(HeaderListFolding, WrapAtBreaksNeedsTwoCharactersLeftToCut) {
    // A cut would leave a single character: the line stays whole.
    const std::string text = std::string(10, 'a') + " b";
    EXPECT_EQ(WrapAtBreaks(text, "\r\n ", " ", 5), text);
    EXPECT_EQ(WrapAtBreaks(std::string(10, 'a') + " bc", "\r\n ", " ", 5), std::string(10, 'a') + " \r\n bc");
}

TEST(HeaderListSetHeader, ReplacesInPlaceAndRemovesWithContinuationLines) {
    TIdHeaderList headers;
    headers.Add("From: a@b.c");
    headers.Add("Subject: first");
    headers.Add(" continued");
    headers.Add("\tand more");
    headers.Add("To: d@e.f");

    headers.SetHeader("SUBJECT", "second");
    EXPECT_EQ(headers.Lines(), (std::vector<std::string>{"From: a@b.c", "SUBJECT: second", "To: d@e.f"}));

    headers.SetHeader("X-Mailer", "Kurendo");
    EXPECT_EQ(headers[3], "X-Mailer: Kurendo");

    headers.Insert(2, " folded");
    headers.SetHeader("subject", "");
    EXPECT_EQ(headers.Lines(), (std::vector<std::string>{"From: a@b.c", "To: d@e.f", "X-Mailer: Kurendo"}));

    headers.SetHeader("Absent", "");
    EXPECT_EQ(headers.Count(), 3);
}

TEST(HeaderListSetHeader, WithoutFoldingTheLineIsReplacedWhole) {
    TIdHeaderList headers;
    headers.SetFoldOnWrite(false);
    headers.Add("Subject: x");
    headers.Add(" y");
    headers.SetHeader("Subject", SixLetterWords(24));
    ASSERT_EQ(headers.Count(), 2);
    EXPECT_EQ(headers[0], "Subject: " + SixLetterWords(24));
    EXPECT_EQ(headers[1], " y");
}

TEST(HeaderListValues, ValuesJoinContinuationLinesUntilAnEmptyLine) {
    TIdHeaderList headers;
    headers.SetText(
        "Subject:  Hello \r\n"
        "   big\r\n"
        "\tworld \r\n"
        "\r\n"
        " not a continuation\r\n"
        "X-Empty:\r\n"
        "Odd line\r\n");
    EXPECT_EQ(headers.HeaderValue("subject"), "Hello big world");
    EXPECT_EQ(headers.HeaderValue("Missing"), "");
    EXPECT_EQ(headers.HeaderValue("X-Empty"), "");
    EXPECT_EQ(headers.FindHeader("x-empty"), 5);
    EXPECT_EQ(headers.HeaderName(6), "");
    EXPECT_EQ(headers.ValueAtLine(-1), "");
    EXPECT_EQ(headers.ValueAtLine(headers.Count()), "");
    EXPECT_EQ(headers.ValueAtLine(6), "dd line");  // no name: the value starts at the second character
    headers.SetUnfoldOnRead(false);
    EXPECT_EQ(headers.HeaderValue("Subject"), "Hello");
}

TEST(HeaderListValues, NamesTakeTheCaseOfTheSettings) {
    TIdHeaderList headers;
    headers.Add("Content-Type: text/plain");
    EXPECT_EQ(headers.HeaderName(0), "CONTENT-TYPE");
    headers.SetCaseSensitiveNames(true);
    EXPECT_EQ(headers.HeaderName(0), "Content-Type");
    EXPECT_EQ(headers.FindHeader("content-type"), 0);
}

TEST(HeaderListPairs, AddPairsUsesThePairSeparator) {
    platform::TStringList pairs;
    pairs.Add("Content-Type=text/plain; a=b");
    pairs.Add("plain");
    TIdHeaderList headers;
    headers.AddPairs(pairs);
    EXPECT_EQ(headers.Lines(), (std::vector<std::string>{"Content-Type: text/plain; a=b", "plain"}));
    EXPECT_EQ(headers.HeaderValue("content-type"), "text/plain; a=b");
}
