/*
 * Checks a list of header lines that folds long values when they are set and joins them again when
 * they are read. SetHeader works on a whole logical header, its first line and the continuation
 * lines after it, and HeaderValue undoes the folds, so a value comes back as it was given. The
 * folding rules are tested on single lines through FoldHeaderLine. Settings on the list turn
 * folding and joining off and choose the letter case of the names it returns.
 */
#include <gtest/gtest.h>

#include "message/IdHeaderList.h"

namespace {

// The text has 7 * count - 1 characters, and each word repeats one letter, so a test can tell from
// the letter where a line was cut.
std::string SixLetterWords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += std::string(6, static_cast<char>('a' + i % 26));
    }
    return text;
}

}  // namespace

// What a reader gets back: the physical lines joined, each fold's CR LF taken out.
std::string Unfolded(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

TEST(HeaderListFolding, LongValueFoldsBeforeBlanksWithinColumn78) {
    TIdHeaderList headers;
    headers.SetHeader("Subject", SixLetterWords(24));
    // "Subject: " and ten words make 9 + 69 = 78 characters, just the limit. The next line takes
    // eleven words with a blank before each, 77 characters, as a twelfth would make 84. The last
    // three words are left for the third line.
    ASSERT_EQ(headers.Count(), 3);
    EXPECT_EQ(headers[0], "Subject: " + SixLetterWords(10));
    EXPECT_EQ(headers[0].size(), 78u);
    EXPECT_EQ(headers[1].size(), 77u);
    EXPECT_EQ(headers[1].substr(0, 8), " kkkkkk ");
    EXPECT_EQ(headers[2], " vvvvvv wwwwww xxxxxx");
    EXPECT_EQ(headers.HeaderValue("subject"), SixLetterWords(24));
    // The cut is made before the blank and the blank starts the next line, so taking out the line
    // breaks alone restores the text.
    EXPECT_EQ(Unfolded(headers.Lines()), "Subject: " + SixLetterWords(24));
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
    // The quotes open at column 67 and run past 78. The blank before them is the only place for a
    // cut, as those inside would change the quoted text.
    const std::string quoted = "X-Q: " + std::string(60, 'a') + " \"" + std::string(30, 'b') + " c d\" e";
    // The text up to "ceny" is 77 characters long. The comma in "1,50zl" has no blank after it and
    // is no place for a cut.
    const std::string price = "Subject: Oferta: " + std::string(55, 'x') + " ceny 1,50zl/kg od dzisiaj";
    const Case cases[] = {
        {"short line", "Subject: Offer", {"Subject: Offer"}},
        {"no cut right after the colon", "Subject: " + std::string(100, 'x'), {"Subject: " + std::string(100, 'x')}},
        {"no cut in the blanks after the colon", "Subject:    " + std::string(80, 'x') + " y",
         {"Subject:    " + std::string(80, 'x'), " y"}},
        {"a comma is no cut place", "To: " + std::string(70, 'a') + ",bbbbbbbbbb",
         {"To: " + std::string(70, 'a') + ",bbbbbbbbbb"}},
        {"a comma with a blank is cut before the blank", price,
         {"Subject: Oferta: " + std::string(55, 'x') + " ceny", " 1,50zl/kg od dzisiaj"}},
        {"a tab at the cut stays a tab", "X-T: " + std::string(75, 'a') + "\tb",
         {"X-T: " + std::string(75, 'a'), "\tb"}},
        {"control bytes at the cut stay", "X-C: " + std::string(74, 'a') + "\x01 \x02b",
         {"X-C: " + std::string(74, 'a') + "\x01", " \x02b"}},
        {"a run of blanks is cut before its first blank", "X-R: " + std::string(75, 'a') + "   b",
         {"X-R: " + std::string(75, 'a'), "   b"}},
        {"trailing blanks are no cut place", "X-E: " + std::string(75, 'a') + "  ", {"X-E: " + std::string(75, 'a') + "  "}},
        {"no cut inside quotes", quoted, {"X-Q: " + std::string(60, 'a'), " \"" + std::string(30, 'b') + " c d\" e"}},
        {"an escaped quote does not end the quotes", "X-Q: \"" + std::string(80, 'a') + "\\\" b\" c",
         {"X-Q: \"" + std::string(80, 'a') + "\\\" b\"", " c"}},
        {"a long value with two places", related,
         {"Content-Type: multipart/related; type=\"multipart/alternative\";",
          " boundary=\"=_MoreStuf_2relzzzsadvnq1234w3nerasdf\""}},
        {"existing CR LF tab starts a continuation line", "Content-Type: text/plain;\r\n\tcharset=\"ISO-8859-2\"",
         {"Content-Type: text/plain;", "\tcharset=\"ISO-8859-2\""}},
        {"existing break stays a cut", "X-A: one\r\n two", {"X-A: one", " two"}},
        {"lone CR or LF before a blank is a fold too", "X-A: one\n two\r\tthree", {"X-A: one", " two", "\tthree"}},
        {"a line break before text becomes a blank", "X-A: one\r\nBcc: x@y.z\rtwo\nthree",
         {"X-A: one Bcc: x@y.z two three"}},
        {"a line break at the end goes", "X-A: one\r\n", {"X-A: one"}},
        {"a fold of blanks only is dropped", "X-A: one\r\n \r\n two", {"X-A: one", " two"}},
        {"a long word before the value's own line break leaves no empty line",
         "Subject: " + std::string(75, 'w') + "\r\n\tnext", {"Subject: " + std::string(75, 'w'), "\tnext"}},
    };
    TIdHeaderList headers;
    for (const Case& c : cases) {
        const auto folded = headers.FoldHeaderLine(c.line);
        EXPECT_EQ(folded->Lines(), c.lines) << c.name;
    }
}

TEST(HeaderListSetHeader, ReplacesInPlaceAndRemovesWithContinuationLines) {
    TIdHeaderList headers;
    headers.Add("From: a@b.c");
    headers.Add("Subject: first");
    headers.Add(" continued");
    headers.Add("\tand more");
    headers.Add("To: d@e.f");

    // The header is found in any letter case, but the new line takes the name as given here. It
    // keeps its place, and both old continuation lines go with the old value.
    headers.SetHeader("SUBJECT", "second");
    EXPECT_EQ(headers.Lines(), (std::vector<std::string>{"From: a@b.c", "SUBJECT: second", "To: d@e.f"}));

    // A header not yet in the list is added at the end.
    headers.SetHeader("X-Mailer", "Kurendo");
    EXPECT_EQ(headers[3], "X-Mailer: Kurendo");

    headers.Insert(2, " folded");
    // An empty value removes the header, together with the continuation line just inserted at 2.
    // For a header that is absent, as below, it changes nothing.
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
    // With folding off SetHeader replaces just the one line: the long value is not cut, and the
    // old continuation line stays in the list.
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
    // Each line's value is trimmed and the parts are joined with one blank. The empty line at
    // index 3 ends the value, so the indented line after it is not taken in.
    EXPECT_EQ(headers.HeaderValue("subject"), "Hello big world");
    EXPECT_EQ(headers.HeaderValue("Missing"), "");
    EXPECT_EQ(headers.HeaderValue("X-Empty"), "");
    // Indexes count physical lines, continuation and empty ones included, which puts X-Empty at 5.
    // The line at 6 has no colon and so no name.
    EXPECT_EQ(headers.FindHeader("x-empty"), 5);
    EXPECT_EQ(headers.HeaderName(6), "");
    // An index outside the list gives an empty value and no error.
    EXPECT_EQ(headers.ValueAtLine(-1), "");
    EXPECT_EQ(headers.ValueAtLine(headers.Count()), "");
    EXPECT_EQ(headers.ValueAtLine(6), "dd line");  // no name: the value starts at the second character
    // Without joining, only the header's first line is read.
    headers.SetUnfoldOnRead(false);
    EXPECT_EQ(headers.HeaderValue("Subject"), "Hello");
}

TEST(HeaderListValues, NamesTakeTheCaseOfTheSettings) {
    TIdHeaderList headers;
    headers.Add("Content-Type: text/plain");
    // Names come back in capitals unless the list is set to keep their case. The setting changes
    // only what HeaderName returns: FindHeader below still matches any letter case.
    EXPECT_EQ(headers.HeaderName(0), "CONTENT-TYPE");
    headers.SetCaseSensitiveNames(true);
    EXPECT_EQ(headers.HeaderName(0), "Content-Type");
    EXPECT_EQ(headers.FindHeader("content-type"), 0);
}

TEST(HeaderListPairs, AddPairsUsesThePairSeparator) {
    platform::TStringList pairs;
    // Only the first = is the separator, so the one in "a=b" stays in the value. A line without
    // any is added unchanged.
    pairs.Add("Content-Type=text/plain; a=b");
    pairs.Add("plain");
    TIdHeaderList headers;
    headers.AddPairs(pairs);
    EXPECT_EQ(headers.Lines(), (std::vector<std::string>{"Content-Type: text/plain; a=b", "plain"}));
    EXPECT_EQ(headers.HeaderValue("content-type"), "text/plain; a=b");
}
