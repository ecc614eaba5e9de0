// The TCP client: a connection with Host and Port. OpenConnection creates a
// socket handler (owned by the client) when none is set, connects it, and
// fires the connected status and OnConnected; a failed connect closes the
// socket before the error reaches the caller and keeps the handler for the
// next attempt. The SMTP component is a TIdTCPClient.
//
// StartTLS turns the open connection into a TLS session with Host (the
// socket handler does the handshake, see IdIOHandlerSocket.h); a line
// protocol calls it once the server has agreed.
#pragma once

#include <string>

#include "transport/IdTCPConnection.h"

class TIdTCPClient : public TIdTCPConnection {
public:
    explicit TIdTCPClient(platform::TComponent* owner = nullptr);

    // Published.
    const std::string& BoundIP() const { return boundIP_; }
    void SetBoundIP(const std::string& value) { boundIP_ = value; }
    int BoundPort() const { return boundPort_; }
    void SetBoundPort(int value) { boundPort_ = value; }
    // A local port range to bind in (both 0: no range).
    int BoundPortHigh() const { return boundPortHigh_; }
    void SetBoundPortHigh(int value) { boundPortHigh_ = value; }
    int BoundPortLow() const { return boundPortLow_; }
    void SetBoundPortLow(int value) { boundPortLow_ = value; }
    const std::string& Host() const { return host_; }
    virtual void SetHost(const std::string& value);
    int Port() const { return port_; }
    virtual void SetPort(int value);
    TIdNotifyEvent OnConnected;

    virtual void FireConnected();
    // Connects to Host:Port; returns when connected, raises otherwise.
    virtual void OpenConnection(int timeout = IdTimeoutDefault);
    // Connects, reads everything until the peer closes, and closes in every case.
    virtual std::string ConnectAndReceiveAll();
    // Starts TLS on the open connection and verifies the server's certificate
    // for Host; the whole handshake lasts at most ReadTimeout (0: no limit)
    // and ends at the connection's Deadline at the latest. Bytes
    // already queued and not yet read are refused (EIdTLSUnexpectedData):
    // they did not come through the session. Every failure drops the
    // socket, since the stream is no longer usable in plain text.
    virtual void StartTLS();
    // TLS is on for the open connection.
    bool TLSActive();
    // The local and the peer's address of the open socket connection, as
    // the system gives them ("" without a socket handler or socket).
    std::string LocalIP() const;
    std::string PeerIP() const;
    // The connected peer is this machine (127.0.0.0/8 or ::1): a server on
    // loopback, which a caller may trust with what it would not send over
    // a network in clear text.
    bool PeerIsLoopback() const;

    std::string ClassName() const override { return "TIdTCPClient"; }

protected:
    // Kept for protocols that log in; the client itself does not use them.
    std::string password_;
    std::string username_;

private:
    std::string boundIP_;
    int boundPort_ = 0;
    int boundPortHigh_ = 0;
    int boundPortLow_ = 0;
    std::string host_;
    int port_ = 0;
};
