// The socket stack: every socket operation of the library goes through the
// one stack object of the process, SharedStack. It turns failed results into
// EIdSocketError with a fixed text per error code, resolves host names, and
// reads and writes IPv4 addresses as dotted text.
//
// TIdStack is the abstract stack with the shared, non-virtual helpers;
// TIdStackWindows (IdStackWindows.h) implements it over the Winsock 2
// binding (IdWinSock2.h). SharedStack exists while at least one network
// component exists (TIdComponent, IdComponent.h creates and frees it); the
// socket library itself is started once per process and cleaned up at
// process end.
//
// Calls that answer a socket result pass the platform's result unchanged
// (-1 on failure); callers check it with CheckSocketResult, which records
// LastSocketError and raises for every code not in the ignored set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/TStrings.h"
#include "platform/WinSock2.h"
#include "transport/IdException.h"

using TIdStackSocketHandle = platform::ws2::SOCKET;
using TIdSocketList = std::vector<TIdStackSocketHandle>;

inline constexpr TIdStackSocketHandle Id_INVALID_SOCKET = platform::ws2::INVALID_SOCKET;
inline constexpr int Id_SOCKET_ERROR = platform::ws2::SOCKET_ERROR;
inline constexpr int Id_PF_INET = platform::ws2::AF_INET;
inline constexpr int Id_SOCK_STREAM = platform::ws2::SOCK_STREAM;
inline constexpr int Id_SOCK_DGRAM = platform::ws2::SOCK_DGRAM;
inline constexpr int Id_IPPROTO_IP = platform::ws2::IPPROTO_IP;
inline constexpr int Id_IPPROTO_TCP = platform::ws2::IPPROTO_TCP;
inline constexpr int Id_TCP_NODELAY = platform::ws2::TCP_NODELAY;
inline constexpr int Id_SOL_SOCKET = platform::ws2::SOL_SOCKET;
inline constexpr int Id_SD_Send = platform::ws2::SD_SEND;

// The reserved time-out values of every wait of the transport (milliseconds).
inline constexpr int IdTimeoutDefault = -1;
inline constexpr int IdTimeoutInfinite = -2;

// The result of reading a dotted address text.
struct TIdDottedAddress {
    bool Valid = false;
    uint8_t Bytes[4] = {0, 0, 0, 0};  // b1..b4, network order
    int Kind = 0;                     // 0 invalid, 1 dotted parts, 2 a single number
    int Class = 0;                    // 1..5 for four parts by the first byte, else the part count - 1
};

class TIdStack {
public:
    TIdStack();
    virtual ~TIdStack();
    TIdStack(const TIdStack&) = delete;
    TIdStack& operator=(const TIdStack&) = delete;

    // The error code read by the last failing CheckSocketResult.
    int LastSocketError() const { return lastSocketError_; }

    virtual void FillLocalAddresses() = 0;
    virtual std::string FirstLocalAddress() = 0;
    virtual platform::TStrings& LocalAddressList() = 0;

    virtual TIdStackSocketHandle SockAccept(TIdStackSocketHandle socket, std::string& ip, int& port) = 0;
    virtual int SockBind(TIdStackSocketHandle socket, int family, int port, const std::string& ip) = 0;
    virtual int SockClose(TIdStackSocketHandle socket) = 0;
    virtual int SockConnect(TIdStackSocketHandle socket, int family, int port, const std::string& ip) = 0;
    virtual std::string HostByName(const std::string& name) = 0;
    virtual std::string LocalHostName() = 0;
    virtual std::string HostByAddress(const std::string& address) = 0;
    virtual int ServiceByName(const std::string& name) = 0;
    // A new list for the caller: the official name and the aliases, or empty.
    virtual std::unique_ptr<platform::TStringList> ServiceByPort(int port) = 0;
    virtual uint16_t HostToNet16(uint16_t value) = 0;
    virtual int SockListen(TIdStackSocketHandle socket, int backlog) = 0;
    virtual uint16_t NetToHost16(uint16_t value) = 0;
    virtual uint32_t HostToNet32(uint32_t value) = 0;
    virtual uint32_t NetToHost32(uint32_t value) = 0;
    virtual int SockReceive(TIdStackSocketHandle socket, void* buffer, int length, int flags) = 0;
    virtual int SockReceiveFrom(TIdStackSocketHandle socket, void* buffer, int length, int flags,
                                std::string& ip, int& port) = 0;
    // Each given list (null = not given) is replaced by its ready sockets.
    // Answers the number of ready sockets, 0 on time-out, -1 on failure.
    // More than 64 sockets in a list raise EIdStackSetSizeExceeded.
    virtual int SockSelect(TIdSocketList* readList, TIdSocketList* writeList, TIdSocketList* exceptList,
                           int timeout) = 0;
    virtual int SockSend(TIdStackSocketHandle socket, const void* buffer, int length, int flags) = 0;
    virtual int SockSendTo(TIdStackSocketHandle socket, const void* buffer, int length, int flags,
                           const std::string& ip, int port) = 0;
    virtual int SockSetOption(TIdStackSocketHandle socket, int level, int option, const void* value,
                              int length) = 0;
    virtual TIdStackSocketHandle SockCreate(int family, int type, int protocol) = 0;
    virtual int SockShutdown(TIdStackSocketHandle socket, int how) = 0;
    // "Socket Error # <code>" CR LF and the code's text (empty for an unknown code).
    virtual std::string ErrorText(int code);
    virtual int OsLastError() = 0;
    virtual void SockPeerName(TIdStackSocketHandle socket, int& family, std::string& ip, int& port) = 0;
    virtual void SockLocalName(TIdStackSocketHandle socket, int& family, std::string& ip, int& port) = 0;
    virtual int SockGetOption(TIdStackSocketHandle socket, int level, int option, void* value,
                              int& length) = 0;
    // An ioctlsocket command (FIONREAD, SIOCOUTQ) answering a count in value.
    virtual int SockIoctl(TIdStackSocketHandle socket, long command, uint32_t& value) = 0;
    virtual std::string AddressToText(const platform::ws2::in_addr& address) = 0;
    virtual platform::ws2::in_addr TextToAddress(const std::string& text) = 0;

    // False when result is not -1; true when it is -1 and the last error is
    // one of ignored; raises EIdSocketError otherwise.
    bool CheckSocketResult(int result, std::initializer_list<int> ignored = {});
    [[noreturn]] void RaiseSocketFailure(int code);
    // A new AF_INET socket; -1 raises EIdInvalidSocket.
    TIdStackSocketHandle NewSocket(int type, int protocol);
    // "LOCALHOST" (any case) is 127.0.0.1, a dotted address is kept, anything
    // else is looked up by name.
    std::string LookupHost(const std::string& host);
    static TIdDottedAddress ParseDotted(const std::string& text);
    static bool IsDottedAddress(const std::string& text);
    // An address of this machine's loopback: 127.0.0.0/8 in dotted form, or
    // the IPv6 address ::1 in any of its spellings.
    static bool IsLoopbackAddress(const std::string& text);

    // Creates a stack of the class chosen at program start (TIdStackWindows).
    static std::unique_ptr<TIdStack> CreateStack();

protected:
    std::unique_ptr<platform::TStringList> localAddresses_;

private:
    int lastSocketError_ = 0;
};

// The one stack of the process while a network component exists; else null.
extern TIdStack* SharedStack;
