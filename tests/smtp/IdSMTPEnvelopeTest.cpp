// The envelope against the one address rule: what is refused before any
// command of the transaction (and as whose fault), and what goes out whole,
// with and without SMTPUTF8 announced; and the envelope's parameters: the
// message size where the server announces SIZE, delivery-report requests
// where it announces DSN, with PIPELINING and without.
#include "smtp/IdSMTP.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "message/IdAddressRule.h"
#include "platform/SysUtils.h"
#include "tests/support/ExpectRaised.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpTestServer.h"

using namespace platform;
using testsupport::ExpectRaised;
using testsupport::ScriptedServer;
using testsupport::ServerScript;

namespace {

const std::string Ehlo = "250 mail.test";
const std::string EhloWithSmtpUtf8 = "250-mail.test\r\n250 SMTPUTF8";

class SMTPEnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        message.From().SetAddress("a@b.c");
        message.SetMessageIdText("<1@b.c>");
        message.Body().Add("Hi");
        smtp.SetHeloName("client.test");
        smtp.SetHost("127.0.0.1");
    }

    // Delivers to a server that greets with ehlo and accepts everything;
    // answers what the server got.
    std::string Deliver(const std::string& ehlo) {
        ServerScript script;
        script.Line("220 ready").Reply(ehlo).Reply("250 reset").Reply("250 sender ok");
        for (int i = 0; i < message.Recipients().Count(); ++i) script.Reply("250 recipient ok");
        ScriptedServer server(script.Reply("354 go ahead").ReadUntil("\r\n.\r\n").Line("250 queued").Silence());
        smtp.SetPort(server.Port());
        smtp.OpenConnection();
        smtp.DeliverMessage(message);
        smtp.CloseConnection();
        return server.Transcript();
    }

    // Delivers a message that must be refused before RSET; answers the error.
    std::string Refused(const std::string& ehlo, bool recipientsFault) {
        ScriptedServer server(ServerScript().Line("220 ready").Reply(ehlo).Silence());
        smtp.SetPort(server.Port());
        smtp.OpenConnection();
        std::string error;
        try {
            smtp.DeliverMessage(message);
            ADD_FAILURE() << "accepted";
        } catch (const EIdMessageException& e) {
            error = e.Message();
            EXPECT_EQ(dynamic_cast<const EIdRecipientNotSendable*>(&e) != nullptr, recipientsFault) << error;
        }
        smtp.CloseConnection();
        EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nQUIT\r\n");
        return error;
    }

    TIdMessage message;
    TIdSMTP smtp;
};

// Every command line the client sent is at most 512 octets with its CR LF.
void ExpectShortCommandLines(const std::string& transcript) {
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size() + 1, 512u) << line.substr(0, 40);
}

TEST_F(SMTPEnvelopeTest, AddressOverTheLimitsIsRefusedBeforeAnyCommand) {
    const std::string domain = "@example.com";
    struct Case {
        const char* name;
        std::string recipient;
        std::string sender;
        bool recipientsFault;
    };
    const std::vector<Case> cases = {
        {"local part of 1,200 characters", std::string(1200, 'a') + domain, "a@b.c", true},
        {"local part of 65", std::string(65, 'a') + domain, "a@b.c", true},
        {"address of 255", "a@" + std::string(250, 'b') + ".pl", "a@b.c", true},
        {"sender over the limit", "d@e.f", std::string(300, 's') + domain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.From().SetAddress(c.sender);
        message.Recipients().Clear();
        message.Recipients().Add()->SetAddress(c.recipient);
        EXPECT_EQ(Refused(Ehlo, c.recipientsFault).rfind("E-mail address is too long", 0), 0u);
    }
}

TEST_F(SMTPEnvelopeTest, AddressesAtTheLimitsGoOutWhole) {
    const std::string local(kIdLongestLocalPart, 'l');
    const std::string longest = local + "@" + std::string(kIdLongestAddress - local.size() - 4, 'd') + ".pl";
    ASSERT_EQ(longest.size(), kIdLongestAddress);
    message.From().SetAddress(longest);
    message.Recipients().Add()->SetAddress(longest);
    const std::string transcript = Deliver(Ehlo);
    EXPECT_NE(transcript.find("MAIL FROM:<" + longest + ">\r\nRCPT TO:<" + longest + ">\r\n"), std::string::npos);
    ExpectShortCommandLines(transcript);
}

// An address is never changed on its way: broken UTF-8 is refused, also
// where the server takes UTF-8 addresses.
TEST_F(SMTPEnvelopeTest, AddressThatIsNotUtf8IsRefusedWithOrWithoutSmtpUtf8) {
    for (const std::string& ehlo : {Ehlo, EhloWithSmtpUtf8}) {
        SCOPED_TRACE(ehlo);
        message.Recipients().Clear();
        message.Recipients().Add()->SetAddress("r\xE9sum\xE9@example.com");
        EXPECT_EQ(Refused(ehlo, true),
                  "E-mail address is not valid UTF-8: \"r\xEF\xBF\xBDsum\xEF\xBF\xBD@example.com\"");
    }
    message.Recipients().Clear();
    message.Recipients().Add()->SetAddress("\xC5\x82ucja@example.com");
    EXPECT_NE(Deliver(EhloWithSmtpUtf8).find("RCPT TO:<\xC5\x82ucja@example.com>\r\n"), std::string::npos);
}

// --- SIZE and DSN -----------------------------------------------------------------

class SMTPEnvelopeParameterTest : public SMTPEnvelopeTest {
protected:
    void SetUp() override {
        SMTPEnvelopeTest::SetUp();
        message.SetDate(EncodeLocalDateTime(2003, 1, 5, 14, 7, 9));
        message.Body().Add(".dot");
        message.Recipients().Add()->SetAddress("d@e.f");
        message.Recipients().Add()->SetAddress("g+x@e.f");
    }

    // The message's date in UTC for as long as the test runs.
    testsupport::ScopedTimeZone utc_{"UTC0"};

    static std::string Ehlo(bool pipelining, bool size, bool dsn, const std::string& limit = "100000") {
        std::string reply = "250-mail.test";
        if (pipelining) reply += "\r\n250-PIPELINING";
        if (size) reply += "\r\n250-SIZE " + limit;
        if (dsn) reply += "\r\n250-DSN";
        return reply + "\r\n250 8BITMIME";
    }

    // The message as the server got it after DATA, its final "." left out.
    static std::string DataOf(const std::string& transcript) {
        const size_t start = transcript.find("DATA\r\n") + 6;
        return transcript.substr(start, transcript.find("\r\n.\r\n", start) + 2 - start);
    }
};

TEST_F(SMTPEnvelopeParameterTest, ParametersFollowWhatTheServerAnnounces) {
    smtp.SetEnvelopeId("ab12.7 +=x");
    for (const bool pipelining : {false, true}) {
        for (const bool size : {false, true}) {
            for (const bool dsn : {false, true}) {
                SCOPED_TRACE(Ehlo(pipelining, size, dsn));
                const std::string transcript = Deliver(Ehlo(pipelining, size, dsn));
                const std::string sizeParameter =
                    size ? " SIZE=" + IntToStr(static_cast<int64_t>(DataOf(transcript).size()) + TIdSMTP::SizeMargin)
                         : "";
                const std::string notify = dsn ? " NOTIFY=FAILURE,DELAY" : "";
                const std::string expected =
                    "EHLO client.test\r\nRSET\r\n"
                    "MAIL FROM:<a@b.c>" + sizeParameter + (dsn ? " RET=HDRS ENVID=ab12.7+20+2B+3Dx" : "") + "\r\n"
                    "RCPT TO:<d@e.f>" + notify + (dsn ? " ORCPT=rfc822;d@e.f" : "") + "\r\n"
                    "RCPT TO:<g+x@e.f>" + notify + (dsn ? " ORCPT=rfc822;g+2Bx@e.f" : "") + "\r\n"
                    "DATA\r\n";
                EXPECT_EQ(transcript.substr(0, expected.size()), expected);
                EXPECT_TRUE(transcript.ends_with("\r\n..dot\r\n.\r\nQUIT\r\n")) << transcript;
            }
        }
    }
}

// Without an envelope id RET still asks for headers only; an address that
// is not ASCII gets no ORCPT, which the rfc822 form cannot carry.
TEST_F(SMTPEnvelopeParameterTest, OriginalRecipientOnlyWhereItsFormCanCarryIt) {
    message.Recipients().Clear();
    message.Recipients().Add()->SetAddress("\xC5\x82ucja@e.f");
    message.Recipients().Add()->SetAddress("\"john smith\"@e.f");
    const std::string transcript = Deliver("250-mail.test\r\n250-SMTPUTF8\r\n250 DSN");
    EXPECT_NE(transcript.find("MAIL FROM:<a@b.c> SMTPUTF8 RET=HDRS\r\n"
                              "RCPT TO:<\xC5\x82ucja@e.f> NOTIFY=FAILURE,DELAY\r\n"
                              "RCPT TO:<\"john smith\"@e.f> NOTIFY=FAILURE,DELAY "
                              "ORCPT=rfc822;\"john+20smith\"@e.f\r\n"),
              std::string::npos)
        << transcript;
}

TEST_F(SMTPEnvelopeParameterTest, EnvelopeIdLongerThanTheExtensionAllowsIsRefusedBeforeAnyCommand) {
    smtp.SetEnvelopeId(std::string(34, ' '));  // 102 characters as xtext
    ScriptedServer server(ServerScript().Line("220 ready").Reply(Ehlo(false, false, true)).Silence());
    smtp.SetPort(server.Port());
    smtp.OpenConnection();
    ExpectRaised<EIdException>([&] { smtp.DeliverMessage(message); }, [](const auto& e) {
        EXPECT_EQ(e.Message().rfind("Envelope identifier longer than 100 characters", 0), 0u) << e.Message();
    });
    smtp.CloseConnection();
    EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nQUIT\r\n");
}

// The size stated is what the DATA phase carries (with the margin), for
// every layout and attachment size that changes the count.
TEST_F(SMTPEnvelopeParameterTest, StatedSizeIsTheMessageAsItGoesOutWithTheMargin) {
    const std::string folder = testsupport::MakeTempFolder();
    const auto file = [&](const std::string& name, size_t size) {
        const std::string path = folder + "/" + name;
        TFileStream(path, fmCreate).WriteString(std::string(size, '\x0E'));
        return path;
    };
    struct Case {
        const char* layout;
        std::function<void(TIdMessage&)> shape;
    };
    const std::vector<Case> cases = {
        {"plain body with a bare LF and a line-leading dot", [](TIdMessage& m) { m.Body().Add("a\n.b"); }},
        {"quoted-printable body", [](TIdMessage& m) { m.Body().Add("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"); }},
        {"empty attachment", [&](TIdMessage& m) { new TIdAttachment(&m.Parts(), file("empty.bin", 0)); }},
        {"attachments of 56, 57 and 58 bytes",
         [&](TIdMessage& m) {
             for (const int size : {56, 57, 58})
                 new TIdAttachment(&m.Parts(), file("f" + std::to_string(size) + ".bin", static_cast<size_t>(size)));
         }},
        {"uuencoded attachment", [&](TIdMessage& m) {
             m.SetEncoding(meUU);
             new TIdAttachment(&m.Parts(), file("u.bin", 100));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        message.ClearContent();
        message.SetEncoding(meMIME);
        message.Body().Add("Hi");
        c.shape(message);
        const std::string transcript = Deliver(Ehlo(false, true, false));
        const size_t at = transcript.find(" SIZE=") + 6;
        EXPECT_EQ(transcript.substr(at, transcript.find("\r\n", at) - at),
                  IntToStr(static_cast<int64_t>(DataOf(transcript).size()) + TIdSMTP::SizeMargin));
    }
    testsupport::RemoveFolder(folder);
}

// A message over the announced limit is never uploaded: nothing of the
// transaction goes out, and the error carries both sizes. At the limit it goes.
TEST_F(SMTPEnvelopeParameterTest, MessageOverTheAnnouncedLimitIsRefusedBeforeAnyCommand) {
    const int64_t size = smtp.MessageSize(message);
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "PIPELINING" : "steps");
        ScriptedServer server(
            ServerScript().Line("220 ready").Reply(Ehlo(pipelining, true, false, IntToStr(size - 1))).Silence());
        smtp.SetPort(server.Port());
        smtp.OpenConnection();
        EXPECT_EQ(smtp.SizeLimit(), size - 1);
        ExpectRaised<EIdSMTPMessageTooLarge>([&] { smtp.DeliverMessage(message); }, [&](const auto& e) {
            EXPECT_EQ(e.MessageSize(), size);
            EXPECT_EQ(e.SizeLimit(), size - 1);
            EXPECT_EQ(e.Message(), "The message has " + IntToStr(size) + " octets; the server takes at most " +
                                       IntToStr(size - 1) + ".");
        }, "delivered");
        smtp.CloseConnection();
        EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nQUIT\r\n");

        EXPECT_NE(Deliver(Ehlo(pipelining, true, false, IntToStr(size))).find(" SIZE=" + IntToStr(size) + "\r\n"),
                  std::string::npos);
    }
}

// "SIZE" alone, "SIZE 0" and a value that is no number name no limit: the
// size still goes, and the server judges it.
TEST_F(SMTPEnvelopeParameterTest, SizeWithoutALimitSendsTheSizeAndRefusesNothing) {
    const std::vector<std::string> replies = {"250-mail.test\r\n250 SIZE", "250-mail.test\r\n250 SIZE 0",
                                              "250-mail.test\r\n250 size 99999999999999999999",
                                              "250-mail.test\r\n250 SIZE x"};
    for (const std::string& ehlo : replies) {
        SCOPED_TRACE(ehlo);
        EXPECT_NE(Deliver(ehlo).find("MAIL FROM:<a@b.c> SIZE="), std::string::npos);
        EXPECT_EQ(smtp.SizeLimit(), 0);
    }
}

// An attachment of 20 MB over a limit of 1 MB: counted from the file's size,
// refused before anything of the transaction goes out.
TEST_F(SMTPEnvelopeParameterTest, LargeAttachmentIsMeasuredFromItsFileSize) {
    const std::string folder = testsupport::MakeTempFolder();
    const std::string path = folder + "/big.bin";
    TFileStream(path, fmCreate).SetSize(20'000'000);
    new TIdAttachment(&message.Parts(), path);
    ScriptedServer server(ServerScript().Line("220 ready").Reply(Ehlo(true, true, true, "1000000")).Silence());
    smtp.SetPort(server.Port());
    smtp.OpenConnection();
    ExpectRaised<EIdSMTPMessageTooLarge>([&] { smtp.DeliverMessage(message); }, [](const auto& e) {
        EXPECT_GT(e.MessageSize(), 20'000'000 / 57 * 78);
    });
    smtp.CloseConnection();
    EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nQUIT\r\n");
    testsupport::RemoveFolder(folder);
}

}  // namespace
