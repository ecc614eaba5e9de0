// STARTTLS in the SMTP session: the upgrade when the server announces it,
// the login only inside TLS, no plain-text fall-back after a failed upgrade,
// and the plain dialogue for a server that does not announce it.
#include "smtp/IdSMTP.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestCertificates.h"

using namespace platform;
using testsupport::ScriptedServer;
using testsupport::ServerScript;
using testsupport::TestCertificates;

namespace {

const std::string Greeting = "220 mail.test ESMTP";
const std::string EhloWithStartTLS = "250-mail.test\r\n250-SIZE 1000\r\n250 STARTTLS";
const std::string LoginLines = "EHLO client.test\r\nRSET\r\nAUTH LOGIN\r\ndGVzdGVy\r\nc2VjcmV0\r\n";

// Greeting, the first EHLO with the given reply, STARTTLS answered 220, and the handshake.
ServerScript Upgrade(const std::string& firstEhlo, const TestCertificates::Pair& pair) {
    return ServerScript().Line(Greeting).Reply(firstEhlo).Reply("220 go ahead").StartTls(pair.certificate, pair.key);
}

// The rest of one message after the second EHLO, with or without the login.
ServerScript& Transaction(ServerScript& script, bool login) {
    script.Reply("250 reset");
    if (login) script.Reply("334 VXNlcm5hbWU6").Reply("334 UGFzc3dvcmQ6").Reply("235 welcome");
    return script.Reply("250 sender ok").Reply("250 recipient ok").Reply("354 go ahead").ReadUntil("\r\n.\r\n").Line(
        "250 queued");
}

// The transcript of one message: the given opening, then the envelope,
// DATA, the message text and "." and QUIT.
void ExpectDialogue(const std::string& transcript, const std::string& opening) {
    const std::string envelope = opening + "MAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nDATA\r\n";
    const std::string end = "\r\n.\r\nQUIT\r\n";
    EXPECT_EQ(transcript.substr(0, envelope.size()), envelope);
    ASSERT_GE(transcript.size(), end.size());
    EXPECT_EQ(transcript.substr(transcript.size() - end.size()), end);
}

class SMTPTLSTest : public ::testing::Test {
protected:
    void SetUp() override {
        message.From().SetAddress("a@b.c");
        message.Recipients().Add()->SetAddress("d@e.f");
        message.Body().Add("Hi");
        smtp.SetHeloName("client.test");
        smtp.SetUsername("tester");
        smtp.SetPassword("secret");
        smtp.SetAuthenticationType(atLogin);
        smtp.SetReadTimeout(10000);  // a fault fails the test instead of hanging it
    }

    void Connect(ScriptedServer& server, const std::string& host = "localhost") {
        smtp.SetHost(host);
        smtp.SetPort(server.Port());
        smtp.OpenConnection();
    }

    // Opens, delivers, closes; the server's script ends in silence.
    void SendOnce(ScriptedServer& server) {
        Connect(server);
        smtp.DeliverMessage(message);
        smtp.CloseConnection();
    }

    TIdMessage message;
    TIdSMTP smtp;
};

}  // namespace

// The plain part ends at STARTTLS; the login mechanisms come from the EHLO
// reply inside TLS only, whatever the first reply said.
TEST_F(SMTPTLSTest, LoginFollowsTheMechanismsAnnouncedInsideTls) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    const struct {
        const char* label;
        std::string firstEhlo;
        std::string secondEhlo;
        bool login;
    } cases[] = {
        {"login offered only inside TLS", EhloWithStartTLS, "250-mail.test\r\n250 AUTH LOGIN PLAIN", true},
        {"login offered only before TLS", "250-mail.test\r\n250-AUTH LOGIN\r\n250 starttls", "250 mail.test", false},
    };
    // A login inside TLS is never a login in clear: the caller is not asked.
    int askedInClear = 0;
    smtp.OnLoginInClear = [&](TIdSMTP&) { return ++askedInClear, false; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ServerScript script = Upgrade(c.firstEhlo, pair).Reply(c.secondEhlo);
        ScriptedServer server(Transaction(script, c.login).Silence());
        SendOnce(server);
        EXPECT_EQ(server.PlainTranscript(), "EHLO client.test\r\nSTARTTLS\r\n");
        const std::string inside = c.login ? LoginLines : "EHLO client.test\r\nRSET\r\n";
        ExpectDialogue(server.Transcript(), "EHLO client.test\r\nSTARTTLS\r\n" + inside);
        EXPECT_TRUE(server.TlsClosedByAlert());
        EXPECT_EQ(smtp.AuthMechanisms().Count(), c.login ? 2 : 0);
    }
    EXPECT_EQ(askedInClear, 0);
}

TEST_F(SMTPTLSTest, FailedUpgradesEndTheConnectionWithTheirOwnErrors) {
    const TestCertificates& certificates = testsupport::TrustedTestCertificates();
    struct Case {
        const char* label;
        ServerScript script;
        std::string host;
        std::string transcript;  // everything the server received
        std::string message;
        std::function<bool(const EIdTLSError&)> isClass;
    };
    const std::string upToStartTLS = "EHLO client.test\r\nSTARTTLS\r\n";
    auto refused = [](const EIdTLSError& e) {
        const auto* r = dynamic_cast<const EIdTLSStartRefused*>(&e);
        return r && r->ReplyCode() == 454;
    };
    auto untrusted = [](const EIdTLSError& e) {
        return dynamic_cast<const EIdTLSCertificateUntrusted*>(&e) != nullptr;
    };
    auto mismatch = [](const EIdTLSError& e) { return dynamic_cast<const EIdTLSHostMismatch*>(&e) != nullptr; };
    auto unexpected = [](const EIdTLSError& e) {
        return dynamic_cast<const EIdTLSUnexpectedData*>(&e) != nullptr;
    };
    const Case cases[] = {
        {"STARTTLS answered 454", ServerScript().Line(Greeting).Reply(EhloWithStartTLS).Reply("454 TLS not available"),
         "localhost", upToStartTLS + "QUIT\r\n", "The server refused to start TLS: 454 TLS not available", refused},
        {"extra bytes after 220",
         ServerScript().Line(Greeting).Reply(EhloWithStartTLS).ReadLine().Send("220 go ahead\r\n250 AUTH LOGIN\r\n"),
         "localhost", upToStartTLS, "The server sent data before the TLS handshake; the connection was closed.",
         unexpected},
        {"certificate of another host", Upgrade(EhloWithStartTLS, certificates.OtherHost()), "localhost",
         upToStartTLS, "The server's certificate was issued for another host, not for localhost.", mismatch},
        {"certificate for a name, host given as an address", Upgrade(EhloWithStartTLS, certificates.OtherHost()),
         "127.0.0.1", upToStartTLS, "The server's certificate was issued for another host, not for 127.0.0.1.",
         mismatch},
        {"self-signed certificate", Upgrade(EhloWithStartTLS, certificates.SelfSigned()), "localhost", upToStartTLS,
         "The server's certificate is not trusted: it is self-signed and not among the trusted certificates.",
         untrusted},
        {"expired certificate", Upgrade(EhloWithStartTLS, certificates.Expired()), "localhost", upToStartTLS,
         "The server's certificate is not trusted: it has expired.", untrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ServerScript script = c.script;
        ScriptedServer server(script.Reply("250 never").Silence());
        try {
            Connect(server, c.host);
            ADD_FAILURE() << "the connection opened";
        } catch (const EIdTLSError& error) {
            EXPECT_EQ(error.Message(), c.message);
            EXPECT_TRUE(c.isClass(error));
        }
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_EQ(server.Transcript(), c.transcript);
        EXPECT_FALSE(server.TlsEstablished());
    }
}

// Implicit TLS (port 465): the handshake is the first thing on the
// connection, the greeting and all after it come through TLS, STARTTLS is
// never asked for, and the certificate is checked as for STARTTLS.
TEST_F(SMTPTLSTest, ImplicitTlsSpeaksTlsFromTheFirstByte) {
    const TestCertificates& certificates = testsupport::TrustedTestCertificates();
    smtp.SetImplicitTLS(true);
    int askedInClear = 0;
    smtp.OnLoginInClear = [&](TIdSMTP&) { return ++askedInClear, false; };
    {
        ServerScript script = ServerScript().StartTls(certificates.Server().certificate, certificates.Server().key);
        script.Line(Greeting).Reply("250-mail.test\r\n250-STARTTLS\r\n250 AUTH LOGIN");
        ScriptedServer server(Transaction(script, true).Silence());
        SendOnce(server);
        EXPECT_TRUE(server.TlsEstablished());
        EXPECT_EQ(server.PlainTranscript(), "");
        ExpectDialogue(server.Transcript(), LoginLines);
        EXPECT_EQ(server.TlsServerName(), "localhost");
        EXPECT_EQ(askedInClear, 0);
    }
    {
        SCOPED_TRACE("certificate of another host");
        ScriptedServer server(
            ServerScript().StartTls(certificates.OtherHost().certificate, certificates.OtherHost().key).Silence());
        EXPECT_THROW(Connect(server), EIdTLSHostMismatch);
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_EQ(server.Transcript(), "");
    }
    TIdSMTP copy;
    copy.Assign(smtp);
    EXPECT_TRUE(copy.ImplicitTLS());
}

// Only a line that is the word itself announces TLS; a server without it
// gets the plain dialogue, login included.
TEST_F(SMTPTLSTest, WithoutTheAnnouncementTheDialogueStaysPlain) {
    const std::string ehloReplies[] = {
        "250-mail.test\r\n250 AUTH LOGIN",
        "250-mail.test\r\n250-X-STARTTLS\r\n250-STARTTLS-NOT\r\n250 AUTH LOGIN",
    };
    for (const std::string& ehlo : ehloReplies) {
        SCOPED_TRACE(ehlo);
        ServerScript script = ServerScript().Line(Greeting).Reply(ehlo);
        ScriptedServer server(Transaction(script, true).Silence());
        SendOnce(server);
        ExpectDialogue(server.Transcript(), LoginLines);
        EXPECT_FALSE(server.TlsEstablished());
    }
}

// End to end with a server that requires STARTTLS and offers AUTH only
// inside it: a message with an attachment arrives whole, sent inside TLS
// after a login.
TEST_F(SMTPTLSTest, RealServerReceivesTheMessageInsideTls) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    testsupport::SmtpTestServer::Options options;
    options.tlsCertificate = pair.certificate;
    options.tlsKey = pair.key;
    testsupport::SmtpTestServer server(options);

    const std::string folder = testsupport::MakeTempFolder();
    const std::string path = folder + "/data.bin";
    std::string content(300000, '\0');
    std::mt19937 random(7);
    for (char& c : content) c = static_cast<char>(random());
    TFileStream(path, fmCreate).WriteString(content);
    message.SetSubject("Inside");
    new TIdAttachment(&message.Parts(), path);
    smtp.SetHost("localhost");
    smtp.SetPort(server.Port());
    for (int i = 0; i < 2; ++i) {
        smtp.OpenConnection();
        smtp.DeliverMessage(message);
        smtp.CloseConnection();
    }

    for (int i = 0; i < 2; ++i) {
        server.WaitForMessage(i);
        const std::string checked = testsupport::RunPython(
            "import sys, email, json\n"
            "from email import policy\n"
            "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)\n"
            "e = json.load(open(sys.argv[2]))\n"
            "a = list(m.iter_attachments())\n"
            "ok = len(a) == 1 and a[0].get_payload(decode=True) == open(sys.argv[3], 'rb').read()\n"
            "print(m['Subject'], ok, e['tls'], e['authenticated'])\n",
            {server.MessagePath(i), server.EnvelopePath(i), path});
        EXPECT_EQ(checked, "Inside True True True\n");
    }
    testsupport::RemoveFolder(folder);
}
