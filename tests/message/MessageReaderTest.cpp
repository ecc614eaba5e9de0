// The message reader: header fields, dates and priorities, plain bodies,
// MIME parts and uuencoded files read from a loopback connection; messages
// written by our own writer and by Python's e-mail package read back.
#include "message/IdMessageClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "coders/IdCoderXXE.h"
#include "message/IdGlobal.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TextLines.h"

using namespace platform;
using testsupport::ScriptedServer;
using testsupport::ServerScript;

namespace {

using testsupport::SetTimeZone;

// Used for both the sent and the expected subject in the round-trip test. It is longer than the 75
// characters RFC 2047 allows one encoded word, and it has commas, a colon and a dash beside the
// Polish letters.
const std::string kLongPolishSubject =
    "Zażółć gęślą jaźń: oferta współpracy dla Łodzi, Gdańska i Wrocławia — ceny ważne do końca "
    "października, łącznie z dostawą i montażem";
// Sent after every message: the reader must stop exactly at the message's end.
const std::string kNextLine = "+OK next";
// Dates here are numbers counted in days, so half a second is 0.5/86400, about 0.0000058.
// Comparing within it forgives floating-point rounding but still catches an error of one whole
// second.
constexpr double kHalfSecond = 0.5 / 86400;

using testsupport::Crlf;

using testsupport::Lines;

// Binary mode keeps CR, LF and zero bytes as they are on disk. A path that cannot be opened gives
// an empty string, not an error, so a missing file shows up as a content mismatch.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stream is a temporary that is closed at the end of the statement, so the bytes are in the
// file when the function returns. An existing file is overwritten.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lines of the text as a server sends them: a leading dot doubled, then the
// "." line (what a mail server does with a stored message).
std::string DotStuffed(const std::string& text) {
    // ".a\nb" becomes "..a\r\nb\r\n.\r\n": a last line without a line end gets one, and a line
    // holding a single dot becomes ".." so that it cannot be taken for the end of the message.
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline removes only the LF. Dropping the CR as well lets texts with LF and with CRLF
        // line ends give the same wire form, with no doubled CR.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += (!line.empty() && line[0] == '.' ? "." : "") + line + "\r\n";
    }
    return out + ".\r\n";
}

// Reads one message (header and body) that a scripted server sends, then
// checks that the connection is left exactly after it.
struct ReadResult {
    // The line that ended the header: empty for the usual blank line, otherwise the terminator
    // that was met, such as ".".
    std::string headerEnd;
};

// The wire text must already be dot-stuffed and end with its "." line. The server sends kNextLine
// straight after it, so a reader that stops early leaves a message line to be received instead,
// and one that goes too far swallows kNextLine.
ReadResult ReadFromWire(const std::string& wire, TIdMessage& message) {
    ScriptedServer server(ServerScript().Send(wire + kNextLine + "\r\n").Silence());
    TIdMessageClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    // Bounds the wait: a reader that asks for more than the server sends ends in a failure rather
    // than a test run that hangs.
    client.SetReadTimeout(10000);
    client.OpenConnection();
    ReadResult result;
    try {
        result.headerEnd = client.ReadMessageHeader(message);
        client.ReadMessageBody(message);
        EXPECT_EQ(client.ReceiveLine(), kNextLine);
    } catch (...) {
        // The connection is closed on the error path too, and the same exception then goes on to
        // the test.
        client.CloseConnection();
        throw;
    }
    client.CloseConnection();
    return result;
}

// What our writer puts on a connection for the message, dot-stuffed and
// ended with the "." line as the SMTP client sends it.
std::string WrittenWire(TIdMessage& message) {
    // This server sends nothing and only records. The connection is closed before the transcript
    // is taken, so the text covers the whole of what WriteMessage sent.
    ScriptedServer server(ServerScript().Silence());
    TIdMessageClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    client.WriteMessage(message);
    client.CloseConnection();
    return DotStuffed(server.Transcript());
}

// Keeps the order of Parts() but not its indexes, since text parts are skipped. The pointers are
// borrowed from the message and must not be used after it is gone.
std::vector<TIdAttachment*> Attachments(TIdMessage& message) {
    std::vector<TIdAttachment*> found;
    for (int i = 0; i < message.Parts().Count(); ++i)
        if (auto* a = dynamic_cast<TIdAttachment*>(message.Parts().Items(i))) found.push_back(a);
    return found;
}

// The counterpart of Attachments, with the same borrowed pointers. A nested multipart container is
// found here as well, because it is stored as a TIdText; tests with an alternative block have to
// allow for that extra first entry.
std::vector<TIdText*> TextParts(TIdMessage& message) {
    std::vector<TIdText*> found;
    for (int i = 0; i < message.Parts().Count(); ++i)
        if (auto* t = dynamic_cast<TIdText*>(message.Parts().Items(i))) found.push_back(t);
    return found;
}

// Gives each test a known time zone and an empty folder of its own. The expected local dates below
// are worked out for +0100 and fail under another zone.
class MessageReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sign in a POSIX zone string is reversed: "-1" means one hour ahead of UTC.
        SetTimeZone("KRD-1");  // a fixed +0100, no daylight saving
        folder = testsupport::MakeTempFolder();
    }
    void TearDown() override {
        testsupport::RemoveFolder(folder);
        // The zone is a setting of the whole process, so it is set back to UTC for the tests that
        // follow. This also covers a test that changes the zone midway.
        SetTimeZone("UTC0");
    }

    // Writes a file of pseudo-random bytes into the test folder and returns its path. mt19937 is
    // fully defined by the C++ standard, so a given seed gives the same content in each run and a
    // failure can be repeated. Files of 200 bytes or less get no planted lines, and size 0 makes
    // an empty file.
    std::string RandomFile(const std::string& name, size_t size, unsigned seed) {
        std::mt19937 random(seed);
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xff);
        // Lines that look like the end of the message or a boundary must survive too.
        if (size > 200) bytes.replace(100, 9, "\r\n.\r\n--=_M");
        WriteFile(folder + "/" + name, bytes);
        return folder + "/" + name;
    }

    // Made by SetUp and removed by TearDown. Files decoded from a message do not go here but to
    // TempDirectory().
    std::string folder;
};

// ---- Header fields -------------------------------------------------------------

TEST_F(MessageReaderTest, TakesEveryHeaderField) {
    // The fields mix encodings on purpose. "=2C" is a comma inside a name and must not split the
    // address, the "To" name is base64 for UTF-8 text, and "=A3" is "Ł" only when read as
    // ISO-8859-2. The subject is folded over two lines.
    const std::string wire = Crlf({
        "From: =?UTF-8?Q?Kowalski=2C_=C5=81ukasz?= <lukasz@example.pl>",
        "To: =?UTF-8?B?Wm/DqyDFu2Fr?= <zoe@example.pl>, plain@example.pl",
        "Cc: =?ISO-8859-2?Q?=A3ucja?= <lucja@example.pl>",
        "Bcc: hidden@example.pl",
        "Subject: a",
        " b",
        "Date: Sun, 5 Jan 2003 14:07:09 +0100",
        "Message-Id: <1@example.pl>",
        "Newsgroups: pl.test, \"a, b\", c",
        "Organization: =?UTF-8?Q?Firma?=",
        "Disposition-Notification-To: receipts@example.pl",
        "References: <0@example.pl>",
        "Reply-To: reply@example.pl",
        "Sender: Sekretariat <sender@example.pl>",
        "X-Priority: 1",
        "Content-Type: text/plain; charset=iso-8859-2",
        "Content-Transfer-Encoding: 8bit",
        "Content-Disposition: inline",
        "",
        "body",
        ".",
    });
    TIdMessage message;
    // An empty result means the blank line ended the header; "." would mean that the message had
    // no body.
    EXPECT_EQ(ReadFromWire(wire, message).headerEnd, "");

    EXPECT_EQ(message.From().Name(), "Kowalski, Łukasz");
    EXPECT_EQ(message.From().Address(), "lukasz@example.pl");
    ASSERT_EQ(message.Recipients().Count(), 2);
    EXPECT_EQ(message.Recipients()[0]->Name(), "Zoë Żak");
    EXPECT_EQ(message.Recipients()[1]->Address(), "plain@example.pl");
    ASSERT_EQ(message.CCList().Count(), 1);
    EXPECT_EQ(message.CCList()[0]->Name(), "Łucja");
    EXPECT_EQ(message.BccList()[0]->Address(), "hidden@example.pl");
    EXPECT_EQ(message.Subject(), "a b");
    // Indexes count from 0 with From, so Subject is 4 and its continuation is 5. The field value
    // is joined to "a b" while the stored lines keep the folding.
    EXPECT_EQ(message.HeaderLines().IndexOf(" b"), 5) << "continuation lines stay lines of their own";
    // The header's +0100 is also the zone set by the fixture, so the local time equals the time
    // written in the header.
    EXPECT_NEAR(message.Date(), EncodeLocalDateTime(2003, 1, 5, 14, 7, 9), kHalfSecond);
    EXPECT_EQ(message.MessageIdText(), "<1@example.pl>");
    // The comma inside the quotes does not separate groups, and the quotes stay part of the name.
    EXPECT_EQ(Lines(message.NewsGroups()), (std::vector<std::string>{"pl.test", "\"a, b\"", "c"}));
    // Unlike the subject and the address names, this field is kept just as it arrived, with its
    // encoded word undecoded.
    EXPECT_EQ(message.Organization(), "=?UTF-8?Q?Firma?=");
    EXPECT_EQ(message.ReceiptRecipient().Address(), "receipts@example.pl");
    EXPECT_EQ(message.References(), "<0@example.pl>");
    EXPECT_EQ(message.ReplyTo()[0]->Address(), "reply@example.pl");
    EXPECT_EQ(message.Sender().Name(), "Sekretariat");
    EXPECT_EQ(message.Priority(), mpHighest);
    EXPECT_EQ(message.ContentType(), "text/plain; charset=iso-8859-2");
    // The character set is held in capitals, while ContentType keeps the spelling of the header.
    EXPECT_EQ(message.CharSet(), "ISO-8859-2");
    EXPECT_EQ(message.ContentTransferEncoding(), "8bit");
    EXPECT_EQ(message.ContentDisposition(), "inline");
    EXPECT_EQ(Lines(message.Body()), std::vector<std::string>{"body"});
}

TEST_F(MessageReaderTest, HeaderEndsAtTheTerminatorItWasGiven) {
    // One stream holds two headers. The first ends at "." with no blank line before it; the second
    // is read up to "END", passing over the blank line in its middle.
    ScriptedServer server(
        ServerScript().Send(Crlf({"Subject: one", ".", "Subject: two", "", "X-A: 1", "END", "rest"})).Silence());
    TIdMessageClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    TIdMessage first;
    EXPECT_EQ(client.ReadMessageHeader(first), ".");
    EXPECT_EQ(first.Subject(), "one");
    TIdMessage second;
    EXPECT_EQ(client.ReadMessageHeader(second, "END"), "END") << "an empty line does not end it then";
    // The blank line that was passed over is not stored among the header lines, and neither is the
    // terminator.
    EXPECT_EQ(second.HeaderLines().Text(), Crlf({"Subject: two", "X-A: 1"}));
    EXPECT_EQ(client.ReceiveLine(), "rest");
    client.CloseConnection();
}

TEST_F(MessageReaderTest, ReceiptRecipientFallsBackAndAbsentDateIsTheOffset) {
    TIdMessage message;
    message.HeaderLines().Add("Return-Receipt-To: old@example.pl");
    message.HeaderLines().Add("Priority: urgent");
    message.HeaderLines().Add("X-Priority: 5");
    TIdMessageClient client;
    // No connection is opened: the fields are taken from HeaderLines alone, so the lines can be
    // added by hand and the call repeated after adding more.
    client.TakeHeaderFields(message);
    EXPECT_EQ(message.ReceiptRecipient().Address(), "old@example.pl");
    EXPECT_EQ(message.Priority(), mpHigh) << "Priority wins over X-Priority";
    // With no Date field the value starts from 0, and the fixture's +0100 adds one hour: 1/24 of a
    // day, about 0.0417.
    EXPECT_NEAR(message.Date(), 1.0 / 24, kHalfSecond) << "the zero date plus the offset";
    EXPECT_EQ(message.BoundaryStack().Count(), 0);

    // Text after the closing ">" makes the address malformed. The multipart Content-Type added
    // next would put "abc" on the boundary stack if the fields were still handled after the error,
    // which is what the last check looks for.
    message.HeaderLines().Add("To: Desk <a@b.c> x@y.z");
    message.HeaderLines().Add("Content-Type: multipart/mixed; boundary=\"abc\"");
    EXPECT_THROW(client.TakeHeaderFields(message), EIdEmailParseError);
    EXPECT_EQ(message.BoundaryStack().Count(), 0) << "the steps after the failing address do not run";
}

TEST(PriorityOfText, MapsWordsAndNumbers) {
    struct Case {
        std::string text;
        TIdMessagePriority priority;
    };
    // Numbers outside 1 to 5 go to the nearest end: 0 and -7 give the highest, 9 the lowest. A
    // number may have spaces before it and a remark after a space, but "2x" and "$1" do not count
    // as numbers and give normal, as empty text does. Words are matched in either case, and
    // "Urgent" gives mpHigh, not mpHighest.
    const Case cases[] = {
        {"1", mpHighest},          {"2", mpHigh},         {"3 (Normal)", mpNormal}, {" 4 (Low)", mpLow},
        {"5", mpLowest},           {"0", mpHighest},      {"-7", mpHighest},        {"9", mpLowest},
        {"Urgent", mpHigh},        {"non-urgent", mpLow}, {"Non-Priority", mpLow},  {"normal", mpNormal},
        {"", mpNormal},            {"$1", mpNormal},      {"2x", mpNormal},
    };
    for (const Case& c : cases) EXPECT_EQ(PriorityOfText(c.text), c.priority) << c.text;
}

TEST(CharsetOfContentType, TakesTheParameterInCapitals) {
    struct Case {
        std::string value;
        std::string charSet;
    };
    // The quotes are dropped, the value stops at the next semicolon, and the parameter name is
    // found in capitals too. Without the parameter the result is empty, not a default character
    // set.
    const Case cases[] = {
        {"text/plain; charset=iso-8859-2", "ISO-8859-2"},
        {"text/plain; charset=\"utf-8\"; format=flowed", "UTF-8"},
        {"text/plain; CHARSET=us-ascii; format=flowed", "US-ASCII"},
        {"text/plain", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CharsetOfContentType(c.value), c.charSet) << c.value;
}

// ---- Bodies ---------------------------------------------------------------------

TEST_F(MessageReaderTest, PlainBodyUndoublesDotsUnlessNoDecode) {
    // Only a doubled dot loses one: "..x" becomes ".x", while ".y", which a strict sender would
    // have doubled, is kept whole. The blank line inside the body does not end it; only the "."
    // line does.
    const std::string wire = Crlf({"Subject: x", "", "..x", ".y", "", "last", "."});
    TIdMessage message;
    ReadFromWire(wire, message);
    EXPECT_EQ(Lines(message.Body()), (std::vector<std::string>{".x", ".y", "", "last"}));
    EXPECT_EQ(message.Parts().Count(), 0);

    TIdMessage raw;
    // With NoDecode the multipart structure is not taken apart: the boundary lines land in Body
    // and no parts are made. The dots are still undoubled, as "..x" gives ".x" here as well.
    raw.SetNoDecode(true);
    ReadFromWire(Crlf({"Content-Type: multipart/mixed; boundary=B", "", "--B", "..x", "--B--", "."}), raw);
    EXPECT_EQ(Lines(raw.Body()), (std::vector<std::string>{"--B", ".x", "--B--"}));
    EXPECT_EQ(raw.Parts().Count(), 0);
}

TEST_F(MessageReaderTest, UnknownPartTypeStopsWithThePartsReadSoFar) {
    // The message ends inside the header of its second part, before the blank line that would
    // begin that part's text. The first part is complete by then and must survive the error.
    const std::string wire = Crlf({"Content-Type: multipart/mixed; boundary=B", "", "--B",
                                   "Content-Type: text/plain", "", "first", "--B", "Content-Type: text/plain", "."});
    // The client is set up here rather than through ReadFromWire, because the test looks at its
    // work counter after the exception.
    ScriptedServer server(ServerScript().Send(wire).Silence());
    TIdMessageClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    TIdMessage message;
    client.ReadMessageHeader(message);
    try {
        client.ReadMessageBody(message);
        FAIL() << "no error";
    } catch (const EIdException& e) {
        EXPECT_STREQ(e.what(), "Unknown Message Part Type.");
    }
    ASSERT_EQ(TextParts(message).size(), 1u);
    EXPECT_EQ(Lines(TextParts(message)[0]->TextLines()), std::vector<std::string>{"first"});
    EXPECT_EQ(client.WorkInfo(wmRead).WorkLevel, 0) << "the read span is closed";
    client.CloseConnection();
}

TEST_F(MessageReaderTest, UuencodedFileCutByTheMessageEndHangsNothing) {
    // "#" is the length character for 3 bytes (35 - 32). "0V%T" stands for the values 16, 54, 5
    // and 52, whose 24 bits are the three bytes of "Cat". No "end" line follows, only the end of
    // the message.
    const std::string wire = Crlf({"Subject: x", "", "text", "begin 644 cat.txt", "#0V%T", "."});
    TIdMessage message;
    message.SetDeleteTempFiles(true);
    ReadFromWire(wire, message);  // the next line after "." is read: nothing waits for "end"
    const std::vector<TIdAttachment*> files = Attachments(message);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->AttachmentName(), "cat.txt");
    EXPECT_EQ(FileBytes(files[0]->ContentFilePath()), "Cat");
    // The "begin" line and the data line belong to the file and are not left behind in the body.
    EXPECT_EQ(Lines(message.Body()), std::vector<std::string>{"text"});
}

TEST_F(MessageReaderTest, DeleteTempFilesDecidesWhetherTheFilesGoWithTheMessage) {
    const std::string wire = Crlf({"Content-Type: multipart/mixed; boundary=B", "", "--B",
                                   "Content-Disposition: attachment; filename=a.bin",
                                   "Content-Transfer-Encoding: base64", "", "QUJD", "--B--", "."});
    for (const bool deleteFiles : {true, false}) {
        // Declared outside the inner block, because the path is needed after the message has been
        // destroyed; the end of that block is the moment the files are deleted or kept.
        std::string path;
        {
            TIdMessage message;
            message.SetDeleteTempFiles(deleteFiles);
            ReadFromWire(wire, message);
            ASSERT_EQ(Attachments(message).size(), 1u);
            TIdAttachment& file = *Attachments(message)[0];
            path = file.ContentFilePath();
            EXPECT_EQ(ExtractFilePath(path), TempDirectory());
            EXPECT_EQ(file.DeleteContentFile(), deleteFiles);
            EXPECT_EQ(FileBytes(path), "ABC");
            EXPECT_EQ(file.AttachmentName(), "a.bin");
            EXPECT_EQ(file.Disposition(), "attachment; filename=a.bin");
        }
        EXPECT_EQ(FileExists(path), !deleteFiles) << deleteFiles;
        // The kept file lies in the shared temporary directory, which TearDown does not empty, so
        // the test has to delete it.
        if (!deleteFiles) DeleteFile(path);
    }
}

// ---- Mail as it arrives: damaged, unusual or misleading ----------------------------

TEST_F(MessageReaderTest, ABadEncodedWordOrDateSpoilsNothingElse) {
    const std::string wire = Crlf({
        "From: =?UTF-8?Q?Zo=ZZe?= <zoe@example.pl>",
        "Subject: =?UTF-8?Q?a=ZZb?= =?UTF-8?Q?=C5=BC?=",
        "Date: 5 Jan +1",
        "",
        "body",
        ".",
    });
    TIdMessage message;
    ReadFromWire(wire, message);
    // The bad "=ZZ" stays as plain text while the rest of the word is decoded. The space between
    // two neighbouring encoded words is dropped, as RFC 2047 asks, so "ż" follows directly.
    EXPECT_EQ(message.Subject(), "a=ZZbż");
    EXPECT_EQ(message.From().Name(), "Zo=ZZe");
    EXPECT_EQ(message.From().Address(), "zoe@example.pl");
    // "+1" is taken as the year 2001 and not as an offset. Midnight UTC on 5 January then becomes
    // 01:00 local time.
    EXPECT_NEAR(message.Date(), EncodeLocalDateTime(2001, 1, 5, 1, 0, 0), kHalfSecond) << "no zone: UTC, read at +0100";
    EXPECT_EQ(Lines(message.Body()), std::vector<std::string>{"body"});
}

TEST_F(MessageReaderTest, ParametersAreSplitAtSemicolonsWhetherQuotedOrNot) {
    // Each value sits among look-alikes: the boundary must stop before "; foo=bar", and
    // "x-filename" must not be taken for "filename". The attachment also has a name in its
    // Content-Type, with a semicolon inside the quotes.
    const std::string wire = Crlf({
        "Content-Type: multipart/mixed; boundary=abc; foo=bar",
        "",
        "--abc",
        "Content-Type: text/plain; charset=utf-8; format=flowed",
        "",
        "first",
        "--abc",
        "Content-Type: application/octet-stream; name=\"x; y.bin\"; x-name=no.bin",
        "Content-Disposition: attachment; x-filename=wrong.bin; filename=\"a \\\"b\\\" c.bin\"; size=3",
        "Content-Transfer-Encoding: base64",
        "",
        "QUJD",
        "--abc--",
        ".",
    });
    TIdMessage message;
    message.SetDeleteTempFiles(true);
    ReadFromWire(wire, message);
    ASSERT_EQ(TextParts(message).size(), 1u);
    EXPECT_EQ(Lines(TextParts(message)[0]->TextLines()), std::vector<std::string>{"first"});
    ASSERT_EQ(Attachments(message).size(), 1u);
    // The file name of Content-Disposition wins over the name in Content-Type, and its escaped
    // quotes are turned back into plain ones.
    EXPECT_EQ(Attachments(message)[0]->AttachmentName(), "a \"b\" c.bin");
    EXPECT_EQ(FileBytes(Attachments(message)[0]->ContentFilePath()), "ABC");
    EXPECT_EQ(message.BoundaryStack().Count(), 0);
}

// A body line that reads like the start of a uuencoded file is text unless
// the line after it is a data line.
TEST_F(MessageReaderTest, BeginLineWithoutDataStaysText) {
    // None of the "begin" lines has a data line after it. "Then turn right." would declare 52
    // bytes by its "T" (84 - 32), which takes 72 characters, but only 15 follow. The other two are
    // followed by an empty line and by a lone dot.
    const std::vector<std::string> body = {
        "Directions:",
        "begin 100 metres after the bridge, turn left.",
        "Then turn right.",
        "begin 644 looks like a file",
        "",
        "begin 644 end.txt",
        ".",
    };
    std::vector<std::string> wire = {"Subject: x", ""};
    // The lone dot is the only body line starting with a dot, so doubling that one is all the
    // stuffing this text needs.
    for (const std::string& line : body) wire.push_back(line == "." ? ".." : line);
    wire.push_back(".");
    TIdMessage message;
    ReadFromWire(Crlf(wire), message);
    EXPECT_EQ(Lines(message.Body()), body);
    EXPECT_EQ(message.Parts().Count(), 0);
}

TEST_F(MessageReaderTest, UuencodedLinesDecodeNoMoreThanTheyCarry) {
    std::string x24;
    {
        // In the XXE alphabet the length 24 is written "M", the same character that means a full
        // 45-byte line in uuencoding. Read by the wrong table, this line would claim 45 bytes
        // while carrying 24.
        TIdEncoderXXE encoder;
        const std::string source = "twenty-four bytes of xxe";
        TStringStream in(source);
        x24 = encoder.EncodeFromStream(in, 24);
    }
    // The "+" line is XXE's zero length, which closes the data before "end". In the second file
    // "~" would mean 94 bytes (126 - 32), yet only four characters follow, enough for three bytes,
    // so the line adds just another "Cat".
    const std::string wire = Crlf({
        "Subject: x", "", "text",
        "begin 644 short.xxe", x24, "+", "end",
        "begin 644 bad.uue", "#0V%T", "~0V%T", "end",
        ".",
    });
    TIdMessage message;
    message.SetDeleteTempFiles(true);
    ReadFromWire(wire, message);
    const std::vector<TIdAttachment*> files = Attachments(message);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(FileBytes(files[0]->ContentFilePath()), "twenty-four bytes of xxe");
    EXPECT_EQ(FileBytes(files[1]->ContentFilePath()), "CatCat") << "a bad length character is no licence for more";
    EXPECT_EQ(Lines(message.Body()), std::vector<std::string>{"text"});
}

TEST_F(MessageReaderTest, DamagedBase64BodyAndAttachmentReadAsFarAsTheyGo) {
    // The text has a space after its first line and no padding at the end: the last two
    // characters, "hQ", still give one byte, the second half of "ą". In the attachment the groups
    // run across the lines: "QUJ" and "D" make "ABC", and the final "R0g" gives the two bytes
    // "GH".
    const std::string wire = Crlf({
        "Content-Type: multipart/mixed; boundary=\"B\"",
        "",
        "--B",
        "Content-Type: text/plain; charset=utf-8",
        "Content-Transfer-Encoding: base64",
        "",
        "WmHFvMOz ",
        "xYLEhyBn",
        "xJnFm2zEhQ",
        "--B",
        "Content-Disposition: attachment; filename=a.bin",
        "Content-Transfer-Encoding: base64",
        "",
        "QUJ",
        "DREVG ",
        "R0g",
        "--B--",
        ".",
    });
    TIdMessage message;
    message.SetDeleteTempFiles(true);
    ReadFromWire(wire, message);
    ASSERT_EQ(TextParts(message).size(), 1u);
    EXPECT_EQ(Lines(TextParts(message)[0]->TextLines()), std::vector<std::string>{"Zażółć gęślą"});
    ASSERT_EQ(Attachments(message).size(), 1u);
    EXPECT_EQ(FileBytes(Attachments(message)[0]->ContentFilePath()), "ABCDEFGH");
}

// ---- Round trips through our own writer ------------------------------------------

TEST_F(MessageReaderTest, WhatTheWriterWritesReadsBack) {
    struct Case {
        const char* name;
        // One file is made and attached for each entry; the value is its size in bytes, and 0 is a
        // valid case.
        std::vector<size_t> attachmentSizes;
        // Gives each attachment a Content-ID, which must come back unchanged.
        bool related;
        // Only zero or not zero matters to the loop below: any other value adds the same pair of
        // parts, plain and HTML, in place of the body.
        int textParts;
        TIdMessageEncoding encoding;
    };
    // Some sizes sit at the edges of the encodings. 58 is one byte more than a 76-character base64
    // line holds, and 44 one less than a full uuencoded line. 14 gives the length character "."
    // (14 + 32 = 46), so that data line starts with a dot and depends on the dot stuffing.
    const Case cases[] = {
        {"plain body", {}, false, 0, meMIME},
        {"one attachment", {100000}, false, 0, meMIME},
        {"two attachments", {1, 4567}, false, 0, meMIME},
        {"empty attachment", {0}, false, 0, meMIME},
        {"related", {3000, 58}, true, 0, meMIME},
        {"text parts only", {}, false, 2, meMIME},
        {"text parts and attachment", {777}, false, 2, meMIME},
        {"uuencoded", {5000, 14, 44}, false, 0, meUU},
    };
    // The lines are ones a mail body can easily lose: leading dots, a lone dot, an empty line
    // inside and an empty line at the end. The plain part below also has a line starting with "=",
    // the escape character of quoted-printable.
    const std::vector<std::string> body = {"Dzień dobry,", ".kropka", "..dwie", ".", "", "Pozdrawiam, Łukasz", ""};
    const std::vector<std::string> plain = {"Tekst części", ".kropka", "=równa się"};
    const std::vector<std::string> html = {"<p>Zażółć</p>", "", "<p>koniec</p>"};
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIdMessage sent;
        sent.SetEncoding(c.encoding);
        sent.From().SetName("Kowalski, Łukasz");
        sent.From().SetAddress("lukasz@example.pl");
        sent.Recipients().SetAddressesText("zoe@example.pl, ola@example.pl");
        // The name is set after the address list, because that call creates the entry it belongs
        // to.
        sent.Recipients()[0]->SetName("Zoë Żak");
        sent.CCList().Add()->SetAddress("cc@example.pl");
        sent.SetSubject(kLongPolishSubject);
        sent.SetDate(EncodeLocalDateTime(2003, 1, 5, 14, 7, 9));
        sent.SetPriority(mpLow);
        if (c.textParts > 0) {
            TStringList lines;
            for (const std::string& line : plain) lines.Add(line);
            new TIdText(&sent.Parts(), &lines);
            lines.Clear();
            for (const std::string& line : html) lines.Add(line);
            (new TIdText(&sent.Parts(), &lines))->SetContentType("text/html; charset=utf-8");
        } else {
            for (const std::string& line : body) sent.Body().Add(line);
        }
        std::vector<std::string> files;
        for (size_t size : c.attachmentSizes) {
            // The seed goes up with each file across all cases, so two attachments swapped by
            // mistake would be noticed. The name carries spaces and a Polish letter to test how
            // file names are encoded.
            files.push_back(RandomFile("plik " + std::to_string(files.size()) + " ż.bin", size, seed++));
            auto* attachment = new TIdAttachment(&sent.Parts(), files.back());
            // The new path is already in the list, so the numbers start at 1; the check at the end
            // uses i + 1 to match.
            if (c.related) attachment->SetContentID("<part" + std::to_string(files.size()) + "@example.pl>");
        }

        TIdMessage read;
        read.SetDeleteTempFiles(true);
        // The files decoded from this message are separate copies that go with it, while the
        // originals stay in the test folder for the comparison below.
        ReadFromWire(WrittenWire(sent), read);

        EXPECT_EQ(read.Subject(), kLongPolishSubject);
        EXPECT_EQ(read.From().Name(), "Kowalski, Łukasz");
        EXPECT_EQ(read.From().Address(), "lukasz@example.pl");
        ASSERT_EQ(read.Recipients().Count(), 2);
        EXPECT_EQ(read.Recipients()[0]->Name(), "Zoë Żak");
        EXPECT_EQ(read.Recipients()[1]->Address(), "ola@example.pl");
        EXPECT_EQ(read.CCList()[0]->Address(), "cc@example.pl");
        EXPECT_NEAR(read.Date(), sent.Date(), kHalfSecond);
        EXPECT_EQ(read.Priority(), mpLow);

        // The body: in Body for a plain message and the uuencoded layout, in
        // the first text part of a multipart one (after the layout's preamble).
        std::vector<TIdText*> texts = TextParts(read);
        if (c.textParts > 0) {
            // The alternative block inside a mixed body arrives as a text part of its own.
            if (!c.attachmentSizes.empty()) {
                ASSERT_FALSE(texts.empty());
                EXPECT_EQ(texts[0]->ContentType().substr(0, 21), "multipart/alternative");
                // With the container taken out, the two remaining parts can be checked the same
                // way as in the case without attachments.
                texts.erase(texts.begin());
            }
            ASSERT_EQ(texts.size(), 2u);
            std::vector<std::string> readPlain = Lines(texts[0]->TextLines());
            std::vector<std::string> readHtml = Lines(texts[1]->TextLines());
            if (!c.attachmentSizes.empty()) {
                // The alternative block adds an empty line after each part.
                EXPECT_EQ(readPlain.back(), "");
                readPlain.pop_back();
                readHtml.pop_back();
            }
            EXPECT_EQ(readPlain, plain);
            EXPECT_EQ(readHtml, html);
            EXPECT_EQ(texts[1]->ContentType(), "text/html; charset=utf-8");
        } else if (c.attachmentSizes.empty()) {
            EXPECT_EQ(Lines(read.Body()), body);
        } else if (c.encoding == meUU) {
            // The layout's empty line after the body and after each file are body lines too.
            std::vector<std::string> expected = body;
            // Three files give four extra empty lines. They come on top of the empty line that
            // already ends the body.
            expected.insert(expected.end(), 1 + files.size(), "");
            EXPECT_EQ(Lines(read.Body()), expected);
        } else {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(Lines(texts[0]->TextLines()), body);
        }

        const std::vector<TIdAttachment*> attachments = Attachments(read);
        // An assertion, not an expectation, since the loop below uses one index for both lists.
        ASSERT_EQ(attachments.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(attachments[i]->AttachmentName(), ExtractFileName(files[i]));
            // The contents are compared inside EXPECT_TRUE, so a mismatch does not print up to
            // 100000 binary bytes.
            EXPECT_TRUE(FileBytes(attachments[i]->ContentFilePath()) == FileBytes(files[i]))
                << "attachment " << i << " differs";
            if (c.related) {
                EXPECT_EQ(attachments[i]->ContentID(), "<part" + std::to_string(i + 1) + "@example.pl>");
            }
        }
    }
}

// ---- Messages made by Python's e-mail package -------------------------------------

class PythonMessages : public MessageReaderTest {
protected:
    // The base class must run first, since it makes the folder that is passed to the script. The
    // script runs anew for each test and leaves there both the messages and the files to compare
    // them with.
    void SetUp() override {
        MessageReaderTest::SetUp();
        std::ifstream script(std::string(KURENDO_TEST_DATA) + "/message_fixtures.py");
        std::ostringstream text;
        text << script.rdbuf();
        testsupport::RunPython(text.str(), {folder});
    }
    std::string Fixture(const std::string& name) { return FileBytes(folder + "/" + name); }
};

TEST_F(PythonMessages, NestedMultipartReadsIntoFieldsPartsAndFiles) {
    TIdMessage message;
    message.SetDeleteTempFiles(true);
    // The fixture is a stored message, so its dots are doubled and the "." line is added here, as
    // a server would do when sending it.
    ReadFromWire(DotStuffed(Fixture("nested.eml")), message);

    EXPECT_EQ(message.Subject(),
              "Zażółć gęślą jaźń: oferta współpracy dla Łodzi, Gdańska i Wrocławia — ceny ważne do końca "
              "października");
    EXPECT_EQ(message.From().Name(), "Łukasz Kowalski");
    EXPECT_EQ(message.From().Address(), "lukasz@example.pl");
    ASSERT_EQ(message.Recipients().Count(), 2);
    EXPECT_EQ(message.Recipients()[0]->Name(), "Zoë Żak");
    EXPECT_EQ(message.Recipients()[1]->Address(), "plain@example.pl");
    EXPECT_EQ(message.CCList()[0]->Name(), "Ćma Ślimak");
    EXPECT_EQ(message.MessageIdText(), "<fixture.1@example.pl>");
    EXPECT_EQ(message.Priority(), mpHighest);
    // The message's own date was worked out at +0100 while it was read. The header is converted
    // again at UTC so that the expected value is the plain UTC time.
    SetTimeZone("UTC0");
    EXPECT_NEAR(InternetDateToLocal(message.HeaderLines().HeaderValue("Date")),
                EncodeLocalDateTime(2003, 1, 5, 13, 7, 9), kHalfSecond);

    // The alternative container, its plain and HTML texts, then the two files.
    ASSERT_EQ(message.Parts().Count(), 5);
    const std::vector<TIdText*> texts = TextParts(message);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->ContentType().substr(0, 21), "multipart/alternative");
    // The container only marks where the alternative block begins; its texts follow as parts of
    // their own.
    EXPECT_EQ(texts[0]->TextLines().Count(), 0);
    EXPECT_EQ(texts[1]->TextLines().Text(), Fixture("plain.txt"));
    std::string html = Fixture("page.html");
    // The expected page is split into lines by the same list class as the part, so the kind of
    // line ends in the file does not affect the result.
    TStringList htmlLines;
    htmlLines.SetText(html);
    EXPECT_EQ(Lines(texts[2]->TextLines()), Lines(htmlLines));
    EXPECT_EQ(texts[2]->ContentTransfer(), "base64");

    const std::vector<TIdAttachment*> files = Attachments(message);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->AttachmentName(), "raport roczny żółw.bin");
    EXPECT_TRUE(FileBytes(files[0]->ContentFilePath()) == Fixture("report.bin"));
    EXPECT_EQ(files[1]->AttachmentName(), "notes.txt");
    EXPECT_EQ(FileBytes(files[1]->ContentFilePath()), Fixture("notes.txt"));
    EXPECT_EQ(message.BoundaryStack().Count(), 0) << "every boundary was closed";
}

TEST_F(PythonMessages, UuencodedFilesInAPlainBody) {
    TIdMessage message;
    message.SetDeleteTempFiles(true);
    ReadFromWire(DotStuffed(Fixture("uu.eml")), message);
    EXPECT_EQ(message.Subject(), "Pliki");
    // The body keeps the lines before, between and after the two files in their order, with the
    // encoded blocks taken out.
    EXPECT_EQ(Lines(message.Body()), (std::vector<std::string>{"Dwa pliki:", "i drugi", "Koniec"}));
    const std::vector<TIdAttachment*> files = Attachments(message);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->AttachmentName(), "big.bin");
    EXPECT_TRUE(FileBytes(files[0]->ContentFilePath()) == Fixture("big.bin"));
    EXPECT_EQ(files[1]->AttachmentName(), "small.bin");
    EXPECT_EQ(FileBytes(files[1]->ContentFilePath()), Fixture("small.bin"));
}

}  // namespace
