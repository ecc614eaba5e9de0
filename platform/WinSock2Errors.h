// The errors of our Winsock 2 library (see WinSock2.h): the last error,
// kept per thread (WSAGetLastError, WSASetLastError), and the mapping of
// POSIX and resolver failures to Winsock codes.
#pragma once

namespace platform::ws2 {

// Records the code as the last error; answers SOCKET_ERROR.
int Fail(int code);
// Fail with the Winsock code of errno.
int FailErrno();
// The Winsock code of an errno value (WSASYSCALLFAILURE when it has none).
int CodeOfErrno(int err);
// The Winsock code of a resolver (getaddrinfo, getnameinfo) failure.
int CodeOfResolver(int result);

}  // namespace platform::ws2
