// Our Winsock 2 library over POSIX sockets (see WinSock2.h).
//
// The POSIX headers define several of Winsock's names as macros, so this
// file takes the POSIX values it needs first, under names of its own, and
// removes those macros before it declares the Winsock side.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace posix {
constexpr int afInet = AF_INET;
constexpr int solSocket = SOL_SOCKET;
constexpr int soReuseAddr = SO_REUSEADDR;
constexpr int soKeepAlive = SO_KEEPALIVE;
constexpr int soBroadcast = SO_BROADCAST;
constexpr int soLinger = SO_LINGER;
constexpr int soSndBuf = SO_SNDBUF;
constexpr int soRcvBuf = SO_RCVBUF;
constexpr int soSndTimeo = SO_SNDTIMEO;
constexpr int soRcvTimeo = SO_RCVTIMEO;
constexpr int soError = SO_ERROR;
constexpr int soType = SO_TYPE;
constexpr int tcpNoDelay = TCP_NODELAY;
constexpr int ipprotoTcp = IPPROTO_TCP;
constexpr int msgOob = MSG_OOB;
constexpr int msgPeek = MSG_PEEK;
constexpr int msgNoSignal = MSG_NOSIGNAL;
constexpr unsigned long fionRead = FIONREAD;
using posixSockaddr = ::sockaddr;
using posixSockaddrIn = ::sockaddr_in;
using posixLinger = ::linger;
}  // namespace posix

#undef AF_UNSPEC
#undef AF_INET
#undef PF_INET
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef IPPROTO_IP
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef SOL_SOCKET
#undef SO_REUSEADDR
#undef SO_KEEPALIVE
#undef SO_BROADCAST
#undef SO_LINGER
#undef SO_SNDBUF
#undef SO_RCVBUF
#undef SO_SNDTIMEO
#undef SO_RCVTIMEO
#undef SO_ERROR
#undef SO_TYPE
#undef TCP_NODELAY
#undef MSG_OOB
#undef MSG_PEEK
#undef FIONREAD
#undef FIONBIO
#undef INADDR_ANY
#undef INADDR_NONE
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

#include "platform/WinSock2.h"

namespace platform::ws2 {

namespace {

thread_local int lastError = 0;
std::atomic<int> startedCount{0};
std::atomic<int> startupCalls{0};

int Fail(int code) {
    lastError = code;
    return SOCKET_ERROR;
}

// The Winsock code of an errno value.
int CodeOfErrno(int err) {
    switch (err) {
        case EINTR: return WSAEINTR;
        case EBADF: return WSAEBADF;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
        case EAGAIN: return WSAEWOULDBLOCK;
        case EINPROGRESS: return WSAEINPROGRESS;
        case EALREADY: return WSAEALREADY;
        case ENOTSOCK: return WSAENOTSOCK;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET: return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case EPIPE:
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETOOMANYREFS: return WSAETOOMANYREFS;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case ELOOP: return WSAELOOP;
        case ENAMETOOLONG: return WSAENAMETOOLONG;
        case EHOSTDOWN: return WSAEHOSTDOWN;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        case ENOTEMPTY: return WSAENOTEMPTY;
        default: return WSASYSCALLFAILURE;
    }
}

int FailErrno() { return Fail(CodeOfErrno(errno)); }

// Every call but the byte-order helpers needs a started library.
bool Started() {
    if (startedCount.load() > 0) return true;
    lastError = WSANOTINITIALISED;
    return false;
}

// The resolver's failures as Winsock codes.
int CodeOfResolver(int result) {
    switch (result) {
        case EAI_NONAME: return WSAHOST_NOT_FOUND;
        case EAI_AGAIN: return WSATRY_AGAIN;
#ifdef EAI_NODATA
        case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
        case EAI_MEMORY: return WSAENOBUFS;
        case EAI_SYSTEM: return CodeOfErrno(errno);
        default: return WSANO_RECOVERY;
    }
}

// Converts a Winsock IPv4 address to the POSIX one; false (WSAEFAULT or
// WSAEAFNOSUPPORT recorded) when it is not one.
bool ToPosix(const sockaddr* name, int namelen, posix::posixSockaddrIn& out) {
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
        lastError = WSAEFAULT;
        return false;
    }
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET) {
        lastError = WSAEAFNOSUPPORT;
        return false;
    }
    std::memset(&out, 0, sizeof out);
    out.sin_family = posix::afInet;
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.S_un.S_addr;
    return true;
}

// Writes a POSIX address back as a Winsock one (IPv4 only).
void FromPosix(const posix::posixSockaddrIn& in, sockaddr* name, int* namelen) {
    if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return;
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = in.sin_port;
    out.sin_addr.S_un.S_addr = in.sin_addr.s_addr;
    std::memcpy(name, &out, sizeof out);
    *namelen = sizeof(sockaddr_in);
}

int PosixFlags(int flags) {
    int result = 0;
    if (flags & MSG_OOB) result |= posix::msgOob;
    if (flags & MSG_PEEK) result |= posix::msgPeek;
    return result;
}

// A Winsock option level and name as the POSIX ones; false when unknown.
bool PosixOption(int level, int name, int& posixLevel, int& posixName) {
    if (level == IPPROTO_TCP && name == TCP_NODELAY) {
        posixLevel = posix::ipprotoTcp;
        posixName = posix::tcpNoDelay;
        return true;
    }
    if (level != SOL_SOCKET) return false;
    posixLevel = posix::solSocket;
    switch (name) {
        case SO_REUSEADDR: posixName = posix::soReuseAddr; return true;
        case SO_KEEPALIVE: posixName = posix::soKeepAlive; return true;
        case SO_BROADCAST: posixName = posix::soBroadcast; return true;
        case SO_LINGER: posixName = posix::soLinger; return true;
        case SO_SNDBUF: posixName = posix::soSndBuf; return true;
        case SO_RCVBUF: posixName = posix::soRcvBuf; return true;
        case SO_SNDTIMEO: posixName = posix::soSndTimeo; return true;
        case SO_RCVTIMEO: posixName = posix::soRcvTimeo; return true;
        case SO_ERROR: posixName = posix::soError; return true;
        case SO_TYPE: posixName = posix::soType; return true;
        default: return false;
    }
}

// Storage for the answers of the lookup functions, one per thread, as
// Winsock keeps them: valid until the thread's next lookup.
struct THostStorage {
    std::string name;
    std::vector<std::string> addresses;  // 4 bytes each
    std::vector<char*> addressList;
    char* noAliases[1] = {nullptr};
    hostent entry{};

    hostent* Fill(std::string officialName, std::vector<std::string> found) {
        name = std::move(officialName);
        addresses = std::move(found);
        addressList.clear();
        for (std::string& address : addresses) addressList.push_back(address.data());
        addressList.push_back(nullptr);
        entry.h_name = name.data();
        entry.h_aliases = noAliases;
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addressList.data();
        return &entry;
    }
};

struct TServiceStorage {
    std::string name;
    std::string protocol;
    std::vector<std::string> aliases;
    std::vector<char*> aliasList;
    servent entry{};
};

struct TProtocolStorage {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<char*> aliasList;
    protoent entry{};
};

thread_local THostStorage hostStorage;
thread_local TServiceStorage serviceStorage;
thread_local TProtocolStorage protocolStorage;
thread_local char ntoaBuffer[16];

std::vector<char*> ListOf(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

servent* StoreService(const struct ::servent& found) {
    TServiceStorage& s = serviceStorage;
    s.name = found.s_name ? found.s_name : "";
    s.protocol = found.s_proto ? found.s_proto : "";
    s.aliases.clear();
    for (char** alias = found.s_aliases; alias && *alias; ++alias) s.aliases.emplace_back(*alias);
    s.aliasList = ListOf(s.aliases);
    s.entry.s_name = s.name.data();
    s.entry.s_aliases = s.aliasList.data();
    s.entry.s_port = static_cast<short>(found.s_port);
    s.entry.s_proto = s.protocol.data();
    return &s.entry;
}

protoent* StoreProtocol(const struct ::protoent& found) {
    TProtocolStorage& s = protocolStorage;
    s.name = found.p_name ? found.p_name : "";
    s.aliases.clear();
    for (char** alias = found.p_aliases; alias && *alias; ++alias) s.aliases.emplace_back(*alias);
    s.aliasList = ListOf(s.aliases);
    s.entry.p_name = s.name.data();
    s.entry.p_aliases = s.aliasList.data();
    s.entry.p_proto = static_cast<short>(found.p_proto);
    return &s.entry;
}

// Milliseconds of a Winsock time-out (null = no limit, -1), rounded up.
int TimeoutMs(const timeval* timeout) {
    if (!timeout) return -1;
    const int64_t ms = int64_t{timeout->tv_sec} * 1000 + (int64_t{timeout->tv_usec} + 999) / 1000;
    if (ms < 0) return 0;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}



// Waits up to limit milliseconds (-1: no limit) for events on the polled
// sockets; answers poll's result. A wait that a signal interrupts goes on
// for the time left; it never ends before its limit.
int AwaitEvents(std::vector<pollfd>& polled, int limit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit);
    int wait = limit;
    for (;;) {
        const int ready = ::poll(polled.data(), polled.size(), wait);
        if (ready >= 0 || errno != EINTR) return ready;
        if (limit >= 0) {
            // Rounded up: the wait never ends before its limit.
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            wait = left.count() <= 0 ? 0 : static_cast<int>((left.count() + 999) / 1000);
        }
    }
}

}  // namespace

void FdZero(fd_set* set) {
    if (set) set->fd_count = 0;
}

void FdSet(SOCKET s, fd_set* set) {
    if (!set || FdIsSet(s, set) || set->fd_count >= FdSetSize) return;
    set->fd_array[set->fd_count++] = s;
}

void FdClr(SOCKET s, fd_set* set) {
    if (!set) return;
    SOCKET* end = set->fd_array + set->fd_count;
    SOCKET* kept = std::remove(set->fd_array, end, s);
    set->fd_count = static_cast<u_int>(kept - set->fd_array);
}

bool FdIsSet(SOCKET s, const fd_set* set) {
    if (!set) return false;
    return std::find(set->fd_array, set->fd_array + set->fd_count, s) != set->fd_array + set->fd_count;
}

int __WSAFDIsSet(SOCKET s, fd_set* set) { return FdIsSet(s, set) ? 1 : 0; }

int WSAStartup(WORD versionRequested, WSADATA* data) {
    const int major = versionRequested & 0xff;
    const int minor = (versionRequested >> 8) & 0xff;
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
    while (count > 0 && !startedCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) return Fail(WSANOTINITIALISED);
    return 0;
}

int WSAGetLastError() { return lastError; }

void WSASetLastError(int error) { lastError = error; }

int StartupCount() { return startupCalls.load(); }

SOCKET socket(int af, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    if (af != AF_INET) return Fail(WSAEAFNOSUPPORT);
    int posixType;
    if (type == SOCK_STREAM)
        posixType = ::SOCK_STREAM;
    else if (type == SOCK_DGRAM)
        posixType = ::SOCK_DGRAM;
    else
        return Fail(WSAESOCKTNOSUPPORT);
    const int s = ::socket(posix::afInet, posixType | SOCK_CLOEXEC, protocol);
    if (s < 0) return FailErrno();
    return s;
}

int closesocket(SOCKET s) {
    if (!Started()) return SOCKET_ERROR;
    return ::close(s) < 0 ? FailErrno() : 0;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    if (!Started()) return SOCKET_ERROR;
    posix::posixSockaddrIn address;
    if (!ToPosix(name, namelen, address)) return SOCKET_ERROR;
    return ::bind(s, reinterpret_cast<const posix::posixSockaddr*>(&address), sizeof address) < 0 ? FailErrno()
                                                                                                  : 0;
}

int listen(SOCKET s, int backlog) {
    if (!Started()) return SOCKET_ERROR;
    return ::listen(s, backlog) < 0 ? FailErrno() : 0;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    if (!Started()) return INVALID_SOCKET;
    posix::posixSockaddrIn peer{};
    socklen_t length = sizeof peer;
    int result;
    do {
        result = ::accept4(s, reinterpret_cast<posix::posixSockaddr*>(&peer), &length, SOCK_CLOEXEC);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return FailErrno();
    FromPosix(peer, addr, addrlen);
    return result;
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    if (!Started()) return SOCKET_ERROR;
    posix::posixSockaddrIn address;
    if (!ToPosix(name, namelen, address)) return SOCKET_ERROR;
    return ::connect(s, reinterpret_cast<const posix::posixSockaddr*>(&address), sizeof address) < 0
               ? FailErrno()
               : 0;
}

int shutdown(SOCKET s, int how) {
    if (!Started()) return SOCKET_ERROR;
    int posixHow;
    switch (how) {
        case SD_RECEIVE: posixHow = SHUT_RD; break;
        case SD_SEND: posixHow = SHUT_WR; break;
        case SD_BOTH: posixHow = SHUT_RDWR; break;
        default: return Fail(WSAEINVAL);
    }
    return ::shutdown(s, posixHow) < 0 ? FailErrno() : 0;
}

int send(SOCKET s, const char* buf, int len, int flags) {
    if (!Started()) return SOCKET_ERROR;
    if (len < 0) return Fail(WSAEINVAL);
    ssize_t sent;
    do {
        // A peer that closed gives EPIPE (10058), never the signal.
        sent = ::send(s, buf, static_cast<size_t>(len), PosixFlags(flags) | posix::msgNoSignal);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? FailErrno() : static_cast<int>(sent);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    if (!Started()) return SOCKET_ERROR;
    if (len < 0) return Fail(WSAEINVAL);
    ssize_t received;
    do {
        received = ::recv(s, buf, static_cast<size_t>(len), PosixFlags(flags));
    } while (received < 0 && errno == EINTR);
    return received < 0 ? FailErrno() : static_cast<int>(received);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    if (!Started()) return SOCKET_ERROR;
    if (len < 0) return Fail(WSAEINVAL);
    posix::posixSockaddrIn address;
    if (!ToPosix(to, tolen, address)) return SOCKET_ERROR;
    ssize_t sent;
    do {
        sent = ::sendto(s, buf, static_cast<size_t>(len), PosixFlags(flags) | posix::msgNoSignal,
                        reinterpret_cast<const posix::posixSockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? FailErrno() : static_cast<int>(sent);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    if (!Started()) return SOCKET_ERROR;
    if (len < 0) return Fail(WSAEINVAL);
    posix::posixSockaddrIn peer{};
    socklen_t length = sizeof peer;
    ssize_t received;
    do {
        received = ::recvfrom(s, buf, static_cast<size_t>(len), PosixFlags(flags),
                              reinterpret_cast<posix::posixSockaddr*>(&peer), &length);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return FailErrno();
    FromPosix(peer, from, fromlen);
    return static_cast<int>(received);
}

// Winsock's select over poll: the sets are lists of sockets, so no
// descriptor number is too large for them. nfds is ignored, as in Winsock.
int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    if (!Started()) return SOCKET_ERROR;
    struct TWatch {
        fd_set* set;
        short events;
    };
    const TWatch watches[3] = {{readfds, POLLIN}, {writefds, POLLOUT}, {exceptfds, POLLPRI}};
    std::vector<pollfd> polled;
    for (const TWatch& watch : watches) {
        if (!watch.set) continue;
        for (u_int i = 0; i < watch.set->fd_count; ++i) {
            const SOCKET s = watch.set->fd_array[i];
            if (s < 0) return Fail(WSAENOTSOCK);
            polled.push_back(pollfd{s, watch.events, 0});
        }
    }
    if (polled.empty()) return Fail(WSAEINVAL);
    const int ready = AwaitEvents(polled, TimeoutMs(timeout));
    if (ready < 0) return FailErrno();
    for (const pollfd& entry : polled)
        if (entry.revents & POLLNVAL) return Fail(WSAENOTSOCK);

    // Each set keeps its ready sockets, in set order. A closed or failed
    // socket is readable (the receive then reports it), and a failed
    // connect shows in the exception set.
    int count = 0;
    size_t next = 0;
    for (const TWatch& watch : watches) {
        if (!watch.set) continue;
        u_int kept = 0;
        for (u_int i = 0; i < watch.set->fd_count; ++i, ++next) {
            const short revents = polled[next].revents;
            bool isReady = false;
            if (watch.events == POLLIN) isReady = revents & (POLLIN | POLLHUP | POLLERR);
            if (watch.events == POLLOUT) isReady = revents & (POLLOUT | POLLHUP | POLLERR);
            if (watch.events == POLLPRI) isReady = revents & (POLLPRI | POLLERR);
            if (isReady) watch.set->fd_array[kept++] = watch.set->fd_array[i];
        }
        watch.set->fd_count = kept;
        count += static_cast<int>(kept);
    }
    return count;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (!Started()) return SOCKET_ERROR;
    int posixLevel, posixName;
    if (!PosixOption(level, optname, posixLevel, posixName)) return Fail(WSAENOPROTOOPT);
    if (!optval) return Fail(WSAEFAULT);
    if (posixName == posix::soLinger && posixLevel == posix::solSocket) {
        if (optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
        linger value;
        std::memcpy(&value, optval, sizeof value);
        posix::posixLinger posixValue{value.l_onoff, value.l_linger};
        return ::setsockopt(s, posixLevel, posixName, &posixValue, sizeof posixValue) < 0 ? FailErrno() : 0;
    }
    // Winsock reads a Boolean option from a single byte as well.
    int value = 0;
    if (optlen >= static_cast<int>(sizeof(int)))
        std::memcpy(&value, optval, sizeof value);
    else if (optlen >= 1)
        value = static_cast<unsigned char>(optval[0]);
    else
        return Fail(WSAEFAULT);
    const bool timeLimit = posixName == posix::soSndTimeo || posixName == posix::soRcvTimeo;
    if (timeLimit && posixLevel == posix::solSocket) {
        const ::timeval limit{static_cast<time_t>(value / 1000), static_cast<suseconds_t>(value % 1000) * 1000};
        return ::setsockopt(s, posixLevel, posixName, &limit, sizeof limit) < 0 ? FailErrno() : 0;
    }
    return ::setsockopt(s, posixLevel, posixName, &value, sizeof value) < 0 ? FailErrno() : 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    if (!Started()) return SOCKET_ERROR;
    int posixLevel, posixName;
    if (!PosixOption(level, optname, posixLevel, posixName)) return Fail(WSAENOPROTOOPT);
    if (!optval || !optlen) return Fail(WSAEFAULT);
    if (posixName == posix::soLinger && posixLevel == posix::solSocket) {
        if (*optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
        posix::posixLinger posixValue{};
        socklen_t length = sizeof posixValue;
        if (::getsockopt(s, posixLevel, posixName, &posixValue, &length) < 0) return FailErrno();
        const linger value{static_cast<u_short>(posixValue.l_onoff), static_cast<u_short>(posixValue.l_linger)};
        std::memcpy(optval, &value, sizeof value);
        *optlen = sizeof value;
        return 0;
    }
    if (*optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(s, posixLevel, posixName, &value, &length) < 0) return FailErrno();
    if (posixName == posix::soError && posixLevel == posix::solSocket && value != 0) value = CodeOfErrno(value);
    if (posixName == posix::soType && posixLevel == posix::solSocket)
        value = value == ::SOCK_DGRAM ? SOCK_DGRAM : SOCK_STREAM;
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    if (!Started()) return SOCKET_ERROR;
    if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
    posix::posixSockaddrIn address{};
    socklen_t length = sizeof address;
    if (::getsockname(s, reinterpret_cast<posix::posixSockaddr*>(&address), &length) < 0) return FailErrno();
    FromPosix(address, name, namelen);
    return 0;
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    if (!Started()) return SOCKET_ERROR;
    if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
    posix::posixSockaddrIn address{};
    socklen_t length = sizeof address;
    if (::getpeername(s, reinterpret_cast<posix::posixSockaddr*>(&address), &length) < 0) return FailErrno();
    FromPosix(address, name, namelen);
    return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    if (!Started()) return SOCKET_ERROR;
    if (!argp) return Fail(WSAEFAULT);
    if (cmd == FIONBIO) {
        const int flags = ::fcntl(s, F_GETFL);
        if (flags < 0) return FailErrno();
        const int wanted = *argp ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return ::fcntl(s, F_SETFL, wanted) < 0 ? FailErrno() : 0;
    }
    if (cmd == FIONREAD) {
            int available = 0;
        if (::ioctl(s, posix::fionRead, &available) < 0) return FailErrno();
        *argp = static_cast<u_long>(available);
        return 0;
    }
    return Fail(WSAEINVAL);
}

// The resolver's answer for a name: its IPv4 addresses in order, without
// repeats (the resolver lists one address once per socket type).
hostent* gethostbyname(const char* name) {
    if (!Started()) return nullptr;
    if (!name) {
        lastError = WSAEFAULT;
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = posix::afInet;
    hints.ai_socktype = ::SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) {
        lastError = CodeOfResolver(result);
        return nullptr;
    }
    std::string official = found->ai_canonname ? found->ai_canonname : name;
    std::vector<std::string> addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != posix::afInet || !entry->ai_addr) continue;
        posix::posixSockaddrIn address;
        std::memcpy(&address, entry->ai_addr, sizeof address);
        std::string bytes(reinterpret_cast<const char*>(&address.sin_addr.s_addr), 4);
        if (std::find(addresses.begin(), addresses.end(), bytes) == addresses.end()) addresses.push_back(bytes);
    }
    ::freeaddrinfo(found);
    if (addresses.empty()) {
        lastError = WSANO_DATA;
        return nullptr;
    }
    return hostStorage.Fill(std::move(official), std::move(addresses));
}

hostent* gethostbyaddr(const char* addr, int len, int type) {
    if (!Started()) return nullptr;
    if (!addr || len < 4) {
        lastError = WSAEFAULT;
        return nullptr;
    }
    if (type != AF_INET) {
        lastError = WSAEAFNOSUPPORT;
        return nullptr;
    }
    posix::posixSockaddrIn address{};
    address.sin_family = posix::afInet;
    std::memcpy(&address.sin_addr.s_addr, addr, 4);
    char host[1025];
    const int result = ::getnameinfo(reinterpret_cast<const posix::posixSockaddr*>(&address), sizeof address,
                                     host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (result != 0) {
        lastError = CodeOfResolver(result);
        return nullptr;
    }
    return hostStorage.Fill(host, {std::string(addr, 4)});
}

int gethostname(char* name, int namelen) {
    if (!Started()) return SOCKET_ERROR;
    if (!name || namelen <= 0) return Fail(WSAEFAULT);
    if (::gethostname(name, static_cast<size_t>(namelen)) < 0) return Fail(WSAEFAULT);
    name[namelen - 1] = '\0';
    return 0;
}

servent* getservbyname(const char* name, const char* proto) {
    if (!Started()) return nullptr;
    if (!name) {
        lastError = WSAEFAULT;
        return nullptr;
    }
    struct ::servent entry;
    struct ::servent* found = nullptr;
    char buffer[4096];
    if (::getservbyname_r(name, proto, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        lastError = WSANO_DATA;
        return nullptr;
    }
    return StoreService(*found);
}

servent* getservbyport(int port, const char* proto) {
    if (!Started()) return nullptr;
    struct ::servent entry;
    struct ::servent* found = nullptr;
    char buffer[4096];
    if (::getservbyport_r(port, proto, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        lastError = WSANO_DATA;
        return nullptr;
    }
    return StoreService(*found);
}

protoent* getprotobyname(const char* name) {
    if (!Started()) return nullptr;
    if (!name) {
        lastError = WSAEFAULT;
        return nullptr;
    }
    struct ::protoent entry;
    struct ::protoent* found = nullptr;
    char buffer[1024];
    if (::getprotobyname_r(name, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        lastError = WSANO_DATA;
        return nullptr;
    }
    return StoreProtocol(*found);
}

protoent* getprotobynumber(int number) {
    if (!Started()) return nullptr;
    struct ::protoent entry;
    struct ::protoent* found = nullptr;
    char buffer[1024];
    if (::getprotobynumber_r(number, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        lastError = WSANO_DATA;
        return nullptr;
    }
    return StoreProtocol(*found);
}

u_short htons(u_short value) { return static_cast<u_short>((value << 8) | (value >> 8)); }

u_short ntohs(u_short value) { return htons(value); }

u_long htonl(u_long value) { return __builtin_bswap32(value); }

u_long ntohl(u_long value) { return htonl(value); }

u_long inet_addr(const char* cp) {
    struct ::in_addr address;
    if (!cp || ::inet_aton(cp, &address) == 0) return INADDR_NONE;
    return address.s_addr;
}

char* inet_ntoa(in_addr in) {
    const u_char* b = &in.S_un.S_un_b.s_b1;
    std::snprintf(ntoaBuffer, sizeof ntoaBuffer, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return ntoaBuffer;
}

const std::vector<TLibraryExport>& Exports() {
    static const std::vector<TLibraryExport> exports = {
        {"WSAStartup", reinterpret_cast<FARPROC>(&WSAStartup)},
        {"WSACleanup", reinterpret_cast<FARPROC>(&WSACleanup)},
        {"WSAGetLastError", reinterpret_cast<FARPROC>(&WSAGetLastError)},
        {"WSASetLastError", reinterpret_cast<FARPROC>(&WSASetLastError)},
        {"socket", reinterpret_cast<FARPROC>(&socket)},
        {"closesocket", reinterpret_cast<FARPROC>(&closesocket)},
        {"bind", reinterpret_cast<FARPROC>(&bind)},
        {"listen", reinterpret_cast<FARPROC>(&listen)},
        {"accept", reinterpret_cast<FARPROC>(&accept)},
        {"connect", reinterpret_cast<FARPROC>(&connect)},
        {"shutdown", reinterpret_cast<FARPROC>(&shutdown)},
        {"send", reinterpret_cast<FARPROC>(&send)},
        {"recv", reinterpret_cast<FARPROC>(&recv)},
        {"sendto", reinterpret_cast<FARPROC>(&sendto)},
        {"recvfrom", reinterpret_cast<FARPROC>(&recvfrom)},
        {"select", reinterpret_cast<FARPROC>(&select)},
        {"setsockopt", reinterpret_cast<FARPROC>(&setsockopt)},
        {"getsockopt", reinterpret_cast<FARPROC>(&getsockopt)},
        {"getsockname", reinterpret_cast<FARPROC>(&getsockname)},
        {"getpeername", reinterpret_cast<FARPROC>(&getpeername)},
        {"ioctlsocket", reinterpret_cast<FARPROC>(&ioctlsocket)},
        {"gethostbyname", reinterpret_cast<FARPROC>(&gethostbyname)},
        {"gethostbyaddr", reinterpret_cast<FARPROC>(&gethostbyaddr)},
        {"gethostname", reinterpret_cast<FARPROC>(&gethostname)},
        {"getservbyname", reinterpret_cast<FARPROC>(&getservbyname)},
        {"getservbyport", reinterpret_cast<FARPROC>(&getservbyport)},
        {"getprotobyname", reinterpret_cast<FARPROC>(&getprotobyname)},
        {"getprotobynumber", reinterpret_cast<FARPROC>(&getprotobynumber)},
        {"htons", reinterpret_cast<FARPROC>(&htons)},
        {"ntohs", reinterpret_cast<FARPROC>(&ntohs)},
        {"htonl", reinterpret_cast<FARPROC>(&htonl)},
        {"ntohl", reinterpret_cast<FARPROC>(&ntohl)},
        {"inet_addr", reinterpret_cast<FARPROC>(&inet_addr)},
        {"inet_ntoa", reinterpret_cast<FARPROC>(&inet_ntoa)},
        {"__WSAFDIsSet", reinterpret_cast<FARPROC>(&__WSAFDIsSet)},
    };
    return exports;
}

}  // namespace platform::ws2
