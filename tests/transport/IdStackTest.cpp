// The socket stack: error texts, dotted addresses, host lookup, the select
// wrapper and result checks. Where the platform's answer is what matters
// (a lookup that finds nothing, what select is handed), the Winsock slot is
// replaced for the test, so no test leaves the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ScriptedServer.h"
#include "tests/transport/StackTestSupport.h"
#include "transport/IdException.h"
#include "transport/IdSocketHandle.h"

using stacktest::SlotReplacement;
namespace ws2 = platform::ws2;

namespace {

// Members are initialised in the order they are declared, so keeper has to stay above stack: the
// reference is bound by dereferencing SharedStack while the fixture is being built.
struct StackTest : ::testing::Test {
    TIdComponent keeper;  // keeps SharedStack alive
    TIdStack& stack = *SharedStack;
};

// A resolver that knows one name and counts its calls.
int lookups = 0;
// Stands in for gethostbyname. The entry and its addresses are static because the caller reads
// them through the returned pointer after the call has ended. The four bytes of an address are in
// network order, and a null pointer ends the list. A name other than "relay" gives null with the
// thread's Winsock error set, the pair of signals a failed lookup leaves behind.
ws2::hostent* FakeResolver(const char* name) {
    ++lookups;
    static char first[4] = {10, 1, 2, 3};
    static char second[4] = {10, 1, 2, 4};
    static char* list[3] = {first, second, nullptr};
    static char official[] = "relay.example";
    static ws2::hostent entry{official, nullptr, ws2::AF_INET, 4, list};
    if (std::strcmp(name, "relay") == 0) return &entry;
    ws2::WSASetLastError(ws2::WSAHOST_NOT_FOUND);
    return nullptr;
}

// A select that records what it was handed and reports nothing ready.
struct SelectCall {
    // False stands for a null timeout pointer, which select takes as a wait without limit; limit
    // is then all zeros and means nothing.
    bool limited;
    ws2::timeval limit;
    unsigned readCount;
};
std::vector<SelectCall> selectCalls;
int RecordingSelect(int, ws2::fd_set* readfds, ws2::fd_set*, ws2::fd_set*, const ws2::timeval* timeout) {
    selectCalls.push_back({timeout != nullptr, timeout ? *timeout : ws2::timeval{}, readfds ? readfds->fd_count : 0});
    // select rewrites its sets in place to the ready sockets, so a count of 0 goes with the
    // returned 0. Without it the caller's list would come back unchanged.
    if (readfds) readfds->fd_count = 0;
    return 0;
}

}  // namespace

// The comparison is exact, down to the trailing space of 10035 and the missing full stop of 10066.
// A code without a text of its own, 10093 here, still gets the number and the line break.
TEST_F(StackTest, ErrorTextNamesTheCodeAndItsText) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {10061, "Socket Error # 10061\r\nConnection refused."},
        {10054, "Socket Error # 10054\r\nConnection reset by peer."},
        {10035, "Socket Error # 10035\r\nOperation would block. "},
        {10066, "Socket Error # 10066\r\nDirectory not empty"},
        {11001, "Socket Error # 11001\r\nHost not found."},
        {10093, "Socket Error # 10093\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(stack.ErrorText(c.code), c.text) << c.code;
}

// The last part fills all the bytes that the earlier parts leave. In "10.1.258" it covers two
// bytes, and 258 = 1 * 256 + 2 gives 10.1.1.2. The rejected values sit one past each width:
// 4294967296 for four bytes, 16777216 for three, 65536 for two and 256 for one. Class follows the
// number of parts in the short forms, so "10.1.258" has class 2 although it begins with 10, and a
// lone number has kind 2 and class 0.
TEST(ParseDotted, ReadsEveryFormAndRejectsTheRest) {
    const struct {
        const char* text;
        bool valid;
        uint8_t b1, b2, b3, b4;
        int kind, cls;
    } cases[] = {
        {"192.168.0.7", true, 192, 168, 0, 7, 1, 3},
        {"127.1", true, 127, 0, 0, 1, 1, 1},
        {"10.1.258", true, 10, 1, 1, 2, 1, 2},
        {"255", true, 0, 0, 0, 255, 2, 0},
        {"4294967295", true, 255, 255, 255, 255, 2, 0},
        {"1.2.3.", true, 1, 2, 0, 3, 1, 2},
        {"1..2", true, 0, 0, 0, 1, 2, 0},
        {"4294967296", false, 0, 0, 0, 0, 0, 0},
        {"1.2.3.256", false, 0, 0, 0, 0, 0, 0},
        {"1.2.3.4.5", false, 0, 0, 0, 0, 0, 0},
        {"1.16777216", false, 0, 0, 0, 0, 0, 0},
        {"1.2.65536", false, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
        {"relay", false, 0, 0, 0, 0, 0, 0},
        {"-1.2.3.4", false, 0, 0, 0, 0, 0, 0},
        {" 1.2.3.4", false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TIdDottedAddress parsed = TIdStack::ParseDotted(c.text);
        EXPECT_EQ(parsed.Valid, c.valid) << c.text;
        EXPECT_EQ(TIdStack::IsDottedAddress(c.text), c.valid) << c.text;
        EXPECT_EQ(parsed.Kind, c.kind) << c.text;
        // Kind is expected to be 0 after a failed parse, but the class and the bytes are left
        // unchecked.
        if (!c.valid) continue;
        EXPECT_EQ(parsed.Class, c.cls) << c.text;
        const uint8_t expected[4] = {c.b1, c.b2, c.b3, c.b4};
        EXPECT_EQ(std::memcmp(parsed.Bytes, expected, 4), 0) << c.text;
    }
}

// With all four parts written out, the first byte decides the class, unlike in the shorter forms
// of the table above.
TEST(ParseDotted, ClassFollowsTheFirstByte) {
    const struct {
        const char* text;
        int cls;
    } cases[] = {{"10.0.0.1", 1}, {"172.16.0.1", 2}, {"192.168.0.1", 3}, {"224.0.0.1", 4}, {"240.0.0.1", 5}};
    for (const auto& c : cases) EXPECT_EQ(TIdStack::ParseDotted(c.text).Class, c.cls) << c.text;
}

TEST(IsLoopbackAddress, Only127SlashEightAndColonColonOne) {
    const struct {
        const char* text;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},  {"127.255.3.9", true}, {"126.0.0.1", false},      {"128.0.0.1", false},
        {"10.0.0.1", false},  {"::1", true},         {"0:0:0:0:0:0:0:1", true}, {"0::0:1", true},
        {"::", false},        {"1::", false},        {"::2", false},            {"::1:1", false},
        {"::ffff:127.0.0.1", false}, {"1:2:3:4:5:6:7:8:1", false}, {"", false}, {"localhost", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TIdStack::IsLoopbackAddress(c.text), c.loopback) << c.text;
}

// An in_addr holds its bytes in network order, so they can be compared with the parts as written.
// A short form comes back from the round trip with four parts.
TEST_F(StackTest, AddressesConvertBetweenBytesAndText) {
    const ws2::in_addr address = stack.TextToAddress("192.168.0.7");
    const uint8_t bytes[4] = {192, 168, 0, 7};
    EXPECT_EQ(std::memcmp(&address, bytes, 4), 0);
    EXPECT_EQ(stack.AddressToText(address), "192.168.0.7");
    EXPECT_EQ(stack.AddressToText(stack.TextToAddress("127.1")), "127.0.0.1");
    try {
        stack.TextToAddress("1.2.3.256");
        FAIL() << "no exception";
    } catch (const EIdInvalidIPAddress& e) {
        EXPECT_EQ(e.Message(), "1.2.3.256 is not a valid IP address.");
    }
}

// "LocalHost" in mixed case and a dotted address are answered without the resolver, which the
// count of 0 proves. For "relay" the first of the two listed addresses is returned. A null result
// turns into an exception that carries the Winsock code, and the code can still be read from the
// stack afterwards.
TEST_F(StackTest, LookupHostResolvesOnlyNames) {
    SlotReplacement resolver(IdWinSock2::gethostbyname, &FakeResolver);
    // The counter is shared with the other test that uses FakeResolver, so it starts from a known
    // value here.
    lookups = 0;
    EXPECT_EQ(stack.LookupHost("LocalHost"), "127.0.0.1");
    EXPECT_EQ(stack.LookupHost("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(stack.LookupHost("relay"), "10.1.2.3");
    EXPECT_EQ(lookups, 1);
    try {
        stack.LookupHost("nowhere");
        FAIL() << "no exception";
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 11001);
        EXPECT_EQ(e.Message(), "Socket Error # 11001\r\nHost not found.");
    }
    EXPECT_EQ(stack.LastSocketError(), 11001);
}

TEST_F(StackTest, LocalAddressesAreEveryAddressOfTheHostName) {
    // The unary plus turns the captureless lambda into a plain function pointer. The fake ignores
    // the name it is given, so the expected addresses do not depend on what this machine is
    // called.
    SlotReplacement resolver(IdWinSock2::gethostbyname, +[](const char*) { return FakeResolver("relay"); });
    EXPECT_FALSE(stack.LocalHostName().empty());
    EXPECT_EQ(stack.LocalAddressList().Text(), "10.1.2.3\r\n10.1.2.4\r\n");
    EXPECT_EQ(stack.FirstLocalAddress(), "10.1.2.3");
}

// A result that is not an error gives false, even a positive one such as 5. A failed call gives
// true if its code is in the list, and raises with that code if it is not.
TEST_F(StackTest, CheckSocketResultIgnoresOnlyTheGivenCodes) {
    EXPECT_FALSE(stack.CheckSocketResult(0));
    EXPECT_FALSE(stack.CheckSocketResult(5, {10061}));

    TIdSocketHandle handle;
    handle.OpenSocket();
    const int port = testsupport::RefusedPort();
    EXPECT_TRUE(stack.CheckSocketResult(stack.SockConnect(handle.NativeSocket(), Id_PF_INET, port, "127.0.0.1"),
                                        {10058, 10061}));
    // An ignored error is still there for the caller to ask about.
    EXPECT_EQ(stack.LastSocketError(), 10061);

    // The second attempt gets a newly opened socket instead of the one whose connect has just
    // failed.
    handle.OpenSocket();
    try {
        stack.CheckSocketResult(stack.SockConnect(handle.NativeSocket(), Id_PF_INET, port, "127.0.0.1"), {10054});
        FAIL() << "no exception";
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 10061);
        EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
    }
}

// This failure has an exception class and a fixed text of its own, without a socket error number.
TEST_F(StackTest, NewSocketFailureHasItsOwnText) {
    SlotReplacement failing(IdWinSock2::socket, +[](int, int, int) { return ws2::INVALID_SOCKET; });
    try {
        stack.NewSocket(Id_SOCK_STREAM, 0);
        FAIL() << "no exception";
    } catch (const EIdInvalidSocket& e) {
        EXPECT_EQ(e.Message(), "Cannot allocate socket.");
    }
}

// 1500 ms become 1 s and 500 * 1000 = 500000 microseconds, while an infinite wait becomes a null
// pointer.
TEST_F(StackTest, SelectHandsOverSecondsAndMicroseconds) {
    SlotReplacement recording(IdWinSock2::select, &RecordingSelect);
    selectCalls.clear();
    TIdSocketList sockets{5};
    EXPECT_EQ(stack.SockSelect(&sockets, nullptr, nullptr, 1500), 0);
    // The first call has already emptied the list, as nothing was ready, so the read count is
    // checked for the first call alone.
    EXPECT_EQ(stack.SockSelect(&sockets, nullptr, nullptr, IdTimeoutInfinite), 0);
    ASSERT_EQ(selectCalls.size(), 2u);
    EXPECT_TRUE(selectCalls[0].limited);
    EXPECT_EQ(selectCalls[0].limit.tv_sec, 1);
    EXPECT_EQ(selectCalls[0].limit.tv_usec, 500000);
    EXPECT_EQ(selectCalls[0].readCount, 1u);
    EXPECT_FALSE(selectCalls[1].limited);
    EXPECT_TRUE(sockets.empty());  // nothing was ready

    TIdSocketList tooMany;
    // 100 to 164 makes 65 sockets, one more than the 64 a Winsock set holds by default. The error
    // has to come before select is called, hence the empty record below.
    for (int s = 100; s < 165; ++s) tooMany.push_back(s);
    selectCalls.clear();
    try {
        stack.SockSelect(&tooMany, nullptr, nullptr, 0);
        FAIL() << "no exception";
    } catch (const EIdStackSetSizeExceeded& e) {
        EXPECT_EQ(e.Message(), "Set Size Exceeded.");
    }
    EXPECT_TRUE(selectCalls.empty());
}

TEST_F(StackTest, SelectKeepsOnlyTheReadySockets) {
    testsupport::ScriptedServer server(testsupport::ServerScript().Line("hi").Silence(), 2);
    TIdSocketHandle talking, silent;
    talking.OpenSocket();
    silent.OpenSocket();
    // The second connection gets its greeting only once the first has ended,
    // so only the first is readable.
    talking.SetRemote("127.0.0.1", server.Port());
    silent.SetRemote("127.0.0.1", server.Port());
    ASSERT_EQ(talking.ConnectPeer(), 0);
    ASSERT_EQ(silent.ConnectPeer(), 0);
    // The silent socket is listed first, so the expected result can come only from filtering and
    // not from cutting the list after one entry.
    TIdSocketList sockets{silent.NativeSocket(), talking.NativeSocket()};
    EXPECT_EQ(stack.SockSelect(&sockets, nullptr, nullptr, 5000), 1);
    EXPECT_EQ(sockets, TIdSocketList{talking.NativeSocket()});
}

// A service name that is a number stands for itself, while "smtp" is looked up. In the list for a
// port, the service's main name comes first.
TEST_F(StackTest, ServicesByNameAndPort) {
    EXPECT_EQ(stack.ServiceByName("smtp"), 25);
    EXPECT_EQ(stack.ServiceByName("587"), 587);
    try {
        stack.ServiceByName("no-such-service");
        FAIL() << "no exception";
    } catch (const EIdInvalidServiceName& e) {
        EXPECT_EQ(e.Message(), "no-such-service is not a valid service.");
    }
    EXPECT_EQ(stack.ServiceByPort(25)->IndexOf("smtp"), 0);
}
