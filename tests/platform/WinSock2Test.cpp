// Our Winsock library over POSIX sockets: Winsock's results and codes on
// real loopback sockets, the safe forms (no SIGPIPE, select on poll), the
// resolver's codes, and the library loader that serves it by name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/LibraryLoader.h"
#include "platform/WinSock2.h"

using namespace platform;
using namespace platform::ws2;

namespace {

// Each test runs between its own WSAStartup and WSACleanup. Sockets listed in opened_ are closed
// at the end, while the library is still started; a test that closes one itself must take it off
// the list.
class WinSock2 : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(WINSOCK_VERSION, &data), 0);
        EXPECT_EQ(data.wVersion, WINSOCK_VERSION);
    }
    void TearDown() override {
        for (SOCKET s : opened_) closesocket(s);
        WSACleanup();
    }

    // Uses EXPECT because the fatal ASSERT macros work only in functions that return void. Connect
    // hands its sockets out through references for the same reason.
    SOCKET Open() {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_NE(s, INVALID_SOCKET);
        opened_.push_back(s);
        return s;
    }

    // Takes the port in host order. Port 0 lets the system choose a free one at bind.
    static sockaddr_in Loopback(u_short port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
        return address;
    }

    // Tells which port the system chose after a bind to port 0.
    static u_short PortOf(SOCKET s) {
        sockaddr_in address{};
        int length = sizeof address;
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
        return ntohs(address.sin_port);
    }

    // A listener on 127.0.0.1 and a client connected to it; the server side
    // of the connection is accepted.
    void Connect(SOCKET& client, SOCKET& server) {
        const SOCKET listener = Open();
        const sockaddr_in any = Loopback(0);
        ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
        ASSERT_EQ(listen(listener, 4), 0);
        client = Open();
        // The listener's port is known only after its bind, so the target address cannot be built
        // earlier.
        const sockaddr_in target = Loopback(PortOf(listener));
        // The system completes the handshake from the listen queue, so connect returns before
        // accept is called and one thread can play both sides.
        ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
        sockaddr_in peer{};
        int length = sizeof peer;
        server = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
        ASSERT_NE(server, INVALID_SOCKET);
        // The server goes in last; PeerResetGivesCodesAndNeverKillsTheProcess relies on that when
        // it takes it off with pop_back.
        opened_.push_back(server);
        EXPECT_EQ(peer.sin_family, AF_INET);
        EXPECT_EQ(ntohs(peer.sin_port), PortOf(client));
    }

    std::vector<SOCKET> opened_;
};

}  // namespace

TEST_F(WinSock2, MovesBytesOverLoopback) {
    SOCKET client, server;
    Connect(client, server);
    ASSERT_EQ(send(client, "hello", 5, 0), 5);
    // Zeroed and larger than the message, so the five received bytes are followed by a terminator
    // for the string comparison.
    char buffer[16] = {};
    ASSERT_EQ(recv(server, buffer, sizeof buffer, 0), 5);
    EXPECT_STREQ(buffer, "hello");

    sockaddr_in peer{};
    int length = sizeof peer;
    ASSERT_EQ(getpeername(server, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");

    // An orderly close reads as 0 bytes.
    ASSERT_EQ(shutdown(client, SD_SEND), 0);
    EXPECT_EQ(recv(server, buffer, sizeof buffer, 0), 0);
}

TEST_F(WinSock2, RefusedConnectAnswersMinusOneWithItsCode) {
    // A bound socket that does not listen refuses connections.
    const SOCKET closedPort = Open();
    const sockaddr_in any = Loopback(0);
    // The socket keeps the port taken, so no other program can start listening there while the
    // test connects.
    ASSERT_EQ(bind(closedPort, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    const SOCKET client = Open();
    const sockaddr_in target = Loopback(PortOf(closedPort));
    EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&target), sizeof target), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);

    // A second bind to the same port is "address in use".
    const SOCKET other = Open();
    // target still names the port that closedPort holds.
    EXPECT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&target), sizeof target), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
}

TEST_F(WinSock2, PeerResetGivesCodesAndNeverKillsTheProcess) {
    SOCKET client, server;
    Connect(client, server);
    // The server resets the connection (linger 0, then close).
    const linger abortive{1, 0};
    // Linger switched on with zero seconds makes the close send a reset instead of an orderly end.
    ASSERT_EQ(setsockopt(server, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive), 0);
    closesocket(server);
    // Taken off the list because the number may be given to a new descriptor, which teardown would
    // then close by mistake.
    opened_.pop_back();

    char buffer[8];
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    // Sends on the dead connection fail with a code; without MSG_NOSIGNAL the
    // second one would end the test program with SIGPIPE.
    const std::string block(4096, 'x');
    int result = 0;
    // The recv above has already collected the reset code, so the failing send reports
    // WSAESHUTDOWN instead. The loop stops at the first failure and allows four tries.
    for (int i = 0; i < 4 && result != SOCKET_ERROR; ++i) result = send(client, block.data(), 4096, 0);
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
}

TEST_F(WinSock2, SelectServesDescriptorsBeyondAnyFixedSetSize) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    constexpr int high = 1500;  // beyond the 1024 descriptors a POSIX fd_set can hold
    // The soft limit can be raised only up to the hard one without privileges, so a low hard limit
    // skips the test.
    if (limit.rlim_max <= high) GTEST_SKIP() << "the descriptor limit is too low";
    if (limit.rlim_cur <= high) {
        // Descriptor numbers end one below the limit, so 1501 is the least that admits 1500.
        limit.rlim_cur = high + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    SOCKET client, server;
    Connect(client, server);
    // The copy refers to the same connection as server, so bytes sent by client can be read at
    // descriptor 1500.
    ASSERT_EQ(dup2(server, high), high);
    opened_.push_back(high);

    ws2::fd_set readable;
    FdZero(&readable);
    FdSet(high, &readable);
    ws2::timeval brief{0, 20000};
    // Nothing has been sent, so the 20 ms run out; the answer is 0 and the set comes back empty.
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &brief), 0);
    EXPECT_EQ(readable.fd_count, 0u);

    ASSERT_EQ(send(client, "x", 1, 0), 1);
    // select overwrites the set with its answer, so it must be filled again before each call.
    FdZero(&readable);
    FdSet(client, &readable);  // not readable: stays out of the answer
    FdSet(high, &readable);
    ws2::timeval wait{5, 0};
    // Winsock ignores the first argument, so 0 serves even for descriptor 1500.
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
    ASSERT_EQ(readable.fd_count, 1u);
    EXPECT_EQ(readable.fd_array[0], high);
}

TEST_F(WinSock2, SelectReportsAClosedDescriptorAsNotASocket) {
    const SOCKET s = Open();
    closesocket(s);
    opened_.pop_back();
    ws2::fd_set readable;
    FdZero(&readable);
    FdSet(s, &readable);
    ws2::timeval none{0, 0};
    // With a zero timeout select does not wait; the closed descriptor fails the whole call instead
    // of being left out of the answer.
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &none), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(WinSock2Sets, HoldAtMostSixtyFourSockets) {
    ws2::fd_set set;
    FdZero(&set);
    // These are plain numbers, not open sockets. 100 to 164 makes 65 of them; 64 fit, so 163 is
    // the last one in and 164 is dropped without an error.
    for (SOCKET s = 100; s < 165; ++s) FdSet(s, &set);
    FdSet(100, &set);  // already in: not added twice
    EXPECT_EQ(set.fd_count, FdSetSize);
    EXPECT_TRUE(FdIsSet(163, &set));
    EXPECT_FALSE(FdIsSet(164, &set));
    FdClr(100, &set);
    EXPECT_EQ(set.fd_count, FdSetSize - 1);
    EXPECT_FALSE(FdIsSet(100, &set));
}

TEST(WinSock2Start, CallsBeforeStartupFailWithNotInitialised) {
    // Startups are counted, so cleanup is repeated until it fails, whatever earlier tests left
    // behind.
    while (WSACleanup() == 0) {
    }
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSADATA data;
    // The low byte of a version word is the major number, so 0x0001 asks for 1.0, which is
    // refused.
    EXPECT_EQ(WSAStartup(0x0001, &data), WSAVERNOTSUPPORTED);
    // The byte-order helpers need no start.
    EXPECT_EQ(htons(0x1234), 0x3412);
    EXPECT_EQ(htonl(0x01020304u), 0x04030201u);
}

TEST_F(WinSock2, ResolverAnswersIPv4AndWinsockCodes) {
    hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    ASSERT_NE(local->h_addr_list[0], nullptr);
    EXPECT_EQ(local->h_length, 4);
    in_addr first;
    // The list holds raw address bytes in network order behind char pointers, so they are copied
    // into an in_addr rather than read through a cast.
    std::memcpy(&first, local->h_addr_list[0], 4);
    EXPECT_STREQ(inet_ntoa(first), "127.0.0.1");

    hostent* dotted = gethostbyname("127.0.0.9");
    ASSERT_NE(dotted, nullptr);
    std::memcpy(&first, dotted->h_addr_list[0], 4);
    EXPECT_STREQ(inet_ntoa(first), "127.0.0.9");

    // An empty name is no host; the resolver answers at once.
    EXPECT_EQ(gethostbyname(""), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

    char name[256] = {};
    EXPECT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
}

TEST_F(WinSock2, OptionsUseWinsockNumbers) {
    const SOCKET s = Open();
    const int on = 1;
    // Winsock's option numbers differ from the system's for some levels and options, so the
    // library has to translate them.
    ASSERT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on), 0);
    int value = 0;
    int length = sizeof value;
    ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&value), &length), 0);
    // A switched-on flag is only expected to be nonzero, not exactly 1.
    EXPECT_NE(value, 0);
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_EQ(value, SOCK_STREAM);
    // An unknown number must fail with a code and not be passed on as some other option.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&on), sizeof on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
}

TEST(LibraryLoader, ServesLibrariesByNameWhateverTheCase) {
    HMODULE library = LoadLibraryA("ws2_32.dll");
    ASSERT_NE(library, nullptr);
    // The lookup must give the very function that direct callers use.
    EXPECT_EQ(GetProcAddress(library, "socket"), reinterpret_cast<FARPROC>(&ws2::socket));
    EXPECT_EQ(GetProcAddress(library, "WSARecvEx"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    const int loads = LibraryLoadCount("WS2_32.DLL");
    EXPECT_GE(loads, 1);
    EXPECT_TRUE(FreeLibrary(library));
    // Compared with the earlier count, not with 0, because other holders may keep the library
    // loaded.
    EXPECT_EQ(LibraryLoadCount("WS2_32.DLL"), loads - 1);

    EXPECT_EQ(LoadLibraryA("NOSUCH.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(SysErrorMessage(ERROR_MOD_NOT_FOUND), "The specified module could not be found.");
}

TEST(LibraryLoader, TestsCanRegisterLibrariesThatFailOrExport) {
    // The number given here is what GetLastError returns after the failed load.
    RegisterFailingLibrary("Broken.dll", 193);
    EXPECT_EQ(LoadLibraryA("BROKEN.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), 193u);

    // Static, so the lambda can use it without a capture; only a lambda without captures converts
    // to a plain function pointer.
    static int calls = 0;
    static void (*probe)() = [] { ++calls; };
    // Replaces the failing entry, since names are matched without regard to case.
    RegisterLibrary("broken.dll", {{"Probe", probe}});
    HMODULE library = LoadLibraryA("Broken.DLL");
    ASSERT_NE(library, nullptr);
    GetProcAddress(library, "Probe")();
    EXPECT_EQ(calls, 1);
    // Undoes the registration for later loads only: the name fails to load again below, while the
    // handle in hand still finds Probe.
    RestoreLibrary("BROKEN.DLL");
    // A handle loaded before stays valid until freed.
    EXPECT_NE(GetProcAddress(library, "Probe"), nullptr);
    EXPECT_TRUE(FreeLibrary(library));
    // The single load has been given back, so a second free is refused.
    EXPECT_FALSE(FreeLibrary(library));
    EXPECT_EQ(LoadLibraryA("BROKEN.DLL"), nullptr);
}
