// Our Winsock 2 library over POSIX sockets (see WinSock2.h): the socket
// calls, the socket sets of select, the byte-order helpers and the table of
// exports. The library's start (WinSock2Startup), its errors
// (WinSock2Errors) and its lookups (WinSock2Lookups) have units of their own.

#include "platform/WinSock2Posix.h"
// after the POSIX side
#include "platform/WinSock2.h"
#include "platform/WinSock2Errors.h"
#include "platform/WinSock2Startup.h"

namespace platform::ws2 {

namespace {

// Converts a Winsock IPv4 address to the POSIX one; false (WSAEFAULT or
// WSAEAFNOSUPPORT recorded) when it is not one.
bool ToPosix(const sockaddr* name, int namelen, posix::posixSockaddrIn& out) {
    // The length is checked before anything is read, so a buffer too short for an IPv4 address is
    // refused rather than overread. A longer one is accepted and its tail ignored.
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    // Copying the bytes into a local avoids reading the caller's buffer through a pointer of
    // another type, and makes no demand on its alignment.
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    // Clears the padding as well, so the system is not handed leftover stack bytes.
    std::memset(&out, 0, sizeof out);
    out.sin_family = posix::afInet;
    // Port and address are in network byte order on both sides, so they are copied without a swap.
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.S_un.S_addr;
    return true;
}

// Writes a POSIX address back as a Winsock one (IPv4 only).
void FromPosix(const posix::posixSockaddrIn& in, sockaddr* name, int* namelen) {
    // A missing or short buffer is skipped without an error: accept and recvfrom still succeed
    // when the caller does not want the address. getsockname and getpeername check the same
    // conditions first and fail with WSAEFAULT.
    if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return;
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = in.sin_port;
    out.sin_addr.S_un.S_addr = in.sin_addr.s_addr;
    std::memcpy(name, &out, sizeof out);
    *namelen = sizeof(sockaddr_in);
}

// Translates flag by flag, because the two systems need not number them alike. Bits other than
// MSG_OOB and MSG_PEEK are dropped without an error.
int PosixFlags(int flags) {
    int result = 0;
    if (flags & MSG_OOB) result |= posix::msgOob;
    if (flags & MSG_PEEK) result |= posix::msgPeek;
    return result;
}

// A Winsock option level and name as the POSIX ones; false when unknown.
bool PosixOption(int level, int name, int& posixLevel, int& posixName) {
    // Option names are numbered per level, so TCP_NODELAY is matched together with its level
    // before the socket-level names are tried.
    if (level == IPPROTO_TCP && name == TCP_NODELAY) {
        posixLevel = posix::ipprotoTcp;
        posixName = posix::tcpNoDelay;
        return true;
    }
    if (level != SOL_SOCKET) return false;
    // Written before the name is known to be valid, so the two outputs are usable only when the
    // answer is true.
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

// Milliseconds of a Winsock time-out (null = no limit, -1), rounded up.
int TimeoutMs(const timeval* timeout) {
    if (!timeout) return -1;
    // The sum is made in 64 bits, since tv_sec * 1000 can exceed an int. One microsecond gives (1
    // + 999) / 1000 = 1 ms, not 0, which would turn a short wait into a mere poll; {1, 500000}
    // gives 1500.
    const int64_t ms = int64_t{timeout->tv_sec} * 1000 + (int64_t{timeout->tv_usec} + 999) / 1000;
    // A negative time-out becomes an immediate poll, because poll would take a negative number as
    // no limit. Very long ones are capped at INT32_MAX, about 24 days.
    if (ms < 0) return 0;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}



// Waits up to limit milliseconds (-1: no limit) for events on the polled
// sockets; answers poll's result. A wait that a signal interrupts goes on
// for the time left; it never ends before its limit.
int AwaitEvents(std::vector<pollfd>& polled, int limit) {
    // A fixed end point on the steady clock keeps repeated signals from stretching the wait and is
    // unaffected by changes of the system time. Without a limit the deadline is not used and wait
    // stays -1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit);
    int wait = limit;
    for (;;) {
        const int ready = ::poll(polled.data(), polled.size(), wait);
        if (ready >= 0 || errno != EINTR) return ready;
        if (limit >= 0) {
            // Rounded up: the wait never ends before its limit.
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            // With 1500 microseconds left this gives (1500 + 999) / 1000 = 2 ms. Once the deadline
            // has passed, a last poll with 0 still collects sockets that became ready meanwhile.
            wait = left.count() <= 0 ? 0 : static_cast<int>((left.count() + 999) / 1000);
        }
    }
}

}  // namespace

// Resetting the count is enough: entries of fd_array at or beyond fd_count are not read by the
// other helpers or by select.
void FdZero(fd_set* set) {
    if (set) set->fd_count = 0;
}

void FdSet(SOCKET s, fd_set* set) {
    // The membership test keeps a socket from being listed twice, which would make select count it
    // twice. A full set stays as it is without an error; the caller can tell by asking FdIsSet
    // afterwards.
    if (!set || FdIsSet(s, set) || set->fd_count >= FdSetSize) return;
    set->fd_array[set->fd_count++] = s;
}

void FdClr(SOCKET s, fd_set* set) {
    if (!set) return;
    SOCKET* end = set->fd_array + set->fd_count;
    // std::remove moves the later sockets down over the gap and keeps their order: clearing 5 from
    // {4, 5, 6} leaves {4, 6}. If s is absent, kept equals end and the count is unchanged.
    SOCKET* kept = std::remove(set->fd_array, end, s);
    set->fd_count = static_cast<u_int>(kept - set->fd_array);
}

// A linear search of the used entries. After select it tells whether a socket was ready, since
// select leaves only those in the set.
bool FdIsSet(SOCKET s, const fd_set* set) {
    if (!set) return false;
    return std::find(set->fd_array, set->fd_array + set->fd_count, s) != set->fd_array + set->fd_count;
}

// The int-valued form of FdIsSet that the export table offers under Winsock's name.
int __WSAFDIsSet(SOCKET s, fd_set* set) { return FdIsSet(s, set) ? 1 : 0; }

SOCKET socket(int af, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    // Fail answers SOCKET_ERROR, which has the same value (-1) as INVALID_SOCKET, so it also
    // serves the functions that return a SOCKET.
    if (af != AF_INET) return Fail(WSAEAFNOSUPPORT);
    // The names with a leading :: are the system's constants, those without are this library's.
    // The type must match exactly, so extra bits combined with it are refused.
    int posixType;
    if (type == SOCK_STREAM)
        posixType = ::SOCK_STREAM;
    else if (type == SOCK_DGRAM)
        posixType = ::SOCK_DGRAM;
    else
        return Fail(WSAESOCKTNOSUPPORT);
    // Close-on-exec is set in the same call that creates the socket, leaving no moment in which
    // another thread could start a program that inherits it.
    const int s = ::socket(posix::afInet, posixType | SOCK_CLOEXEC, protocol);
    if (s < 0) return FailErrno();
    return s;
}

int closesocket(SOCKET s) {
    if (!Started()) return SOCKET_ERROR;
    // Called once, without the EINTR loop of send and recv: Linux has released the number even
    // when close is interrupted, and a second close could hit a descriptor another thread has just
    // been given.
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
    // The length is both input and output of accept4: it goes in as the room in peer.
    socklen_t length = sizeof peer;
    int result;
    do {
        // The accepted socket does not inherit close-on-exec from the listening one, so it is
        // requested again here.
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
    // There is no repeat after EINTR: the system goes on connecting in the background, and a
    // second call would report that instead of the outcome. A non-blocking socket normally gets
    // WSAEINPROGRESS here, and select then shows when the attempt has ended.
    return ::connect(s, reinterpret_cast<const posix::posixSockaddr*>(&address), sizeof address) < 0
               ? FailErrno()
               : 0;
}

int shutdown(SOCKET s, int how) {
    if (!Started()) return SOCKET_ERROR;
    // Values outside the three known ones are refused with WSAEINVAL before the system is asked.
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
    // A negative length must be stopped here, because the cast to size_t would turn it into a huge
    // one.
    if (len < 0) return Fail(WSAEINVAL);
    ssize_t sent;
    do {
        // A peer that closed gives EPIPE (10058), never the signal.
        sent = ::send(s, buf, static_cast<size_t>(len), PosixFlags(flags) | posix::msgNoSignal);
    } while (sent < 0 && errno == EINTR);
    // The count can be smaller than len, so a caller with more to send must go on from there.
    // EINTR is reported only when nothing was sent, so the loop above does not send bytes twice.
    return sent < 0 ? FailErrno() : static_cast<int>(sent);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    if (!Started()) return SOCKET_ERROR;
    if (len < 0) return Fail(WSAEINVAL);
    ssize_t received;
    do {
        received = ::recv(s, buf, static_cast<size_t>(len), PosixFlags(flags));
    } while (received < 0 && errno == EINTR);
    // An answer of 0 for a non-zero len on a stream socket means that the peer has ended its side;
    // it is not an error and records no code.
    return received < 0 ? FailErrno() : static_cast<int>(received);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    if (!Started()) return SOCKET_ERROR;
    if (len < 0) return Fail(WSAEINVAL);
    posix::posixSockaddrIn address;
    // A destination is required even on a connected socket: a null address fails with WSAEFAULT.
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
    // The sender's address is passed on only if the caller gave a large enough buffer; the data is
    // returned either way.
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
    // The order of this table matters: both passes below walk it the same way, which ties each
    // polled entry to its place in a set.
    const TWatch watches[3] = {{readfds, POLLIN}, {writefds, POLLOUT}, {exceptfds, POLLPRI}};
    std::vector<pollfd> polled;
    // A socket in two sets gets two entries: reading {5, 7} and writing {7} gives 5, 7, 7.
    for (const TWatch& watch : watches) {
        if (!watch.set) continue;
        for (u_int i = 0; i < watch.set->fd_count; ++i) {
            const SOCKET s = watch.set->fd_array[i];
            // poll skips negative descriptors, so an invalid socket would otherwise go unnoticed
            // and the wait could last forever.
            if (s < 0) return Fail(WSAENOTSOCK);
            polled.push_back(pollfd{s, watch.events, 0});
        }
    }
    // With no sockets at all the call fails, so it cannot serve as a plain sleep.
    if (polled.empty()) return Fail(WSAEINVAL);
    const int ready = AwaitEvents(polled, TimeoutMs(timeout));
    if (ready < 0) return FailErrno();
    // Checked before a set is changed, so on this failure, as on the earlier ones, the caller's
    // sets are intact.
    for (const pollfd& entry : polled)
        if (entry.revents & POLLNVAL) return Fail(WSAENOTSOCK);

    // Each set keeps its ready sockets, in set order. A closed or failed
    // socket is readable (the receive then reports it), and a failed
    // connect shows in the exception set.
    int count = 0;
    // Runs on across all the sets and advances for sockets that are not ready too; otherwise later
    // sockets would be given another's events.
    size_t next = 0;
    for (const TWatch& watch : watches) {
        if (!watch.set) continue;
        u_int kept = 0;
        // Compacts the set in place; kept never passes i, so no socket is overwritten before it is
        // read.
        for (u_int i = 0; i < watch.set->fd_count; ++i, ++next) {
            const short revents = polled[next].revents;
            bool isReady = false;
            if (watch.events == POLLIN) isReady = revents & (POLLIN | POLLHUP | POLLERR);
            if (watch.events == POLLOUT) isReady = revents & (POLLOUT | POLLHUP | POLLERR);
            if (watch.events == POLLPRI) isReady = revents & (POLLPRI | POLLERR);
            if (isReady) watch.set->fd_array[kept++] = watch.set->fd_array[i];
        }
        // A time-out leaves every given set empty and the answer 0, so a caller that loops must
        // fill its sets again before each call.
        watch.set->fd_count = kept;
        count += static_cast<int>(kept);
    }
    // Counts places in sets, not distinct sockets: one that is both readable and writable counts
    // as 2.
    return count;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (!Started()) return SOCKET_ERROR;
    int posixLevel, posixName;
    if (!PosixOption(level, optname, posixLevel, posixName)) return Fail(WSAENOPROTOOPT);
    if (!optval) return Fail(WSAEFAULT);
    // The level is compared as well, because a number can mean another option at another level.
    if (posixName == posix::soLinger && posixLevel == posix::solSocket) {
        if (optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
        linger value;
        std::memcpy(&value, optval, sizeof value);
        // The two linger structures are distinct types, so the fields are carried over one by one.
        posix::posixLinger posixValue{value.l_onoff, value.l_linger};
        return ::setsockopt(s, posixLevel, posixName, &posixValue, sizeof posixValue) < 0 ? FailErrno() : 0;
    }
    // Winsock reads a Boolean option from a single byte as well.
    int value = 0;
    // Fewer than four bytes are read as one unsigned byte, so a single 0xFF gives 255 rather than
    // -1.
    if (optlen >= static_cast<int>(sizeof(int)))
        std::memcpy(&value, optval, sizeof value);
    else if (optlen >= 1)
        value = static_cast<unsigned char>(optval[0]);
    else
        return Fail(WSAEFAULT);
    const bool timeLimit = posixName == posix::soSndTimeo || posixName == posix::soRcvTimeo;
    if (timeLimit && posixLevel == posix::solSocket) {
        // Milliseconds are split for the system's structure: 2500 becomes 2 s and 500000
        // microseconds. Zero stays zero, which means no limit on both sides.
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
        // Converted back to Winsock's 16-bit fields; optlen then tells the caller the size of that
        // structure, not the system's.
        const linger value{static_cast<u_short>(posixValue.l_onoff), static_cast<u_short>(posixValue.l_linger)};
        std::memcpy(optval, &value, sizeof value);
        *optlen = sizeof value;
        return 0;
    }
    // Unlike setsockopt, this needs room for a whole int, for Boolean options too.
    if (*optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(s, posixLevel, posixName, &value, &length) < 0) return FailErrno();
    // The pending error is an errno value, so a refused connect reads as 10061. Zero is left
    // alone: CodeOfErrno would turn no error into WSASYSCALLFAILURE. Reading the option also
    // clears it in the system.
    if (posixName == posix::soError && posixLevel == posix::solSocket && value != 0) value = CodeOfErrno(value);
    // The types are mapped back to this library's constants; socket creates only these two.
    if (posixName == posix::soType && posixLevel == posix::solSocket)
        value = value == ::SOCK_DGRAM ? SOCK_DGRAM : SOCK_STREAM;
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    if (!Started()) return SOCKET_ERROR;
    // Checked here because FromPosix would skip an unusable buffer silently and the call would
    // seem to have succeeded.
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
    // A socket without a peer fails here with WSAENOTCONN.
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
        // Only the non-blocking bit changes; the flags are read first because F_SETFL replaces the
        // whole set of status flags.
        const int wanted = *argp ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return ::fcntl(s, F_SETFL, wanted) < 0 ? FailErrno() : 0;
    }
    if (cmd == FIONREAD || cmd == SIOCOUTQ) {
        // The system writes an int here, so the answer goes through a local before it is converted
        // to u_long.
        int bytes = 0;
        if (::ioctl(s, cmd == FIONREAD ? posix::fionRead : posix::siocOutQ, &bytes) < 0) return FailErrno();
        *argp = static_cast<u_long>(bytes);
        return 0;
    }
    return Fail(WSAEINVAL);
}

// Swaps the two bytes unconditionally, which is right for a little-endian host: port 80 (0x0050)
// becomes 0x5000. A swap undoes itself, so ntohs is the same operation.
u_short htons(u_short value) { return static_cast<u_short>((value << 8) | (value >> 8)); }

u_short ntohs(u_short value) { return htons(value); }

u_long htonl(u_long value) { return __builtin_bswap32(value); }

u_long ntohl(u_long value) { return htonl(value); }

// Built on the first call and kept for the life of the process, so the reference stays valid. The
// cast to FARPROC drops each signature, so a caller must cast back to the exact type declared in
// the header. A new function must be added here to be found by name.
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
