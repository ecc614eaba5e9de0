// The SMTP session against a scripted loopback server: the whole dialogue of
// one message byte for byte, the greeting fallbacks, the login rules, the
// reply checks and the close.
#include "smtp/IdSMTP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "transport/IdException.h"
#include "transport/IdTCPConnection.h"
#include "tests/support/ExpectRaised.h"
#include "tests/support/ScriptedServer.h"

using namespace platform;
using testsupport::ExpectRaised;
using testsupport::ScriptedServer;
using testsupport::ServerScript;

namespace {

// Announces LOGIN and PLAIN together; the session prefers LOGIN, so a dialogue scripted with this
// reply expects AUTH LOGIN with its two prompts.
const std::string EhloWithLogin = "250-mail.test\r\n250-8BITMIME\r\n250 AUTH LOGIN PLAIN";
// The message used by the session tests and the text it is written as.
const std::string MessageText =
    "From: a@b.c\r\nTo: d@e.f\r\nDate: Sun, 5 Jan 2003 14:07:09 +0000\r\nMessage-ID: <1@b.c>\r\n\r\nHi\r\n"
    "..dot\r\n";

// Replies of a server that accepts everything after the greeting and EHLO.
ServerScript& Transaction(ServerScript& script, bool login) {
    // The session sends RSET ahead of each message, so this reply comes first. The greeting and
    // the EHLO reply must already be in the script.
    script.Reply("250 reset");
    // Three answers for three client lines: AUTH LOGIN, the user name and the password.
    if (login) script.Reply("334 VXNlcm5hbWU6").Reply("334 UGFzc3dvcmQ6").Reply("235 welcome");
    // Holds one answer to RCPT TO. A message with more recipients needs a script of its own, or
    // the replies shift by one and 354 answers a recipient.
    return script.Reply("250 sender ok").Reply("250 recipient ok").Reply("354 go ahead").ReadUntil("\r\n.\r\n").Line(
        "250 queued");
}

// Gives each test a fresh message and session with fixed contents, so that whole transcripts can
// be compared. Tests that loop over cases keep using the same session, so a setting changed by one
// row lasts into the next unless the loop sets it again.
class SMTPTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The date below is local time. With the zone fixed to UTC it is written as 14:07:09
        // +0000, as MessageText expects on any machine; tzset makes the C library take up the
        // changed variable.
        setenv("TZ", "UTC0", 1);
        tzset();
        message.From().SetAddress("a@b.c");
        message.Recipients().Add()->SetAddress("d@e.f");
        message.SetDate(EncodeLocalDateTime(2003, 1, 5, 14, 7, 9));
        // Fixed for the same reason as the date: the header is compared byte for byte.
        message.SetMessageIdText("<1@b.c>");
        message.Body().Add("Hi");
        // Begins with a dot on purpose: it must leave as "..dot", because a leading dot is doubled
        // in the data.
        message.Body().Add(".dot");
        smtp.SetHeloName("client.test");
        smtp.SetUsername("tester");
        smtp.SetPassword("secret");
        // This setter also turns UseEhlo on, since a login depends on the mechanisms in the EHLO
        // reply.
        smtp.SetAuthenticationType(atLogin);
    }

    // OpenConnection already reads the greeting and exchanges EHLO or HELO, so the script must
    // answer these before anything that belongs to a message.
    void Connect(ScriptedServer& server) {
        smtp.SetHost("127.0.0.1");
        smtp.SetPort(server.Port());
        smtp.OpenConnection();
    }

    // Opens and delivers the message, which must end at a step's limit with
    // the session's text naming the limit and the step.
    void ExpectNoAnswer(const std::string& limit, const std::string& step) {
        ExpectRaised<EIdSMTPTimeout>(
            [&] {
                // Both calls stand inside the check, because the limit may end the wait for the
                // greeting as well as one in the transaction. Host and port must be set
                // beforehand; Connect is not used here.
                smtp.OpenConnection();
                smtp.DeliverMessage(message);
            },
            [&](const auto& e) {
                EXPECT_EQ(e.Message(), "The server did not answer within " + limit + " (" + step + ").");
            },
            "no time-out");
    }

    // Opens, delivers the message once, closes; answers what the server got.
    std::string SendOnce(ServerScript script) {
        // Silence after the last scripted reply means that QUIT gets no answer, and the close has
        // to manage without one.
        ScriptedServer server(script.Silence());
        Connect(server);
        smtp.DeliverMessage(message);
        smtp.CloseConnection();
        // Taken after the close, so the QUIT belongs to the result.
        return server.Transcript();
    }

    TIdMessage message;
    TIdSMTP smtp;
};

// Fixes the order of the steps as well as their bytes: RSET, then the login, then the envelope,
// then the text. The lone dot follows the CR LF that ends the last body line.
TEST_F(SMTPTest, WholeDialogueOfOneMessage) {
    ServerScript script;
    script.Line("220 mail.test ESMTP").Reply(EhloWithLogin);
    EXPECT_EQ(SendOnce(Transaction(script, true)),
              "EHLO client.test\r\n"
              "RSET\r\n"
              "AUTH LOGIN\r\n"
              "dGVzdGVy\r\n"
              "c2VjcmV0\r\n"
              "MAIL FROM:<a@b.c>\r\n"
              "RCPT TO:<d@e.f>\r\n"
              "DATA\r\n" +
                  MessageText +
                  ".\r\n"
                  "QUIT\r\n");
    // The login belongs to the connection, so closing it clears the mark and the next connection
    // logs in again.
    EXPECT_FALSE(smtp.AuthDone());
    EXPECT_FALSE(smtp.IsConnected());
}

TEST_F(SMTPTest, BodyLinesThatLookLikeTheEndOfDataStayText) {
    // Every line-end form inside a line leaves as CR LF, every line-leading
    // dot is doubled: no line can end the data early.
    const std::string guardedBody = "..\r\n..x\r\na\r\n..\r\nRSET\r\na\r\n..\r\nb\r\na\r\n..\r\nb\r\n";
    struct Case {
        const char* name;
        // When set, the header lines go out as given instead of being built from the message's
        // fields; the body must be guarded all the same.
        bool noEncode;
        std::string header;
    };
    // Both ways of writing a message expect the same guardedBody, so the dot rule may not depend
    // on who wrote the header.
    const Case cases[] = {
        {"generated header", false,
         "From: a@b.c\r\nTo: d@e.f\r\nDate: Sun, 5 Jan 2003 14:07:09 +0000\r\nMessage-ID: <1@b.c>\r\n"},
        {"NoEncode", true, "Subject: raw\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.SetNoEncode(c.noEncode);
        // The message is shared by both rows, so the header lines and the body are emptied before
        // they are filled again.
        message.HeaderLines().Clear();
        if (c.noEncode) message.HeaderLines().Add("Subject: raw");
        message.Body().Clear();
        // The last three entries hide a dot line behind CR LF, a bare CR and a bare LF. "a\r.\rb",
        // for example, must leave as the lines "a", ".." and "b". If the third entry's dot went
        // out single, its RSET would be read as a command.
        for (const char* line : {".", ".x", "a\r\n.\r\nRSET", "a\r.\rb", "a\n.\nb"}) message.Body().Add(line);
        ServerScript script;
        script.Line("220 ready").Reply("250 hello");
        const std::string transcript = SendOnce(Transaction(script, false));
        const size_t data = transcript.find("DATA\r\n");
        // Must stop the test here: with npos the sum data + 6 below would wrap round to 5 and
        // compare some unrelated part of the transcript.
        ASSERT_NE(data, std::string::npos) << transcript;
        // Skips the six characters of "DATA" and its CR LF. The comparison runs to the end of the
        // transcript, so a line too many after the text fails as well.
        EXPECT_EQ(transcript.substr(data + 6), c.header + "\r\n" + guardedBody + ".\r\nQUIT\r\n");
    }
}

TEST_F(SMTPTest, GreetingAndLoginVariants) {
    struct Case {
        const char* name;
        // Empty means that the client is not expected to send EHLO at all.
        std::string ehloReply;
        // May be null, which keeps the settings made at the top of the loop.
        std::function<void(TIdSMTP&)> configure;
        bool login;
        std::string greeting;  // the client's lines before RSET
    };
    // The mechanism word counts in any case and after "AUTH" followed by a blank or "=". AUTHLOGIN
    // and X-AUTH do not count, since the keyword must stand by itself at the start of the line.
    const std::vector<Case> cases = {
        {"EHLO refused, HELO follows, no login", "500 what?", nullptr, false,
         "EHLO client.test\r\nHELO client.test\r\n"},
        {"no AUTH line", "250-mail.test\r\n250 8BITMIME", nullptr, false, "EHLO client.test\r\n"},
        {"AUTH=LOGIN", "250-mail.test\r\n250 AUTH=LOGIN", nullptr, true, "EHLO client.test\r\n"},
        {"lower case auth line", "250-mail.test\r\n250 auth plain login", nullptr, true, "EHLO client.test\r\n"},
        {"no login without a mechanism word", "250-mail.test\r\n250-AUTHLOGIN\r\n250 X-AUTH LOGIN", nullptr, false,
         "EHLO client.test\r\n"},
        {"atNone with LOGIN announced", EhloWithLogin, [](TIdSMTP& s) { s.SetAuthenticationType(atNone); }, false,
         "EHLO client.test\r\n"},
        {"UseEhlo false", "", [](TIdSMTP& s) { s.SetUseEhlo(false); }, false, "HELO client.test\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous row's settings. The order matters for the row's own change too:
        // SetUseEhlo(false) sets the login type back to atNone, which is why the last row expects
        // no login.
        smtp.SetAuthenticationType(atLogin);
        smtp.SetUseEhlo(true);
        if (c.configure) c.configure(smtp);
        ServerScript script;
        script.Line("220 ready");
        if (!c.ehloReply.empty()) script.Reply(c.ehloReply);
        // Answers HELO. It is needed after a refused EHLO, here "500 what?", and when EHLO is not
        // used. In the other rows an extra "250 hello" would answer RSET and put all later replies
        // one step off.
        if (c.ehloReply.empty() || c.ehloReply[0] == '5') script.Reply("250 hello");
        const std::string login = c.login ? "AUTH LOGIN\r\ndGVzdGVy\r\nc2VjcmV0\r\n" : "";
        EXPECT_EQ(SendOnce(Transaction(script, c.login)),
                  c.greeting + "RSET\r\n" + login + "MAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nDATA\r\n" +
                      MessageText + ".\r\nQUIT\r\n");
    }
}

// PLAIN sends user name and password on the command line itself and needs one reply, while LOGIN
// takes three. The rows show that PLAIN is used just where LOGIN is not offered, whatever the
// order of the words in the AUTH line.
TEST_F(SMTPTest, PlainLoginWhenTheServerOffersPlainButNotLogin) {
    const std::string envelope = "MAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nDATA\r\n" + MessageText + ".\r\nQUIT\r\n";
    const std::string plain = "AUTH PLAIN AHRlc3RlcgBzZWNyZXQ=\r\n";  // NUL tester NUL secret
    struct Case {
        const char* name;
        std::string ehloReply;
        std::string login;  // the client's login lines
    };
    const std::vector<Case> cases = {
        {"PLAIN only", "250-mail.test\r\n250 AUTH PLAIN", plain},
        {"PLAIN with another mechanism", "250-mail.test\r\n250 AUTH CRAM-MD5 PLAIN", plain},
        {"LOGIN is preferred", "250-mail.test\r\n250 AUTH PLAIN LOGIN", "AUTH LOGIN\r\ndGVzdGVy\r\nc2VjcmV0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerScript script;
        script.Line("220 ready").Reply(c.ehloReply).Reply("250 reset");
        // The number of replies must fit the mechanism: with three scripted for PLAIN, the prompts
        // would answer MAIL FROM and RCPT TO.
        if (c.login == plain) script.Reply("235 welcome");
        else script.Reply("334 VXNlcm5hbWU6").Reply("334 UGFzc3dvcmQ6").Reply("235 welcome");
        script.Reply("250 sender ok").Reply("250 recipient ok").Reply("354 go ahead").ReadUntil("\r\n.\r\n").Line(
            "250 queued");
        EXPECT_EQ(SendOnce(script), "EHLO client.test\r\nRSET\r\n" + c.login + envelope);
    }

    // A refused PLAIN login stops before the envelope.
    ServerScript refusing;
    refusing.Line("220 ready").Reply("250-mail.test\r\n250 AUTH PLAIN").Reply("250 reset").Reply(
        "535 5.7.8 Authentication credentials invalid");
    ScriptedServer server(refusing.Silence());
    Connect(server);
    ExpectRaised<EIdSMTPLoginRefused>([&] { smtp.DeliverMessage(message); }, [&](const auto& e) {
        EXPECT_EQ(e.ReplyCode(), 535);
        // The message is the reply text without the 535 but with its line end. The enhanced code
        // is part of the text and stays in it.
        EXPECT_EQ(e.Message(), "5.7.8 Authentication credentials invalid\r\n");
    }, "delivered");
    EXPECT_FALSE(smtp.AuthDone());
    smtp.CloseConnection();
    // After the refusal comes QUIT and no MAIL FROM: a message that was to go with a login is not
    // sent without one.
    EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nRSET\r\n" + plain + "QUIT\r\n");
}

TEST_F(SMTPTest, AnnouncedMechanismsAreNotedOnce) {
    ServerScript script;
    // LOGIN is announced twice, once in each spelling of the AUTH line. The list keeps the first
    // place and adds CRAM-MD5 after PLAIN.
    script.Line("220 ready").Reply("250-mail.test\r\n250-AUTH LOGIN PLAIN\r\n250-AUTH=LOGIN CRAM-MD5\r\n250 SIZE");
    ScriptedServer server(script.Silence());
    Connect(server);
    std::vector<std::string> mechanisms;
    for (int i = 0; i < smtp.AuthMechanisms().Count(); ++i) mechanisms.push_back(smtp.AuthMechanisms().Get(i));
    EXPECT_EQ(mechanisms, (std::vector<std::string>{"LOGIN", "PLAIN", "CRAM-MD5"}));
    EXPECT_TRUE(smtp.MechanismAnnounced(atLogin));
    // atNone names no mechanism, so it counts as not announced even when the server offers others.
    EXPECT_FALSE(smtp.MechanismAnnounced(atNone));
    smtp.CloseConnection();
}

// UseEhlo and AuthenticationType depend on each other: choosing a login turns EHLO on, and turning
// EHLO off drops the login. Whichever setter is called last wins, so code that sets both must mind
// the order.
TEST_F(SMTPTest, CoupledSettings) {
    TIdSMTP fresh;
    EXPECT_EQ(fresh.Port(), 25);
    EXPECT_EQ(fresh.AuthenticationType(), atNone);
    EXPECT_TRUE(fresh.UseEhlo());
    fresh.SetUseEhlo(false);
    fresh.SetAuthenticationType(atLogin);
    EXPECT_TRUE(fresh.UseEhlo());
    fresh.SetUseEhlo(false);
    EXPECT_EQ(fresh.AuthenticationType(), atNone);

    smtp.SetHost("mail.test");
    smtp.SetPort(587);
    smtp.SetMailAgent("Agent");
    smtp.SetUseEhlo(true);
    TIdSMTP copy;
    // Starts from the opposite value, so that the true expected below can come only from Assign.
    copy.SetUseEhlo(false);
    copy.Assign(smtp);
    EXPECT_EQ(copy.AuthenticationType(), atLogin);
    EXPECT_TRUE(copy.UseEhlo());  // through the AuthenticationType setter
    EXPECT_EQ(copy.Host(), "mail.test");
    EXPECT_EQ(copy.Port(), 587);
    EXPECT_EQ(copy.MailAgent(), "Agent");
    EXPECT_EQ(copy.Username(), "tester");
    EXPECT_EQ(copy.Password(), "secret");
    // The source session has "client.test" as its HeloName, so the empty value shows that Assign
    // does not carry this setting over.
    EXPECT_EQ(copy.HeloName(), "");
}

// RSET precedes the second message too, but AUTH does not: the session remembers the login for as
// long as the connection lasts.
TEST_F(SMTPTest, TwoMessagesOnOneConnectionLogInOnce) {
    ServerScript script;
    script.Line("220 ready").Reply(EhloWithLogin);
    Transaction(script, true);
    // Scripted without the login replies. A second AUTH would be answered with "250 sender ok" and
    // fail the test.
    Transaction(script, false);
    ScriptedServer server(script.Silence());
    Connect(server);
    smtp.DeliverMessage(message);
    EXPECT_TRUE(smtp.AuthDone());
    smtp.DeliverMessage(message);
    smtp.CloseConnection();
    const std::string transaction = "MAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nDATA\r\n" + MessageText + ".\r\n";
    EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nRSET\r\nAUTH LOGIN\r\ndGVzdGVy\r\nc2VjcmV0\r\n" +
                                       transaction + "RSET\r\n" + transaction + "QUIT\r\n");
}

// An empty user name must still go out as a line of its own. Left out, the password would be sent
// in its place as the answer to the first prompt.
TEST_F(SMTPTest, EmptyUserNameIsAnEmptyLine) {
    smtp.SetUsername("");
    ServerScript script;
    script.Line("220 ready").Reply(EhloWithLogin);
    const std::string transcript = SendOnce(Transaction(script, true));
    EXPECT_NE(transcript.find("AUTH LOGIN\r\n\r\nc2VjcmV0\r\n"), std::string::npos) << transcript;
}

TEST_F(SMTPTest, MailAgentSetsOrRemovesTheMailerLine) {
    // A mailer line that the message brings along. The session's MailAgent decides about it: empty
    // removes the line, a set value takes its place.
    message.ExtraHeaders().Add("X-Mailer: old");
    ServerScript script;
    script.Line("220 ready").Reply("250 hello");
    std::string transcript = SendOnce(Transaction(script, false));
    EXPECT_EQ(transcript.find("X-Mailer"), std::string::npos) << transcript;

    smtp.SetMailAgent("Poczta 1.0");
    ServerScript again;
    again.Line("220 ready").Reply("250 hello");
    transcript = SendOnce(Transaction(again, false));
    // The blank line at the end of the pattern shows that the new mailer line closes the header,
    // and its start that nothing stands between it and the Message-ID.
    EXPECT_NE(transcript.find("Message-ID: <1@b.c>\r\nX-Mailer: Poczta 1.0\r\n\r\n"),
              std::string::npos)
        << transcript;
}

// The greeting name without HeloName: a fully qualified host name as it is,
// else the address literal of the local address.
TEST(SMTPGreetingName, QualifiedHostNameElseTheAddressLiteral) {
    // A dot alone does not make a name qualified: "10.1" has one but consists of numbers, so the
    // address literal is used. An IPv6 address gets the "IPv6:" tag inside the brackets. With no
    // local address known, the bare host name is the last resort.
    const struct {
        const char* hostName;
        const char* localAddress;
        const char* name;
    } cases[] = {
        {"vm.example.org", "192.0.2.7", "vm.example.org"},
        {"vm", "192.0.2.7", "[192.0.2.7]"},
        {"192.0.2.7", "192.0.2.7", "[192.0.2.7]"},
        {"10.1", "192.0.2.7", "[192.0.2.7]"},
        {"vm", "2001:db8::7", "[IPv6:2001:db8::7]"},
        {"vm", "", "vm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TIdSMTP::DefaultHeloName(c.hostName, c.localAddress), c.name) << c.hostName << " " << c.localAddress;
}

namespace {

// A session whose local host name is the test's.
class NamedSMTP : public TIdSMTP {
public:
    // To be set before OpenConnection, which needs it for the greeting.
    std::string hostName;

protected:
    // Stands in for the machine's real name, which would make the expected greeting differ from
    // one machine to the next. It matters only while HeloName is empty.
    std::string LocalHostName() override { return hostName; }
};

}  // namespace

TEST_F(SMTPTest, EmptyHeloNameGreetsWithTheQualifiedNameOrTheLocalAddress) {
    const struct {
        const char* hostName;
        const char* ehlo;
    } cases[] = {{"vm", "EHLO [127.0.0.1]\r\n"}, {"vm.example.org", "EHLO vm.example.org\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostName);
        // A new session is used because the fixture's has a HeloName, which would take the place
        // of the name under test.
        NamedSMTP named;
        named.hostName = c.hostName;
        ServerScript script;
        ScriptedServer server(script.Line("220 ready").Reply("250 hello").Silence());
        named.SetHost("127.0.0.1");
        named.SetPort(server.Port());
        named.OpenConnection();
        named.CloseConnection();
        // Opening and closing without a message sends the greeting and QUIT, with no RSET and no
        // login, as those belong to the delivery.
        EXPECT_EQ(server.Transcript(), std::string(c.ehlo) + "QUIT\r\n");
    }
}

// The caller decides whether a login may go without TLS; it is asked only
// when a login would be sent, before any command of the transaction. A
// refusal sends nothing, so the connection stays usable: asked again and
// allowed, the same connection delivers.
TEST_F(SMTPTest, LoginInClearGoesOnlyWhenTheCallerAllowsIt) {
    const std::string login = "AUTH LOGIN\r\ndGVzdGVy\r\nc2VjcmV0\r\n";
    const std::string envelope = "MAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nDATA\r\n" + MessageText + ".\r\nQUIT\r\n";
    struct Case {
        const char* name;
        std::string ehlo;
        // Makes the handler say no the first time. It has an effect only in rows where a login
        // would be sent at all.
        bool refuseFirst;
        bool login;
        // How often the handler must run for the row: 2 means one refused delivery and one
        // allowed, 0 that there was no login to ask about.
        int asked;
    };
    const Case cases[] = {
        {"refused, then allowed", EhloWithLogin, true, true, 2},
        {"refused, then allowed, with PIPELINING", "250-mail.test\r\n250-PIPELINING\r\n250 AUTH LOGIN", true, true,
         2},
        {"allowed", EhloWithLogin, false, true, 1},
        {"no mechanism announced: not asked", "250 mail.test", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures this by reference, so changing it after the refusal changes the
        // next answer without a new handler.
        bool answer = !c.refuseFirst;
        int asked = 0;
        bool loopback = false;
        smtp.OnLoginInClear = [&](TIdSMTP& session) {
            ++asked;
            // Noted inside the handler, since a caller may base its answer on this value and it
            // must be right at that moment.
            loopback = session.PeerIsLoopback();
            return answer;
        };
        ServerScript script;
        script.Line("220 ready").Reply(c.ehlo);
        ScriptedServer server(Transaction(script, c.login).Silence());
        Connect(server);
        // The row without a mechanism skips this part and keeps the answer at no. Its delivery
        // must succeed all the same, because no login is due.
        if (c.refuseFirst && c.login) {
            ExpectRaised<EIdSMTPLoginInClearRefused>([&] { smtp.DeliverMessage(message); }, [&](const auto& e) {
                EXPECT_EQ(e.Message(), "The login was not sent: the connection to the server is not encrypted.");
            }, "delivered");
            // Not even RSET has gone out, with PIPELINING either, so the script's replies are
            // still all unused when the second delivery starts.
            EXPECT_EQ(server.TranscriptSoFar(), "EHLO client.test\r\n");
            answer = true;
        }
        smtp.DeliverMessage(message);
        smtp.CloseConnection();
        EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nRSET\r\n" + (c.login ? login : "") + envelope);
        EXPECT_EQ(asked, c.asked);
        // Stays false where the handler did not run, hence the comparison with the count.
        EXPECT_EQ(loopback, c.asked > 0) << "the server on 127.0.0.1 is on loopback";
    }
}

TEST_F(SMTPTest, EveryRecipientListInOrderAndReply251IsAccepted) {
    message.Recipients().Add()->SetText("Second <s@e.f>");
    message.CCList().Add()->SetAddress("c@e.f");
    message.BccList().Add()->SetAddress("b@e.f");
    ServerScript script;
    script.Line("220 ready")
        .Reply("250 hello")
        .Reply("250 reset")
        .Reply("250 ok")
        .Reply("250 ok")
        .Reply("251 will forward")
        .Reply("250 ok")
        .Reply("250 ok")
        .Reply("354 go")
        .ReadUntil("\r\n.\r\n")
        .Line("250 queued");
    const std::string transcript = SendOnce(script);
    EXPECT_NE(transcript.find("MAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nRCPT TO:<s@e.f>\r\n"
                              "RCPT TO:<c@e.f>\r\nRCPT TO:<b@e.f>\r\nDATA\r\n"),
              std::string::npos)
        << transcript;
    // Searches from DATA onwards, because the address rightly appears before it in RCPT TO. A Bcc
    // recipient belongs in the envelope but must not show in the text.
    EXPECT_EQ(transcript.find("b@e.f>\r\n", transcript.find("DATA")), std::string::npos) << "Bcc in the header";
}

TEST_F(SMTPTest, RefusedStepRaisesTheServersTextAndLeavesTheConnectionOpen) {
    struct Case {
        const char* name;
        // Counts into the list named ok below. With 3, RSET, AUTH LOGIN and the user name are
        // accepted and the refusal meets the password; with 5, login and MAIL FROM pass and it
        // meets RCPT TO.
        int okReplies;  // replies accepted before the refusal (after greeting and EHLO)
        std::string refusal;
        int code;
        // The text of all lines of the reply, without codes and each ended by CR LF, as the
        // password row with its two lines shows.
        std::string text;
        bool login;  // a refused login step, told apart from the others
    };
    const std::vector<Case> cases = {
        {"AUTH LOGIN", 1, "504 no", 504, "no\r\n", true},
        {"password", 3, "535-Authentication\r\n535 failed", 535, "Authentication\r\nfailed\r\n", true},
        {"MAIL FROM", 4, "550 sender refused", 550, "sender refused\r\n", false},
        {"RCPT TO", 5, "550 no such user", 550, "no such user\r\n", false},
        {"DATA", 6, "554 no valid recipients", 554, "no valid recipients\r\n", false},
    };
    const std::vector<std::string> ok = {"250 reset", "334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "235 ok",
                                         "250 sender ok", "250 recipient ok", "354 go"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerScript script;
        script.Line("220 ready").Reply(EhloWithLogin);
        for (int i = 0; i < c.okReplies; ++i) script.Reply(ok[static_cast<size_t>(i)]);
        script.Reply(c.refusal);
        ScriptedServer server(script.Silence());
        Connect(server);
        ExpectRaised<EIdProtocolReplyError>([&] { smtp.DeliverMessage(message); }, [&](const auto& e) {
            EXPECT_EQ(e.Message(), c.text);
            EXPECT_EQ(e.ReplyCode(), c.code);
            // A refused login has its own class, derived from the general reply error. Callers can
            // ask for the user's password again without comparing codes, which other steps may
            // share.
            EXPECT_EQ(dynamic_cast<const EIdSMTPLoginRefused*>(&e) != nullptr, c.login);
        }, "delivered");
        // A refusal is an orderly answer, so client and server are still in step and QUIT can
        // follow.
        EXPECT_TRUE(smtp.IsConnected());
        EXPECT_EQ(smtp.LastReply().NumericCode(), c.code);
        smtp.CloseConnection();
        EXPECT_TRUE(server.Transcript().ends_with("QUIT\r\n"));
    }
}

// The last chance to refuse comes after the whole text was taken. DeliverMessage must wait for
// this reply and raise on it, or a message the server threw out would pass as delivered.
TEST_F(SMTPTest, FinalDotRefused) {
    ServerScript script;
    script.Line("220 ready").Reply("250 hello").Reply("250 reset").Reply("250 ok").Reply("250 ok").Reply(
        "354 go");
    script.ReadUntil("\r\n.\r\n").Line("552 too big");
    ScriptedServer server(script.Silence());
    Connect(server);
    EXPECT_THROW(smtp.DeliverMessage(message), EIdProtocolReplyError);
    smtp.CloseConnection();
}

TEST_F(SMTPTest, EveryWaitEndsAtItsStepsLimitAndSaysWhichStep) {
    TIdSMTPTimeouts limits;
    // All steps get the same short limit, so the step named in the message, not the duration,
    // tells which wait ended.
    limits.Greeting = 150;
    limits.Command = 150;
    limits.Mail = 150;
    limits.Rcpt = 150;
    limits.Data = 150;
    limits.DataBlock = 150;
    limits.DataEnd = 150;
    smtp.SetTimeouts(limits);
    // In the order of the dialogue, so that the first N entries lead up to the step under test.
    // With 6 the login is complete and the silence meets MAIL FROM.
    const std::vector<std::string> replies = {"220 ready", EhloWithLogin, "250 reset", "334 VXNlcm5hbWU6",
                                              "334 UGFzc3dvcmQ6", "235 ok", "250 sender ok", "250 recipient ok",
                                              "354 go"};
    struct Case {
        size_t answered;  // replies given before the server falls silent
        const char* step;
    } cases[] = {
        {0, "waiting for the greeting"},
        {1, "waiting for the answer to EHLO"},
        {2, "waiting for the answer to RSET"},
        {3, "waiting for the answer to AUTH"},
        {6, "waiting for the answer to MAIL FROM"},
        {7, "waiting for the answer to RCPT TO"},
        {8, "waiting for the answer to DATA"},
        {9, "waiting for the answer to the end of the message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ServerScript script;
        // The greeting is sent unasked, while the later entries each wait for a client line first.
        // With Reply for the greeting too, both sides would wait for each other.
        for (size_t i = 0; i < c.answered; ++i) i == 0 ? script.Line(replies[i]) : script.Reply(replies[i]);
        ScriptedServer server(script.Silence());
        smtp.SetHost("127.0.0.1");
        smtp.SetPort(server.Port());
        ExpectNoAnswer("150 milliseconds", c.step);
        smtp.CloseConnection();
        EXPECT_TRUE(server.WaitFinished(0));
    }
    // The steps put their own limits in force for a time. The fixture did not set a read time-out
    // here, so anything but 0 would be a limit left behind.
    EXPECT_EQ(smtp.ReadTimeout(), 0) << "the connection's own limit is back";
}

// A step's limit bounds the whole step: a reply that trickles in one byte
// every 100 ms (40 bytes, 4 s) ends at the step's limit of 300 ms, although
// no single wait of it comes near the limit.
TEST_F(SMTPTest, AStepEndsAtItsLimitHoweverSlowlyItsReplyTrickles) {
    TIdSMTPTimeouts limits;
    limits.Greeting = 300;
    limits.Rcpt = 300;
    limits.DataEnd = 300;
    smtp.SetTimeouts(limits);
    smtp.SetReadTimeout(10000);  // the other steps: a fault fails the test instead of hanging it
    // Leaves out the login, so that the scripts below need no replies for it.
    smtp.SetAuthenticationType(atNone);
    // With the code and its blank this makes the 40 bytes reckoned above.
    const std::string slow = std::string(36, 'x');
    struct Case {
        const char* step;
        std::function<void(ServerScript&)> script;
    };
    // Trickle stands just before the reply under test, so the steps ahead of it run at full speed
    // and cannot use up a limit of their own.
    const Case cases[] = {
        {"waiting for the greeting", [&](ServerScript& s) { s.Trickle(100).Line("220 " + slow); }},
        {"waiting for the answer to RCPT TO",
         [&](ServerScript& s) {
             s.Line("220 ready").Reply("250 hello").Reply("250 reset").Reply("250 ok").ReadLine().Trickle(100).Line(
                 "250 " + slow);
         }},
        {"waiting for the answer to the end of the message",
         [&](ServerScript& s) {
             s.Line("220 ready").Reply("250 hello").Reply("250 reset").Reply("250 ok").Reply("250 ok").Reply(
                 "354 go");
             s.ReadUntil("\r\n.\r\n").Trickle(100).Line("250 " + slow);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ServerScript script;
        c.script(script);
        ScriptedServer server(script.Silence());
        smtp.SetHost("127.0.0.1");
        smtp.SetPort(server.Port());
        const auto start = std::chrono::steady_clock::now();
        ExpectNoAnswer("300 milliseconds", c.step);
        // Lies well above the 300 ms limit and well below the 4 s of the full reply. A limit that
        // started anew with each byte would miss it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        smtp.CloseConnection();
    }
    EXPECT_TRUE(smtp.Deadline().Limitless()) << "the step's deadline is gone with the step";
}

TEST_F(SMTPTest, AServerThatStopsTakingTheMessageEndsTheSendAtTheBlockLimit) {
    TIdSMTPTimeouts limits;
    limits.DataBlock = 300;
    smtp.SetTimeouts(limits);
    smtp.SetReadTimeout(10000);
    // Large enough to fill what the two sockets can hold.
    const std::string line(998, 'x');
    // About 20 MB with the line ends. A smaller message might fit into the socket buffers, and
    // then the send would end without having waited for the server.
    for (int i = 0; i < 20000; ++i) message.Body().Add(line);
    ScriptedServer server(ServerScript()
                              .Line("220 ready")
                              .Reply("250 hello")
                              .Reply("250 reset")
                              .Reply("250 ok")
                              .Reply("250 ok")
                              .Reply("354 go")
                              .StopReading());
    Connect(server);
    ExpectRaised<EIdSMTPTimeout>([&] { smtp.DeliverMessage(message); }, [&](const auto& e) {
        // The wording differs from the other time-outs, as here the client waits to write and not
        // for an answer.
        EXPECT_EQ(e.Message(), "The server did not take the data within 300 milliseconds (sending the message).");
    }, "delivered");
    // Dropped: a QUIT would wait on the same full buffer.
    EXPECT_FALSE(smtp.IsConnected());
    // Closing a session whose connection was already dropped must be harmless, so callers can
    // close without asking first.
    smtp.CloseConnection();
}

TEST_F(SMTPTest, HostileRepliesEndPromptly) {
    smtp.SetReadTimeout(10000);  // a reply never seen to end fails the test instead of hanging it
    {
        // Continuation lines without end: refused once past the bound, connection dropped.
        ScriptedServer server(ServerScript().Line("220 ready").ReadLine().Endless("250-PIPELINING"));
        smtp.SetHost("127.0.0.1");
        smtp.SetPort(server.Port());
        // Raised while the reply is still coming in, because a reply that has no last line cannot
        // be waited for.
        EXPECT_THROW(smtp.OpenConnection(), EIdReplyTooLong);
        // The rest of the endless reply would be taken for the answers to later commands, so the
        // connection cannot be used further.
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_TRUE(server.WaitFinished(0));
    }
    {
        // A refusal on the last line of a reply whose first line said 250.
        ServerScript script;
        // The code on the last line decides. Going by the first line, the client would take the
        // recipient as accepted and go on to DATA.
        script.Line("220 ready").Reply("250 hello").Reply("250 reset").Reply("250 ok").Reply(
            "250-recipient\r\n550 no such user");
        ScriptedServer server(script.Silence());
        Connect(server);
        ExpectRaised<EIdProtocolReplyError>([&] { smtp.DeliverMessage(message); }, [&](const auto& e) {
            EXPECT_EQ(e.ReplyCode(), 550);
            EXPECT_EQ(e.Message(), "recipient\r\nno such user\r\n");
        }, "delivered");
        smtp.CloseConnection();
        EXPECT_TRUE(server.Transcript().ends_with("RCPT TO:<d@e.f>\r\nQUIT\r\n"));
    }
}

// From the 250 after the final dot on, the message is the server's. What happens to the connection
// later must not turn the delivery into a failure, or the caller would send the message a second
// time.
TEST_F(SMTPTest, AcceptedMessageStaysDeliveredWhenTheServerResetsBeforeQuit) {
    ServerScript script;
    script.Line("220 ready").Reply("250 hello").Reply("250 reset").Reply("250 ok").Reply("250 ok").Reply("354 go");
    script.ReadUntil("\r\n.\r\n").Line("250 queued").Reset();
    ScriptedServer server(script);
    Connect(server);
    smtp.DeliverMessage(message);
    EXPECT_EQ(smtp.LastReply().NumericCode(), 250);
    // Waits until the reset has been made, so that the QUIT below cannot slip out ahead of it.
    EXPECT_TRUE(server.WaitFinished(0));
    // The close may report the broken connection, but must leave the session closed all the same,
    // as the next check shows.
    EXPECT_THROW(smtp.CloseConnection(), EIdException) << "the QUIT finds the connection reset";
    EXPECT_FALSE(smtp.IsConnected());
}

// The error comes out of OpenConnection itself, with the server's code and text. The session says
// QUIT and closes before it raises, so the caller has nothing to clean up.
TEST_F(SMTPTest, RefusedGreetingSendsQuitAndCloses) {
    ScriptedServer server(ServerScript().Line("554 No service here").Silence());
    smtp.SetHost("127.0.0.1");
    smtp.SetPort(server.Port());
    try {
        smtp.OpenConnection();
        FAIL() << "connected";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.Message(), "No service here\r\n");
        EXPECT_EQ(e.ReplyCode(), 554);
    }
    EXPECT_FALSE(smtp.IsConnected());
    // No EHLO was sent: a greeting that refuses ends the session before it begins.
    EXPECT_EQ(server.Transcript(), "QUIT\r\n");
}

// A refused EHLO falls back to HELO, but there is nothing to fall back to after HELO, so this
// refusal is final.
TEST_F(SMTPTest, RefusedHeloSendsQuitAndCloses) {
    smtp.SetUseEhlo(false);
    ScriptedServer server(ServerScript().Line("220 ready").Reply("501 bad name").Silence());
    smtp.SetHost("127.0.0.1");
    smtp.SetPort(server.Port());
    EXPECT_THROW(smtp.OpenConnection(), EIdProtocolReplyError);
    EXPECT_FALSE(smtp.IsConnected());
    EXPECT_EQ(server.Transcript(), "HELO client.test\r\nQUIT\r\n");
}

TEST_F(SMTPTest, ClosingAConnectionThePeerClosedSendsNoQuit) {
    ServerScript script;
    // The prompts hold arbitrary text here: the client goes by the 334 and not by the words after
    // it.
    script.Line("220 ready").Reply(EhloWithLogin).Reply("250 reset").Reply("334 a").Reply("334 b").Reply(
        "235 ok");
    // The server hangs up instead of answering MAIL FROM.
    script.ReadLine().Close();
    ScriptedServer server(script);
    Connect(server);
    EXPECT_THROW(smtp.DeliverMessage(message), EIdConnClosedGracefully);
    // Losing the connection does not clear the mark; CloseConnection does, as checked below.
    EXPECT_TRUE(smtp.AuthDone());
    EXPECT_TRUE(server.WaitFinished(0));
    // Unlike a reset, an orderly close by the peer is no error at this point. The session sees
    // that the peer has gone and leaves out the QUIT.
    EXPECT_NO_THROW(smtp.CloseConnection());
    EXPECT_FALSE(smtp.AuthDone());
    EXPECT_FALSE(smtp.IsConnected());
    EXPECT_EQ(server.Transcript().find("QUIT"), std::string::npos);
}

TEST_F(SMTPTest, VerifyAndExpand) {
    ServerScript script;
    script.Line("220 ready")
        .Reply("250 hello")
        .Reply("250-Jane Doe <jane@e.f>\r\n250 second")
        .Reply("252 Cannot verify")
        .Reply("250-a@e.f\r\n250 b@e.f");
    ScriptedServer server(script.Silence());
    Connect(server);
    // The reply has two lines and the result is the first without its code; the line "second" is
    // not part of it.
    EXPECT_EQ(smtp.VerifyAddress("jane"), "Jane Doe <jane@e.f>");
    // 252 is a success code by its first digit, but the server did not confirm the address, so it
    // is raised as an error instead of returned as a result.
    ExpectRaised<EIdProtocolReplyError>([&] { smtp.VerifyAddress("joe"); }, [&](const auto& e) {
        EXPECT_EQ(e.ReplyCode(), 252);
        EXPECT_EQ(e.Message(), "Cannot verify\r\n");
    }, "252 accepted");
    // The expanded addresses are read from LastReply, one text line for each line of the reply,
    // and so must be fetched before the next command.
    smtp.ExpandList("staff");
    EXPECT_EQ(smtp.LastReply().Text().Count(), 2);
    smtp.CloseConnection();
    EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nVRFY jane\r\nVRFY joe\r\nEXPN staff\r\nQUIT\r\n");
}

// --- PIPELINING -------------------------------------------------------------------

const std::string EhloWithPipelining = "250-mail.test\r\n250-PIPELINING\r\n250 AUTH LOGIN";

// Reads the given number of lines before it answers any: a client that
// waited for a reply in the middle of the group would never be answered.
ServerScript& Together(ServerScript& script, int lines, const std::string& replies) {
    // The count must be exact. One line too many makes the server wait for a command that the
    // client sends only after the replies.
    for (int i = 0; i < lines; ++i) script.ReadLine();
    // All replies go out in one piece, so the client must also split what it reads into single
    // replies and keep the rest for the next command.
    return script.Send(replies);
}

// RSET goes ahead with the next command, and MAIL FROM, RCPT TO and DATA
// leave together; the bytes are those of the dialogue in steps.
TEST_F(SMTPTest, PipelinedSessionSendsItsGroupsTogether) {
    ServerScript script;
    script.Line("220 ready").Reply(EhloWithPipelining);
    // The two lines are RSET and AUTH LOGIN. User name and password still go one at a time, as
    // each answers a prompt.
    Together(script, 2, "250 reset\r\n334 VXNlcm5hbWU6\r\n").Reply("334 UGFzc3dvcmQ6").Reply("235 welcome");
    // MAIL FROM, RCPT TO and DATA. DATA closes the group, because the text may follow only after
    // the 354.
    Together(script, 3, "250 sender ok\r\n250 recipient ok\r\n354 go ahead\r\n")
        .ReadUntil("\r\n.\r\n")
        .Line("250 queued");
    // The second message on the connection: no login, so RSET joins the envelope.
    Together(script, 4, "250 reset\r\n250 sender ok\r\n250 recipient ok\r\n354 go ahead\r\n")
        .ReadUntil("\r\n.\r\n")
        .Line("250 queued");
    ScriptedServer server(script.Silence());
    smtp.SetReadTimeout(10000);  // a client out of step fails the test instead of hanging it
    Connect(server);
    EXPECT_TRUE(smtp.PipeliningAnnounced());
    smtp.DeliverMessage(message);
    smtp.DeliverMessage(message);
    smtp.CloseConnection();
    const std::string envelope = "MAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nDATA\r\n" + MessageText + ".\r\n";
    EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nRSET\r\nAUTH LOGIN\r\ndGVzdGVy\r\nc2VjcmV0\r\n" + envelope +
                                       "RSET\r\n" + envelope + "QUIT\r\n");
}

// A refusal inside the group means what it means in steps: the first
// refused command's error, nothing delivered. A server that still took DATA
// waits for the text, so the connection is dropped without it.
TEST_F(SMTPTest, RefusalInsideAPipelinedGroup) {
    struct Case {
        const char* name;
        // The reply to RSET is put in front of these by the loop, which makes five answers for the
        // five lines of the group.
        std::string replies;  // to MAIL FROM, two RCPT TO and DATA
        int code;
        std::string text;
        // True where DATA got a 354. The server then takes whatever comes as message text, so even
        // a QUIT would be read as a line of it.
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"RCPT refused, DATA refused", "250 ok\r\n550 no such user\r\n250 ok\r\n554 no valid recipients\r\n", 550,
         "no such user\r\n", false},
        {"RCPT refused, DATA taken", "250 ok\r\n250 ok\r\n550-no such\r\n550 user\r\n354 go ahead\r\n", 550,
         "no such\r\nuser\r\n", true},
        {"MAIL refused, the rest refused after it",
         "553 sender refused\r\n503 need MAIL\r\n503 need MAIL\r\n503 need RCPT\r\n", 553, "sender refused\r\n",
         false},
        {"DATA refused", "250 ok\r\n250 ok\r\n251 will forward\r\n451 try later\r\n", 451, "try later\r\n", false},
    };
    message.Recipients().Add()->SetAddress("g@e.f");
    smtp.SetAuthenticationType(atNone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerScript script;
        script.Line("220 ready").Reply(EhloWithPipelining);
        Together(script, 5, "250 reset\r\n" + c.replies);
        ScriptedServer server(script.Silence());
        smtp.SetReadTimeout(10000);
        Connect(server);
        ExpectRaised<EIdProtocolReplyError>([&] { smtp.DeliverMessage(message); }, [&](const auto& e) {
            EXPECT_EQ(e.ReplyCode(), c.code);
            EXPECT_EQ(e.Message(), c.text);
        }, "delivered");
        // All replies of the group are read, yet the refusal is the one kept: 550 in the first
        // row, not the 554 to DATA that came last.
        EXPECT_EQ(smtp.LastReply().NumericCode(), c.code);
        EXPECT_EQ(smtp.IsConnected(), !c.dropped);
        smtp.CloseConnection();
        // The whole envelope is in the transcript even though a command was refused, because it
        // had left before the first reply arrived.
        EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nRSET\r\nMAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\n"
                                       "RCPT TO:<g@e.f>\r\nDATA\r\n" +
                                           std::string(c.dropped ? "" : "QUIT\r\n"));
    }
}

// Replies that come late and in pieces are still read in order.
TEST_F(SMTPTest, PipeliningServerThatAnswersSlowly) {
    ServerScript script;
    script.Line("220 ready").Reply(EhloWithPipelining).SlowReplies(50).OneByteAtATime();
    Together(script, 2, "250 reset\r\n334 VXNlcm5hbWU6\r\n").Reply("334 UGFzc3dvcmQ6").Reply("235 welcome");
    // The first reply has two lines, "250-sender" and "250 ok". It must count as one answer, or
    // the second line would be taken for the recipient's.
    Together(script, 3, "250-sender\r\n250 ok\r\n250 recipient ok\r\n354 go ahead\r\n")
        .ReadUntil("\r\n.\r\n")
        .Line("250 queued");
    ScriptedServer server(script.Silence());
    smtp.SetReadTimeout(10000);
    Connect(server);
    smtp.DeliverMessage(message);
    // If replies and commands had come apart, an earlier reply would stand here instead of the one
    // to the final dot.
    EXPECT_EQ(smtp.LastReply().Text()[0], "queued");
    smtp.CloseConnection();
    EXPECT_TRUE(server.Transcript().ends_with(MessageText + ".\r\nQUIT\r\n"));
}

// --- No command injection ------------------------------------------------------

TEST_F(SMTPTest, AddressWithALineBreakIsRefusedBeforeAnyCommand) {
    // Covers the sender and the three recipient lists, and as line breaks CR LF, a bare LF and a
    // bare CR. Sent as it stands, the first address would close its bracket and add a recipient
    // with a command line of its own.
    const std::vector<std::function<void(TIdMessage&)>> cases = {
        [](TIdMessage& m) { m.From().SetAddress("a@b.c>\r\nRCPT TO:<victim@x.y"); },
        [](TIdMessage& m) { m.Recipients().Add()->SetAddress("x@y.z\n"); },
        [](TIdMessage& m) { m.CCList().Add()->SetAddress("c@y.z\rDATA"); },
        [](TIdMessage& m) { m.BccList().Add()->SetAddress("b@y.z\r\nQUIT"); },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        TIdMessage bad;
        bad.From().SetAddress("a@b.c");
        cases[i](bad);
        // Scripted no further than EHLO, since the addresses must be checked before RSET.
        ScriptedServer server(ServerScript().Line("220 ready").Reply("250 hello").Silence());
        Connect(server);
        ExpectRaised<EIdMessageException>([&] { smtp.DeliverMessage(bad); }, [&](const auto& e) {
            // rfind with position 0 looks only at the start of the text, so this checks the prefix
            // and leaves the quoted address open.
            EXPECT_EQ(e.Message().rfind("E-mail address holds a line break: ", 0), 0u) << e.Message();
        }, "accepted");
        smtp.CloseConnection();
        EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nQUIT\r\n");
    }
}

TEST_F(SMTPTest, AddressThatIsNotOnePathIsRefusedBeforeAnyCommand) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::function<void(TIdMessage&)> set;
        std::string error;
        // Lets a caller tell a bad recipient, which could be left out of the list, from a bad
        // sender, which stops the whole message.
        bool recipient;  // a recipient's address: EIdRecipientNotSendable
    };
    // The suffix s on the first address keeps the characters after the NUL, where a plain literal
    // would end at "a". Control characters appear as \x00 or \x09 in the error, so the text stays
    // printable. A blank is allowed inside quotes only: in the row with the quoted local part it
    // is the second blank, before the x, that is refused.
    const std::vector<Case> cases = {
        {"NUL in the sender", [](TIdMessage& m) { m.From().SetAddress("a\0b@b.c"s); },
         "E-mail address holds a control character: \"a\\x00b@b.c\"", false},
        {"tab in a copy", [](TIdMessage& m) { m.CCList().Add()->SetAddress("c\t@e.f"); },
         "E-mail address holds a control character: \"c\\x09@e.f\"", true},
        {"parameters after the address",
         [](TIdMessage& m) { m.Recipients().Add()->SetText("x@e.f> NOTIFY=NEVER"); },
         "E-mail address holds \"<\" or \">\": \"x@e.f>NOTIFY=NEVER\"", true},
        {"angle brackets in the sender", [](TIdMessage& m) { m.From().SetAddress("<a@b.c>"); },
         "E-mail address holds \"<\" or \">\": \"<a@b.c>\"", false},
        {"blank outside quotes", [](TIdMessage& m) { m.BccList().Add()->SetAddress("john smith@e.f"); },
         "E-mail address holds a blank: \"john smith@e.f\"", true},
        {"blank after a quoted local part", [](TIdMessage& m) { m.BccList().Add()->SetAddress("\"j s\" x@e.f"); },
         "E-mail address holds a blank: \"\"j s\" x@e.f\"", true},
        {"not ASCII, no SMTPUTF8", [](TIdMessage& m) { m.Recipients().Add()->SetAddress("\xC5\x82ucja@e.f"); },
         "E-mail address is not ASCII and the server does not take SMTPUTF8: \"\xC5\x82ucja@e.f\"", true},
        {"sender not ASCII, no SMTPUTF8", [](TIdMessage& m) { m.From().SetAddress("\xC5\x82ucja@b.c"); },
         "E-mail address is not ASCII and the server does not take SMTPUTF8: \"\xC5\x82ucja@b.c\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIdMessage bad;
        bad.From().SetAddress("a@b.c");
        c.set(bad);
        ScriptedServer server(ServerScript().Line("220 ready").Reply("250 hello").Silence());
        Connect(server);
        ExpectRaised<EIdMessageException>([&] { smtp.DeliverMessage(bad); }, [&](const auto& e) {
            EXPECT_EQ(e.Message(), c.error);
            EXPECT_EQ(dynamic_cast<const EIdRecipientNotSendable*>(&e) != nullptr, c.recipient);
        }, "accepted");
        smtp.CloseConnection();
        // Nothing but EHLO and QUIT: one bad address holds back the whole transaction, and the
        // connection remains fit for an orderly close.
        EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nQUIT\r\n");
    }
}

TEST_F(SMTPTest, QuotedLocalPartsAndUtf8AddressesGoOutWhole) {
    // Not ASCII, so MAIL FROM must ask for SMTPUTF8. The server announces it below; without that
    // the address would be refused.
    message.From().SetAddress("\xC5\x82ucja@b.c");
    message.Recipients().Clear();
    // Inside quotes the blank and the angle brackets are part of the address. The list must be
    // split at the comma outside the quotes and the quotes kept.
    message.Recipients().SetAddressesText("\"john smith\"@e.f, \"a<b>\"@e.f");
    ServerScript script;
    script.Line("220 ready").Reply("250-mail.test\r\n250-SMTPUTF8\r\n250 8BITMIME").Reply("250 reset").Reply(
        "250 sender ok");
    script.Reply("250 ok").Reply("250 ok").Reply("354 go").ReadUntil("\r\n.\r\n").Line("250 queued");
    const std::string transcript = SendOnce(script);
    EXPECT_NE(transcript.find("MAIL FROM:<\xC5\x82ucja@b.c> SMTPUTF8\r\n"
                              "RCPT TO:<\"john smith\"@e.f>\r\nRCPT TO:<\"a<b>\"@e.f>\r\nDATA\r\n"),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("To: \"john smith\"@e.f, \"a<b>\"@e.f\r\n"), std::string::npos) << transcript;

    // An ASCII transaction does not ask for SMTPUTF8, also where it is announced.
    message.From().SetAddress("a@b.c");
    message.Recipients().SetAddressesText("d@e.f");
    ServerScript again;
    again.Line("220 ready").Reply("250-mail.test\r\n250 SMTPUTF8");
    // The CR LF directly after the bracket is the point: a parameter would stand between them.
    EXPECT_NE(SendOnce(Transaction(again, false)).find("MAIL FROM:<a@b.c>\r\n"), std::string::npos);
}

TEST_F(SMTPTest, CommandArgumentsWithLineBreaksAreRefused) {
    ScriptedServer server(ServerScript().Line("220 ready").Reply("250 hello").Silence());
    Connect(server);
    // The argument is checked before it is sent, so the connection stays in step and the QUIT is
    // the next line the server gets.
    EXPECT_THROW(smtp.VerifyAddress("jane\r\nRSET"), EIdException);
    EXPECT_THROW(smtp.ExpandList("staff\nRSET"), EIdException);
    smtp.CloseConnection();
    EXPECT_EQ(server.Transcript(), "EHLO client.test\r\nQUIT\r\n");

    // The greeting name goes out as part of a command too, and here the line break would start a
    // second one.
    smtp.SetHeloName("client\r\nMAIL FROM:<x@y.z>");
    ScriptedServer unused(ServerScript().Line("220 ready").Silence());
    smtp.SetPort(unused.Port());
    EXPECT_THROW(smtp.OpenConnection(), EIdException);
    EXPECT_FALSE(smtp.IsConnected());
    // The name is refused before the connection is made, so the server does not even see a client.
    EXPECT_EQ(unused.Accepted(), 0);
}

}  // namespace
