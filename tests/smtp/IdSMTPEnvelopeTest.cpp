// The envelope's addresses against the one address rule: what is refused
// before any command of the transaction (and as whose fault), and what goes
// out whole, with and without SMTPUTF8 announced.
#include "smtp/IdSMTP.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "message/IdAddressRule.h"
#include "tests/support/ScriptedServer.h"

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
        ScriptedServer server(ServerScript()
                                  .Line("220 ready")
                                  .Reply(ehlo)
                                  .Reply("250 reset")
                                  .Reply("250 sender ok")
                                  .Reply("250 recipient ok")
                                  .Reply("354 go ahead")
                                  .ReadUntil("\r\n.\r\n")
                                  .Line("250 queued")
                                  .Silence());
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

}  // namespace
