// End to end: messages sent the way the bulk send sends them (one connection
// each, EHLO, AUTH LOGIN, MIME body with a streamed attachment) reach a real
// SMTP server on loopback, and Python's email parser reads back exactly what
// was sent: subject, sender name, body text and the attachment's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "smtp/IdSMTP.h"
#include "tests/support/SmtpTestServer.h"

using namespace platform;
using testsupport::SmtpTestServer;

namespace {

// Sends the message over a connection of its own to the test server, with
// its login, the way the bulk send does; the connection is closed on every
// way out.
void DeliverTo(const SmtpTestServer& server, TIdSMTP& smtp, TIdMessage& message) {
    smtp.SetHost("127.0.0.1");
    smtp.SetPort(server.Port());
    smtp.SetUsername(server.Settings().user);
    smtp.SetPassword(server.Settings().password);
    smtp.SetAuthenticationType(atLogin);
    smtp.OpenConnection();
    try {
        smtp.DeliverMessage(message);
    } catch (...) {
        smtp.CloseConnection();
        throw;
    }
    smtp.CloseConnection();
}

// Compares a received message with what was sent; prints "ok" or one line per
// difference. Arguments: message file, subject, sender name, sender address,
// body, attachment file ("-" for none), attachment name. A sender name "-"
// is not compared.
const char* const CheckMessage = R"(
import sys, email
from email import policy
path, subject, name, address, body, attachment, filename = sys.argv[1:8]
with open(path, "rb") as f:
    msg = email.message_from_binary_file(f, policy=policy.default)
problems = []
def check(what, got, want):
    if got != want:
        problems.append("%s: got %r, want %r" % (what, got, want))
check("subject", str(msg["subject"]), subject)
sender = msg["from"].addresses[0]
if name != "-":
    check("sender name", sender.display_name, name)
check("sender address", sender.addr_spec, address)
text = msg.get_body(preferencelist=("plain",))
check("body", text.get_content().replace("\r\n", "\n").rstrip("\n"), body)
found = list(msg.iter_attachments())
if attachment == "-":
    check("attachments", len(found), 0)
else:
    check("attachments", len(found), 1)
    if found:
        check("file name", found[0].get_filename(), filename)
        check("name parameter", found[0]["content-type"].params.get("name"), filename)
        with open(attachment, "rb") as f:
            check("attachment bytes", found[0].get_payload(decode=True), f.read())
check("defects", [str(d) for part in msg.walk() for d in part.defects], [])
print("\n".join(problems) if problems else "ok")
)";

class DeliveryTest : public ::testing::Test {
protected:
    void SetUp() override { folder = testsupport::MakeTempFolder(); }
    void TearDown() override { testsupport::RemoveFolder(folder); }

    std::string File(const std::string& name, const std::string& content) {
        const std::string path = folder + "/" + name;
        TFileStream(path, fmCreate).WriteString(content);
        return path;
    }

    // Fills the message as the send command does and sends it over a
    // connection of its own.
    void Send(const std::string& subject, const std::string& body, const std::string& attachmentPath) {
        message.Body().SetText(body);
        message.Recipients().SetAddressesText("Odbiorca <odbiorca@example.test>");
        message.SetSubject(subject);
        message.From().SetName(senderName);
        message.From().SetAddress("nadawca@example.test");
        for (int i = message.Parts().Count() - 1; i >= 0; --i) message.Parts().Delete(i);
        if (!attachmentPath.empty()) new TIdAttachment(&message.Parts(), attachmentPath);
        Deliver();
        message.Body().Clear();
    }

    // Sends the message as it stands over a connection of its own.
    void Deliver() { DeliverTo(server, smtp, message); }

    std::string Check(int index, const std::string& subject, const std::string& body,
                      const std::string& attachment, const std::string& name) {
        server.WaitForMessage(index);
        return testsupport::RunPython(CheckMessage, {server.MessagePath(index), subject, senderName,
                                                     "nadawca@example.test", body, attachment, name});
    }

    std::string folder;
    std::string senderName = "Sales Desk";
    SmtpTestServer server;
    TIdMessage message;
    TIdSMTP smtp;
};

TEST_F(DeliveryTest, AttachmentsOfTellingSizesArriveWhole) {
    std::mt19937 random(5);
    std::string mebibyte(1 << 20, '\0');
    for (char& c : mebibyte) c = static_cast<char>(random());
    struct Case {
        std::string name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"empty.bin", ""},
        {"one.bin", "\x01"},
        {"fifty-six.bin", std::string(56, '.')},
        {"fifty-seven.bin", std::string(57, '\xFF')},
        {"fifty-eight.bin", std::string(58, '\n')},
        {"random.bin", mebibyte},
    };
    const std::string body = "Hello,\n.a line with a dot\n..two dots\nbye";
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = File(cases[i].name, cases[i].content);
        Send("Offer " + std::to_string(i), body, path);
        EXPECT_EQ(Check(static_cast<int>(i), "Offer " + std::to_string(i), body, path, cases[i].name), "ok\n")
            << cases[i].name;
    }
    EXPECT_EQ(server.MessageCount(), static_cast<int>(cases.size()));
}

TEST_F(DeliveryTest, PolishSubjectSenderBodyAndFileNameDecodeToTheOriginal) {
    senderName = "Łukasz Żółw, Spółka";
    const std::string subject =
        "Zażółć gęślą jaźń – oferta na przyszły miesiąc, która nie zmieści się w jednym wierszu";
    const std::string body = "Dzień dobry,\n.kropka na początku\nPozdrawiam";
    const std::string name = "źródło oferty.pdf";
    const std::string path = File(name, "%PDF-1.4 zawartość");
    Send(subject, body, path);
    EXPECT_EQ(Check(0, subject, body, path, name), "ok\n");
    Send(subject, body, "");
    EXPECT_EQ(Check(1, subject, body, "-", ""), "ok\n");
}

TEST_F(DeliveryTest, AttachmentNamesReadBackExactly) {
    const std::vector<std::string> names = {
        "Raport 10:30.pdf",
        "C:\\dir\\report.pdf",
        "say \"hi\".txt",
        "a\"; name=\"evil.exe.txt",
        "back\\slash \\\".txt",
        // Too long for one header line: written in pieces.
        std::string(126, 'a') + ".txt",
        "Oferta na dostawę materiałów biurowych dla spółki Żółw i Wspólnicy — kwartał pierwszy, drugi i trzeci, "
        "z cennikiem oraz warunkami płatności (wersja ostateczna, poprawiona po uwagach działu zakupów).pdf",
    };
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string path = File(names[i], "content " + std::to_string(i));
        Send("Offer", "Hello", path);
        EXPECT_EQ(Check(static_cast<int>(i), "Offer", "Hello", path, names[i]), "ok\n");
    }
}

TEST_F(DeliveryTest, PlainAsciiMessageWithoutAttachment) {
    const std::string body = "One\n.two\nthree";
    Send("Plain", body, "");
    EXPECT_EQ(Check(0, "Plain", body, "-", ""), "ok\n");
    const std::string raw = server.WaitForMessage(0);
    EXPECT_EQ(raw.find("MIME-Version"), std::string::npos) << raw;
}

// Prints "ok" when every text part of the message (every part that is text
// and no attachment) holds the expected text, line ends of any form counted
// as one; with "prefix" the part may go on after it. Arguments: message
// file, expected text, "exact" or "prefix".
const char* const CheckTexts = R"(
import sys, email
from email import policy
path, expected, mode = sys.argv[1:4]
with open(path, "rb") as f:
    msg = email.message_from_binary_file(f, policy=policy.default)
def lines(text):
    return text.replace("\r\n", "\n").replace("\r", "\n").rstrip("\n")
want = lines(expected)
texts = [lines(part.get_content()) for part in msg.walk()
         if not part.is_multipart() and part.get_content_maintype() == "text"
         and part.get_content_disposition() != "attachment"]
good = texts and all(t == want or (mode == "prefix" and t.startswith(want + "\n")) for t in texts)
print("ok" if good else repr(texts))
)";

// Line ends that are not CR LF in the raw message.
int BareLineEnds(const std::string& raw) {
    int count = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) ++count;
        if (raw[i] == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n')) ++count;
    }
    return count;
}

TEST_F(DeliveryTest, BodyLinesThatLookLikeTheEndOfDataArriveAsText) {
    const std::vector<std::string> lines = {".", ".x", "a\r\n.\r\nRSET", "a\r.\rb", "a\n.\nb"};
    const std::string polish = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";
    const std::string attachment = File("f.bin", std::string(14, '\0'));  // a uuencoded line that starts with "."
    struct Case {
        const char* layout;
        std::function<void(TIdMessage&)> shape;
        bool eightBit;
        const char* mode;
    };
    const std::vector<Case> cases = {
        {"plain body", nullptr, false, "exact"},
        {"quoted-printable body", nullptr, true, "exact"},
        {"body beside an attachment", [&](TIdMessage& m) { new TIdAttachment(&m.Parts(), attachment); }, false,
         "exact"},
        {"quoted-printable body beside an attachment",
         [&](TIdMessage& m) { new TIdAttachment(&m.Parts(), attachment); }, true, "exact"},
        {"text parts, quoted-printable and 7bit",
         [](TIdMessage& m) {
             TStringList text;
             text.Assign(m.Body());
             new TIdText(&m.Parts(), &text);
             (new TIdText(&m.Parts(), &text))->SetContentTransfer("7bit");
             m.Body().Clear();
         },
         false, "exact"},
        {"NoEncode",
         [](TIdMessage& m) {
             m.SetNoEncode(true);
             m.HeaderLines().Add("Subject: raw");
         },
         false, "exact"},
        {"uuencoded attachment",
         [&](TIdMessage& m) {
             m.SetEncoding(meUU);
             new TIdAttachment(&m.Parts(), attachment);
         },
         false, "prefix"},
    };
    message.Recipients().SetAddressesText("odbiorca@example.test");
    message.From().SetAddress("nadawca@example.test");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.layout);
        message.ClearContent();
        message.SetNoEncode(false);
        message.SetEncoding(meMIME);
        message.HeaderLines().Clear();
        std::string expected;
        for (const std::string& line : lines) message.Body().Add(line), expected += line + "\n";
        if (c.eightBit) message.Body().Add(polish), expected += polish + "\n";
        if (c.shape) c.shape(message);
        Deliver();
        const std::string raw = server.WaitForMessage(static_cast<int>(i));
        EXPECT_EQ(BareLineEnds(raw), 0) << raw;
        EXPECT_EQ(testsupport::RunPython(CheckTexts, {server.MessagePath(static_cast<int>(i)), expected, c.mode}),
                  "ok\n");
    }
    EXPECT_EQ(server.MessageCount(), static_cast<int>(cases.size()));
}

// The header block's lines of a raw message.
std::vector<std::string> HeaderLinesOf(const std::string& raw) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < raw.size();) {
        const size_t end = raw.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        lines.push_back(raw.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Prints the From header decoded word by word, the way RFC 2047 reads it
// (the blanks between adjacent encoded words dropped). Python's address
// parser keeps a blank between the encoded words of a display name, so a
// name written as several encoded words is checked through this.
const char* const DecodedFrom = R"(
import sys, email
from email.header import decode_header
with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f)
print("".join(t.decode(c or "ascii") if isinstance(t, bytes) else t for t, c in decode_header(msg["From"])))
)";

TEST_F(DeliveryTest, HeaderValuesAndLongLinesArriveExactlyAsWritten) {
    // Fills that put the comma and the tab last before column 78, where a
    // folder that cuts after them would cut.
    const std::string fill(58, 'x');
    const std::string shorterFill(50, 'x');
    struct Case {
        const char* what;
        std::string subject;
        std::string sender;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"a comma near the fold column", "Oferta " + shorterFill + " ceny 1,50zl/kg od dzisiaj", "Sales Desk", "Hello"},
        {"a tab and two blanks near the fold column", "Raport " + fill + " q1\tq2  q3 " + fill, "Sales Desk",
         "Hello"},
        {"a subject without blanks", std::string(10000, 's'), "Sales Desk", "Hello"},
        {"a sender name without blanks", "Offer", std::string(1200, 'n'), "Hello"},
        {"body lines longer than a line may be", "Offer", "Sales Desk",
         std::string(3000, 'b') + "\n" + std::string(999, 'c') + "\n.\tshort"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const bool wordsOfAName = c.sender.size() > kIdLongestPlainHeaderWord;
        senderName = c.sender;
        Send(c.subject, c.body, "");
        if (wordsOfAName) senderName = "-";
        EXPECT_EQ(Check(static_cast<int>(i), c.subject, c.body, "-", ""), "ok\n");
        if (wordsOfAName) {
            EXPECT_EQ(testsupport::RunPython(DecodedFrom, {server.MessagePath(static_cast<int>(i))}),
                      c.sender + " <nadawca@example.test>\n");
        }
        const std::string raw = server.WaitForMessage(static_cast<int>(i));
        for (const std::string& line : HeaderLinesOf(raw)) {
            EXPECT_LE(line.size(), 998u) << line.substr(0, 40);
            EXPECT_FALSE(line == "Subject:" || line == "From:") << "a fold right after the colon";
        }
        size_t longest = 0;
        for (size_t start = 0, end; (end = raw.find("\r\n", start)) != std::string::npos; start = end + 2)
            longest = std::max(longest, end - start);
        EXPECT_LE(longest, 998u);
    }
}

TEST(DeliveryAddressTest, QuotedLocalPartsAndUtf8AddressesReachTheServerWhole) {
    SmtpTestServer::Options options;
    options.smtpUtf8 = true;
    SmtpTestServer server(options);
    TIdMessage message;
    message.From().SetAddress("\xC5\x82ucja@example.test");
    message.Recipients().SetAddressesText("\"john smith\"@example.test, Admin <root@example.test>");
    message.SetSubject("Adresy");
    message.Body().Add("Hello");
    TIdSMTP smtp;
    DeliverTo(server, smtp, message);
    server.WaitForMessage(0);
    const char* const envelope = R"(
import sys, json, email
from email import policy
with open(sys.argv[1]) as f:
    e = json.load(f)
with open(sys.argv[2], "rb") as f:
    msg = email.message_from_binary_file(f, policy=policy.default)
print(e["mail_from"], "|", " ".join(e["rcpt_tos"]), "|", msg["from"].addresses[0].addr_spec, "|",
      " ".join(a.addr_spec for a in msg["to"].addresses))
)";
    EXPECT_EQ(testsupport::RunPython(envelope, {server.EnvelopePath(0), server.MessagePath(0)}),
              "\xC5\x82ucja@example.test | \"john smith\"@example.test root@example.test | "
              "\xC5\x82ucja@example.test | \"john smith\"@example.test root@example.test\n");
}

}  // namespace
