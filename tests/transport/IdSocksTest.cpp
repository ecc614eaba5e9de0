/*
 * Checks the SOCKS 4, 4A and 5 handshakes of the client byte by byte against a scripted proxy, and
 * who owns the proxy settings. ViaProxy places a socket handler with those settings under a TCP
 * client, and opening the connection runs the handshake. After a grant, the line "hello" must
 * arrive whole over the same socket, which shows that the client read the proxy's answer to its
 * exact end. Connect has to be called before Sent, because Sent closes the connection to get a
 * complete transcript.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/TStrings.h"
#include "tests/support/ScriptedServer.h"
#include "transport/IdIOHandlerSocket.h"
#include "transport/IdSocks.h"
#include "transport/IdTCPClient.h"

using namespace platform;
using testsupport::ServerScript;
using testsupport::ScriptedServer;

namespace {

// Builds the string byte by byte because the messages contain zeros, at which a string made from a
// plain literal would end, and values above 127.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// A client that reaches host:587 through the scripted proxy; the target
// itself then says "hello" over the same socket.
struct ViaProxy {
    // The proxy is declared before the client, so its port is known when the settings are filled
    // in. The setup function runs after version, host and port are set and may therefore change
    // them.
    ViaProxy(ServerScript script, TSocksVersion version, const std::string& host,
             const std::function<void(TIdSocksInfo&)>& setup = {})
        : proxy(std::move(script)) {
        auto* handler = new TIdIOHandlerSocket(&client);
        client.SetIOHandler(handler);
        TIdSocksInfo& socks = *handler->SocksInfo();
        socks.SetVersion(version);
        socks.SetHost("127.0.0.1");
        socks.SetPort(proxy.Port());
        if (setup) setup(socks);
        client.SetHost(host);
        client.SetPort(587);
    }
    // "" when the connect went through and the target's line arrived, else the error's text.
    std::string Connect() {
        try {
            client.OpenConnection();
            return client.ReceiveLine() == "hello" ? "" : "target data garbled";
        } catch (const EIdException& error) {
            // A failed handshake must leave the handler closed, or later data would go to a proxy
            // that has not opened a way to the target.
            EXPECT_FALSE(client.IOHandler()->IsOpen());
            return error.Message();
        }
    }
    std::string Sent() {
        client.CloseConnection();
        return proxy.Transcript();
    }
    ScriptedServer proxy;
    TIdTCPClient client;
};

// The second byte is the result, 90 for granted. The other six make up the fixed length of 8 bytes
// and have to be read as well, or they would end up in front of "hello".
const std::string kGranted4 = Bytes({0, 90, 0, 0, 0, 0, 0, 0});
const std::string kHello = "hello\r\n";

}  // namespace

TEST(Socks4, RequestBytesAndReplyCodes) {
    // Version 4, command 1 for connect, the port as 2 * 256 + 75 = 587, the four address bytes,
    // and a zero that ends the empty user name.
    const std::string socks4 = Bytes({4, 1, 2, 75, 10, 1, 2, 3, 0});
    const std::string socks4a = Bytes({4, 1, 2, 75, 0, 0, 0, 1}) + "u" + Bytes({0}) + "relay" + Bytes({0});
    struct Case {
        const char* name;
        TSocksVersion version;
        const char* user;
        const char* host;
        std::string request;
        std::string reply;
        std::string error;
    };
    // Results 91 to 93 have texts of their own and 42 falls to the general one. In the last row 3
    // of the 8 bytes come before the close, and the 90 among them must not count as a grant.
    const Case cases[] = {
        {"SOCKS 4 granted", svSocks4, "", "10.1.2.3", socks4, kGranted4 + kHello, ""},
        {"SOCKS 4A granted", svSocks4A, "u", "relay", socks4a, kGranted4 + kHello, ""},
        {"rejected", svSocks4, "", "10.1.2.3", socks4, Bytes({0, 91, 0, 0, 0, 0, 0, 0}), "Request rejected or failed."},
        {"no server", svSocks4, "", "10.1.2.3", socks4, Bytes({0, 92, 0, 0, 0, 0, 0, 0}),
         "Request rejected because SOCKS server cannot connect."},
        {"ident", svSocks4, "", "10.1.2.3", socks4, Bytes({0, 93, 0, 0, 0, 0, 0, 0}),
         "Request rejected because the client program and identd report different user-ids."},
        {"unknown", svSocks4, "", "10.1.2.3", socks4, Bytes({0, 42, 0, 0, 0, 0, 0, 0}), "Unknown socks error."},
        {"closed early", svSocks4, "", "10.1.2.3", socks4, Bytes({0, 90, 0}), "Socks server did not respond."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The proxy answers once the expected number of bytes is in, 9 for the plain request and
        // 16 for the one with names, so the answer cannot overtake the request.
        ViaProxy link(ServerScript().ReadBytes(static_cast<long>(c.request.size())).Send(c.reply).Close(),
                      c.version, c.host, [&](TIdSocksInfo& socks) { socks.SetUsername(c.user); });
        EXPECT_EQ(link.Connect(), c.error);
        EXPECT_EQ(link.Sent(), c.request);
    }
}

TEST(Socks5, NegotiationBytesAndEveryAnswer) {
    // Version, number of methods offered, method: 0 goes without a login, 2 in the next line is
    // user name and password. One method is offered at a time.
    const std::string greeting = Bytes({5, 1, 0});
    const std::string loginGreeting = Bytes({5, 1, 2});
    // The login has a version of its own, 1, followed by each field behind its length byte: 2 and
    // "ab", 1 and "c".
    const std::string login = Bytes({1, 2}) + "ab" + Bytes({1}) + "c";
    // Address type 3 is a name behind its length, here 5, so the proxy resolves "relay" and the
    // client does not. The port closes the request, again as 2 and 75.
    const std::string request = Bytes({5, 1, 0, 3, 5}) + "relay" + Bytes({2, 75});
    // The second byte 0 grants the request, type 1 announces four address bytes, and the last two
    // are the port, 0x1f90 = 8080.
    const std::string boundIPv4 = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1f, 0x90});
    // What the client must send at each step, and what the proxy answers.
    struct Exchange {
        std::string client;
        std::string proxy;
    };
    struct Case {
        const char* name;
        bool withLogin;
        std::vector<Exchange> exchanges;
        std::string error;
    };
    // The refusal stops after 5 bytes, where a full IPv4 answer has 10. The client has to judge
    // the result code before it reads the bound address, or it would report a proxy that did not
    // respond.
    auto refusal = [&](int rep) {
        return std::vector<Exchange>{{greeting, Bytes({5, 0})}, {request, Bytes({5, rep, 0, 1, 0})}};
    };
    // The length of a granted answer depends on the address type: 4 + 2 bytes for IPv4, a length
    // byte with 8 + 2 for the name, 16 + 2 for IPv6. One byte too few or too many would garble
    // "hello". An unknown type gives no length to read by, so it ends the connect.
    const Case cases[] = {
        {"granted, IPv4 bound address", false, {{greeting, Bytes({5, 0})}, {request, boundIPv4 + kHello}}, ""},
        {"granted, bound name of 8 bytes", false,
         {{greeting, Bytes({5, 0})}, {request, Bytes({5, 0, 0, 3, 8}) + "proxy.lo" + Bytes({0, 25}) + kHello}}, ""},
        {"granted, IPv6 bound address", false,
         {{greeting, Bytes({5, 0})}, {request, Bytes({5, 0, 0, 4}) + std::string(16 + 2, '\1') + kHello}}, ""},
        {"method refused", false, {{greeting, Bytes({5, 255})}}, "Invalid socks authentication method."},
        {"login accepted", true,
         {{loginGreeting, Bytes({5, 2})}, {login, Bytes({1, 0})}, {request, boundIPv4 + kHello}}, ""},
        {"login refused", true, {{loginGreeting, Bytes({5, 2})}, {login, Bytes({1, 1})}},
         "Authentication error to socks server."},
        {"general failure", false, refusal(1), "General SOCKS server failure."},
        {"ruleset", false, refusal(2), "Connection not allowed by ruleset."},
        {"net unreachable", false, refusal(3), "Network unreachable."},
        {"host unreachable", false, refusal(4), "Host unreachable."},
        {"refused", false, refusal(5), "Connection refused."},
        {"TTL", false, refusal(6), "TTL expired."},
        {"command", false, refusal(7), "Command not supported."},
        {"address type", false, refusal(8), "Address type not supported."},
        {"unknown code", false, refusal(9), "Unknown socks error."},
        {"unknown bound address type", false, {{greeting, Bytes({5, 0})}, {request, Bytes({5, 0, 0, 7, 0})}},
         "Socks server answered an unknown address type (7)."},
        {"closes after half an answer", false, {{greeting, Bytes({5})}}, "Socks server did not respond."},
        {"closes in the bound address", false, {{greeting, Bytes({5, 0})}, {request, Bytes({5, 0, 0, 1, 127, 0})}},
         "Socks server did not respond."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerScript script;
        std::string sent;
        // The proxy holds back each answer until the bytes of that step have arrived. Joined
        // together, the steps form the expected transcript, so a request sent after a refused
        // method or login would show up as extra bytes.
        for (const Exchange& step : c.exchanges) {
            script.ReadBytes(static_cast<long>(step.client.size())).Send(step.proxy);
            sent += step.client;
        }
        ViaProxy link(script.Close(), svSocks5, "relay", [&](TIdSocksInfo& socks) {
            if (!c.withLogin) return;
            socks.SetAuthentication(saUsernamePassword);
            socks.SetUsername("ab");
            socks.SetPassword("c");
        });
        EXPECT_EQ(link.Connect(), c.error);
        EXPECT_EQ(link.Sent(), sent);
    }
}

TEST(Socks, FieldsTooLongForTheirLengthByteAreRefusedBeforeSending) {
    // One more than a length byte can hold: 256 would be sent as 0, and the proxy would read the
    // name itself as the next fields.
    const std::string tooLong(256, 'n');
    struct Case {
        TSocksVersion version;
        std::string host, user, password;
        std::string error;
    };
    // In SOCKS 4A the user name is ended by a zero and has no length byte, but it is held to the
    // same limit.
    const Case cases[] = {
        {svSocks5, tooLong, "", "", "SOCKS host name is longer than 255 bytes."},
        {svSocks5, "relay", tooLong, "p", "SOCKS user name is longer than 255 bytes."},
        {svSocks5, "relay", "u", tooLong, "SOCKS password is longer than 255 bytes."},
        {svSocks4A, "relay", tooLong, "", "SOCKS user name is longer than 255 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ViaProxy link(ServerScript().Silence(), c.version, c.host, [&](TIdSocksInfo& socks) {
            // The long host is tried without a login, so its error cannot come from the user name
            // or password.
            if (c.version == svSocks5 && !c.user.empty()) socks.SetAuthentication(saUsernamePassword);
            socks.SetUsername(c.user);
            socks.SetPassword(c.password);
        });
        EXPECT_EQ(link.Connect(), c.error);
        // Not even the greeting may have gone out, so the lengths are checked before the first
        // byte and not when the field's turn comes.
        EXPECT_EQ(link.Sent(), "");
    }
}

TEST(Socks, SettingsOwnership) {
    TIdIOHandlerSocket handler;
    TIdSocksInfo* own = handler.SocksInfo();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Port(), 1080);
    EXPECT_EQ(own->Version(), svNoSocks);
    EXPECT_EQ(own->IOHandler(), &handler);

    // Settings without owner are copied into the handler's own.
    TIdSocksInfo loose;
    loose.SetHost("proxy");
    loose.SetVersion(svSocks5);
    // The pointer returned by SocksInfo stays the same and just the values change, so the handler
    // does not depend on the lifetime of the loose object.
    handler.SetSocksInfo(&loose);
    EXPECT_EQ(handler.SocksInfo(), own);
    EXPECT_EQ(own->Host(), "proxy");
    EXPECT_EQ(own->Version(), svSocks5);

    // Settings with an owner are referred to until they go.
    TComponent form;
    auto* placed = new TIdSocksInfo(&form);
    handler.SetSocksInfo(placed);
    EXPECT_EQ(handler.SocksInfo(), placed);
    EXPECT_EQ(placed->IOHandler(), &handler);
    // The handler must notice the deletion and forget the pointer. The next call of SocksInfo then
    // supplies new settings with default values: the host is empty, not the "proxy" copied
    // earlier.
    delete placed;
    TIdSocksInfo* fresh = handler.SocksInfo();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Host(), "");

    TStringList list;
    EXPECT_THROW(list.Assign(loose), EConvertError);
}

TEST(Socks, ASilentProxyEndsTheConnectAtTheReadTimeout) {
    for (TSocksVersion version : {svSocks4, svSocks5}) {
        // The proxy takes the request and never answers; a half answer is no better.
        for (const std::string& answer : {std::string(), std::string(1, '\x05')}) {
            // Three bytes are the whole SOCKS 5 greeting and the start of the longer SOCKS 4
            // request, so one script serves both versions.
            ViaProxy link(ServerScript().ReadBytes(3).Send(answer).Silence(), version, "127.0.0.1");
            // Set before Connect because the handshake runs inside it. The limit has to hold for
            // the proxy's answers as well as for later reads, also when one byte has come and the
            // rest is missing.
            link.client.SetReadTimeout(200);
            EXPECT_EQ(link.Connect(), "Read Timeout") << "version " << version << ", answer " << answer.size();
        }
    }
}
