// The part readers: recognising where a part starts, reading its header,
// classifying it and decoding its body. The sources here are in-memory
// streams; the message reader's tests drive the same readers over a
// connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coders/IdCoderXXE.h"
#include "message/IdMessage.h"
#include "message/IdMessageCoder.h"
#include "message/IdMessageCoderMIME.h"
#include "message/IdMessageCoderUUE.h"
#include "platform/TStream.h"
#include "tests/support/TextLines.h"

using namespace platform;

namespace {

using testsupport::Crlf;

// A reader whose source is the given lines, each ended by CR LF.
void Feed(TIdMessageDecoder& reader, const std::vector<std::string>& lines) {
    // The caller keeps no pointer to the new stream; a test that needs it again, as the
    // line-splitting one does, asks the reader through SourceStream().
    reader.SetSourceStream(new TStringStream(Crlf(lines)));
}

// What one call of ReadPartBody yields. next owns the reader for the following part and is null
// when no further part was announced.
struct BodyResult {
    std::string bytes;
    bool endOfMessage = false;
    std::unique_ptr<TIdMessageDecoder> next;
};

// The decoded bytes go to a local stream and are copied out before it is destroyed, so a result
// stays usable after the reader has gone on. The source is left just behind the line that ended
// the body, which is why tests can check the next line afterwards.
BodyResult ReadBody(TIdMessageDecoder& reader) {
    BodyResult result;
    TStringStream out;
    result.next = reader.ReadPartBody(out, result.endOfMessage);
    result.bytes = out.DataString();
    return result;
}

TEST(ReadSourceLine, SplitsAStreamAtCrLfCrOrLf) {
    TIdMessage message;
    TIdMessageDecoderUUE reader(message);
    // 5000 characters are more than two chunks of 2048 bytes, so this line has to be put together
    // from several reads.
    const std::string longLine(5000, 'x');
    // A CR at the end of one 2048-byte chunk and its LF at the start of the next are one line end.
    const std::string split = std::string(2047, 'y') + "\r\nz";
    // The 2047 y's make the CR the 2048th byte counted from the start of its own line, not of the
    // stream. The closing "z" has no line end and must still come back as a line.
    reader.SetSourceStream(new TStringStream("a\r\nb\rc\n\nd\r\n" + longLine + "\n" + split));
    const std::vector<std::string> expected = {"a", "b", "c", "", "d", longLine, std::string(2047, 'y'), "z"};
    for (const std::string& line : expected) EXPECT_EQ(reader.ReadSourceLine(), line);
    // At the end of the source the default call returns an empty string, just as it did for the
    // empty line between "c" and "d". Position against Size tells the two apart.
    EXPECT_EQ(reader.ReadSourceLine(), "");
    EXPECT_EQ(reader.SourceStream()->Position(), reader.SourceStream()->Size());
    try {
        // With true, the end of the source raises an exception instead of giving an empty string.
        // FAIL is reached only if nothing was thrown.
        reader.ReadSourceLine(true);
        FAIL() << "no EIdEndOfStream";
    } catch (const EIdEndOfStream& e) {
        EXPECT_EQ(e.what(), "End of stream: TStringStream at " + std::to_string(reader.SourceStream()->Size()));
    }
}

TEST(DetectDecoder, AsksUuencodeFirstThenMime) {
    struct Case {
        std::string boundary;
        std::string transferEncoding;
        std::string line;
        std::string readerClass;  // "" for none
        std::string fileName;
    };
    // The "begin" rows pin down what counts as a uuencode start: three octal digits that are not
    // all zero, then a file name. So 644 passes, while 0644, abc and 000 do not. The MIME rows
    // show that the boundary is compared without regard to case and with trailing blanks ignored,
    // and that a closing line starts no part. In the last row both readers could claim the line,
    // and uuencode wins because it is asked first.
    const Case cases[] = {
        {"", "", "begin 644 a.txt", "TIdMessageDecoderUUE", "a.txt"},
        {"", "", "BEGIN 600 raport z dnia.bin", "TIdMessageDecoderUUE", "raport z dnia.bin"},
        {"", "", "begin 0644 a.txt", "", ""},
        {"", "", "begin abc a.txt", "", ""},
        {"", "", "begin 000 a.txt", "", ""},
        {"", "", "begin 644", "", ""},
        {"", "base64", "QUJD", "", ""},  // no boundary: no MIME reader, even for base64
        {"XYZ", "", "--xyz", "TIdMessageDecoderMIME", ""},
        {"XYZ", "", "--XYZ  ", "TIdMessageDecoderMIME", ""},
        {"XYZ", "", "--XYZ--", "", ""},
        {"XYZ", "", "plain line", "", ""},
        {"XYZ", "7bit", "plain line", "", ""},
        {"XYZ", "Quoted-Printable", "caf=C3=A9", "TIdMessageDecoderMIME", ""},
        {"XYZ", "base64", "begin 644 a.txt", "TIdMessageDecoderUUE", "a.txt"},
    };
    for (const Case& c : cases) {
        TIdMessage message;
        message.BoundaryStack().PushBoundary(c.boundary);
        message.SetContentTransferEncoding(c.transferEncoding);
        // The message is declared before the reader and so outlives it; the reader points back to
        // it through Owner().
        const std::unique_ptr<TIdMessageDecoder> reader = TIdMessageDecoderList::DetectDecoder(message, c.line);
        EXPECT_EQ(reader ? reader->ClassName() : "", c.readerClass) << c.line;
        if (!reader) continue;
        EXPECT_EQ(reader->PartFileName(), c.fileName) << c.line;
        EXPECT_EQ(reader->Owner(), &message);
        if (auto* mime = dynamic_cast<TIdMessageDecoderMIME*>(reader.get())) {
            EXPECT_EQ(mime->PartBoundary(), c.boundary);
            // In a message that is encoded as a whole, the detected line is already content, so
            // the reader must hold on to it or its bytes would be lost. A boundary line is no
            // content, and nothing is kept from it.
            const bool encoded = !c.transferEncoding.empty() && c.transferEncoding != "7bit";
            EXPECT_EQ(mime->PendingFirstLine(), encoded ? c.line : "") << c.line;
            EXPECT_EQ(mime->UseMessageHeader(), encoded) << c.line;
        } else {
            // The "begin" line alone makes the part a file, before any header is read.
            EXPECT_EQ(reader->PartKind(), pkFile);
        }
    }
}

TEST(MimePartHeader, ClassifiesAsTextOrFile) {
    struct Case {
        std::vector<std::string> header;
        TIdMessageDecoderPartKind kind;
        std::string fileName;
    };
    // A file name or an attachment disposition outweighs a text type: "inline; filename=notes.txt"
    // on text/plain is still a file. A multipart type counts as text, since its content is further
    // parts. Semicolons inside quotes do not end a value. In the split name, "%A3%F3d%BC_" is read
    // as iso-8859-2 and gives "Łódź_", and the plain second piece is appended to make
    // "Łódź_plan.txt".
    const Case cases[] = {
        {{"Content-Type: text/plain; charset=utf-8"}, pkText, ""},
        {{"Content-Type: image/png"}, pkFile, ""},
        {{"Content-Type: multipart/alternative;", "\tboundary=\"inner\""}, pkText, ""},
        {{"Content-Type: text/plain", "Content-Disposition: attachment"}, pkFile, ""},
        {{"Content-Type: application/pdf", "Content-Disposition: attachment;", "        filename=\"Raport; 2003.pdf\""},
         pkFile, "Raport; 2003.pdf"},
        {{"Content-Type: text/plain", "Content-Disposition: inline; filename=notes.txt; size=10"}, pkFile, "notes.txt"},
        {{"Content-Type: application/octet-stream;", "        name=\"dane.bin\""}, pkFile, "dane.bin"},
        {{"Content-Type: text/plain;", " name=\"=?UTF-8?B?xbvDs8WCdy50eHQ=?=\""}, pkFile, "Żółw.txt"},
        {{"Content-Disposition: attachment;", " filename*=utf-8''%C5%BC%C3%B3%C5%82w%20raport.bin"}, pkFile,
         "żółw raport.bin"},
        {{"Content-Disposition: attachment;", " filename*0*=iso-8859-2''%A3%F3d%BC_;", " filename*1=\"plan.txt\""},
         pkFile, "Łódź_plan.txt"},
        // Read as their writers meant them: no blank after the colon, no content type at all.
        {{"Content-Type:image/gif"}, pkFile, ""},
        {{"Content-Transfer-Encoding: 7bit"}, pkText, ""},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh message, because the multipart case pushes its own boundary onto
        // the message's stack and would otherwise affect the cases after it.
        TIdMessage message;
        message.BoundaryStack().PushBoundary("OUTER");
        TIdMessageDecoderMIME reader(message);
        std::vector<std::string> lines = c.header;
        lines.push_back("");
        lines.push_back("body");
        Feed(reader, lines);
        reader.ReadPartHeader();
        EXPECT_EQ(reader.PartKind(), c.kind) << c.header[0];
        EXPECT_EQ(reader.PartFileName(), c.fileName) << c.header[0];
        EXPECT_EQ(reader.ReadSourceLine(), "body") << "the header ends at the empty line";
    }
}

TEST(MimePartHeader, KeepsHeadersAsPairsAndPushesANestedBoundary) {
    TIdMessage message;
    message.BoundaryStack().PushBoundary("OUTER");
    TIdMessageDecoderMIME reader(message);
    Feed(reader, {"Content-Type: multipart/alternative; ", "        boundary=\"Inner\"", "X-Note: a:b", ""});
    reader.ReadPartHeader();
    // Only the first colon separates name from value, so "a:b" survives. A folded line is joined
    // as it stands: the blank at the end of the first line and those that begin the second are
    // both kept.
    EXPECT_EQ(reader.PartHeaderPairs().Text(),
              Crlf({"Content-Type=multipart/alternative;         boundary=\"Inner\"", "X-Note=a:b"}));
    // The boundary is held in upper case, which lets "--inner--" match it later. The reader's own
    // boundary moves to the nested one as well, so the text before the first inner part ends at
    // the right line.
    EXPECT_EQ(message.BoundaryStack().TopBoundary(), "INNER");
    EXPECT_EQ(reader.PartBoundary(), "INNER");
}

TEST(MimePartHeader, EndOfMessageLeavesTheKindNone) {
    TIdMessage message;
    message.BoundaryStack().PushBoundary("B");
    TIdMessageDecoderMIME reader(message);
    // The lone dot comes before the empty line that would end the header. A content type has been
    // seen by then, yet the part must not be classified, or a caller would go on to read a body
    // that is not there.
    Feed(reader, {"Content-Type: text/plain", "."});
    reader.ReadPartHeader();
    EXPECT_EQ(reader.PartKind(), pkNone);
}

TEST(MimePartHeader, UsesTheMessageHeaderForAnEncodedMessage) {
    TIdMessage message;
    message.BoundaryStack().PushBoundary("B");
    message.SetContentTransferEncoding("base64");
    message.SetContentType("application/pdf; name=\"x.pdf\"");
    TIdMessageDecoderMIME reader(message);
    // The part's description comes from the message's own header, so ReadPartHeader must take no
    // line from the source. Reading one here would swallow the first line of the body.
    Feed(reader, {"not a header"});
    reader.ReadPartHeader();
    EXPECT_EQ(reader.PartKind(), pkFile);
    EXPECT_EQ(reader.PartFileName(), "x.pdf");
    EXPECT_EQ(reader.ReadSourceLine(), "not a header");
}

// The line end before a boundary belongs to the boundary; a leading dot was
// doubled on the way and goes again; a soft line break joins two lines.
TEST(MimePartBody, DecodesUpToTheBoundary) {
    struct Case {
        std::string encoding;
        std::vector<std::string> lines;
        std::string bytes;
    };
    // In the first case the lines become "a", ".", ".b" and an empty one; the CR LF after the
    // empty line goes with the boundary, so one CR LF remains after ".b". In quoted-printable, the
    // blank at the end of a line is dropped, and "=2E" gives a dot that is not mistaken for a
    // doubled one. The base64 bytes contain zeros, so their length of 5 is given explicitly;
    // otherwise the string would stop at the first.
    const Case cases[] = {
        {"", {"a", "..", "..b", "", "--B"}, "a\r\n.\r\n.b\r\n"},
        {"7bit", {"", "--B"}, ""},
        {"", {"--B"}, ""},
        {"quoted-printable", {"Za=C5=BC=C3=B3=C5=82=C4=87 ", "=2Edot=", "ted", "", "--B"},
         "Zażółć\r\n.dotted\r\n"},
        {"QUOTED-PRINTABLE", {"..x", "--B"}, ".x"},
        {"base64", {"AAEC", "", "/wA=", "", "--B"}, std::string("\x00\x01\x02\xff\x00", 5)},
    };
    for (const Case& c : cases) {
        TIdMessage message;
        message.BoundaryStack().PushBoundary("B");
        TIdMessageDecoderMIME reader(message);
        // The pair is added by hand in the "Name=value" form that the header reader produces, so
        // the body can be read without calling ReadPartHeader first.
        reader.PartHeaderPairs().Add("Content-Transfer-Encoding=" + c.encoding);
        Feed(reader, c.lines);
        const BodyResult result = ReadBody(reader);
        EXPECT_EQ(result.bytes, c.bytes) << c.lines[0];
        EXPECT_FALSE(result.endOfMessage);
        // A plain boundary line announces another part, so a reader for it comes back. This is an
        // ASSERT because the next line dereferences the pointer.
        ASSERT_NE(result.next, nullptr);
        EXPECT_EQ(result.next->ClassName(), "TIdMessageDecoderMIME");
    }
}

TEST(MimePartBody, ClosingLinePopsTheBoundaryAndDotEndsTheMessage) {
    TIdMessage message;
    message.BoundaryStack().PushBoundary("OUTER");
    message.BoundaryStack().PushBoundary("INNER");
    TIdMessageDecoderMIME reader(message);
    // Closing the inner level ends neither the outer one nor the message: no next reader,
    // endOfMessage still false, and "OUTER" back on top of the stack.
    Feed(reader, {"x", "--inner--", "after"});
    BodyResult result = ReadBody(reader);
    EXPECT_EQ(result.bytes, "x");
    EXPECT_EQ(result.next, nullptr);
    EXPECT_FALSE(result.endOfMessage);
    EXPECT_EQ(message.BoundaryStack().TopBoundary(), "OUTER");

    // Created after the pop, so this reader works at the outer level.
    TIdMessageDecoderMIME last(message);
    Feed(last, {"y", ".", "never read"});
    result = ReadBody(last);
    EXPECT_EQ(result.bytes, "y\r\n") << "the line end before the message's end is the line's own";
    EXPECT_EQ(result.next, nullptr);
    EXPECT_TRUE(result.endOfMessage);
    EXPECT_EQ(last.ReadSourceLine(), "never read");
}

TEST(MimePartBody, PendingFirstLineComesFirst) {
    TIdMessage message;
    message.BoundaryStack().PushBoundary("B");
    message.SetContentTransferEncoding("base64");
    const std::unique_ptr<TIdMessageDecoder> reader = TIdMessageDecoderList::DetectDecoder(message, "QUJD");
    ASSERT_NE(reader, nullptr);
    // "QUJD" was used up by the detection and is not in this source. It must be decoded ahead of
    // "REVG": "ABC", then "DEF".
    Feed(*reader, {"REVG", "--B--"});
    EXPECT_EQ(ReadBody(*reader).bytes, "ABCDEF");
}

// Base64 lines as damaged mail brings them: blanks, lengths that are no
// multiple of 4, groups split over lines. Each is decoded as far as it goes;
// nothing stops the part.
TEST(MimePartBody, Base64LinesAreDecodedAsFarAsTheyGo) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string bytes;
    };
    // Characters are gathered into groups of four across line ends: "QUJDR" gives "ABC" and
    // carries "R" over, which "EVG" completes to "DEF". At the end, two left-over characters still
    // hold one byte, so "RA" gives "D", but a single one holds just 6 bits and is dropped. After
    // the padding in "QQ==" a new group starts, so "QUJD" behind it is decoded from its own first
    // character.
    const Case cases[] = {
        {"trailing blank", {"QUJD ", "REVG"}, "ABCDEF"},
        {"blanks and tabs inside", {"QU JD\t", " REVG"}, "ABCDEF"},
        {"group split over lines", {"QUJDR", "EVG"}, "ABCDEF"},
        {"short last group", {"QUJDRA"}, "ABCD"},
        {"padding ends a group", {"QQ==QUJD"}, "AABC"},
        {"one character left over", {"QUJDR"}, "ABC"},
        {"characters outside the alphabet", {"QU*JD!", "R%E$VG"}, "ABCDEF"},
        {"a stray dot", {"..QUJD"}, "ABC"},
    };
    for (const Case& c : cases) {
        // Unlike unencoded text, base64 gives the same bytes whether a boundary or the message's
        // end follows, since line ends are no part of the data.
        for (const bool atMessageEnd : {false, true}) {
            TIdMessage message;
            message.BoundaryStack().PushBoundary("B");
            TIdMessageDecoderMIME reader(message);
            reader.PartHeaderPairs().Add("Content-Transfer-Encoding=base64");
            std::vector<std::string> lines = c.lines;
            lines.push_back(atMessageEnd ? "." : "--B");
            lines.push_back("after");
            Feed(reader, lines);
            const BodyResult result = ReadBody(reader);
            EXPECT_EQ(result.bytes, c.bytes) << c.name << (atMessageEnd ? " at the message end" : "");
            EXPECT_EQ(result.endOfMessage, atMessageEnd) << c.name;
            // Damaged data must not make the reader run past the ending line.
            EXPECT_EQ(reader.ReadSourceLine(), "after") << c.name;
        }
    }
}

TEST(UuencodePartBody, DecodesBothSchemesUpToEnd) {
    // "Cat" is "#0V%T" in uuencode and "1Eq3o" in xxencode.
    struct Case {
        std::vector<std::string> lines;
        std::string bytes;
    };
    std::string a45;
    {
        TIdEncoderUUE encoder;
        const std::string source(45, 'a');
        TStringStream in(source);
        // The encoder's output already begins with the length character, so it serves as a
        // complete data line.
        a45 = encoder.EncodeFromStream(in, 45);
    }
    std::string x45;
    {
        TIdEncoderXXE encoder;
        const std::string source(45, 'a');
        TStringStream in(source);
        x45 = encoder.EncodeFromStream(in, 45);
    }
    std::string x24;
    {
        TIdEncoderXXE encoder;
        // "M" stands for 45 bytes in uuencode but 24 in xxencode. The line's length settles it: 45
        // bytes need 60 characters after the "M", 24 bytes need 32.
        const std::string source(24, 'x');
        TStringStream in(source);
        x24 = encoder.EncodeFromStream(in, 24);
    }
    // The same check decides the short lines. In "3JLRVNq2+" the "3" would mean 19 bytes in
    // uuencode, which take 28 characters; in xxencode it means 5 bytes, which take the 8 that are
    // there. A line of length zero ends the data, and "end" is accepted in either case and with
    // trailing blanks.
    const Case cases[] = {
        {{a45, "#0V%T", "`", "end"}, std::string(45, 'a') + "Cat"},
        // 24 bytes of xxencode start with "M" too, the uuencode length of a full line.
        {{x24, "+", "end"}, std::string(24, 'x')},
        {{x45, "+", "END "}, std::string(45, 'a')},
        {{"#0V%T", "`", "end"}, "Cat"},            // a short file: its length character tells the scheme
        {{"#0V%T   ", " ", "end"}, "Cat"},         // blanks for grave accents
        {{"%57=A9V$`", "`", "end"}, "Uwaga"},
        // Short xxencoded lines whose length character is in both tables: the length decides.
        {{"3JLRVNq2+", "+", "end"}, "Uwaga"},
        {{"1Eq3o", "+", "end"}, "Cat"},
        // A 14-byte line starts with "."; the dot doubled on the way goes again.
        {{"..9F]U<G1E96X@8GET97,`", "`", "end"}, "fourteen bytes"},
        {{"end"}, ""},
    };
    for (const Case& c : cases) {
        TIdMessage message;
        TIdMessageDecoderUUE reader(message);
        std::vector<std::string> lines = c.lines;
        lines.push_back("after");
        Feed(reader, lines);
        const BodyResult result = ReadBody(reader);
        EXPECT_EQ(result.bytes, c.bytes) << c.lines[0];
        // A uuencoded file says nothing about what follows it, so there is no next reader, and the
        // message goes on with the line after "end".
        EXPECT_EQ(result.next, nullptr);
        EXPECT_FALSE(result.endOfMessage);
        EXPECT_EQ(reader.ReadSourceLine(), "after") << c.lines[0];
    }
}

TEST(UuencodePartBody, EndsAtTheEndOfTheMessage) {
    TIdMessage message;
    TIdMessageDecoderUUE cut(message);
    // The file is cut off before its "end" line. What was decoded so far is kept and no exception
    // is raised, but the caller must learn that the message is over too.
    Feed(cut, {"#0V%T", ".", "after"});
    BodyResult result = ReadBody(cut);
    EXPECT_EQ(result.bytes, "Cat");
    EXPECT_TRUE(result.endOfMessage);
    EXPECT_EQ(cut.ReadSourceLine(), "after");
}

// A "begin" line starts a file only when the next line is a data line of
// one of the schemes; otherwise the reader gives that line back.
TEST(UuencodePartHeader, FirstDataLineDecidesWhetherThereIsAFile) {
    struct Case {
        std::string firstLine;
        bool file;
        std::string bytes;
    };
    // "#" announces 3 bytes, hence 4 characters, so 12 are too many; "M" followed by 4 falls short
    // in both schemes. An "end" or a zero length straight after "begin" is still a file, an empty
    // one.
    const Case cases[] = {
        {"#0V%T", true, "Cat"},
        {"1Eq3o", true, "Cat"},
        {"end", true, ""},
        {"`", true, ""},
        {"..9F]U<G1E96X@8GET97,`", true, "fourteen bytes"},
        {"turn left at the church.", false, ""},
        {"Then turn right.", false, ""},
        {"", false, ""},
        {"{abc", false, ""},
        {"#0V%T0V%T0V%T", false, ""},  // more characters than "#" announces
        {"M0V%T", false, ""},          // fewer than "M" announces
        {"#0V%t", false, ""},          // a character of neither table
        {".", false, ""},              // the message ends
    };
    for (const Case& c : cases) {
        TIdMessage message;
        TIdMessageDecoderUUE reader(message);
        Feed(reader, {c.firstLine, "`", "end", "after"});
        reader.ReadPartHeader();
        EXPECT_EQ(reader.NotAPart(), !c.file) << c.firstLine;
        if (!c.file) {
            // The line was already taken from the source to judge it, so the reader has to hand it
            // back or it would be missing from the message text. That goes for the lone dot as
            // well, which the caller needs to see that the message ends.
            EXPECT_EQ(reader.ReturnedLines(), std::vector<std::string>{c.firstLine}) << c.firstLine;
            EXPECT_EQ(reader.PartKind(), pkNone);
            continue;
        }
        EXPECT_TRUE(reader.ReturnedLines().empty());
        // The judged line must still be the first one decoded here. Its doubled dot may be removed
        // just once on the way: taking a second dot from "..9F" would remove the length character.
        const BodyResult result = ReadBody(reader);
        EXPECT_EQ(result.bytes, c.bytes) << c.firstLine;
        EXPECT_FALSE(result.endOfMessage) << c.firstLine;
    }

    // Read without its header, a body whose first line fits neither scheme is an error.
    TIdMessage message;
    // ReadPartHeader is skipped on purpose: it would have given "{abc" back as text, while
    // ReadPartBody has no such way out and throws.
    TIdMessageDecoderUUE unknown(message);
    Feed(unknown, {"{abc", "end"});
    TStringStream out;
    bool end = false;
    try {
        unknown.ReadPartBody(out, end);
        FAIL() << "no error";
    } catch (const EIdException& e) {
        EXPECT_STREQ(e.what(), "Unrecognized UUE encoding scheme.");
    }
}

}  // namespace
