// TLS on a client connection: the handshake and verification against a test
// authority, reads and writes through the session, waits that count what the
// session already holds, and the close.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/MessageProcessor.h"
#include "tests/support/RecordingMessageProcessor.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestCertificates.h"
#include "transport/IdAntiFreeze.h"
#include "transport/IdIOHandlerSocket.h"
#include "transport/IdIntercept.h"
#include "transport/IdTCPClient.h"
#include "transport/IdTLSSession.h"

using testsupport::ScriptedServer;
using testsupport::ServerScript;
using testsupport::TestCertificates;

namespace {

std::string Content(platform::TStream& stream) {
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    stream.Read(bytes.data(), stream.Size());
    return bytes;
}

// The plain opening every script here shares: a greeting, then "220 go" to
// the client's STARTTLS line.
ServerScript Opening(const std::string& afterStartTls = "220 go\r\n") {
    return ServerScript().Line("220 ready").ReadLine().Send(afterStartTls);
}

ServerScript WithTls(const TestCertificates::Pair& pair) { return Opening().StartTls(pair.certificate, pair.key); }

// A client connected to the server under the given host name, past the
// greeting and the STARTTLS exchange, not yet in TLS.
struct Upgrading {
    Upgrading(ServerScript script, const std::string& host = "localhost") : server(std::move(script)) {
        client.SetHost(host);
        client.SetPort(server.Port());
        client.SetReadTimeout(5000);  // a fault fails the test instead of hanging it
        client.OpenConnection();
        EXPECT_EQ(client.ReceiveLine(), "220 ready");
        client.SendLine("STARTTLS");
        EXPECT_EQ(client.ReceiveLine(), "220 go");
    }
    ScriptedServer server;
    TIdTCPClient client;
};

// Waits until the server's line that begins with the text has reached the
// client: taken into its input queue already, or readable on its socket.
void AwaitServerLine(TIdTCPClient& client, const std::string& start) {
    TIdManagedBuffer& queue = client.InputQueue();
    const std::string_view queued(queue.Memory(), static_cast<size_t>(queue.Size()));
    if (queued.find(start) != std::string_view::npos) return;
    ASSERT_TRUE(client.IOHandler()->WaitReadable(5000)) << "the server's line never came";
}

}  // namespace

TEST(StartTLS, LinesTravelInsideTheSessionAndInterceptsSeePlainBytes) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    Upgrading up(WithTls(pair).Reply("250 first").Reply("250 second"));
    TIdConnectionIntercept intercept;
    std::string seenOut, seenIn;
    intercept.OnSend = [&](TIdConnectionIntercept*, platform::TStream& s) { seenOut += Content(s); };
    intercept.OnReceive = [&](TIdConnectionIntercept*, platform::TStream& s) { seenIn += Content(s); };
    up.client.SetIntercept(&intercept);

    up.client.StartTLS();
    EXPECT_TRUE(up.client.TLSActive());
    EXPECT_EQ(up.client.ExecuteCommand("NOOP one", 250), 250);
    EXPECT_EQ(up.client.LastReply().Text()[0], "first");
    EXPECT_EQ(up.client.ExecuteCommand("NOOP two", 250), 250);
    up.client.CloseConnection();

    EXPECT_EQ(up.server.PlainTranscript(), "STARTTLS\r\n");
    EXPECT_EQ(up.server.Transcript(), "STARTTLS\r\nNOOP one\r\nNOOP two\r\n");
    EXPECT_TRUE(up.server.TlsEstablished());
    EXPECT_TRUE(up.server.TlsClosedByAlert());
    EXPECT_EQ(up.server.TlsServerName(), "localhost");
    EXPECT_EQ(seenOut, "NOOP one\r\nNOOP two\r\n");
    EXPECT_EQ(seenIn, "250 first\r\n250 second\r\n");
}

TEST(StartTLS, AnAddressIsVerifiedAgainstTheCertificatesAddresses) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    Upgrading up(WithTls(pair).Reply("250 ok"), "127.0.0.1");
    up.client.StartTLS();
    EXPECT_EQ(up.client.ExecuteCommand("NOOP", 250), 250);
    up.client.CloseConnection();
    EXPECT_TRUE(up.server.TlsEstablished());
    EXPECT_EQ(up.server.TlsServerName(), "");  // an address is never sent as a server name
}

// Replies that arrived in one record are read from the session's buffer: no
// wait for the socket, which has nothing more to give.
TEST(StartTLS, RepliesInOneRecordAreReadableWithoutNewSocketData) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    Upgrading up(WithTls(pair).ReadLine().Send("250-first\r\n250-second\r\n250 third\r\n").Silence());
    up.client.StartTLS();
    up.client.SetRecvBufferSize(4);  // each receive leaves most of the record in the session
    EXPECT_EQ(up.client.ExecuteCommand("EHLO x", 250), 250);
    EXPECT_EQ(up.client.LastReply().Text().Count(), 3);

    auto* handler = dynamic_cast<TIdIOHandlerSocket*>(up.client.IOHandler());
    EXPECT_EQ(handler->TLSSession()->Pending(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(handler->WaitReadable(100));  // nothing left: a real wait, not a false alarm
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    up.client.CloseConnection();
}

TEST(StartTLS, CertificateFaultsGiveTheirOwnErrorsAndCloseTheConnection) {
    const TestCertificates& certificates = testsupport::TrustedTestCertificates();
    struct Case {
        const char* label;
        const TestCertificates::Pair& pair;
        std::string host;
        std::string message;
        std::function<bool(const EIdTLSError&)> isClass;
    };
    const Case cases[] = {
        {"another host's certificate", certificates.OtherHost(), "localhost",
         "The server's certificate was issued for another host, not for localhost.",
         [](const EIdTLSError& e) { return dynamic_cast<const EIdTLSHostMismatch*>(&e) != nullptr; }},
        {"another host's certificate, by address", certificates.OtherHost(), "127.0.0.1",
         "The server's certificate was issued for another host, not for 127.0.0.1.",
         [](const EIdTLSError& e) { return dynamic_cast<const EIdTLSHostMismatch*>(&e) != nullptr; }},
        {"self-signed", certificates.SelfSigned(), "localhost",
         "The server's certificate is not trusted: it is self-signed and not among the trusted certificates.",
         [](const EIdTLSError& e) { return dynamic_cast<const EIdTLSCertificateUntrusted*>(&e) != nullptr; }},
        {"expired", certificates.Expired(), "localhost", "The server's certificate is not trusted: it has expired.",
         [](const EIdTLSError& e) { return dynamic_cast<const EIdTLSCertificateUntrusted*>(&e) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Upgrading up(WithTls(c.pair).Reply("250 never"), c.host);
        try {
            up.client.StartTLS();
            ADD_FAILURE() << "the handshake succeeded";
        } catch (const EIdTLSError& error) {
            EXPECT_EQ(error.Message(), c.message);
            EXPECT_TRUE(c.isClass(error));
        }
        EXPECT_FALSE(up.client.IsConnected());
        EXPECT_FALSE(up.client.TLSActive());
        EXPECT_FALSE(up.server.TlsEstablished());
        EXPECT_EQ(up.server.Transcript(), "STARTTLS\r\n");
    }
}

// Bytes sent after the server's go-ahead and before the handshake would be
// read as if they had come through the session: wherever they wait, in the
// input queue or still in the socket, they are refused.
TEST(StartTLS, BytesBeforeTheHandshakeAreRefused) {
    const struct {
        const char* label;
        std::string afterStartTls;
    } cases[] = {
        {"in the same segment as the reply", "220 go\r\nRSET\r\n"},
        {"right behind the reply", "220 go\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ServerScript script = Opening(c.afterStartTls).Send("MAIL FROM:<x@example.com>\r\n").Silence();
        Upgrading up(script);
        AwaitServerLine(up.client, "MAIL FROM:");
        EXPECT_THROW(
            {
                try {
                    up.client.StartTLS();
                } catch (const EIdTLSUnexpectedData& error) {
                    EXPECT_EQ(error.Message(),
                              "The server sent data before the TLS handshake; the connection was closed.");
                    throw;
                }
            },
            EIdTLSUnexpectedData);
        EXPECT_FALSE(up.client.IsConnected());
        EXPECT_EQ(up.server.Transcript(), "STARTTLS\r\n");
    }
}

TEST(StartTLS, HandshakeFailuresSayWhatFailed) {
    {
        SCOPED_TRACE("a server that answers in plain text");
        Upgrading up(Opening().ReadBytes(5).Line("500 what?").Close());
        try {
            up.client.StartTLS();
            ADD_FAILURE() << "the handshake succeeded";
        } catch (const EIdTLSHandshakeFailed& error) {
            EXPECT_EQ(error.Message().rfind("TLS handshake with the server failed: ", 0), 0u) << error.Message();
        }
        EXPECT_FALSE(up.client.IsConnected());
    }
    {
        SCOPED_TRACE("a server that says nothing");
        Upgrading up(Opening().Silence());
        up.client.SetReadTimeout(200);
        try {
            up.client.StartTLS();
            ADD_FAILURE() << "the handshake succeeded";
        } catch (const EIdTLSHandshakeFailed& error) {
            EXPECT_EQ(error.Message(), "TLS handshake with the server failed: the server did not answer in time.");
        }
    }
    {
        SCOPED_TRACE("a server that closes");
        Upgrading up(Opening().Close());
        EXPECT_THROW(up.client.StartTLS(), EIdTLSHandshakeFailed);
    }
}

TEST(StartTLS, ClosesAndResetsInsideTheSessionAreReportedAsInPlainText) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    {
        SCOPED_TRACE("the server ends the session and closes");
        Upgrading up(WithTls(pair).Line("221 bye").Close());
        up.client.StartTLS();
        EXPECT_EQ(up.client.ReceiveLine(), "221 bye");
        EXPECT_THROW(up.client.ReceiveLine(), EIdConnClosedGracefully);
        EXPECT_FALSE(up.client.IsConnected());
    }
    {
        SCOPED_TRACE("the server resets the connection");
        Upgrading up(WithTls(pair).ReadLine().Reset());
        up.client.StartTLS();
        up.client.SendLine("NOOP");
        try {
            up.client.ReceiveLine();
            ADD_FAILURE() << "no error";
        } catch (const EIdSocketError& error) {
            EXPECT_EQ(error.LastError(), 10054);
        }
    }
}

TEST(StartTLS, ANewConnectStartsInPlainTextAgain) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    ScriptedServer server({WithTls(pair).Reply("250 tls"), ServerScript().Line("220 plain").Reply("250 plain")});
    TIdTCPClient client;
    client.SetHost("localhost");
    client.SetPort(server.Port());
    client.SetReadTimeout(5000);
    TIdIOHandlerSocket handler;  // kept across both connects
    client.SetIOHandler(&handler);
    client.OpenConnection();
    client.ReceiveLine();
    client.SendLine("STARTTLS");
    client.ReceiveLine();
    client.StartTLS();
    client.ExecuteCommand("NOOP", 250);
    client.CloseConnection();
    EXPECT_FALSE(handler.TLSActive());

    client.OpenConnection();
    EXPECT_EQ(client.ReceiveLine(), "220 plain");
    EXPECT_FALSE(client.TLSActive());
    client.ExecuteCommand("NOOP", 250);
    client.CloseConnection();
    EXPECT_EQ(server.Transcript(1), "NOOP\r\n");
}

// The server's session is offered again on the next connection to the same
// server under the same name, and only there; once forgotten, never.
TEST(StartTLS, ALaterConnectionUnderTheSameNameResumesTheSession) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    const std::vector<std::string> hosts = {"localhost", "localhost", "127.0.0.1", "localhost", "localhost"};
    ScriptedServer server(std::vector<ServerScript>(hosts.size(), WithTls(pair).Reply("250 ok")));
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (i == 4) TIdTLSSession::ForgetSessions();
        TIdTCPClient client;
        client.SetHost(hosts[i]);
        client.SetPort(server.Port());
        client.SetReadTimeout(5000);
        client.OpenConnection();
        client.ReceiveLine();
        client.SendLine("STARTTLS");
        client.ReceiveLine();
        client.StartTLS();
        EXPECT_EQ(client.ExecuteCommand("NOOP", 250), 250);  // the server's sessions come before its reply
        auto* handler = dynamic_cast<TIdIOHandlerSocket*>(client.IOHandler());
        EXPECT_EQ(handler->TLSSession()->Resumed(), i == 1 || i == 3) << i;
        client.CloseConnection();
    }
    const std::vector<bool> resumed = {false, true, false, true, false};
    for (size_t i = 0; i < hosts.size(); ++i) EXPECT_EQ(server.TlsResumed(static_cast<int>(i)), resumed[i]) << i;
}

// The real SMTP server with STARTTLS required: AUTH is offered only inside
// TLS, and a login and a message go through the session.
TEST(StartTLS, RealServerOffersTheLoginOnlyInsideTls) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    testsupport::SmtpTestServer::Options options;
    options.tlsCertificate = pair.certificate;
    options.tlsKey = pair.key;
    testsupport::SmtpTestServer server(options);
    TIdTCPClient client;
    client.SetHost("localhost");
    client.SetPort(server.Port());
    client.SetReadTimeout(10000);
    client.OpenConnection();
    client.AwaitReply({220});
    auto announces = [&](const std::string& word) {
        const platform::TStrings& lines = client.LastReply().Text();
        for (int i = 0; i < lines.Count(); ++i)
            if (lines[i].rfind(word, 0) == 0) return true;
        return false;
    };
    client.ExecuteCommand("EHLO kurendo", 250);
    EXPECT_TRUE(announces("STARTTLS"));
    EXPECT_FALSE(announces("AUTH"));
    EXPECT_EQ(client.ExecuteCommand("MAIL FROM:<a@example.com>", 530), 530);
    client.ExecuteCommand("STARTTLS", 220);
    client.StartTLS();
    client.ExecuteCommand("EHLO kurendo", 250);
    EXPECT_TRUE(announces("AUTH"));
    EXPECT_FALSE(announces("STARTTLS"));
    client.ExecuteCommand("AUTH LOGIN", 334);
    client.ExecuteCommand("dGVzdGVy", 334);  // "tester"
    client.ExecuteCommand("c2VjcmV0", 235);  // "secret"
    client.ExecuteCommand("MAIL FROM:<a@example.com>", 250);
    client.ExecuteCommand("RCPT TO:<b@example.com>", 250);
    client.ExecuteCommand("DATA", 354);
    client.SendText("Subject: inside\r\n\r\nbody\r\n.\r\n");
    client.AwaitReply({250});
    client.SendLine("QUIT");
    client.CloseConnection();

    EXPECT_EQ(server.WaitForMessage(0), "Subject: inside\r\n\r\nbody\r\n");
    const std::string envelope = testsupport::RunPython(
        "import sys, json\ne = json.load(open(sys.argv[1]))\nprint(e['tls'], e['authenticated'])\n",
        {server.EnvelopePath(0)});
    EXPECT_EQ(envelope, "True True\n");
}

// A slow server keeps the window served: the handshake and the reads inside
// the session wait in slices like plain reads do.
TEST(StartTLS, WaitsForASlowServerServeTheWindow) {
    platform::MarkMainThread();
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    Upgrading up(Opening().Pause(700).StartTls(pair.certificate, pair.key).ReadLine().Pause(700).Line("250 late"));
    up.client.SetReadTimeout(0);  // waits without limit: in slices of the anti-freeze's idle time
    testsupport::RecordingMessageProcessor window;
    TIdAntiFreeze antiFreeze;  // turns after every 250 ms of silence

    up.client.StartTLS();
    const int handshakeTurns = window.Turns();
    EXPECT_GE(handshakeTurns, 2);
    EXPECT_EQ(up.client.ExecuteCommand("NOOP", 250), 250);
    EXPECT_GE(window.Turns() - handshakeTurns, 2);
    up.client.CloseConnection();
}
