// The message writer: the exact bytes each layout puts on a connection,
// received by a scripted loopback server. The writer doubles no dots: that
// is the SMTP session's DATA guard (tests/smtp).
#include "message/IdMessageClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TextLines.h"

using namespace platform;
using testsupport::ScriptedServer;
using testsupport::ServerScript;

namespace {

// The boundaries are fixed text, so a test can spell out the whole expected message. This one
// separates the parts of multipart/mixed, and also those of a multipart/alternative message that
// has text parts only.
const std::string Mixed = "=_MoreStuf_2zzz1234sadvnqw3nerasdf";
const std::string Related = "=_MoreStuf_2relzzzsadvnq1234w3nerasdf";
// Used for the alternative block nested inside a mixed message. It must differ from Mixed, or a
// reader could not tell the end of the inner block from the end of the outer one.
const std::string Alternative = "=_MoreStuf_2altzzz1234sadvnqw3nerasdf";
const std::string Fox = "The quick brown fox jumps over the lazy dog";
// The 43 bytes of Fox make 14 full groups of three and one byte over: 15 groups of four
// characters, 60 in all with "==" at the end. That stays below the 76 characters of a base64 line,
// so the expected data is a single line.
const std::string FoxBase64 = "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw==";

using testsupport::Crlf;

// Joins lists of expected lines. The left operand is taken by value, so appending changes only the
// copy and shared lists such as header and mixedHeader can be extended again by the next test.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each test runs on a new fixture object, so the message, the status texts and the folder start
// afresh. The usual path is: fill the message, call Attach() for files, then compare Written()
// with the expected lines joined by Crlf().
class MessageClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The zone has to be set before EncodeLocalDateTime() and before the header is built,
        // because the expected Date line ends in "+0000". tzset() makes the C library take up the
        // changed variable.
        setenv("TZ", "UTC0", 1);
        tzset();
        folder = testsupport::MakeTempFolder();
        message.From().SetName("Sales Desk");
        message.From().SetAddress("a@b.c");
        message.Recipients().Add()->SetAddress("d@e.f");
        message.SetSubject("Offer");
        // A fixed date and a fixed identifier make the output repeatable. Without them the header
        // would carry the current time and a newly generated Message-ID on every write.
        message.SetDate(EncodeLocalDateTime(2003, 1, 5, 14, 7, 9));
        message.SetMessageIdText("<1@b.c>");
    }
    void TearDown() override { testsupport::RemoveFolder(folder); }

    // Creates a real file in the test's folder. The stream is a temporary that ends with its
    // statement, so the file is closed before its path is handed on for reading.
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = folder + "/" + name;
        TFileStream(path, fmCreate).WriteString(content);
        return path;
    }

    // The new part enters message.Parts() by being constructed with it, so tests that need no
    // further change to the part can ignore the returned pointer. The order of the calls is the
    // order of the parts.
    TIdAttachment* Attach(const std::string& name, const std::string& content) {
        return new TIdAttachment(&message.Parts(), File(name, content));
    }

    // What a client connected to a scripted server sends for the message.
    std::string Written(bool headersOnly = false) {
        ScriptedServer server(ServerScript().Silence());
        TIdMessageClient client;
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        // Only free status texts are kept; other status kinds are passed over so that they don't
        // disturb the comparisons. The texts add up over several Written() calls within one test.
        client.OnStatus = [this](TComponent*, TIdStatus status, const std::string& text) {
            if (status == hsStatusText) statusTexts.push_back(text);
        };
        client.OpenConnection();
        try {
            // On failure the result cannot be returned, so what the server received is saved in
            // the member transcript before the exception goes on to the test.
            client.WriteMessage(message, headersOnly);
        } catch (...) {
            client.CloseConnection();
            transcript = server.Transcript();
            throw;
        }
        // The connection is closed before the transcript is read, so nothing more can follow what
        // the server reports.
        client.CloseConnection();
        return server.Transcript();
    }

    // The address and subject lines that SetUp() leads to, in the order in which they are written.
    // MIME lines, when there are some, come between these and the date.
    const std::vector<std::string> header = {
        "From: \"Sales Desk\" <a@b.c>",
        "Subject: Offer",
        "To: d@e.f",
    };
    // The text form of the moment set in SetUp(): 2003, 1, 5, 14:07:09. The day has no leading
    // zero, while hours and minutes are two digits wide.
    const std::string date = "Date: Sun, 5 Jan 2003 14:07:09 +0000";
    const std::string messageId = "Message-ID: <1@b.c>";
    // Built from header, date and messageId, so it must stay declared below them: members are
    // initialized in the order of their declaration. The empty string at the end is the line that
    // closes the header.
    const std::vector<std::string> mixedHeader = header + std::vector<std::string>{
        "Content-Type: multipart/mixed; boundary=\"" + Mixed + "\"",
        "MIME-Version: 1.0",
        date,
        messageId,
        "",
    };
    // The lines one attachment adds, from the empty line before its boundary to the empty line
    // after its data. Two blocks in a row therefore have two empty lines between them: "Q2F0", "",
    // "", then the next boundary. The name is put in as it is, so this suits only names that need
    // no escaping, encoding or splitting.
    std::vector<std::string> AttachmentBlock(const std::string& boundary, const std::string& name,
                                             const std::vector<std::string>& data) {
        return std::vector<std::string>{
                   "",
                   "--" + boundary,
                   "Content-Type: application/octet-stream;",
                   "        name=\"" + name + "\"",
                   "Content-Transfer-Encoding: base64",
                   "Content-Disposition: attachment;",
                   "        filename=\"" + name + "\"",
                   "",
               } +
               data + std::vector<std::string>{""};
    }

    std::string folder;
    TIdMessage message;
    // Filled by the OnStatus handler in Written(), in the order in which the writer reports.
    std::vector<std::string> statusTexts;
    // Set only when WriteMessage() throws; after a successful write the text is the return value
    // of Written().
    std::string transcript;
};

// The full mixed layout: header, a preamble line, the body as the first part, the attachment and
// the closing boundary. The body lines that begin with a dot must arrive exactly as given.
TEST_F(MessageClientTest, ProgramMessageWithOneAttachment) {
    message.Body().Add("Hello");
    message.Body().Add(".");
    message.Body().Add("..x");
    message.Body().Add(" .x");
    Attach("report.pdf", Fox);
    // The body is followed by the empty line that opens AttachmentBlock(), and the closing
    // boundary by nothing more. Crlf() turns this list into the byte text to compare with.
    const std::vector<std::string> expected =
        mixedHeader +
        std::vector<std::string>{
            "This is a multi-part message in MIME format",
            "",
            "--" + Mixed,
            "Content-Type: text/plain",
            "Content-Transfer-Encoding: 7bit",
            "",
            "Hello",
            ".",
            "..x",
            " .x",
        } +
        AttachmentBlock(Mixed, "report.pdf", {FoxBase64}) + std::vector<std::string>{"--" + Mixed + "--"};
    EXPECT_EQ(Written(), Crlf(expected));
    // The body of a mixed message reports no status of its own; only the attachment does. A
    // message without attachments reports "Encoding text" instead.
    EXPECT_EQ(statusTexts, (std::vector<std::string>{"Encoding attachment"}));
    // The defaults went on the wire only: the part is as it was given.
    auto* attachment = dynamic_cast<TIdAttachment*>(message.Parts().Items(0));
    EXPECT_EQ(attachment->ContentType(), "");
    EXPECT_EQ(attachment->ContentTransfer(), "");
    EXPECT_EQ(attachment->Disposition(), "");
}

// With no body lines and no file data, both parts still get their headers. The attachment then
// ends in two empty lines: one closes its headers, the other stands before the closing boundary.
TEST_F(MessageClientTest, EmptyAttachmentHasNoDataLines) {
    Attach("empty.bin", "");
    const std::vector<std::string> expected =
        mixedHeader +
        std::vector<std::string>{"This is a multi-part message in MIME format", "", "--" + Mixed,
                                 "Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", ""} +
        AttachmentBlock(Mixed, "empty.bin", {}) + std::vector<std::string>{"--" + Mixed + "--"};
    EXPECT_EQ(Written(), Crlf(expected));
}

// Without attachments a plain ASCII body needs no Content-Type, MIME-Version or boundary. The lone
// "." stays single here too.
TEST_F(MessageClientTest, MessageWithoutAttachmentIsHeaderAndBody) {
    message.Body().Add(".");
    message.Body().Add("Hello");
    EXPECT_EQ(Written(), Crlf(header + std::vector<std::string>{date, messageId, "", ".", "Hello"}));
    EXPECT_EQ(statusTexts, (std::vector<std::string>{"Encoding text"}));
}

// The empty line that ends the header is written even when nothing follows it.
TEST_F(MessageClientTest, EmptyMessageIsHeaderAndEmptyLine) {
    EXPECT_EQ(Written(), Crlf(header + std::vector<std::string>{date, messageId, ""}));
}

// With headersOnly set, the body is left out but the closing empty line stays, so the result
// equals that of an empty message.
TEST_F(MessageClientTest, HeadersOnly) {
    message.Body().Add("Hello");
    EXPECT_EQ(Written(true), Crlf(header + std::vector<std::string>{date, messageId, ""}));
}

// The three bytes of "Cat" make exactly one base64 group, "Q2F0", without padding. The longer
// second file shows that each part gets its own data and name.
TEST_F(MessageClientTest, TwoAttachmentsInPartOrder) {
    message.Body().Add("Hi");
    Attach("one.txt", "Cat");
    Attach("two.txt", Fox);
    const std::vector<std::string> expected =
        mixedHeader +
        std::vector<std::string>{"This is a multi-part message in MIME format", "", "--" + Mixed,
                                 "Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", "", "Hi"} +
        AttachmentBlock(Mixed, "one.txt", {"Q2F0"}) + AttachmentBlock(Mixed, "two.txt", {FoxBase64}) +
        std::vector<std::string>{"--" + Mixed + "--"};
    EXPECT_EQ(Written(), Crlf(expected));
}

// One attachment with a content identifier turns the whole message from mixed to related, with
// another boundary. What the caller set on the part is used instead of the defaults: the type is
// image/png with the name appended, and the identifier and the extra header come after the
// disposition.
TEST_F(MessageClientTest, RelatedLayoutWithContentId) {
    message.Body().Add("Hi");
    TIdAttachment* image = Attach("logo.png", "Cat");
    image->SetContentID("<logo1>");
    image->SetContentType("image/png");
    image->ExtraHeaders().Add("X-Part: 1");
    // The top header folds before its boundary with one blank, while the parameters of a part are
    // indented by eight. Both are compared byte for byte.
    const std::vector<std::string> expected =
        header +
        std::vector<std::string>{
            "Content-Type: multipart/related; type=\"multipart/alternative\";",
            " boundary=\"" + Related + "\"",
            "MIME-Version: 1.0",
            date,
            messageId,
            "",
            "This is a multi-part message in MIME format",
            "",
            "--" + Related,
            "Content-Type: text/plain",
            "Content-Transfer-Encoding: 7bit",
            "",
            "Hi",
            "",
            "--" + Related,
            "Content-Type: image/png;",
            "        name=\"logo.png\"",
            "Content-Transfer-Encoding: base64",
            "Content-Disposition: attachment;",
            "        filename=\"logo.png\"",
            "Content-Id: <logo1>",
            "X-Part: 1",
            "",
            "Q2F0",
            "",
            "--" + Related + "--",
        };
    EXPECT_EQ(Written(), Crlf(expected));
}

// Two text parts and no attachment give multipart/alternative, and the message body is ignored.
// The first part takes the writer's defaults; the second brings its own type and transfer
// encoding. A content identifier on a text part does not lead to the related layout.
TEST_F(MessageClientTest, TextPartsOnly) {
    message.Body().Add("not written");
    TStringList plain;
    // In quoted-printable a dot at the start of a line is written as "=2E", so this line goes out
    // as "=2Ex" and no longer begins with a dot.
    plain.Add(".x");
    // The letter is two UTF-8 bytes, C3 and A9, and each is written as its own "=XX" group.
    plain.Add("caf\xC3\xA9");
    auto* first = new TIdText(&message.Parts(), &plain);
    TStringList html;
    html.Add("<p>.</p>");
    auto* second = new TIdText(&message.Parts(), &html);
    second->SetContentType("text/html");
    // An encoding given by the caller replaces the quoted-printable default, so the line of this
    // part goes out as it stands.
    second->SetContentTransfer("7bit");
    second->SetContentID("<t2>");
    const std::vector<std::string> expected =
        header + std::vector<std::string>{
                     "Content-Type: multipart/alternative;",
                     " boundary=\"" + Mixed + "\"",
                     "MIME-Version: 1.0",
                     date,
                     messageId,
                     "",
                     "This is a multi-part message in MIME format",
                     "",
                     "--" + Mixed,
                     "Content-Type: text/plain",
                     "Content-Transfer-Encoding: quoted-printable",
                     "",
                     "=2Ex",
                     "caf=C3=A9",
                     "",
                     "--" + Mixed,
                     "Content-Type: text/html",
                     "Content-Transfer-Encoding: 7bit",
                     "Content-Id: <t2>",
                     "",
                     "<p>.</p>",
                     "",
                     "--" + Mixed + "--",
                 };
    EXPECT_EQ(Written(), Crlf(expected));
    // Encoding works on what is sent, not on the stored lines: the part still holds the dot and
    // not "=2E".
    EXPECT_EQ(first->TextLines().Get(0), ".x");
    EXPECT_EQ(first->ContentTransfer(), "") << "the writer's default stays out of the part";
    // One report for each text part written; the ignored body adds none.
    EXPECT_EQ(statusTexts, (std::vector<std::string>{"Encoding text", "Encoding text"}));
}

// A single text part is not enough for an alternative layout, so the body goes out as a plain
// message and the part is left out.
TEST_F(MessageClientTest, SingleTextPartBesideABodyWritesOnlyTheBody) {
    message.Body().Add("Body");
    TStringList lines;
    lines.Add("part");
    new TIdText(&message.Parts(), &lines);
    const std::string written = Written();
    // The empty line before "Body" shows that the text follows the header directly, with no part
    // headers or preamble between.
    EXPECT_NE(written.find("\r\n\r\nBody\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("\r\npart\r\n"), std::string::npos) << written;
}

// Text parts and an attachment together: the texts form an alternative block that is itself the
// first part of the mixed message. The body is ignored, as it is when there are text parts only.
TEST_F(MessageClientTest, AlternativeBlockBeforeAttachments) {
    message.Body().Add("not written");
    TStringList a, b;
    a.Add("plain");
    b.Add("<b>html</b>");
    new TIdText(&message.Parts(), &a);
    (new TIdText(&message.Parts(), &b))->SetContentType("text/html");
    Attach("one.txt", "Cat");
    // Each nested text part is followed by two empty lines, against one in the layout with text
    // parts only. The nested Content-Type line also ends in a blank after its semicolon. A
    // comparison of bytes sees both, so keep them when changing this list.
    const std::vector<std::string> expected =
        mixedHeader +
        std::vector<std::string>{
            "This is a multi-part message in MIME format",
            "",
            "--" + Mixed,
            "Content-Type: multipart/alternative; ",
            "        boundary=\"" + Alternative + "\"",
            "",
            "--" + Alternative,
            "Content-Type: text/plain",
            "Content-Transfer-Encoding: quoted-printable",
            "",
            "plain",
            "",
            "",
            "--" + Alternative,
            "Content-Type: text/html",
            "Content-Transfer-Encoding: quoted-printable",
            "",
            "<b>html</b>",
            "",
            "",
            "--" + Alternative + "--",
        } +
        AttachmentBlock(Mixed, "one.txt", {"Q2F0"}) + std::vector<std::string>{"--" + Mixed + "--"};
    EXPECT_EQ(Written(), Crlf(expected));
}

// The writer's defaults (types, transfer encodings, disposition) go on the
// wire only: the parts stay as the caller gave them, and a message written
// again comes out the same.
TEST_F(MessageClientTest, WritingLeavesThePartsAsTheyWereGiven) {
    TStringList a, b;
    a.Add("plain");
    b.Add("second");
    new TIdText(&message.Parts(), &a);
    new TIdText(&message.Parts(), &b);
    Attach("one.txt", "Cat");
    // Copies the header lines of each part, in part order, at the time of the call. The result is
    // independent of the message, so copies from before and after a write can be compared.
    auto partHeaders = [this] {
        std::vector<std::vector<std::string>> headers;
        for (int i = 0; i < message.Parts().Count(); ++i) {
            const TIdHeaderList& lines = message.Parts().Items(i)->PartHeaders();
            headers.emplace_back();
            for (int k = 0; k < lines.Count(); ++k) headers.back().push_back(lines.Get(k));
        }
        return headers;
    };
    // Must be taken before the first Written(), since it is what the later copies are measured
    // against.
    const auto given = partHeaders();

    const std::string first = Written();
    // Proves that the defaults were really written. Without this check, unchanged parts would say
    // nothing about where the defaults went.
    EXPECT_NE(first.find("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n"),
              std::string::npos);
    EXPECT_NE(first.find("Content-Disposition: attachment;"), std::string::npos);
    EXPECT_EQ(partHeaders(), given);
    // Equality of two writes also rests on the fixed date and identifier from SetUp(); a generated
    // Message-ID would make them differ.
    EXPECT_EQ(Written(), first);
    EXPECT_EQ(partHeaders(), given);
}

// In this layout there are no MIME lines and no boundaries: an empty line separates the body from
// the block, and another follows "end".
TEST_F(MessageClientTest, UULayoutWritesBodyLinesThenTheUuencodedBlock) {
    message.SetEncoding(meUU);
    message.Body().Add(".body");
    // Fourteen bytes make a data line whose length character is ".".
    Attach("f.bin", std::string(14, '\0'));
    // The length character of a line is 32 plus the byte count, and 32 + 14 = 46 is the code of
    // ".". Fourteen bytes fill five groups of three, the last one padded, which gives 20
    // characters; a zero is written as a backquote. The line starts with a dot and must still not
    // be doubled.
    const std::vector<std::string> expected = header + std::vector<std::string>{
                                                           date,
                                                           messageId,
                                                           "",
                                                           ".body",
                                                           "",
                                                           "begin 660 f.bin",
                                                           "." + std::string(20, '`'),
                                                           "`",
                                                           "end",
                                                           "",
                                                       };
    EXPECT_EQ(Written(), Crlf(expected));
}

// With NoEncode the caller's HeaderLines are the whole header: the sender, subject and date set in
// SetUp() do not appear. Only the separating empty line is added, and the attachment is left out.
TEST_F(MessageClientTest, NoEncodeSendsHeaderLinesAndBodyUnchanged) {
    message.SetNoEncode(true);
    message.HeaderLines().Add("Subject: raw");
    message.HeaderLines().Add("X-Any: thing");
    message.Body().Add(".unchanged");
    Attach("ignored.bin", "x");
    EXPECT_EQ(Written(), Crlf({"Subject: raw", "X-Any: thing", "", ".unchanged"}));
}

// The file exists when the part is created and is gone when the message is written, so the failure
// comes from opening it during the write.
TEST_F(MessageClientTest, MissingAttachmentFileFailsAndNothingOfTheUnfinishedMessageGoesOut) {
    message.Body().Add("Hi");
    Attach("gone.bin", "x");
    DeleteFile(folder + "/gone.bin");
    EXPECT_THROW(Written(), EFOpenError);
    // The header and the "Hi" part stand before the attachment in the layout, yet not even they
    // were received. Written() saved this text on its way out of the exception.
    EXPECT_EQ(transcript, "");
}

// --- Text that is not ASCII ----------------------------------------------------

const std::string Polish = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
// The same text with each byte outside ASCII as "=XX"; the letters and blanks within ASCII stay
// readable.
const std::string PolishQP = "Za=C5=BC=C3=B3=C5=82=C4=87 g=C4=99=C5=9Bl=C4=85 ja=C5=BA=C5=84";

// One line outside ASCII changes the treatment of the whole body: the type, charset and transfer
// encoding are declared in the header, and the ASCII line ".dot" is encoded along with the rest.
TEST_F(MessageClientTest, EightBitPlainBodyGoesOutAsQuotedPrintable) {
    message.Body().Add(Polish);
    message.Body().Add(".dot");
    const std::vector<std::string> expected = header + std::vector<std::string>{
                                                           "Content-Type: text/plain; charset=\"UTF-8\"",
                                                           "MIME-Version: 1.0",
                                                           "Content-Transfer-Encoding: quoted-printable",
                                                           date,
                                                           messageId,
                                                           "",
                                                           PolishQP,
                                                           "=2Edot",
                                                       };
    EXPECT_EQ(Written(), Crlf(expected));
}

// In a mixed message the charset and the encoding belong to the text part, so the top header stays
// the same as for an ASCII body.
TEST_F(MessageClientTest, EightBitBodyBesideAnAttachmentIsDeclaredInItsPart) {
    message.Body().Add(Polish);
    Attach("one.txt", "Cat");
    const std::vector<std::string> expected =
        mixedHeader +
        std::vector<std::string>{"This is a multi-part message in MIME format", "", "--" + Mixed,
                                 "Content-Type: text/plain; charset=\"UTF-8\"",
                                 "Content-Transfer-Encoding: quoted-printable", "", PolishQP} +
        AttachmentBlock(Mixed, "one.txt", {"Q2F0"}) + std::vector<std::string>{"--" + Mixed + "--"};
    EXPECT_EQ(Written(), Crlf(expected));
}

// A quotation mark inside a quoted value would end it, and the text after it would read as a
// second name parameter. So each quotation mark and each backslash gets a backslash before it, in
// both the name and the filename parameter.
TEST_F(MessageClientTest, QuotesAndBackslashesInAnAttachmentNameAreEscaped) {
    message.Body().Add("Hi");
    Attach("a\"; name=\"evil\\.txt", "Cat");
    const std::string written = Written();
    EXPECT_NE(written.find("Content-Type: application/octet-stream;\r\n"
                           "        name=\"a\\\"; name=\\\"evil\\\\.txt\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment;\r\n"
                           "        filename=\"a\\\"; name=\\\"evil\\\\.txt\"\r\n\r\n"),
              std::string::npos)
        << written;
}

// A long line would be cut on the way (or refused past 998 characters): it
// goes out in quoted-printable pieces of at most 76 characters joined by soft
// line breaks, so the reader sees it whole. Lines up to 76 stay as they are.
TEST_F(MessageClientTest, LongBodyLineGoesOutInSoftBrokenPieces) {
    const std::string link = "https://example.com/raport?" + std::string(173, 'a');  // 200 characters
    // quoted tells whether the body is expected in quoted-printable; attachment adds a part, which
    // moves the text into a mixed message.
    struct Case {
        const char* name;
        std::string line;
        bool attachment;
        bool quoted;
    };
    // 76 and 77 lie on the two sides of the limit: the first body stays plain, the second is
    // encoded. The link is run in both layouts because the body is written in a different place in
    // each.
    const std::vector<Case> cases = {
        {"76 characters", std::string(76, 'x'), false, false},
        {"77 characters", std::string(77, 'x'), false, true},
        {"200-character link", link, false, true},
        {"200-character link beside an attachment", link, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is shared by all cases, so the lines of the case before are dropped first;
        // otherwise a long line from an earlier case would still be in the body.
        message.ClearContent();
        message.Body().Add("Short line");
        message.Body().Add(c.line);
        if (c.attachment) Attach("one.bin", "Cat");
        const std::string written = Written();
        EXPECT_EQ(written.find("Content-Transfer-Encoding: quoted-printable\r\n") != std::string::npos, c.quoted);
        // A body that stays plain must be found unbroken, right after the header, so the line
        // lengths need no measuring.
        if (!c.quoted) {
            EXPECT_NE(written.find("\r\n\r\nShort line\r\n" + c.line + "\r\n"), std::string::npos) << written;
            continue;
        }
        size_t longest = 0;
        // Walks from one CRLF to the next; start skips the two characters of the break. Header
        // lines are measured as well, and the multipart/mixed line with its boundary is exactly 76
        // characters long, so a longer boundary would fail here too.
        for (size_t start = 0, end; (end = written.find("\r\n", start)) != std::string::npos; start = end + 2) {
            longest = std::max(longest, end - start);
        }
        EXPECT_LE(longest, 76u);
        std::string joined = written;
        // Taking out each "=" at a line end together with its CRLF undoes the soft breaks. That is
        // enough to restore the text because the sample lines hold no "=" themselves, and the
        // base64 of "Cat" ends without padding.
        for (size_t at; (at = joined.find("=\r\n")) != std::string::npos;) joined.erase(at, 3);
        EXPECT_NE(joined.find("\r\nShort line\r\n" + c.line + "\r\n"), std::string::npos) << written;
    }
}

// The two parameters use different encodings: name is a base64 encoded word, filename is the
// percent-encoded form with the charset in front and an asterisk in its name.
TEST_F(MessageClientTest, NonAsciiAttachmentNameIsEncoded) {
    message.Body().Add("Hi");
    // The "d" is written as \x64 because a hexadecimal escape takes in every hex digit that
    // follows: "\xB3d" would be read as one longer escape.
    Attach("Raport \xC5\xBAr\xC3\xB3\x64\xC5\x82owy.pdf", "Cat");
    const std::string written = Written();
    EXPECT_NE(written.find("Content-Type: application/octet-stream;\r\n"
                           "        name=\"=?UTF-8?B?UmFwb3J0IMW6csOzZMWCb3d5LnBkZg==?=\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment;\r\n"
                           "        filename*=UTF-8''Raport%20%C5%BAr%C3%B3d%C5%82owy.pdf\r\n\r\nQ2F0\r\n"),
              std::string::npos)
        << written;
}

// Each letter takes six characters when encoded, so ten of them fill a piece of 60. The 25 letters
// split into 10, 10 and 5, and ".txt" joins the last piece. The "UTF-8''" in front of the first
// piece does not count towards the 60.
TEST_F(MessageClientTest, LongNonAsciiAttachmentNameIsContinued) {
    message.Body().Add("Hi");
    std::string name;
    for (int i = 0; i < 25; ++i) name += "\xC5\xBC";  // z with dot above, 25 times
    Attach(name + ".txt", "Cat");
    const std::string written = Written();
    std::string ten, five;
    for (int i = 0; i < 10; ++i) ten += "%C5%BC";
    for (int i = 0; i < 5; ++i) five += "%C5%BC";
    // Pieces of 60 characters; no piece ends inside a character's bytes.
    EXPECT_NE(written.find("Content-Disposition: attachment;\r\n"
                           "        filename*0*=UTF-8''" + ten + ";\r\n"
                           "        filename*1*=" + ten + ";\r\n"
                           "        filename*2*=" + five + ".txt\r\n\r\n"),
              std::string::npos)
        << written;
}

// A name too long for one line: quoted pieces (RFC 2231) when it needs no
// encoding; encoded words of whole characters, each line with one within 76
// characters, when it does. Either way it reads back whole.
TEST_F(MessageClientTest, LongAttachmentNamesAreWrittenInPieces) {
    message.Body().Add("Hi");
    // 130 characters in all. In filename they split into 58, 58 and 14, the last being ten letters
    // and ".txt". The name parameter is expected in one piece.
    const std::string ascii = std::string(126, 'a') + ".txt";
    Attach(ascii, "Cat");
    const std::string polish =
        "Oferta na dostawę materiałów biurowych dla spółki Żółw i Wspólnicy — kwartał pierwszy, drugi i trzeci, "
        "z cennikiem oraz warunkami płatności (wersja ostateczna, poprawiona po uwagach działu zakupów).pdf";
    // Added second on purpose: the first name is plain ASCII, so the later search for an encoded
    // name finds this part.
    Attach(polish, "Dog");
    const std::string written = Written();
    EXPECT_NE(written.find("        name=\"" + ascii + "\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment;\r\n"
                           "        filename*0=\"" + std::string(58, 'a') + "\";\r\n"
                           "        filename*1=\"" + std::string(58, 'a') + "\";\r\n"
                           "        filename*2=\"aaaaaaaaaa.txt\"\r\n\r\n"),
              std::string::npos)
        << written;

    // The name parameter of the second part, its lines unfolded.
    const size_t start = written.find("name=\"=?") + 6;
    // The value ends at the quotation mark directly before the next header line. The 6 added to
    // start skips name=" so that the text begins at the first encoded word.
    const size_t end = written.find("\"\r\nContent-Transfer-Encoding", start);
    ASSERT_NE(end, std::string::npos) << written;
    std::string words;
    // Each turn handles one line holding one encoded word, checks its form and adds it to words.
    // The minimum with end makes the last word stop at the closing quotation mark and not at the
    // line break behind it.
    for (size_t at = start; at < end;) {
        const size_t lineEnd = std::min(written.find("\r\n", at), end);
        const std::string line = written.substr(at, lineEnd - at);
        // For the first word this looks back over the indentation and the parameter name, so they
        // count towards the line length. For later words it gives the same position as at.
        const size_t lineStart = written.rfind("\r\n", at) + 2;
        // The extra 1 leaves room for the character after the word, which is the closing quotation
        // mark on the last line.
        EXPECT_LE(lineEnd + 1 - lineStart, 76u) << written.substr(lineStart, lineEnd - lineStart);
        const std::string word = Trim(line);
        // An encoded word may have at most 75 characters by the mail standard, a limit separate
        // from that of the line.
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        words += word + " ";
        at = lineEnd + 2;
    }
    // Blanks between neighbouring encoded words vanish in decoding, so the pieces join without
    // gaps. The blank after the last word has no word behind it and stays, hence the one added to
    // the expected text.
    EXPECT_EQ(DecodeHeaderText(words), polish + " ");
    // A fourth piece, numbered from zero, shows that a long name can go on past the three pieces
    // of the shorter examples.
    EXPECT_NE(written.find("filename*3*="), std::string::npos) << "percent-encoded pieces continue";
}

}  // namespace
