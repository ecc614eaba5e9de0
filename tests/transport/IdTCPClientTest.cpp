/*
 * Runs a TCP client against scripted servers on the loopback address and checks what a caller can
 * observe: status texts, events, addresses, errors and socket options. A test usually starts a
 * server, aims the client at the server's port, opens the connection and then sends a command or
 * closes. Several tests also create an anti-freeze and a recording window. The client is never
 * handed these two, yet their presence changes how it waits, and the window counts the turns it
 * was given.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/RecordingMessageProcessor.h"
#include "tests/support/ScriptedServer.h"
#include "tests/transport/ConnectionTestSupport.h"
#include "transport/IdAntiFreeze.h"
#include "transport/IdIOHandlerSocket.h"
#include "transport/IdIntercept.h"
#include "transport/IdStack.h"
#include "transport/IdTCPClient.h"

using namespace platform;
using namespace transporttest;
using testsupport::RecordingMessageProcessor;
using testsupport::ServerScript;
using testsupport::ScriptedServer;

namespace {

// Sets properties and nothing more; no socket is touched until OpenConnection.
void Aim(TIdTCPClient& client, const std::string& host, int port) {
    client.SetHost(host);
    client.SetPort(port);
}

// Asks the system's socket, not the handler's own property, so it shows whether a setting really
// arrived. The handler must be open. Starting at -1 keeps a value that was never filled in from
// looking like a switched-off option.
int NoDelay(TIdIOHandlerSocket& handler) {
    int value = -1;
    int length = sizeof value;
    SharedStack->SockGetOption(handler.SocketEndpoint()->NativeSocket(), Id_IPPROTO_TCP, Id_TCP_NODELAY, &value,
                               length);
    return value;
}

}  // namespace

// The resolving step is reported for a name and left out for a dotted address, and the name
// appears in the case the caller gave it.
TEST(OpenConnection, StatusTextsInOrderForAConnectByNameAndTheClose) {
    struct Case {
        const char* host;
        std::vector<std::string> connect;
    };
    const Case cases[] = {
        {"LocalHost", {"Resolving hostname LocalHost.", "Connecting to 127.0.0.1.", "Connected."}},
        {"127.0.0.1", {"Connecting to 127.0.0.1.", "Connected."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        ScriptedServer server(ServerScript().Silence());
        TIdTCPClient client;
        StatusLog log;
        log.Attach(client);
        int connected = 0;
        client.OnConnected = [&](TComponent* sender) {
            EXPECT_EQ(sender, &client);
            ++connected;
        };
        Aim(client, c.host, server.Port());
        client.OpenConnection();
        EXPECT_EQ(log.texts, c.connect);
        EXPECT_EQ(connected, 1);
        // Emptied so that the next comparison sees the texts of the close alone.
        log.texts.clear();
        client.CloseConnection();
        EXPECT_EQ(log.texts, (std::vector<std::string>{"Disconnecting.", "Disconnected."}));
    }
}

// The answers belong to a live connection. Before the connect and after the close the peer does
// not count as loopback, although the host is set to localhost all the while.
TEST(OpenConnection, TheAddressesOfTheConnectionAndWhetherThePeerIsLoopback) {
    ScriptedServer server(ServerScript().Silence());
    TIdTCPClient client;
    EXPECT_FALSE(client.PeerIsLoopback()) << "no connection yet";
    EXPECT_EQ(client.PeerIP(), "");
    Aim(client, "localhost", server.Port());
    client.OpenConnection();
    EXPECT_EQ(client.PeerIP(), "127.0.0.1");
    EXPECT_EQ(client.LocalIP(), "127.0.0.1");
    EXPECT_TRUE(client.PeerIsLoopback());
    client.CloseConnection();
    EXPECT_FALSE(client.PeerIsLoopback()) << "closed";
}

TEST(OpenConnection, SecondConnectRaisesAndLeavesTheConnectionAlone) {
    ScriptedServer server(ServerScript().Reply("250 still here").Silence());
    TIdTCPClient client;
    Aim(client, "127.0.0.1", server.Port());
    client.OpenConnection();
    try {
        client.OpenConnection();
        FAIL() << "no error";
    } catch (const EIdAlreadyConnected& error) {
        EXPECT_EQ(error.Message(), "Already connected.");
    }
    // A reply from the same server shows that the failed second connect neither closed nor
    // replaced the first connection.
    EXPECT_EQ(client.ExecuteCommand("NOOP", 250), 250);
}

// Both ways of connecting must end in the same exception, code and text, so a caller need not know
// whether an anti-freeze exists.
TEST(OpenConnection, RefusedConnectIsASocketErrorWithOrWithoutAntiFreeze) {
    for (bool antiFreeze : {false, true}) {
        SCOPED_TRACE(antiFreeze ? "anti-freeze" : "plain connect");
        RecordingMessageProcessor window;
        std::unique_ptr<TIdAntiFreeze> freeze;
        if (antiFreeze) freeze = std::make_unique<TIdAntiFreeze>();
        TIdTCPClient client;
        Aim(client, "127.0.0.1", testsupport::RefusedPort());
        try {
            client.OpenConnection();
            FAIL() << "no error";
        } catch (const EIdSocketError& error) {
            EXPECT_EQ(error.LastError(), 10061);
            EXPECT_EQ(error.Message(), "Socket Error # 10061\r\nConnection refused.");
        }
        // The handler stays, closed, and serves the next attempt.
        ASSERT_NE(client.IOHandler(), nullptr);
        EXPECT_FALSE(client.IOHandler()->IsOpen());
        ScriptedServer server(ServerScript().Reply("250 ok"));
        // Changing the port is enough for a retry; the client and its handler are used again.
        client.SetPort(server.Port());
        client.OpenConnection();
        EXPECT_EQ(client.ExecuteCommand("NOOP", 250), 250);
    }
}

// The turns fall between the steps, with none after the last. With 250 the step is 125 ms, so 300
// ms take three steps (125, 125, 50) and give 2 turns. With 50 there are six steps and 5 turns.
TEST(OpenConnection, TimeOutIsCountedInStepsThatServeTheWindow) {
    struct Case {
        int idleTimeOut;
        int turns;  // 300 ms in steps of min(IdleTimeOut, 125)
    };
    for (const Case c : {Case{250, 2}, Case{50, 5}}) {
        SCOPED_TRACE(c.idleTimeOut);
        testsupport::UnansweredListener unanswered;
        RecordingMessageProcessor window;
        TIdAntiFreeze freeze;
        freeze.SetIdleTimeOut(c.idleTimeOut);
        TIdTCPClient client;
        Aim(client, "127.0.0.1", unanswered.Port());
        const auto start = std::chrono::steady_clock::now();
        try {
            client.OpenConnection(300);
            FAIL() << "no error";
        } catch (const EIdConnectTimeout& error) {
            EXPECT_EQ(error.Message(), "Connect timed out.");
        }
        // The bound is 10 ms under the time-out, to allow for coarse timers.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
        EXPECT_EQ(window.Turns(), c.turns);
        EXPECT_FALSE(client.IOHandler()->IsOpen());
    }
}

// With an anti-freeze present, an unlimited, a limited and a default time-out must each leave a
// connection that carries a command.
TEST(OpenConnection, ThreadedConnectsThatSucceed) {
    for (int timeout : {IdTimeoutInfinite, 5000, IdTimeoutDefault}) {
        SCOPED_TRACE(timeout);
        RecordingMessageProcessor window;
        TIdAntiFreeze freeze;
        ScriptedServer server(ServerScript().Reply("250 ok"));
        TIdTCPClient client;
        Aim(client, "127.0.0.1", server.Port());
        client.OpenConnection(timeout);
        EXPECT_EQ(client.ExecuteCommand("NOOP", 250), 250);
    }
}

// The target port refuses connections, so a connect tried before the local binding was checked
// would show up as a different exception. The range is rejected because its low end, 5000, lies
// above its high end, 4000.
TEST(OpenConnection, LocalBindingErrors) {
    TIdTCPClient client;
    Aim(client, "127.0.0.1", testsupport::RefusedPort());
    client.SetBoundPortLow(5000);
    client.SetBoundPortHigh(4000);
    try {
        client.OpenConnection();
        FAIL() << "no error";
    } catch (const EIdInvalidPortRange& error) {
        EXPECT_EQ(error.Message(), "Invalid Port Range (5000 - 4000)");
    }
    // A fixed port wins over the range; this one is held by another socket.
    client.SetBoundPort(testsupport::RefusedPort());
    try {
        client.OpenConnection();
        FAIL() << "no error";
    } catch (const EIdCouldNotBindSocket& error) {
        EXPECT_EQ(error.Message(), "Could not bind socket. Address and port are already in use.");
    }
    EXPECT_FALSE(client.IOHandler()->IsOpen());
}

// The setting has to work at two moments: made before the connect it is applied once the socket
// exists, and made afterwards it reaches the open socket at once.
TEST(OpenConnection, UseNagleSwitchesNoDelay) {
    ScriptedServer server(ServerScript().Silence());
    TIdTCPClient client;
    auto* handler = new TIdIOHandlerSocket(&client);
    client.SetIOHandler(handler);
    handler->SetUseNagle(false);
    Aim(client, "127.0.0.1", server.Port());
    client.OpenConnection();
    // The system may report a switched-on option as some value other than 1, so the test is
    // against 0.
    EXPECT_NE(NoDelay(*handler), 0);
    handler->SetUseNagle(true);
    EXPECT_EQ(NoDelay(*handler), 0);
    client.CloseConnection();
    EXPECT_EQ(client.IOHandler(), handler);  // not the client's own: it stays
}

// The connection must already be attached when OnConnect runs, because the handler reads it. After
// the close the intercept no longer points to the client.
TEST(OpenConnection, InterceptIsAttachedOnConnectAndDetachedOnClose) {
    ScriptedServer server(ServerScript().Silence());
    TIdTCPClient client;
    TIdConnectionIntercept intercept;
    client.SetIntercept(&intercept);
    std::vector<std::string> events;
    intercept.OnConnect = [&](TIdConnectionIntercept* sender) {
        events.push_back(sender->AttachedConnection() == &client ? "connect" : "connect elsewhere");
    };
    intercept.OnDisconnect = [&](TIdConnectionIntercept*) { events.push_back("disconnect"); };
    Aim(client, "127.0.0.1", server.Port());
    client.OpenConnection();
    client.CloseConnection();
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_EQ(intercept.AttachedConnection(), nullptr);
}

// A send is no idle moment, so with OnlyWhenIdle set the window gets no turn. Without it each of
// the three sends gives one. The bytes that arrive are the same either way.
TEST(SendBytes, SendsGiveTurnsOnlyWhenTheAntiFreezeServesBusyTurns) {
    for (bool onlyWhenIdle : {true, false}) {
        SCOPED_TRACE(onlyWhenIdle);
        Connected link(ServerScript().Silence());
        RecordingMessageProcessor window;
        TIdAntiFreeze freeze;
        freeze.SetOnlyWhenIdle(onlyWhenIdle);
        for (const char* text : {"a", "b", "c"}) link.client.SendText(text);
        EXPECT_EQ(window.Turns(), onlyWhenIdle ? 0 : 3);
        EXPECT_EQ(link.Transcript(), "abc");
    }
}
