// The socket I/O handler: a TIdIOHandler that owns one TIdSocketHandle and
// connects it to a host, directly or through a SOCKS proxy (SocksInfo).
//
// Its connect resolves the host, binds the local end, applies the Nagle
// switch, reports the resolving and connecting statuses with itself as
// sender, and connects: in a TIdConnectThread with a time-out when one is
// given or the anti-freeze is in use (the calling thread then serves the
// window while it waits), else with a plain blocking connect.
//
// TLS: StartTLS turns the open connection into a TLS session with the server
// (see IdTLSSession.h); from then on the readability wait, receives and sends
// go through the session, and Deactivate ends it (the closing alert, when the
// socket takes it at once) before the socket is closed. A new connect starts
// in plain text again.
//
// SOCKS settings: reading SocksInfo without settings creates the handler's
// own; settings with an owner (placed on a window) are referred to, settings
// without owner are copied into the handler's own.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/TThread.h"
#include "transport/IdIOHandler.h"
#include "transport/IdSocketHandle.h"
#include "transport/IdSocks.h"
#include "transport/IdTLSSession.h"

// Performs one blocking connect of a socket handle on a thread of its own and
// records a failure; the owner knows it is done when the thread has finished.
class TIdConnectThread : public platform::TThread {
public:
    explicit TIdConnectThread(TIdSocketHandle& endpoint);
    ~TIdConnectThread() override;

    // Read once the thread has finished.
    const std::string& FailureText() const { return failureText_; }
    int FailureCode() const { return failureCode_; }

protected:
    void Execute() override;

private:
    TIdSocketHandle& endpoint_;
    std::string failureText_;
    int failureCode_ = 0;
};

class TIdIOHandlerSocket : public TIdIOHandler {
public:
    // The longest connect wait under the anti-freeze when no time-out is given.
    static constexpr int kAntiFreezeConnectTimeout = 120000;
    // The longest sleep of a connect wait between two turns for the window.
    static constexpr int kConnectStep = 125;

    explicit TIdIOHandlerSocket(platform::TComponent* owner = nullptr);
    ~TIdIOHandlerSocket() override;

    // Published.
    TIdSocksInfo* SocksInfo();
    void SetSocksInfo(TIdSocksInfo* value);
    bool UseNagle() const { return useNagle_; }
    void SetUseNagle(bool value);

    TIdSocketHandle* SocketEndpoint() const { return endpoint_.get(); }
    // TCP_NODELAY on the open socket: 1 when UseNagle is false.
    void ApplyNagle();

    // Runs the TLS handshake on the open socket and verifies the server for
    // host (the name or dotted address the connection was asked for); the
    // whole handshake lasts at most timeout ms (and ends at the Deadline at
    // the latest). Refuses with
    // EIdTLSUnexpectedData when the server has already sent bytes the
    // handshake did not ask for. A failure leaves the socket open in plain
    // text for the caller to close.
    void StartTLS(const std::string& host, int timeout);
    bool TLSActive() const { return tls_ != nullptr; }
    TIdTLSSession* TLSSession() const { return tls_.get(); }

    void Deactivate() override;
    void ConnectTo(const std::string& host, int port, const std::string& boundIP, int boundPort,
                   int boundPortMin, int boundPortMax, int timeout) override;
    bool IsOpen() override;
    void Activate() override;
    bool WaitReadable(int ms) override;
    int ReceiveInto(void* buffer, int length) override;
    int ReceiveWithin(void* buffer, int length, int ms) override;
    int SendFrom(const void* buffer, int length) override;
    void SetWriteTimeout(int ms) override;
    std::optional<int64_t> UnacknowledgedBytes() const override;
    // Handed on to the socket handle, which every wait of the handler
    // (and of the TLS session over it) goes through.
    void SetDeadline(const TIdDeadline& value) override;

    std::string ClassName() const override { return "TIdIOHandlerSocket"; }

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    void ConnectWithTimeout(int timeout);
    void DropSocksInfo();
    void EndTLS();
    // True when the server has sent bytes that nobody asked for yet.
    bool UnaskedBytesWaiting();

    std::unique_ptr<TIdSocketHandle> endpoint_;
    bool useNagle_ = true;
    TIdSocksInfo* socksInfo_ = nullptr;
    std::unique_ptr<TIdSocksInfo> ownSocksInfo_;  // set when socksInfo_ is the handler's own
    std::unique_ptr<TIdTLSSession> tls_;          // set while TLS is on
};
