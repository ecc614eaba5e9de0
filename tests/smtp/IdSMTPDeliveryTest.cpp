// End to end: messages sent the way the bulk send sends them (one connection
// each, EHLO, AUTH LOGIN, MIME body with a streamed attachment) reach a real
// SMTP server on loopback, and Python's email parser reads back exactly what
// was sent: subject, sender name, body text and the attachment's bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "coders/IdMessageCoder.h"
#include "smtp/IdSMTP.h"
#include "tests/support/SmtpTestServer.h"

using namespace platform;
using testsupport::SmtpTestServer;

namespace {

// Start-up fills the part-encoder registry before any message exists.
class EncoderRegistry : public ::testing::Environment {
    void SetUp() override { InitializeMessageEncoders(); }
};
const ::testing::Environment* const encoderRegistry = ::testing::AddGlobalTestEnvironment(new EncoderRegistry);

// Compares a received message with what was sent; prints "ok" or one line per
// difference. Arguments: message file, subject, sender name, sender address,
// body, attachment file ("-" for none), attachment name.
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
# A long subject may be folded right after its name; readers drop the blank
# that folding leaves in front of the value.
check("subject", str(msg["subject"]).strip(), subject)
sender = msg["from"].addresses[0]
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
        smtp.SetHost("127.0.0.1");
        smtp.SetPort(server.Port());
        smtp.SetUsername(server.Settings().user);
        smtp.SetPassword(server.Settings().password);
        for (int i = message.Parts().Count() - 1; i >= 0; --i) message.Parts().Delete(i);
        if (!attachmentPath.empty()) new TIdAttachment(&message.Parts(), attachmentPath);
        smtp.SetAuthenticationType(atLogin);
        smtp.OpenConnection();
        try {
            smtp.DeliverMessage(message);
        } catch (...) {
            smtp.CloseConnection();
            throw;
        }
        smtp.CloseConnection();
        message.Body().Clear();
    }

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

TEST_F(DeliveryTest, PlainAsciiMessageWithoutAttachment) {
    const std::string body = "One\n.two\nthree";
    Send("Plain", body, "");
    EXPECT_EQ(Check(0, "Plain", body, "-", ""), "ok\n");
    const std::string raw = server.WaitForMessage(0);
    EXPECT_EQ(raw.find("MIME-Version"), std::string::npos) << raw;
}

}  // namespace
