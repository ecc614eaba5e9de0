// Our Winsock 2 library: the socket interface the network library was
// designed for, built over POSIX sockets with Winsock's names, values and
// results. A SOCKET is a descriptor number; a failing call answers -1
// (SOCKET_ERROR, INVALID_SOCKET) and WSAGetLastError then gives the Winsock
// code, mapped from errno (ECONNREFUSED 10061, ECONNRESET 10054, ...) or from
// the resolver (11001 host not found, 11002 try again, 11003 no recovery,
// 11004 no data). The last error is kept per thread.
//
// The socket stack never calls these functions by their C++ names: it loads
// the library "WS2_32.DLL" through the library loader, which serves the
// table Exports(), and binds each function by name.
//
// Choices that differ from a plain POSIX program:
//  - send and sendto never raise SIGPIPE (a peer that closed gives 10058);
//  - select is built on poll, so no descriptor number can overflow a set;
//    a set still holds at most FdSetSize (64) sockets, as Winsock's does;
//  - sockets are created close-on-exec, so a started editor inherits none.
// Several of Winsock's constant names (AF_INET, SOL_SOCKET, SO_..., FIONBIO,
// INADDR_...) and byte-order functions are macros in the POSIX socket
// headers: a file must not include both this header and those.
// Known limits: IPv4 only; gethostbyname answers IPv4 addresses only;
// options and ioctl commands beyond the ones listed below are refused with
// WSAENOPROTOOPT / WSAEINVAL.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/LibraryLoader.h"

namespace platform::ws2 {

using SOCKET = int;
using u_char = uint8_t;
using u_short = uint16_t;
using u_int = uint32_t;
using u_long = uint32_t;
using WORD = uint16_t;

inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_UNSPEC = 0;
inline constexpr int AF_INET = 2;
inline constexpr int PF_INET = AF_INET;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int IPPROTO_IP = 0;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;

inline constexpr int SOL_SOCKET = 0xffff;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_KEEPALIVE = 0x0008;
inline constexpr int SO_BROADCAST = 0x0020;
inline constexpr int SO_LINGER = 0x0080;
inline constexpr int SO_SNDBUF = 0x1001;
inline constexpr int SO_RCVBUF = 0x1002;
// The send time-out: a DWORD of milliseconds (0 = none). A send that it
// ends without having sent anything fails with WSAEWOULDBLOCK here.
inline constexpr int SO_SNDTIMEO = 0x1005;
// The receive time-out, the same way: a receive it ends without data fails
// with WSAEWOULDBLOCK.
inline constexpr int SO_RCVTIMEO = 0x1006;
inline constexpr int SO_ERROR = 0x1007;
inline constexpr int SO_TYPE = 0x1008;
inline constexpr int TCP_NODELAY = 0x0001;

inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

inline constexpr int MSG_OOB = 0x1;
inline constexpr int MSG_PEEK = 0x2;

inline constexpr long FIONREAD = 0x4004667f;
inline constexpr long FIONBIO = static_cast<long>(0x8004667eu);
// Our own command, beside Winsock's: the bytes of a connected stream socket
// that the peer's system has not yet acknowledged (the send queue; Winsock
// itself has no such query).
inline constexpr long SIOCOUTQ = 0x40046680;

// Winsock's FD_SETSIZE (a macro name the POSIX headers own).
inline constexpr u_int FdSetSize = 64;
inline constexpr u_long INADDR_ANY = 0;
inline constexpr u_long INADDR_NONE = 0xffffffffu;
inline constexpr WORD WINSOCK_VERSION = 0x0202;

// Error codes.
inline constexpr int WSABASEERR = 10000;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSASYSCALLFAILURE = 10107;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        u_long S_addr;  // network byte order
    } S_un;
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16, "an IPv4 socket address is 16 bytes");

struct fd_set {
    u_int fd_count;
    SOCKET fd_array[FdSetSize];
};

struct timeval {
    int32_t tv_sec;
    int32_t tv_usec;
};

struct linger {
    u_short l_onoff;
    u_short l_linger;
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;  // each entry 4 bytes of an IPv4 address, the list ends with null
};

struct servent {
    char* s_name;
    char** s_aliases;
    short s_port;  // network byte order
    char* s_proto;
};

struct protoent {
    char* p_name;
    char** p_aliases;
    short p_proto;
};

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

// The set helpers (FD_ZERO, FD_SET, FD_CLR, FD_ISSET in Winsock, where they
// are macros; the POSIX headers own those macro names, hence ours differ).
// FdSet ignores a socket beyond FdSetSize, as Winsock's does.
void FdZero(fd_set* set);
void FdSet(SOCKET s, fd_set* set);
void FdClr(SOCKET s, fd_set* set);
bool FdIsSet(SOCKET s, const fd_set* set);

// The library's functions.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);
SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
int connect(SOCKET s, const sockaddr* name, int namelen);
int shutdown(SOCKET s, int how);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
int getpeername(SOCKET s, sockaddr* name, int* namelen);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
hostent* gethostbyname(const char* name);
hostent* gethostbyaddr(const char* addr, int len, int type);
int gethostname(char* name, int namelen);
servent* getservbyname(const char* name, const char* proto);
servent* getservbyport(int port, const char* proto);
protoent* getprotobyname(const char* name);
protoent* getprotobynumber(int number);
u_short htons(u_short value);
u_short ntohs(u_short value);
u_long htonl(u_long value);
u_long ntohl(u_long value);
u_long inet_addr(const char* cp);
char* inet_ntoa(in_addr in);
int __WSAFDIsSet(SOCKET s, fd_set* set);

// The library's export table, by exported name, as the loader serves it.
const std::vector<TLibraryExport>& Exports();

// How many times WSAStartup has succeeded in this process (for tests).
int StartupCount();

}  // namespace platform::ws2
