// One socket with its binding: connecting on loopback, the binding rules
// and their errors, options, and closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/ScriptedServer.h"
#include "transport/IdComponent.h"
#include "transport/IdException.h"
#include "transport/IdSocketHandle.h"

namespace {

// The handles reach the socket functions through SharedStack, which exists while a component does.
// As a fixture member, keeper is there before the test body opens a handle and outlives the
// handles that are local to it.
struct SocketHandle : ::testing::Test {
    TIdComponent keeper;  // keeps SharedStack alive

    // A socket bound to a free loopback port (and kept, so the port stays in use).
    std::unique_ptr<TIdSocketHandle> Occupy() {
        // The address is set but the port stays 0, so the system picks a free port at the bind,
        // and Port() gives the number picked. The caller has to hold on to the returned handle,
        // since destroying it releases the port.
        auto handle = std::make_unique<TIdSocketHandle>();
        handle->OpenSocket();
        handle->SetIP("127.0.0.1");
        handle->BindLocal();
        return handle;
    }

    // A loopback port that was free a moment ago.
    int FreePort() { return Occupy()->Port(); }

    // An exception of another class is not caught here and fails the test, so the class is checked
    // together with the text.
    template <typename Error>
    std::string BindFailure(TIdSocketHandle& handle) {
        try {
            handle.BindLocal();
        } catch (const Error& e) {
            return e.Message();
        }
        return "no exception";
    }
};

}  // namespace

TEST_F(SocketHandle, ConnectsAndLearnsBothEnds) {
    testsupport::ScriptedServer server(testsupport::ServerScript().Line("220 ready").ReadLine());
    TIdSocketHandle handle;
    handle.OpenSocket();
    EXPECT_TRUE(handle.HasSocket());
    handle.BindLocal();  // any address, any port: nothing to bind, the connect picks them
    EXPECT_EQ(handle.Port(), 0);
    handle.SetRemote("127.0.0.1", server.Port());
    // A result of 0 means success. The handle then reads both ends back from the socket, which is
    // how the local port, 0 until now, gets its value.
    ASSERT_EQ(handle.ConnectPeer(), 0);
    EXPECT_EQ(handle.RemoteIP(), "127.0.0.1");
    EXPECT_EQ(handle.RemotePort(), server.Port());
    EXPECT_EQ(handle.IP(), "127.0.0.1");
    EXPECT_NE(handle.Port(), 0);

    ASSERT_TRUE(handle.WaitReadable(5000));
    char buffer[32] = {};
    // "220 ready" is 9 characters, plus CR and LF 11. One byte of the zeroed buffer is held back,
    // so the text stays terminated for the comparison below.
    EXPECT_EQ(handle.ReceiveInto(buffer, sizeof buffer - 1), 11);
    EXPECT_STREQ(buffer, "220 ready\r\n");
    EXPECT_EQ(handle.SendFrom("QUIT\r\n", 6), 6);
    handle.ShutAndClose();
    EXPECT_EQ(server.Transcript(), "QUIT\r\n");
}

TEST_F(SocketHandle, BindingRulesAndTheirErrors) {
    auto used = Occupy();
    const int usedPort = used->Port();

    // The same handle goes through all the failures, so a failed bind must leave its socket open
    // for the next attempt.
    TIdSocketHandle handle;
    handle.OpenSocket();
    // The bounds are compared before a port is tried: 5000 is above 4000, so the range is empty.
    handle.SetClientPortMin(5000);
    handle.SetClientPortMax(4000);
    EXPECT_EQ(BindFailure<EIdInvalidPortRange>(handle), "Invalid Port Range (5000 - 4000)");

    // A range with a single port, which is occupied. The search runs out of candidates and reports
    // the range, not the one failed bind.
    handle.SetClientPortMin(usedPort);
    handle.SetClientPortMax(usedPort);
    EXPECT_EQ(BindFailure<EIdCanNotBindPortInRange>(handle),
              "Can not bind in port range (" + std::to_string(usedPort) + " - " + std::to_string(usedPort) + ")");

    // With Port set, the range is not looked at.
    handle.SetClientPortMin(5000);
    handle.SetClientPortMax(4000);
    handle.SetIP("127.0.0.1");
    handle.SetPort(usedPort);
    // If the range were still consulted, its reversed bounds would bring back the first error. The
    // bind error shows that a set port takes precedence.
    EXPECT_EQ(BindFailure<EIdCouldNotBindSocket>(handle),
              "Could not bind socket. Address and port are already in use.");

    // 256 does not fit an address part, which ends at 255. The port is still the occupied one, so
    // getting this error shows that the address is checked before the bind.
    handle.SetIP("1.2.3.256");
    EXPECT_EQ(BindFailure<EIdInvalidIPAddress>(handle), "1.2.3.256 is not a valid IP address.");
}

TEST_F(SocketHandle, ARangeBindsFromItsTopDown) {
    const int freePort = FreePort();
    TIdSocketHandle handle;
    handle.OpenSocket();
    handle.SetIP("127.0.0.1");
    // Equal bounds leave one candidate, so both ends belong to the range, and the port bound is
    // stored in the handle.
    handle.SetClientPortMin(freePort);
    handle.SetClientPortMax(freePort);
    handle.BindLocal();
    EXPECT_EQ(handle.Port(), freePort);
}

TEST_F(SocketHandle, SetsOptionsAndReportsFailures) {
    TIdSocketHandle handle;
    handle.OpenSocket();
    handle.SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, 1);
    int value = 0;
    int length = sizeof value;
    ASSERT_EQ(SharedStack->SockGetOption(handle.NativeSocket(), Id_IPPROTO_TCP, Id_TCP_NODELAY, &value, length), 0);
    // Tested against 0 rather than 1, because a switch that is on may be read back as some other
    // non-zero value.
    EXPECT_NE(value, 0);
    try {
        // The socket library does not know this option number and answers 10042, WSAENOPROTOOPT,
        // which the exception must carry unchanged.
        handle.SetOption(Id_SOL_SOCKET, 0x7777, 1);
        FAIL() << "no exception";
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 10042);
    }
}

TEST_F(SocketHandle, ClosingAndForgetting) {
    TIdSocketHandle handle;
    handle.OpenSocket();
    handle.SetIP("127.0.0.1");
    handle.SetPort(0);
    handle.SetRemote("127.0.0.1", 25);
    handle.ShutAndClose();
    EXPECT_FALSE(handle.HasSocket());
    handle.ShutAndClose();  // nothing left to close
    try {
        // Waiting on a closed handle raises the error for an ended connection. A plain false would
        // look like data that has not arrived yet.
        handle.SelectReadable(0);
        FAIL() << "no exception";
    } catch (const EIdConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }

    // With false the local address survives, so the handle can be opened and bound to it again,
    // while the remote end is wiped. With true the local address goes too.
    handle.ClearBinding(false);
    EXPECT_EQ(handle.NativeSocket(), Id_INVALID_SOCKET);
    EXPECT_EQ(handle.IP(), "127.0.0.1");
    EXPECT_EQ(handle.RemoteIP(), "");
    EXPECT_EQ(handle.RemotePort(), 0);
    handle.ClearBinding(true);
    EXPECT_EQ(handle.IP(), "");
}
