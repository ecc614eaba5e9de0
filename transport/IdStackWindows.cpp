/*
 * Carries out the socket stack's operations over the Winsock 2 binding and starts and stops that
 * library for the process. The first stack constructed calls WSAStartup and sets stackStarted;
 * later ones find the flag set and do nothing. Addresses go in through MakeAddress and come back
 * through DecodeAddress, so callers deal in dotted text and host-order ports while Winsock sees
 * network order. Most socket calls hand back Winsock's result for the caller to check, whereas the
 * lookups of hosts and socket names raise through CheckSocketResult.
 */
#include "transport/IdStackWindows.h"

#include <atomic>
#include <cstring>

#include "platform/SysUtils.h"
#include "transport/IdResourceStrings.h"
#include "transport/IdWinSock2.h"

using namespace platform;
namespace w = IdWinSock2;

namespace {

// Shared by all stacks: set after a successful WSAStartup, and cleared by the finalization so that
// the cleanup runs once.
std::atomic<bool> stackStarted{false};

constexpr int HostNameBufferSize = 250;

// Cleans the library up once and releases it when the process ends.
struct TStackFinalization {
    ~TStackFinalization() {
        // An exception leaving a destructor would terminate the program, so one from the cleanup
        // call is swallowed here.
        try {
            if (stackStarted.exchange(false)) w::WSACleanup();
        } catch (const Exception&) {
            // The library is gone already; nothing is left to clean up.
        }
        // Has to come after WSACleanup, which needs the library still loaded.
        w::FreeWinSock();
    }
};

const char* ToChars(const void* buffer) { return static_cast<const char*>(buffer); }
char* ToChars(void* buffer) { return static_cast<char*>(buffer); }

}  // namespace

// This member of the base class is defined here so that the base's own source need not know
// TIdStackWindows.
std::unique_ptr<TIdStack> TIdStack::CreateStack() { return std::make_unique<TIdStackWindows>(); }

TIdStackWindows::TIdStackWindows() {
    if (stackStarted.load()) return;
    ws2::WSADATA data;
    // WSAStartup returns its error code directly instead of leaving it for WSAGetLastError, hence
    // no CheckSocketResult. After a failure the flag stays false, and the next stack constructed
    // tries again.
    if (w::WSAStartup(ws2::WINSOCK_VERSION, &data) != 0) throw EIdStackInitializationFailed(RSStackInitializationFailed);
    // Made after the library was loaded, so it is destroyed before the loader.
    static TStackFinalization finalization;
    stackStarted.store(true);
}

bool TIdStackWindows::StackStarted() { return stackStarted.load(); }

// The list is cleared before the lookup, so a failed lookup leaves it empty rather than holding
// old addresses.
void TIdStackWindows::FillLocalAddresses() {
    if (!localAddresses_) localAddresses_ = std::make_unique<TStringList>();
    localAddresses_->Clear();
    const std::string name = LocalHostName();
    ws2::hostent* host = w::gethostbyname(name.c_str());
    // This call raises for a null host, so the loop below can rely on the pointer.
    if (!host) CheckSocketResult(Id_SOCKET_ERROR);
    // The list ends with a null pointer. Each entry points to raw address bytes in memory owned by
    // Winsock, so they are copied out at once.
    for (char** entry = host->h_addr_list; entry && *entry; ++entry) {
        ws2::in_addr address;
        std::memcpy(&address, *entry, sizeof address);
        localAddresses_->Add(AddressToText(address));
    }
}

// Looks the addresses up anew through LocalAddressList; a host without addresses gives an empty
// string.
std::string TIdStackWindows::FirstLocalAddress() {
    TStrings& list = LocalAddressList();
    return list.Count() > 0 ? list.Get(0) : std::string();
}

// Every call refills the one list the stack owns, so a reference kept from an earlier call sees
// its contents change.
TStrings& TIdStackWindows::LocalAddressList() {
    if (!localAddresses_) localAddresses_ = std::make_unique<TStringList>();
    FillLocalAddresses();
    return *localAddresses_;
}

// ip must be a dotted address, since no name is looked up here. An empty one means any local
// address if emptyIsAny is set; otherwise TextToAddress raises EIdInvalidIPAddress.
ws2::sockaddr_in TIdStackWindows::MakeAddress(int family, int port, const std::string& ip, bool emptyIsAny) {
    ws2::sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = static_cast<short>(family);
    address.sin_port = HostToNet16(static_cast<uint16_t>(port));
    if (emptyIsAny && ip.empty())
        address.sin_addr.S_un.S_addr = ws2::INADDR_ANY;
    else
        address.sin_addr = TextToAddress(ip);
    return address;
}

void TIdStackWindows::DecodeAddress(const ws2::sockaddr_in& address, std::string& ip, int& port) {
    ip = AddressToText(address.sin_addr);
    port = NetToHost16(address.sin_port);
}

TIdStackSocketHandle TIdStackWindows::SockAccept(TIdStackSocketHandle socket, std::string& ip, int& port) {
    ws2::sockaddr_in address;
    // Zeroed so that DecodeAddress has defined bytes to read even if accept fails; the caller must
    // test the returned handle before using ip and port.
    std::memset(&address, 0, sizeof address);
    int length = sizeof address;
    const TIdStackSocketHandle result = w::accept(socket, reinterpret_cast<ws2::sockaddr*>(&address), &length);
    DecodeAddress(address, ip, port);
    return result;
}

// Empty ip binds to all local addresses, and port 0 lets the system choose a port, which
// SockLocalName can then report.
int TIdStackWindows::SockBind(TIdStackSocketHandle socket, int family, int port, const std::string& ip) {
    const ws2::sockaddr_in address = MakeAddress(family, port, ip, true);
    return w::bind(socket, reinterpret_cast<const ws2::sockaddr*>(&address), sizeof address);
}

int TIdStackWindows::SockClose(TIdStackSocketHandle socket) { return w::closesocket(socket); }

// Unlike SockBind it needs a real address: an empty ip raises before connect is called.
int TIdStackWindows::SockConnect(TIdStackSocketHandle socket, int family, int port, const std::string& ip) {
    const ws2::sockaddr_in address = MakeAddress(family, port, ip, false);
    return w::connect(socket, reinterpret_cast<const ws2::sockaddr*>(&address), sizeof address);
}

std::string TIdStackWindows::HostByName(const std::string& name) {
    ws2::hostent* host = w::gethostbyname(name.c_str());
    // Covers a host without any address as well as a failed lookup; either way this raises, so the
    // copy below has an entry to read.
    if (!host || !host->h_addr_list || !host->h_addr_list[0]) CheckSocketResult(Id_SOCKET_ERROR);
    ws2::in_addr address;
    // Only the first address of the host is used, even if the lookup found several.
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    return AddressToText(address);
}

std::string TIdStackWindows::LocalHostName() {
    // One byte longer than the size passed on and zeroed, so the name is terminated in any case.
    char buffer[HostNameBufferSize + 1] = {};
    w::gethostname(buffer, HostNameBufferSize);  // a failure leaves the name empty
    return std::string(buffer);
}

std::string TIdStackWindows::HostByAddress(const std::string& address) {
    // inet_addr answers in network order, the form gethostbyaddr expects, so the four bytes are
    // passed on without conversion.
    const ws2::u_long binary = w::inet_addr(address.c_str());
    ws2::hostent* host = w::gethostbyaddr(reinterpret_cast<const char*>(&binary), 4, ws2::AF_INET);
    if (!host) CheckSocketResult(Id_SOCKET_ERROR);
    return host->h_name;
}

// The services database is asked first, for any protocol, and its port comes in network order. A
// name it does not know may still be a number: "8080" gives 8080, other text raises
// EIdInvalidServiceName.
int TIdStackWindows::ServiceByName(const std::string& name) {
    if (ws2::servent* service = w::getservbyname(name.c_str(), nullptr))
        return NetToHost16(static_cast<uint16_t>(service->s_port));
    int port = 0;
    if (!TryStrToInt(name, port)) throw EIdInvalidServiceName(Format(RSInvalidServiceName, name.c_str()));
    return port;
}

std::unique_ptr<TStringList> TIdStackWindows::ServiceByPort(int port) {
    auto names = std::make_unique<TStringList>();
    // getservbyport wants the port in network order. An unknown port is not an error and leaves
    // the list empty.
    ws2::servent* service = w::getservbyport(HostToNet16(static_cast<uint16_t>(port)), nullptr);
    if (service) {
        names->Add(service->s_name);
        for (char** alias = service->s_aliases; alias && *alias; ++alias) names->Add(*alias);
    }
    return names;
}

uint16_t TIdStackWindows::HostToNet16(uint16_t value) { return w::htons(value); }

int TIdStackWindows::SockListen(TIdStackSocketHandle socket, int backlog) { return w::listen(socket, backlog); }

uint16_t TIdStackWindows::NetToHost16(uint16_t value) { return w::ntohs(value); }

uint32_t TIdStackWindows::HostToNet32(uint32_t value) { return w::htonl(value); }

uint32_t TIdStackWindows::NetToHost32(uint32_t value) { return w::ntohl(value); }

int TIdStackWindows::SockReceive(TIdStackSocketHandle socket, void* buffer, int length, int flags) {
    return w::recv(socket, ToChars(buffer), length, flags);
}

int TIdStackWindows::SockReceiveFrom(TIdStackSocketHandle socket, void* buffer, int length, int flags,
                                     std::string& ip, int& port) {
    ws2::sockaddr_in address;
    // Zeroed for the same reason as in SockAccept: the sender's address is decoded whatever
    // recvfrom answers.
    std::memset(&address, 0, sizeof address);
    int addressLength = sizeof address;
    const int result = w::recvfrom(socket, ToChars(buffer), length, flags,
                                   reinterpret_cast<ws2::sockaddr*>(&address), &addressLength);
    DecodeAddress(address, ip, port);
    return result;
}

// A list's index is also the index of its set, from filling through to reading back. The lists are
// overwritten even on a time-out, so a caller that waits repeatedly must fill them again each
// time.
int TIdStackWindows::SockSelect(TIdSocketList* readList, TIdSocketList* writeList, TIdSocketList* exceptList,
                                int timeout) {
    ws2::fd_set sets[3];
    TIdSocketList* lists[3] = {readList, writeList, exceptList};
    ws2::fd_set* given[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        if (!lists[i]) continue;
        // The set holds a fixed array of sockets. This raises before any list has been changed.
        if (lists[i]->size() > ws2::FdSetSize) throw EIdStackSetSizeExceeded(RSSetSizeExceeded);
        ws2::FdZero(&sets[i]);
        for (TIdStackSocketHandle socket : *lists[i]) ws2::FdSet(socket, &sets[i]);
        given[i] = &sets[i];
    }

    ws2::timeval limit;
    ws2::timeval* limitGiven = nullptr;
    // A null limit makes select wait without end. Otherwise the milliseconds are split: 2500 gives
    // 2 s and 500000 microseconds, and 0 only polls.
    if (timeout != IdTimeoutInfinite) {
        limit.tv_sec = timeout / 1000;
        limit.tv_usec = (timeout % 1000) * 1000;
        limitGiven = &limit;
    }
    // Winsock ignores the first argument; it exists for compatibility with Berkeley sockets.
    const int result = w::select(0, given[0], given[1], given[2], limitGiven);

    for (int i = 0; i < 3; ++i) {
        if (!lists[i]) continue;
        // select leaves just the ready sockets in each set. Winsock keeps them as a counted array,
        // not a bit mask, so they can be copied straight back.
        lists[i]->assign(sets[i].fd_array, sets[i].fd_array + sets[i].fd_count);
    }
    return result;
}

int TIdStackWindows::SockSend(TIdStackSocketHandle socket, const void* buffer, int length, int flags) {
    return w::send(socket, ToChars(buffer), length, flags);
}

int TIdStackWindows::SockSendTo(TIdStackSocketHandle socket, const void* buffer, int length, int flags,
                                const std::string& ip, int port) {
    const ws2::sockaddr_in address = MakeAddress(ws2::AF_INET, port, ip, false);
    return w::sendto(socket, ToChars(buffer), length, flags, reinterpret_cast<const ws2::sockaddr*>(&address),
                     sizeof address);
}

int TIdStackWindows::SockSetOption(TIdStackSocketHandle socket, int level, int option, const void* value,
                                   int length) {
    return w::setsockopt(socket, level, option, ToChars(value), length);
}

TIdStackSocketHandle TIdStackWindows::SockCreate(int family, int type, int protocol) {
    return w::socket(family, type, protocol);
}

int TIdStackWindows::SockShutdown(TIdStackSocketHandle socket, int how) { return w::shutdown(socket, how); }

// The resolver's code has no row in the base class's table, so it gets its text here.
// RaiseSocketFailure reaches this through the virtual call.
std::string TIdStackWindows::ErrorText(int code) {
    if (code == ws2::WSAHOST_NOT_FOUND) return Format(RSStackError, code, RSStackHOST_NOT_FOUND);
    return TIdStack::ErrorText(code);
}

int TIdStackWindows::OsLastError() { return w::WSAGetLastError(); }

void TIdStackWindows::SockPeerName(TIdStackSocketHandle socket, int& family, std::string& ip, int& port) {
    ws2::sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    int length = sizeof address;
    // Raises on failure before the outputs are written, so family, ip and port keep their old
    // values.
    CheckSocketResult(w::getpeername(socket, reinterpret_cast<ws2::sockaddr*>(&address), &length));
    family = address.sin_family;
    DecodeAddress(address, ip, port);
}

void TIdStackWindows::SockLocalName(TIdStackSocketHandle socket, int& family, std::string& ip, int& port) {
    ws2::sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    int length = sizeof address;
    CheckSocketResult(w::getsockname(socket, reinterpret_cast<ws2::sockaddr*>(&address), &length));
    family = address.sin_family;
    DecodeAddress(address, ip, port);
}

// length is read and written: the size of the buffer going in, the size of the option's value
// coming out.
int TIdStackWindows::SockGetOption(TIdStackSocketHandle socket, int level, int option, void* value, int& length) {
    return w::getsockopt(socket, level, option, ToChars(value), &length);
}

int TIdStackWindows::SockIoctl(TIdStackSocketHandle socket, long command, uint32_t& value) {
    // Winsock wants a pointer to u_long, a different type from uint32_t even at the same size, so
    // the answer passes through a local.
    ws2::u_long answer = 0;
    const int result = w::ioctlsocket(socket, command, &answer);
    value = answer;
    return result;
}

std::string TIdStackWindows::AddressToText(const ws2::in_addr& address) {
    const auto& b = address.S_un.S_un_b;
    return Format("%u.%u.%u.%u", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
}

// Takes the short forms ParseDotted knows, so "10.1" is 10.0.0.1.
ws2::in_addr TIdStackWindows::TextToAddress(const std::string& text) {
    const TIdDottedAddress parsed = ParseDotted(text);
    if (!parsed.Valid) throw EIdInvalidIPAddress(Format(RSStackInvalidIP, text.c_str()));
    ws2::in_addr address;
    // Bytes is in network order already, as in_addr requires, so the bytes are copied without
    // swapping.
    std::memcpy(&address, parsed.Bytes, sizeof address);
    return address;
}
