// The binding to the Winsock 2 library. The library is not bound when the
// program is built: WSAStartup below loads "WS2_32.DLL" by name and starts
// it, and every other function is reached through a slot of the binding
// table. A slot first points at a stub; the first call looks the function
// up by name in the loaded library, stores its address in the slot (later
// calls go straight to the library) and continues into it. A call made
// before the library is loaded raises EIdWS2StubError "Error on call
// Winsock2 library function <name>" with code 10093; so does a call of a
// function that the loaded library does not export (with the loader's code).
//
// The slots are atomic function pointers, called like functions:
// IdWinSock2::socket(af, type, protocol). Two threads may resolve the same
// slot at once; both store the same address. Tests may point a slot at a
// function of their own and put the stub back with ResetSlot.
//
// FreeWinSock (called at process end) releases the library and puts every
// slot back on its stub.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/WinSock2.h"

namespace IdWinSock2 {

using platform::ws2::fd_set;
using platform::ws2::hostent;
using platform::ws2::in_addr;
using platform::ws2::protoent;
using platform::ws2::servent;
using platform::ws2::SOCKET;
using platform::ws2::sockaddr;
using platform::ws2::timeval;
using platform::ws2::u_int;
using platform::ws2::u_long;
using platform::ws2::u_short;
using platform::ws2::WORD;
using platform::ws2::WSADATA;

// Types of the functions that the system never calls; only their shapes matter.
using BOOL = int;
using DWORD = uint32_t;
using DWORD_PTR = uintptr_t;
using HANDLE = void*;
using HWND = void*;
using GROUP = unsigned int;
using WSAEVENT = void*;
using LPWSABUF = void*;
using LPQOS = void*;
using LPCONDITIONPROC = void*;
using LPWSAOVERLAPPED = void*;
using LPOVERLAPPED = void*;
using LPWSAOVERLAPPED_COMPLETION_ROUTINE = void*;
using LPWSAPROTOCOL_INFOA = void*;
using LPWSAPROTOCOL_INFOW = void*;
using LPWSANETWORKEVENTS = void*;
using LPWSAQUERYSETA = void*;
using LPWSAQUERYSETW = void*;
using LPWSASERVICECLASSINFOA = void*;
using LPWSASERVICECLASSINFOW = void*;
using LPWSANAMESPACE_INFOA = void*;
using LPWSANAMESPACE_INFOW = void*;
using LPGUID = void*;
using LPTRANSMIT_FILE_BUFFERS = void*;
using FARPROC = platform::FARPROC;

// The binding table, in its fixed order: slot name, name looked up in the
// library, result type, parameters, arguments.
#define ID_WINSOCK2_ENTRIES(X)                                                                                 \
    X(WSACleanup, "WSACleanup", int, (), ())                                                                   \
    X(accept, "accept", SOCKET, (SOCKET s, sockaddr * addr, int* addrlen), (s, addr, addrlen))                 \
    X(bind, "bind", int, (SOCKET s, const sockaddr* name, int namelen), (s, name, namelen))                    \
    X(closesocket, "closesocket", int, (SOCKET s), (s))                                                        \
    X(connect, "connect", int, (SOCKET s, const sockaddr* name, int namelen), (s, name, namelen))              \
    X(ioctlsocket, "ioctlsocket", int, (SOCKET s, long cmd, u_long* argp), (s, cmd, argp))                     \
    X(getpeername, "getpeername", int, (SOCKET s, sockaddr * name, int* namelen), (s, name, namelen))          \
    X(getsockname, "getsockname", int, (SOCKET s, sockaddr * name, int* namelen), (s, name, namelen))          \
    X(getsockopt, "getsockopt", int, (SOCKET s, int level, int optname, char* optval, int* optlen),            \
      (s, level, optname, optval, optlen))                                                                     \
    X(htonl, "htonl", u_long, (u_long hostlong), (hostlong))                                                   \
    X(htons, "htons", u_short, (u_short hostshort), (hostshort))                                               \
    X(inet_addr, "inet_addr", u_long, (const char* cp), (cp))                                                  \
    X(inet_ntoa, "inet_ntoa", char*, (in_addr in), (in))                                                       \
    X(listen, "listen", int, (SOCKET s, int backlog), (s, backlog))                                            \
    X(ntohl, "ntohl", u_long, (u_long netlong), (netlong))                                                     \
    X(ntohs, "ntohs", u_short, (u_short netshort), (netshort))                                                 \
    X(recv, "recv", int, (SOCKET s, char* buf, int len, int flags), (s, buf, len, flags))                      \
    X(recvfrom, "recvfrom", int, (SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen),      \
      (s, buf, len, flags, from, fromlen))                                                                     \
    X(select, "select", int,                                                                                   \
      (int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout),                \
      (nfds, readfds, writefds, exceptfds, timeout))                                                           \
    X(send, "send", int, (SOCKET s, const char* buf, int len, int flags), (s, buf, len, flags))                \
    X(sendto, "sendto", int, (SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen),   \
      (s, buf, len, flags, to, tolen))                                                                         \
    X(setsockopt, "setsockopt", int, (SOCKET s, int level, int optname, const char* optval, int optlen),       \
      (s, level, optname, optval, optlen))                                                                     \
    X(shutdown, "shutdown", int, (SOCKET s, int how), (s, how))                                                \
    X(socket, "socket", SOCKET, (int af, int type, int protocol), (af, type, protocol))                        \
    X(gethostbyaddr, "gethostbyaddr", hostent*, (const char* addr, int len, int type), (addr, len, type))      \
    X(gethostbyname, "gethostbyname", hostent*, (const char* name), (name))                                    \
    X(gethostname, "gethostname", int, (char* name, int namelen), (name, namelen))                             \
    X(getservbyport, "getservbyport", servent*, (int port, const char* proto), (port, proto))                  \
    X(getservbyname, "getservbyname", servent*, (const char* name, const char* proto), (name, proto))          \
    X(getprotobynumber, "getprotobynumber", protoent*, (int number), (number))                                 \
    X(getprotobyname, "getprotobyname", protoent*, (const char* name), (name))                                 \
    X(WSASetLastError, "WSASetLastError", void, (int error), (error))                                          \
    X(WSAGetLastError, "WSAGetLastError", int, (), ())                                                         \
    X(WSAIsBlocking, "WSAIsBlocking", BOOL, (), ())                                                            \
    X(WSAUnhookBlockingHook, "WSAUnhookBlockingHook", int, (), ())                                             \
    X(WSASetBlockingHook, "WSASetBlockingHook", FARPROC, (FARPROC blockFunc), (blockFunc))                     \
    X(WSACancelBlockingCall, "WSACancelBlockingCall", int, (), ())                                             \
    X(WSAAsyncGetServByName, "WSAAsyncGetServByName", HANDLE,                                                  \
      (HWND hWnd, u_int wMsg, const char* name, const char* proto, char* buf, int buflen),                     \
      (hWnd, wMsg, name, proto, buf, buflen))                                                                  \
    X(WSAAsyncGetServByPort, "WSAAsyncGetServByPort", HANDLE,                                                  \
      (HWND hWnd, u_int wMsg, int port, const char* proto, char* buf, int buflen),                             \
      (hWnd, wMsg, port, proto, buf, buflen))                                                                  \
    X(WSAAsyncGetProtoByName, "WSAAsyncGetProtoByName", HANDLE,                                                \
      (HWND hWnd, u_int wMsg, const char* name, char* buf, int buflen), (hWnd, wMsg, name, buf, buflen))       \
    X(WSAAsyncGetProtoByNumber, "WSAAsyncGetProtoByNumber", HANDLE,                                            \
      (HWND hWnd, u_int wMsg, int number, char* buf, int buflen), (hWnd, wMsg, number, buf, buflen))           \
    X(WSAAsyncGetHostByName, "WSAAsyncGetHostByName", HANDLE,                                                  \
      (HWND hWnd, u_int wMsg, const char* name, char* buf, int buflen), (hWnd, wMsg, name, buf, buflen))       \
    X(WSAAsyncGetHostByAddr, "WSAAsyncGetHostByAddr", HANDLE,                                                  \
      (HWND hWnd, u_int wMsg, const char* addr, int len, int type, char* buf, int buflen),                     \
      (hWnd, wMsg, addr, len, type, buf, buflen))                                                              \
    X(WSACancelAsyncRequest, "WSACancelAsyncRequest", int, (HANDLE hAsyncTaskHandle), (hAsyncTaskHandle))      \
    X(WSAAsyncSelect, "WSAAsyncSelect", int, (SOCKET s, HWND hWnd, u_int wMsg, long lEvent),                   \
      (s, hWnd, wMsg, lEvent))                                                                                 \
    X(__WSAFDIsSet, "__WSAFDIsSet", int, (SOCKET s, fd_set * set), (s, set))                                   \
    X(WSAAccept, "WSAAccept", SOCKET,                                                                          \
      (SOCKET s, sockaddr * addr, int* addrlen, LPCONDITIONPROC condition, DWORD_PTR callbackData),            \
      (s, addr, addrlen, condition, callbackData))                                                             \
    X(WSACloseEvent, "WSACloseEvent", BOOL, (WSAEVENT hEvent), (hEvent))                                       \
    X(WSAConnect, "WSAConnect", int,                                                                           \
      (SOCKET s, const sockaddr* name, int namelen, LPWSABUF callerData, LPWSABUF calleeData, LPQOS sQOS,      \
       LPQOS gQOS),                                                                                            \
      (s, name, namelen, callerData, calleeData, sQOS, gQOS))                                                  \
    X(WSACreateEvent, "WSACreateEvent", WSAEVENT, (), ())                                                      \
    X(WSADuplicateSocketA, "WSADuplicateSocketA", int,                                                         \
      (SOCKET s, DWORD processId, LPWSAPROTOCOL_INFOA info), (s, processId, info))                             \
    X(WSADuplicateSocketW, "WSADuplicateSocketW", int,                                                         \
      (SOCKET s, DWORD processId, LPWSAPROTOCOL_INFOW info), (s, processId, info))                             \
    X(WSAEnumNetworkEvents, "WSAEnumNetworkEvents", int,                                                       \
      (SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS networkEvents), (s, hEventObject, networkEvents))   \
    X(WSAEnumProtocolsA, "WSAEnumProtocolsA", int,                                                             \
      (int* protocols, LPWSAPROTOCOL_INFOA buffer, DWORD* bufferLength), (protocols, buffer, bufferLength))    \
    X(WSAEnumProtocolsW, "WSAEnumProtocolsW", int,                                                             \
      (int* protocols, LPWSAPROTOCOL_INFOW buffer, DWORD* bufferLength), (protocols, buffer, bufferLength))    \
    X(WSAEventSelect, "WSAEventSelect", int, (SOCKET s, WSAEVENT hEventObject, long networkEvents),            \
      (s, hEventObject, networkEvents))                                                                        \
    X(WSAGetOverlappedResult, "WSAGetOverlappedResult", BOOL,                                                  \
      (SOCKET s, LPWSAOVERLAPPED overlapped, DWORD* transfer, BOOL wait, DWORD* flags),                        \
      (s, overlapped, transfer, wait, flags))                                                                  \
    X(WSAGetQosByName, "WSAGetQosByName", BOOL, (SOCKET s, LPWSABUF qosName, LPQOS qos), (s, qosName, qos))    \
    X(WSAHtonl, "WSAHtonl", int, (SOCKET s, u_long hostlong, u_long * netlong), (s, hostlong, netlong))        \
    X(WSAHtons, "WSAHtons", int, (SOCKET s, u_short hostshort, u_short * netshort), (s, hostshort, netshort))  \
    X(WSAIoctl, "WSAIoctl", int,                                                                               \
      (SOCKET s, DWORD ioControlCode, void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,            \
       DWORD* bytesReturned, LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion),       \
      (s, ioControlCode, inBuffer, inSize, outBuffer, outSize, bytesReturned, overlapped, completion))         \
    X(WSAJoinLeaf, "WSAJoinLeaf", SOCKET,                                                                      \
      (SOCKET s, const sockaddr* name, int namelen, LPWSABUF callerData, LPWSABUF calleeData, LPQOS sQOS,      \
       LPQOS gQOS, DWORD flags),                                                                               \
      (s, name, namelen, callerData, calleeData, sQOS, gQOS, flags))                                           \
    X(WSANtohl, "WSANtohl", int, (SOCKET s, u_long netlong, u_long * hostlong), (s, netlong, hostlong))        \
    X(WSANtohs, "WSANtohs", int, (SOCKET s, u_short netshort, u_short * hostshort), (s, netshort, hostshort))  \
    X(WSARecv, "WSARecv", int,                                                                                 \
      (SOCKET s, LPWSABUF buffers, DWORD bufferCount, DWORD* received, DWORD* flags,                           \
       LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion),                             \
      (s, buffers, bufferCount, received, flags, overlapped, completion))                                      \
    X(WSARecvDisconnect, "WSARecvDisconnect", int, (SOCKET s, LPWSABUF inboundData), (s, inboundData))         \
    X(WSARecvFrom, "WSARecvFrom", int,                                                                         \
      (SOCKET s, LPWSABUF buffers, DWORD bufferCount, DWORD* received, DWORD* flags, sockaddr* from,           \
       int* fromlen, LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion),               \
      (s, buffers, bufferCount, received, flags, from, fromlen, overlapped, completion))                       \
    X(WSAResetEvent, "WSAResetEvent", BOOL, (WSAEVENT hEvent), (hEvent))                                       \
    X(WSASend, "WSASend", int,                                                                                 \
      (SOCKET s, LPWSABUF buffers, DWORD bufferCount, DWORD* sent, DWORD flags, LPWSAOVERLAPPED overlapped,    \
       LPWSAOVERLAPPED_COMPLETION_ROUTINE completion),                                                         \
      (s, buffers, bufferCount, sent, flags, overlapped, completion))                                          \
    X(WSASendDisconnect, "WSASendDisconnect", int, (SOCKET s, LPWSABUF outboundData), (s, outboundData))       \
    X(WSASendTo, "WSASendTo", int,                                                                             \
      (SOCKET s, LPWSABUF buffers, DWORD bufferCount, DWORD* sent, DWORD flags, const sockaddr* to, int tolen, \
       LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion),                             \
      (s, buffers, bufferCount, sent, flags, to, tolen, overlapped, completion))                               \
    X(WSASetEvent, "WSASetEvent", BOOL, (WSAEVENT hEvent), (hEvent))                                           \
    X(WSASocketA, "WSASocketA", SOCKET,                                                                        \
      (int af, int type, int protocol, LPWSAPROTOCOL_INFOA info, GROUP g, DWORD flags),                        \
      (af, type, protocol, info, g, flags))                                                                    \
    X(WSASocketW, "WSASocketW", SOCKET,                                                                        \
      (int af, int type, int protocol, LPWSAPROTOCOL_INFOW info, GROUP g, DWORD flags),                        \
      (af, type, protocol, info, g, flags))                                                                    \
    X(WSAWaitForMultipleEvents, "WSAWaitForMultipleEvents", DWORD,                                             \
      (DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD timeout, BOOL alertable),                      \
      (count, events, waitAll, timeout, alertable))                                                            \
    X(WSAAddressToStringA, "WSAAddressToStringA", int,                                                         \
      (sockaddr * address, DWORD addressLength, LPWSAPROTOCOL_INFOA info, char* text, DWORD* textLength),      \
      (address, addressLength, info, text, textLength))                                                        \
    X(WSAAddressToStringW, "WSAAddressToStringW", int,                                                         \
      (sockaddr * address, DWORD addressLength, LPWSAPROTOCOL_INFOW info, wchar_t* text, DWORD* textLength),   \
      (address, addressLength, info, text, textLength))                                                        \
    X(WSAStringToAddressA, "WSAStringToAddressA", int,                                                         \
      (char* text, int family, LPWSAPROTOCOL_INFOA info, sockaddr* address, int* addressLength),               \
      (text, family, info, address, addressLength))                                                            \
    X(WSAStringToAddressW, "WSAStringToAddressW", int,                                                         \
      (wchar_t * text, int family, LPWSAPROTOCOL_INFOW info, sockaddr* address, int* addressLength),           \
      (text, family, info, address, addressLength))                                                            \
    X(WSALookupServiceBeginA, "WSALookupServiceBeginA", int,                                                   \
      (LPWSAQUERYSETA restrictions, DWORD controlFlags, HANDLE * lookup), (restrictions, controlFlags, lookup)) \
    X(WSALookupServiceBeginW, "WSALookupServiceBeginW", int,                                                   \
      (LPWSAQUERYSETW restrictions, DWORD controlFlags, HANDLE * lookup), (restrictions, controlFlags, lookup)) \
    X(WSALookupServiceNextA, "WSALookupServiceNextA", int,                                                     \
      (HANDLE lookup, DWORD controlFlags, DWORD * bufferLength, LPWSAQUERYSETA results),                       \
      (lookup, controlFlags, bufferLength, results))                                                           \
    X(WSALookupServiceNextW, "WSALookupServiceNextW", int,                                                     \
      (HANDLE lookup, DWORD controlFlags, DWORD * bufferLength, LPWSAQUERYSETW results),                       \
      (lookup, controlFlags, bufferLength, results))                                                           \
    X(WSALookupServiceEnd, "WSALookupServiceEnd", int, (HANDLE lookup), (lookup))                              \
    X(WSAInstallServiceClassA, "WSAInstallServiceClassA", int, (LPWSASERVICECLASSINFOA info), (info))          \
    X(WSAInstallServiceClassW, "WSAInstallServiceClassW", int, (LPWSASERVICECLASSINFOW info), (info))          \
    X(WSARemoveServiceClass, "WSARemoveServiceClass", int, (LPGUID serviceClassId), (serviceClassId))          \
    X(WSAGetServiceClassInfoA, "WSAGetServiceClassInfoA", int,                                                 \
      (LPGUID providerId, LPGUID serviceClassId, DWORD * bufferSize, LPWSASERVICECLASSINFOA info),             \
      (providerId, serviceClassId, bufferSize, info))                                                          \
    X(WSAGetServiceClassInfoW, "WSAGetServiceClassInfoW", int,                                                 \
      (LPGUID providerId, LPGUID serviceClassId, DWORD * bufferSize, LPWSASERVICECLASSINFOW info),             \
      (providerId, serviceClassId, bufferSize, info))                                                          \
    X(WSAEnumNameSpaceProvidersA, "WSAEnumNameSpaceProvidersA", int,                                           \
      (DWORD * bufferLength, LPWSANAMESPACE_INFOA buffer), (bufferLength, buffer))                             \
    X(WSAEnumNameSpaceProvidersW, "WSAEnumNameSpaceProvidersW", int,                                           \
      (DWORD * bufferLength, LPWSANAMESPACE_INFOW buffer), (bufferLength, buffer))                             \
    X(WSAGetServiceClassNameByClassIdA, "WSAGetServiceClassNameByClassIdA", int,                               \
      (LPGUID serviceClassId, char* name, DWORD* bufferLength), (serviceClassId, name, bufferLength))          \
    X(WSAGetServiceClassNameByClassIdW, "WSAGetServiceClassNameByClassIdW", int,                               \
      (LPGUID serviceClassId, wchar_t * name, DWORD * bufferLength), (serviceClassId, name, bufferLength))     \
    X(WSASetServiceA, "WSASetServiceA", int, (LPWSAQUERYSETA registration, int operation, DWORD controlFlags), \
      (registration, operation, controlFlags))                                                                 \
    X(WSASetServiceW, "WSASetServiceW", int, (LPWSAQUERYSETW registration, int operation, DWORD controlFlags), \
      (registration, operation, controlFlags))                                                                 \
    X(WSAProviderConfigChange, "WSAProviderConfigChange", int,                                                 \
      (HANDLE * notificationHandle, LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion), \
      (notificationHandle, overlapped, completion))                                                            \
    X(WSADuplicateSocket, "WSADuplicateSocketA", int, (SOCKET s, DWORD processId, LPWSAPROTOCOL_INFOA info),   \
      (s, processId, info))                                                                                    \
    X(WSAEnumProtocols, "WSAEnumProtocolsA", int,                                                              \
      (int* protocols, LPWSAPROTOCOL_INFOA buffer, DWORD* bufferLength), (protocols, buffer, bufferLength))    \
    X(WSASocket, "WSASocketA", SOCKET,                                                                         \
      (int af, int type, int protocol, LPWSAPROTOCOL_INFOA info, GROUP g, DWORD flags),                        \
      (af, type, protocol, info, g, flags))                                                                    \
    X(WSAAddressToString, "WSAAddressToStringA", int,                                                          \
      (sockaddr * address, DWORD addressLength, LPWSAPROTOCOL_INFOA info, char* text, DWORD* textLength),      \
      (address, addressLength, info, text, textLength))                                                        \
    X(WSAStringToAddress, "WSAStringToAddressA", int,                                                          \
      (char* text, int family, LPWSAPROTOCOL_INFOA info, sockaddr* address, int* addressLength),               \
      (text, family, info, address, addressLength))                                                            \
    X(WSALookupServiceBegin, "WSALookupServiceBeginA", int,                                                    \
      (LPWSAQUERYSETA restrictions, DWORD controlFlags, HANDLE * lookup), (restrictions, controlFlags, lookup)) \
    X(WSALookupServiceNext, "WSALookupServiceNextA", int,                                                      \
      (HANDLE lookup, DWORD controlFlags, DWORD * bufferLength, LPWSAQUERYSETA results),                       \
      (lookup, controlFlags, bufferLength, results))                                                           \
    X(WSAInstallServiceClass, "WSAInstallServiceClassA", int, (LPWSASERVICECLASSINFOA info), (info))           \
    X(WSAGetServiceClassInfo, "WSAGetServiceClassInfoA", int,                                                  \
      (LPGUID providerId, LPGUID serviceClassId, DWORD * bufferSize, LPWSASERVICECLASSINFOA info),             \
      (providerId, serviceClassId, bufferSize, info))                                                          \
    X(WSAEnumNameSpaceProviders, "WSAEnumNameSpaceProvidersA", int,                                            \
      (DWORD * bufferLength, LPWSANAMESPACE_INFOA buffer), (bufferLength, buffer))                             \
    X(WSAGetServiceClassNameByClassId, "WSAGetServiceClassNameByClassIdA", int,                                \
      (LPGUID serviceClassId, char* name, DWORD* bufferLength), (serviceClassId, name, bufferLength))          \
    X(WSASetService, "WSASetServiceA", int, (LPWSAQUERYSETA registration, int operation, DWORD controlFlags),  \
      (registration, operation, controlFlags))                                                                 \
    X(TransmitFile, "TransmitFile", BOOL,                                                                      \
      (SOCKET s, HANDLE file, DWORD bytesToWrite, DWORD bytesPerSend, LPOVERLAPPED overlapped,                 \
       LPTRANSMIT_FILE_BUFFERS buffers, DWORD reserved),                                                       \
      (s, file, bytesToWrite, bytesPerSend, overlapped, buffers, reserved))                                    \
    X(AcceptEx, "AcceptEx", BOOL,                                                                              \
      (SOCKET listenSocket, SOCKET acceptSocket, void* outputBuffer, DWORD receiveLength, DWORD localLength,   \
       DWORD remoteLength, DWORD* bytesReceived, LPOVERLAPPED overlapped),                                     \
      (listenSocket, acceptSocket, outputBuffer, receiveLength, localLength, remoteLength, bytesReceived,      \
       overlapped))                                                                                            \
    X(GetAcceptExSockaddrs, "GetAcceptExSockaddrs", void,                                                      \
      (void* outputBuffer, DWORD receiveLength, DWORD localLength, DWORD remoteLength, sockaddr** localAddr,   \
       int* localAddrLength, sockaddr** remoteAddr, int* remoteAddrLength),                                    \
      (outputBuffer, receiveLength, localLength, remoteLength, localAddr, localAddrLength, remoteAddr,          \
       remoteAddrLength))                                                                                      \
    X(WSARecvEx, "WSARecvEx", int, (SOCKET s, char* buf, int len, int* flags), (s, buf, len, flags))

// One slot: an atomic function pointer with a call operator of its own
// (calling through the atomic's conversion to the pointer is ambiguous for
// some compilers, which see both of its conversion operators).
template <class Fn>
struct TSlot;
// Matches pointers to functions only. The general template is declared without a definition, so a
// slot of another type doesn't compile. The result and parameter types are taken apart here so
// that the call operator can have the same signature as the function. The inherited constructor
// lets a slot start on its stub, and the inherited assignment lets a test write "slot = &function"
// directly. Like the atomic beneath it, a slot can't be copied, so code refers to it by name or by
// reference.
template <class Result, class... Args>
struct TSlot<Result (*)(Args...)> : std::atomic<Result (*)(Args...)> {
    using std::atomic<Result (*)(Args...)>::atomic;
    using std::atomic<Result (*)(Args...)>::operator=;
    // The pointer is loaded once per call, so a call runs entirely through one target even if
    // another thread changes the slot meanwhile. For the first socket(2, 1, 0) the load gives the
    // stub, which stores the library's address and forwards the three arguments; the load of the
    // second call gives that address and the stub is not entered. The operator is const because it
    // only reads the slot; the change is made by the stub. "this->" is needed because load belongs
    // to a base class that depends on the template's parameters.
    Result operator()(Args... args) const { return this->load()(args...); }
};

// Uses only the slot, result and params columns; lookup and args matter to the stubs in the source
// file. For closesocket it gives the type LPFN_closesocket, int(*)(SOCKET s), and an extern slot
// of that type. The parameter name has no effect in a pointer type. The declaration is extern so
// that many files can include the header while the source file holds the one definition, and both
// come from the same list, so a changed signature reaches the declaration, the stub and the
// definition together.
#define ID_WINSOCK2_DECLARE_SLOT(slot, lookup, result, params, args) \
    using LPFN_##slot = result(*) params;                             \
    extern TSlot<LPFN_##slot> slot;
// Two entries may lead to the same library function and still be separate slots: WSASocket and
// WSASocketA both look up "WSASocketA", but each is bound by its own first call. A test that
// replaces one of them doesn't affect calls made through the other. To add a function, add one
// line to the list and raise the count asserted in the source file; a line put in the middle
// shifts the index of all that follow.
ID_WINSOCK2_ENTRIES(ID_WINSOCK2_DECLARE_SLOT)
#undef ID_WINSOCK2_DECLARE_SLOT

// The library's file name.
inline constexpr const char* WinSock2LibraryName = "WS2_32.DLL";

// Starts the library: when it is already loaded, answers 0 and calls
// nothing. Otherwise loads "WS2_32.DLL" (EIdWS2StubError "Error on loading
// Winsock2 library (WS2_32.DLL)" when that fails), and answers the
// library's WSAStartup for the requested version and data block.
int WSAStartup(WORD versionRequested, WSADATA* data);

// Releases the library at process end: takes the handle and clears it in
// one exchange, frees the library when one was held and puts every slot
// back on its stub.
void FreeWinSock();

// Tells whether a library handle is held now: true once WSAStartup has stored it, false again
// after FreeWinSock. It says nothing about single slots; right after loading they are still on
// their stubs unless something else was stored in them, and EntryBound answers for each.
bool WinSockLoaded();

// The binding table for inspection: the number of entries, each entry's
// slot name and looked-up name, whether its slot is bound to the library
// (not on its stub), and putting a slot back on its stub.
int EntryCount();
// The index runs from 0 to EntryCount() - 1, in the order of the list above; anything else raises
// EIdException, here and in the three functions below. EntryName(0) is "WSACleanup". The text is a
// string literal, so the caller neither frees it nor has to copy it.
const char* EntryName(int index);
// Equals EntryName for most entries and differs for those that stand for an "A" function: the
// entry named WSAEnumProtocols gives "WSAEnumProtocolsA". Looked-up names are therefore not unique
// in the table, and a search for an entry should go by EntryName.
const char* EntryLookupName(int index);
// Turns true after the first successful call through the slot, not when the library is loaded,
// since loading binds nothing. A failed lookup leaves it false. It is also true while a test's own
// function sits in the slot, so it does not prove that the address came from the library.
bool EntryBound(int index);
// Works with or without a loaded library, as it only stores the stub's address. A test that
// replaced a slot should call it when done, because the replacement otherwise stays for every
// later caller in the process; FreeWinSock would remove it only if a library was loaded. The index
// for a slot can be found by comparing EntryName over the table.
void ResetSlot(int index);

}  // namespace IdWinSock2
