// The socket stack over the Winsock 2 binding (IdWinSock2.h). Its first
// construction in the process loads and starts the library (version 2.2);
// later constructions find it started. At process end the library is
// cleaned up once and released.
#pragma once

#include "transport/IdStack.h"

class TIdStackWindows : public TIdStack {
public:
    // Starts the socket library when the process has not started it yet:
    // EIdStackInitializationFailed "Winsock Initialization Error." when the
    // start answers nonzero, EIdWS2StubError when the library cannot be loaded.
    TIdStackWindows();

    void FillLocalAddresses() override;
    std::string FirstLocalAddress() override;
    platform::TStrings& LocalAddressList() override;

    TIdStackSocketHandle SockAccept(TIdStackSocketHandle socket, std::string& ip, int& port) override;
    int SockBind(TIdStackSocketHandle socket, int family, int port, const std::string& ip) override;
    int SockClose(TIdStackSocketHandle socket) override;
    int SockConnect(TIdStackSocketHandle socket, int family, int port, const std::string& ip) override;
    std::string HostByName(const std::string& name) override;
    std::string LocalHostName() override;
    std::string HostByAddress(const std::string& address) override;
    int ServiceByName(const std::string& name) override;
    std::unique_ptr<platform::TStringList> ServiceByPort(int port) override;
    uint16_t HostToNet16(uint16_t value) override;
    int SockListen(TIdStackSocketHandle socket, int backlog) override;
    uint16_t NetToHost16(uint16_t value) override;
    uint32_t HostToNet32(uint32_t value) override;
    uint32_t NetToHost32(uint32_t value) override;
    int SockReceive(TIdStackSocketHandle socket, void* buffer, int length, int flags) override;
    int SockReceiveFrom(TIdStackSocketHandle socket, void* buffer, int length, int flags, std::string& ip,
                        int& port) override;
    int SockSelect(TIdSocketList* readList, TIdSocketList* writeList, TIdSocketList* exceptList,
                   int timeout) override;
    int SockSend(TIdStackSocketHandle socket, const void* buffer, int length, int flags) override;
    int SockSendTo(TIdStackSocketHandle socket, const void* buffer, int length, int flags, const std::string& ip,
                   int port) override;
    int SockSetOption(TIdStackSocketHandle socket, int level, int option, const void* value, int length) override;
    TIdStackSocketHandle SockCreate(int family, int type, int protocol) override;
    int SockShutdown(TIdStackSocketHandle socket, int how) override;
    std::string ErrorText(int code) override;
    int OsLastError() override;
    void SockPeerName(TIdStackSocketHandle socket, int& family, std::string& ip, int& port) override;
    void SockLocalName(TIdStackSocketHandle socket, int& family, std::string& ip, int& port) override;
    int SockGetOption(TIdStackSocketHandle socket, int level, int option, void* value, int& length) override;
    int SockIoctl(TIdStackSocketHandle socket, long command, uint32_t& value) override;
    std::string AddressToText(const platform::ws2::in_addr& address) override;
    platform::ws2::in_addr TextToAddress(const std::string& text) override;

    // The socket library has been started in this process.
    static bool StackStarted();

private:
    platform::ws2::sockaddr_in MakeAddress(int family, int port, const std::string& ip, bool emptyIsAny);
    void DecodeAddress(const platform::ws2::sockaddr_in& address, std::string& ip, int& port);
};
