// SOCKS proxy settings and negotiation (SOCKS 4, 4A and 5).
//
// A socket handler whose SocksInfo names a version connects to the proxy's
// Host and Port instead of the target, and right after the TCP connect
// NegotiateProxy asks the proxy to connect through to the real target; the
// socket then carries the target's data. All bytes go straight through the
// handler's SendFrom / ReceiveInto, not through a connection's input queue.
//
// Failures are EIdSocksError descendants with the proxy's refusal texts.
// Beyond the protocol's own answers: a user name, password or host that does
// not fit its one-byte length (over 255 bytes) is refused before anything is
// sent; a proxy that closes before its whole answer (SOCKS 4 and 5) gives
// "Socks server did not respond."; a SOCKS 5 answer with an address type we
// cannot read past is an error rather than bytes left unread.
// Known limit: the proxy's answers are awaited without a time limit.
#pragma once

#include <string>

#include "transport/IdComponent.h"
#include "transport/IdException.h"

class TIdIOHandler;

enum TSocksVersion { svNoSocks, svSocks4, svSocks4A, svSocks5 };
enum TSocksAuthentication { saNoAuthentication, saUsernamePassword };

class EIdSocksError : public EIdException {
public:
    using EIdException::EIdException;
};

#define KURENDO_SOCKS_ERROR(name)                     \
    class name : public EIdSocksError {               \
    public:                                           \
        using EIdSocksError::EIdSocksError;           \
    }

KURENDO_SOCKS_ERROR(EIdSocksRequestFailed);
KURENDO_SOCKS_ERROR(EIdSocksRequestServerFailed);
KURENDO_SOCKS_ERROR(EIdSocksRequestIdentFailed);
KURENDO_SOCKS_ERROR(EIdSocksUnknownError);
KURENDO_SOCKS_ERROR(EIdSocksServerRespondError);
KURENDO_SOCKS_ERROR(EIdSocksAuthMethodError);
KURENDO_SOCKS_ERROR(EIdSocksAuthError);
KURENDO_SOCKS_ERROR(EIdSocksServerGeneralError);
KURENDO_SOCKS_ERROR(EIdSocksServerPermissionError);
KURENDO_SOCKS_ERROR(EIdSocksServerNetUnreachableError);
KURENDO_SOCKS_ERROR(EIdSocksServerHostUnreachableError);
KURENDO_SOCKS_ERROR(EIdSocksServerConnectionRefusedError);
KURENDO_SOCKS_ERROR(EIdSocksServerTTLExpiredError);
KURENDO_SOCKS_ERROR(EIdSocksServerCommandError);
KURENDO_SOCKS_ERROR(EIdSocksServerAddressError);

#undef KURENDO_SOCKS_ERROR

class TIdSocksInfo : public TIdComponent {
public:
    static constexpr int kDefaultPort = 1080;

    explicit TIdSocksInfo(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdSocksInfo"; }

    // Published.
    TSocksAuthentication Authentication() const { return authentication_; }
    void SetAuthentication(TSocksAuthentication value) { authentication_ = value; }
    const std::string& Host() const { return host_; }
    void SetHost(const std::string& value) { host_ = value; }
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& value) { password_ = value; }
    int Port() const { return port_; }
    void SetPort(int value) { port_ = value; }
    const std::string& Username() const { return username_; }
    void SetUsername(const std::string& value) { username_ = value; }
    TSocksVersion Version() const { return version_; }
    void SetVersion(TSocksVersion value) { version_ = value; }

    // The handler the negotiation talks through (not owned).
    TIdIOHandler* IOHandler() const { return ioHandler_; }
    void SetIOHandler(TIdIOHandler* handler) { ioHandler_ = handler; }

    // Asks the proxy to connect through to host:port (unresolved, as given
    // to the handler's connect); with svNoSocks nothing happens.
    void NegotiateProxy(const std::string& host, int port);

protected:
    bool AssignTo(platform::TPersistent& dest) const override;

private:
    void NegotiateSocks4(const std::string& host, int port);
    void NegotiateSocks5(const std::string& host, int port);
    void SendAll(const std::string& bytes);
    // Reads exactly count bytes; false when the proxy closed or failed first.
    bool ReceiveExact(std::string& bytes, int count);
    void ReceiveOrNoResponse(std::string& bytes, int count);
    std::string PortBytes(int port);

    TSocksAuthentication authentication_ = saNoAuthentication;
    std::string host_;
    std::string password_;
    int port_ = kDefaultPort;
    std::string username_;
    TSocksVersion version_ = svNoSocks;
    TIdIOHandler* ioHandler_ = nullptr;
};
