// Text files as offices have them: the same Polish text saved as UTF-8 (with
// and without the byte-order mark), Windows-1250, ISO-8859-2 and UTF-16,
// damaged and mixed files, the line rules, and reading from disk.
#include "app/recipients/TextFileDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Charsets.h"
#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "tests/app/support/WindowTestSupport.h"

using namespace platform;
using namespace std::string_literals;
using kurendo_test::ScratchFolder;
using kurendo_test::WriteFile;

namespace {

// Every Polish letter, both cases, and the letters whose bytes differ between
// the two code pages (Ą ą Ś ś Ź ź).
const std::string Polish = "Zażółć gęślą jaźń. ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż, Łucja Wiśniewska";

// The text in another encoding, made by the system's converter, which knows
// nothing of the decoder.
std::string Encoded(const std::string& charset, const std::string& text = Polish) {
    // A failed conversion throws, so a system lacking the charset is reported as that and not as a
    // decoder that returned the wrong text.
    std::string result;
    if (!ConvertCharset("UTF-8", charset, text, result)) throw std::runtime_error("no converter for " + charset);
    return result;
}

// U+FFFD in UTF-8, the character expected wherever bytes cannot be decoded.
const std::string Replacement = "\xEF\xBF\xBD";

}  // namespace

TEST(TextFileDecoderTest, SamePolishTextInEveryEncoding) {
    struct Case {
        const char* name;
        std::string bytes;
        TTextFileEncoding encoding;
    };
    // The marks are put in front by hand, because converters to UTF-16LE and UTF-16BE write none.
    // The expected text is the bare sentence each time, so decoding must also strip the mark.
    const std::vector<Case> cases = {
        {"UTF-8", Polish, teUtf8},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + Polish, teUtf8},
        {"Windows-1250", Encoded("CP1250"), teWindows1250},
        {"ISO-8859-2", Encoded("ISO-8859-2"), teIso88592},
        {"UTF-16LE with byte-order mark", "\xFF\xFE" + Encoded("UTF-16LE"), teUtf16LE},
        {"UTF-16BE with byte-order mark", "\xFE\xFF" + Encoded("UTF-16BE"), teUtf16BE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two code pages disagree on ą, for example: B9 in Windows-1250 and B1 in ISO-8859-2.
        // Taking one for the other would therefore spoil the text as well as fail here.
        EXPECT_EQ(DetectTextFileEncoding(c.bytes), c.encoding);
        EXPECT_EQ(DecodeTextFile(c.bytes), Polish);
    }
}

TEST(TextFileDecoderTest, CodePageIsTakenFromTheBytesThatTellThemApart) {
    struct Case {
        const char* name;
        std::string text;  // written in the encoding of the case
        const char* charset;
        TTextFileEncoding encoding;
    };
    // B9, the ą of Windows-1250, is š in ISO-8859-2, and B1, the ą of ISO-8859-2, is ± in
    // Windows-1250. Each byte is valid in both pages, so the choice rests on which reading suits
    // Polish. Bytes 0x80..0x9F are control codes in ISO-8859-2, which makes ś (9C) point to
    // Windows-1250. With no telling byte the answer is Windows-1250.
    const std::vector<Case> cases = {
        // Only letters both code pages share: either reading gives the same text.
        {"shared letters only", "Łódka, żółć", "CP1250", teWindows1250},
        {"Windows-1250 ą without 0x80..0x9F", "gąbka", "CP1250", teWindows1250},
        {"Windows-1250 ś in 0x80..0x9F", "ślimak", "CP1250", teWindows1250},
        {"ISO-8859-2 ą", "gąbka", "ISO-8859-2", teIso88592},
        {"ISO-8859-2 Ś and ź", "Śląsk i źrebię", "ISO-8859-2", teIso88592},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text is the UTF-8 original, so the check is a round trip through the
        // system's converter and back through the decoder.
        const std::string bytes = Encoded(c.charset, c.text);
        EXPECT_EQ(DetectTextFileEncoding(bytes), c.encoding);
        EXPECT_EQ(DecodeTextFile(bytes), c.text);
    }
}

TEST(TextFileDecoderTest, DamagedAndMixedFilesLoseNothingVisibly) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // A mark settles the encoding: C5 before "b" becomes U+FFFD after a UTF-8 mark, while a lone
    // C5 without one makes the file Windows-1250 and reads as Ĺ. The pair D83D DE00 joins to
    // U+1F600. Literals are split before "b" because a hex escape would swallow that letter as
    // another digit, and the s suffix keeps the zero bytes, at which a plain C string would end.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"byte-order mark alone", "\xEF\xBB\xBF", ""},
        {"plain ASCII", "jan@example.com\r\n", "jan@example.com\r\n"},
        {"a mark inside the text is content", "a\xEF\xBB\xBF" "b", "a\xEF\xBB\xBF" "b"},
        {"broken sequence after the UTF-8 mark", "\xEF\xBB\xBF" "a\xC5" "b", "a" + Replacement + "b"},
        {"UTF-8 cut off at the end, read as Windows-1250", "\xC5", "\xC4\xB9"},
        // A file is read in one encoding: here the UTF-8 line comes out garbled.
        {"UTF-8 line and Windows-1250 line", "za\xC5\xBC\xC3\xB3\n" + Encoded("CP1250", "gęślą\n"),
         "za\xC4\xB9\xC4\xBD\xC4\x82\xC5\x82\ngęślą\n"},
        {"overlong UTF-8 form is no UTF-8", "\xC0\xAF", "ŔŻ"},
        {"UTF-8 form of a surrogate is no UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"bytes Windows-1250 leaves undefined", "\x81\x83\x88\x90\x98\x9C",
         Replacement + Replacement + Replacement + Replacement + Replacement + "ś"},
        {"UTF-16 surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"UTF-16 lone surrogate", "\xFF\xFE\x00\xDCx\x00"s, Replacement + "x"},
        {"UTF-16 half a unit at the end", "\xFF\xFE" "a\x00" "b"s, "a" + Replacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the text is compared here, since for damaged input what matters is that each bad
        // piece leaves something to see.
        EXPECT_EQ(DecodeTextFile(c.bytes), c.text);
    }
}

TEST(TextFileDecoderTest, LinesEndAtLfCrLfOrALoneCr) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        Lines lines;
    };
    // CR LF counts as one break, so in "a\r\r\nb" the first CR ends "a" and the CR LF ends an
    // empty line. A break closes a line and does not open the next: "\n" is one empty line, while
    // empty text has none. Character 26 keeps the "b" before it and drops everything after, "c"
    // included.
    const std::vector<Case> cases = {
        {"empty text", "", {}},
        {"no break at the end", "a", {"a"}},
        {"break at the end starts no line", "a\r\nb\r\n", {"a", "b"}},
        {"empty line in the middle", "a\n\nb", {"a", "", "b"}},
        {"a single break", "\n", {""}},
        {"lone CR ends a line", "a\rb\r", {"a", "b"}},
        {"CR CR LF is two breaks", "a\r\r\nb", {"a", "", "b"}},
        {"a second command behind a lone CR", "a@example.com\rRCPT TO:<evil@example.com>",
         {"a@example.com", "RCPT TO:<evil@example.com>"}},
        {"character 26 ends the text", "a\nb\x1A\nc\n", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFileLines(c.text), c.lines);
    }
}

TEST(TextFileDecoderTest, FilesAndStreamsAreReadWholeAndDecoded) {
    ScratchFolder folder;
    // The whole path from disk to lines: ź is 9F in Windows-1250, which lets the reader recognise
    // the page with no mark to go by.
    WriteFile(folder / "lista.txt", Encoded("CP1250", "Łucja <lucja@example.com>\r\nźródło@example.com\r\n"));
    EXPECT_EQ(TextFileLines(ReadTextFile(folder / "lista.txt")),
              (std::vector<std::string>{"Łucja <lucja@example.com>", "źródło@example.com"}));

    // The stream reader decodes too: the mark is gone from the result.
    TStringStream stream("\xEF\xBB\xBF" + Polish);
    EXPECT_EQ(ReadTextStream(stream), Polish);

    // A folder has to fail just like a missing file; Linux lets a directory be opened for reading,
    // so it must not pass for an empty text.
    for (const std::string& path : {folder / "brak.txt", folder.Path()}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(ReadTextFile(path), EInOutError);
    }
    // The loop above has already shown that this path throws, so only the message is left to
    // check.
    try {
        ReadTextFile(folder / "brak.txt");
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "File not found");
    }
}
