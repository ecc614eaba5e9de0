/*
 * Keeps the count of starts that decides whether the library may be used. WSAStartup checks the
 * version asked for and raises the count, WSACleanup lowers it, and Started is true while it is
 * above zero, so each successful start needs a cleanup of its own.
 */
#include "platform/WinSock2Startup.h"

#include <atomic>
#include <cstring>

#include "platform/WinSock2.h"
#include "platform/WinSock2Errors.h"

namespace platform::ws2 {

namespace {

std::atomic<int> startedCount{0};
// Counts successful starts and, unlike startedCount, is not lowered by WSACleanup.
std::atomic<int> startupCalls{0};

}  // namespace

bool Started() {
    if (startedCount.load() > 0) return true;
    WSASetLastError(WSANOTINITIALISED);
    return false;
}

int WSAStartup(WORD versionRequested, WSADATA* data) {
    // The major version is in the low byte: 0x0101 is 1.1, and 0x0002 is 2.0.
    const int major = versionRequested & 0xff;
    const int minor = (versionRequested >> 8) & 0xff;
    // Failures are returned directly and not recorded as the last error.
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    if (!data) return WSAEFAULT;
    std::memset(data, 0, sizeof *data);
    data->wVersion = major >= 2 ? WINSOCK_VERSION : versionRequested;
    data->wHighVersion = WINSOCK_VERSION;
    std::strcpy(data->szDescription, "Sockets over POSIX");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    startedCount.fetch_add(1);
    startupCalls.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int count = startedCount.load();
    // A failed exchange reloads count, so the test for zero is repeated and racing cleanups cannot
    // push it below zero.
    while (count > 0 && !startedCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) return Fail(WSANOTINITIALISED);
    return 0;
}

int StartupCount() { return startupCalls.load(); }

}  // namespace platform::ws2
