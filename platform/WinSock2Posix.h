// The POSIX side of our Winsock 2 library (see WinSock2.h), for its own
// source files only: the POSIX socket headers, the values the library needs
// from them under names of their own (namespace posix), and the removal of
// the POSIX macros that carry Winsock's names. Include it before WinSock2.h.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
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
constexpr unsigned long siocOutQ = SIOCOUTQ;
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
#undef SIOCOUTQ
#undef INADDR_ANY
#undef INADDR_NONE
#undef htons
#undef ntohs
#undef htonl
#undef ntohl
