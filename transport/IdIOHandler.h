// The abstract owner of one transport endpoint, driven by a connection
// (TIdTCPConnection): it is activated, connects, waits for readability,
// receives and sends, and is deactivated. TIdIOHandlerSocket is the socket
// implementation; tests may supply their own.
//
// A handler is active between Activate and Deactivate; the base answers
// IsOpen with that flag. WaitReadable, ReceiveInto and SendFrom have no base
// behaviour; ReceiveWithin is the first two together. A derived handler deactivates itself in its own destructor.
//
// Deadline: the connection hands the handler the end of the step it runs
// (see TIdTCPConnection::SetDeadline); a handler that waits inside its own
// calls (a send waiting for the peer, the records of a TLS session) stops
// every such wait there. A handler whose calls never wait may ignore it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "transport/IdComponent.h"
#include "transport/IdDeadline.h"
#include "transport/IdStack.h"

class TIdIOHandler : public TIdComponent {
public:
    explicit TIdIOHandler(platform::TComponent* owner = nullptr);
    ~TIdIOHandler() override;

    // Called after a server-side accept; nothing to do for a client.
    virtual void AfterAccept() {}
    virtual void Deactivate();
    // Connects to host:port from the given local binding; does nothing here.
    virtual void ConnectTo(const std::string& host, int port, const std::string& boundIP, int boundPort,
                           int boundPortMin, int boundPortMax, int timeout);
    virtual bool IsOpen();
    virtual void Activate();
    // True when data can be read within ms milliseconds (IdTimeoutInfinite: no limit).
    virtual bool WaitReadable(int ms) = 0;
    // One receive: the byte count, 0 when the peer has closed, or -1 on a socket error.
    virtual int ReceiveInto(void* buffer, int length) = 0;
    // WaitReadable(ms), then ReceiveInto; kReceiveTimedOut when nothing came
    // within ms. A handler that can wait in the receive itself does so.
    virtual int ReceiveWithin(void* buffer, int length, int ms);
    static constexpr int kReceiveTimedOut = -2;
    // One send: the byte count accepted, or -1 on a socket error.
    virtual int SendFrom(const void* buffer, int length) = 0;
    // Longest wait of one send for the peer (ms, IdTimeoutInfinite = none);
    // a handler whose sends never wait ignores it.
    virtual void SetWriteTimeout(int) {}
    // The bytes sent that the peer's system has not yet acknowledged;
    // nothing when the handler cannot tell.
    virtual std::optional<int64_t> UnacknowledgedBytes() const { return std::nullopt; }
    // An end no wait of the handler goes past; the default never passes.
    const TIdDeadline& Deadline() const { return deadline_; }
    virtual void SetDeadline(const TIdDeadline& value) { deadline_ = value; }

    // Longest wait for the peer's bytes in what the handler reads by itself
    // (a proxy's answers while connecting), in ms; IdTimeoutInfinite = none.
    // The connection sets it from its ReadTimeout before connecting.
    int ReadTimeout() const { return readTimeout_; }
    void SetReadTimeout(int ms) { readTimeout_ = ms; }

    bool Active() const { return active_; }
    std::string ClassName() const override { return "TIdIOHandler"; }

private:
    bool active_ = false;
    int readTimeout_ = IdTimeoutInfinite;
    TIdDeadline deadline_;
};
