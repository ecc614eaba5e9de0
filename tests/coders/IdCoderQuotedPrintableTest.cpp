/*
 * Checks the quoted-printable encoder and decoder against fixed texts, at the borders between
 * reads, and with random lines. The encoder works on a stream, so the same bytes must give the
 * same text however the reads split them. Its decisions depend on what comes next, such as a line
 * end after a blank, and on how full the output line is. The round trips feed encoded text back
 * through the decoder and compare the bytes.
 */
#include <gtest/gtest.h>

#include <random>

#include "coders/IdCoderQuotedPrintable.h"
#include "platform/SysUtils.h"
#include "platform/TStream.h"

using namespace platform;

namespace {

std::string Encoded(const std::string& bytes) {
    return TIdEncoder::EncodeTextOnce<TIdEncoderQuotedPrintable>(bytes);
}

std::string Decoded(const std::string& text) {
    TIdDecoderQuotedPrintable decoder;
    TStringStream out;
    decoder.DecodeIntoStream(text, out);
    return out.DataString();
}

// A line that has reached 72 characters gets a soft break. The cases below build on this limit: 71
// letters pass unbroken, 72 do not.
const std::string a72(72, 'a');

// A stream that hands out one byte per read.
class TrickleStream : public TStringStream {
public:
    using TStringStream::TStringStream;
    // Splits every sequence the encoder must see as a whole, CR from LF and a blank from the line
    // end after it.
    int64_t Read(void* buffer, int64_t count) override { return TStringStream::Read(buffer, std::min<int64_t>(count, 1)); }
};

}  // namespace

TEST(QuotedPrintable, EncodesUnitsBlanksDotsAndSoftBreaks) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // A blank or tab is escaped only before a line end, and a dot only at the start of a line. An
    // escape is never split: after 70 letters "=E9" brings the line to 73 characters, so the soft
    // break follows it and the second byte moves to the next line.
    const Case cases[] = {
        {"", ""},
        {"a=b", "a=3Db"},
        {"\xe9", "=E9"},
        {"\x7f", "=7F"},
        {std::string("\0\x1b\x0c", 3), "=00=1B=0C"},
        {"x \r\n", "x=20\r\n"},
        {"x\t\r\n", "x=09\r\n"},
        {"x\ty", "x\ty"},
        {"x ", "x "},
        {".x\r\n", "=2Ex\r\n"},
        {"x.", "x."},
        {"..", "=2E."},
        {"a\r\n.b", "a\r\n.b"},  // only the start of a segment escapes a dot
        {std::string(100, 'a'), a72 + "=\r\n" + std::string(28, 'a')},
        {std::string(70, 'a') + "\r\n", std::string(70, 'a') + "\r\n"},
        {std::string(71, 'a') + "\r\n", std::string(71, 'a') + "\r\n"},
        {a72 + "\r\n", a72 + "=\r\n\r\n"},
        {a72, a72 + "="},
        {a72 + ".", a72 + "=\r\n=2E"},  // a dot after a soft break starts a line
        {std::string(70, 'a') + "\xe9\xe9", std::string(70, 'a') + "=E9=\r\n=E9"},
    };
    for (const Case& c : cases) EXPECT_EQ(Encoded(c.bytes), c.text) << c.text;
}

TEST(QuotedPrintable, NoOutputLineIsLongerThan76) {
    std::string bytes;
    // The bytes hold no line end, so each CR LF found in the output belongs to a soft break. The
    // longest line is 71 characters, one escape of three and the "=", 75 in all.
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 7 == 0 ? '\xc5' : i % 11 == 0 ? ' ' : 'x');
    const std::string text = Encoded(bytes);
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 75u);
    EXPECT_LE(text.size() - start, 75u);
}

TEST(QuotedPrintable, EncodeFromStreamTakesCountBytes) {
    TStringStream source("abc=def");
    TIdEncoderQuotedPrintable encoder;
    // The count is in source bytes, not in characters of output: four bytes give six characters
    // here.
    EXPECT_EQ(encoder.EncodeFromStream(source, 4), "abc=3D");
    EXPECT_EQ(source.Position(), 4);
    EXPECT_EQ(encoder.EncodeFromStream(source, 100), "def");
    EXPECT_EQ(encoder.EncodeFromStream(source, 100), "");
}

TEST(QuotedPrintable, BlankAtTheEndOfAReadChunkBeforeALineEndIsEscaped) {
    // Byte 8192 is a blank and the next chunk starts with CR LF.
    std::string bytes;
    while (bytes.size() < 8191 - 40) bytes += std::string(38, 'a') + "\r\n";
    // The loop stops at 204 lines of 40 bytes, 8160, so 31 letters fill up to index 8191, where
    // the blank goes.
    bytes += std::string(8191 - bytes.size(), 'b');
    bytes += " \r\nend";
    ASSERT_EQ(bytes[8191], ' ');
    const std::string text = Encoded(bytes);
    // If the blank were written bare, the decoder would drop it as a trailing blank and the round
    // trip below would fail.
    EXPECT_NE(text.find("=20\r\nend"), std::string::npos);
    EXPECT_EQ(Decoded(text), bytes);
}

TEST(QuotedPrintable, OneByteReadsGiveTheSameText) {
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes += "\xc5\xbc\xc3\xb3\xc5\x82w . = x \r\n" + std::string(i * 3, '\xe9') + " \r\n";
    TrickleStream source(bytes);
    TIdEncoderQuotedPrintable encoder;
    EXPECT_EQ(encoder.EncodeFromStream(source, kIdEncodeAll), Encoded(bytes));
}

TEST(QuotedPrintable, DecodesEscapesSoftBreaksAndTrailingBlanks) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // Bare blanks at the end of a line are dropped, while an escaped "=20" there is kept. After
    // "=" a single hex digit counts as the whole value, so "a=4x" gives the byte 4 and then "x". A
    // lone LF completes a soft break as CR LF does.
    const Case cases[] = {
        {"a=3Db", "a=b"},
        {"abc=\r\n", "abc"},
        {"x=20\r\n", "x \r\n"},
        {"abc   \r\n", "abc\r\n"},
        {"abc \t", "abc"},
        {"=e9", "\xe9"},
        {"=E9=C5", "\xe9\xc5"},
        {"a=", "a"},
        {"a=4", "a\x04"},
        {"a=4x", std::string("a\x04x")},
        {"a=zz", "azz"},  // a stray "=" is dropped
        {"a=\nb", "ab"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;
}

TEST(QuotedPrintable, DestinationThatTakesNothingIsAnError) {
    TIdDecoderQuotedPrintable decoder;
    // Its Write returns 0, and the decoder must turn that into an error instead of losing the
    // bytes silently.
    TIdReadMemoryStream readOnly;  // stores nothing
    EXPECT_THROW(decoder.DecodeIntoStream("abc\r\n", readOnly), EWriteError);
}

TEST(QuotedPrintable, RandomLinesRoundTripLineByLine) {
    // Text as the writer hands it over: lines of any bytes but CR and LF, each ending in CR LF.
    std::mt19937 random(7);
    for (const int lines : {1, 10, 300}) {
        std::string bytes;
        for (int i = 0; i < lines; ++i) {
            std::string line(random() % 200, '\0');
            for (char& b : line) {
                // One byte in four is drawn from blank, tab, dot and "=", the characters with
                // rules of their own. CR and LF are drawn again, since they would add line ends
                // inside the line.
                do b = static_cast<char>(random() % 4 == 0 ? " \t.="[random() % 4] : random());
                while (b == '\r' || b == '\n');
            }
            bytes += line + "\r\n";
        }
        const std::string text = Encoded(bytes);
        TIdDecoderQuotedPrintable decoder;
        TStringStream decoded;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            decoder.DecodeIntoStream(text.substr(start, end - start) + "\r\n", decoded);
        // The encoded text ends in CR LF, so no rest stays behind undecoded.
        EXPECT_EQ(start, text.size());
        EXPECT_EQ(decoded.DataString(), bytes) << lines;
    }
}
