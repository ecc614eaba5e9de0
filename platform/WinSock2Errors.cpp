/*
 * Keeps the last error of the socket library and turns system failures into Winsock codes. A
 * failed system call goes through FailErrno, which translates errno, stores the code for the
 * calling thread and answers -1, so a caller can report a failure in one return statement.
 * Resolver results have a translation of their own, which only computes a code and leaves storing
 * it to the caller.
 */
#include "platform/WinSock2Errors.h"

#include "platform/WinSock2Posix.h"
// after the POSIX side
#include "platform/WinSock2.h"

namespace platform::ws2 {

namespace {

thread_local int lastError = 0;

}  // namespace

int Fail(int code) {
    lastError = code;
    return SOCKET_ERROR;
}

// The Winsock code of an errno value.
int CodeOfErrno(int err) {
    // Several errno values can share one code, so the mapping cannot be reversed: both EPIPE and
    // ESHUTDOWN give 10058.
    switch (err) {
        case EINTR: return WSAEINTR;
        case EBADF: return WSAEBADF;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
        // EWOULDBLOCK has the same value on Linux; a label for it would be a duplicate case.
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

// Must run directly after the failed call, before another one overwrites errno.
int FailErrno() { return Fail(CodeOfErrno(errno)); }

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
        // Here the real cause is in errno, so it must still be untouched since the resolver
        // returned.
        case EAI_SYSTEM: return CodeOfErrno(errno);
        default: return WSANO_RECOVERY;
    }
}

// Reading does not clear the code, so it has meaning only right after a failure.
int WSAGetLastError() { return lastError; }

void WSASetLastError(int error) { lastError = error; }

}  // namespace platform::ws2
