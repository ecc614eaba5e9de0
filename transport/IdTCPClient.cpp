/*
 * Opens, secures and drains a client connection on top of TIdTCPConnection, which holds the
 * handler, input queue and collected output used here. OpenConnection readies a handler, clears
 * what an earlier connection left in the queue, connects, and then attaches the intercept and
 * fires the events. The address and TLS queries look at the current handler as a
 * TIdIOHandlerSocket and answer empty or false when it is of another kind.
 */
#include "transport/IdTCPClient.h"

#include "transport/IdIOHandlerSocket.h"
#include "transport/IdIntercept.h"
#include "transport/IdResourceStrings.h"

TIdTCPClient::TIdTCPClient(platform::TComponent* owner) : TIdTCPConnection(owner) {}

void TIdTCPClient::SetHost(const std::string& value) { host_ = value; }

void TIdTCPClient::SetPort(int value) { port_ = value; }

void TIdTCPClient::FireConnected() {
    if (OnConnected) OnConnected(this);
}

void TIdTCPClient::OpenConnection(int timeout) {
    if (!IOHandler()) {
        auto* handler = new TIdIOHandlerSocket(this);
        SetIOHandler(handler);
        handler->OnStatus = OnStatus;
        // Claimed only for the handler created here, so one set by the caller survives
        // CloseConnection, which frees owned handlers.
        SetOwnsIOHandler(true);
    } else if (IOHandler()->IsOpen()) {
        throw EIdAlreadyConnected(RSAlreadyConnected);
    }
    try {
        IOHandler()->Activate();
        IOHandler()->SetReadTimeout(ReadTimeout() == 0 ? IdTimeoutInfinite : ReadTimeout());
        ResetInput();
        IOHandler()->ConnectTo(host_, port_, boundIP_, boundPort_, boundPortLow_, boundPortHigh_, timeout);
        if (Intercept()) Intercept()->AttachTo(this);
        FireStatus(hsConnected, host_);
        // Still inside the try: an exception from an OnConnected handler counts as a failed
        // connect and drops the socket too.
        FireConnected();
    } catch (...) {
        // A failed connect leaves no open socket; the handler stays for the next attempt.
        DropSocket();
        throw;
    }
}

void TIdTCPClient::StartTLS() {
    auto* handler = dynamic_cast<TIdIOHandlerSocket*>(IOHandler());
    if (!IsConnected()) throw EIdNotConnected(RSNotConnected);
    if (!handler) throw EIdTLSError(RSTLSNeedsSocketHandler);
    try {
        // Checked before the flush and the handshake, because plain bytes left in the queue would
        // later be read as if they had come through the session.
        if (InputQueue().Size() > 0) throw EIdTLSUnexpectedData(RSTLSUnexpectedData);
        FlushOutput();  // what was written before belongs to the plain stream
        handler->StartTLS(host_, ReadTimeout() == 0 ? IdTimeoutInfinite : ReadTimeout());
    } catch (...) {
        DropSocket();
        throw;
    }
}

namespace {

const TIdSocketHandle* OpenEndpoint(TIdIOHandler* handler) {
    const auto* socketHandler = dynamic_cast<const TIdIOHandlerSocket*>(handler);
    const TIdSocketHandle* endpoint = socketHandler ? socketHandler->SocketEndpoint() : nullptr;
    return endpoint && endpoint->HasSocket() ? endpoint : nullptr;
}

}  // namespace

std::string TIdTCPClient::LocalIP() const {
    const TIdSocketHandle* endpoint = OpenEndpoint(IOHandler());
    return endpoint ? endpoint->IP() : std::string();
}

std::string TIdTCPClient::PeerIP() const {
    const TIdSocketHandle* endpoint = OpenEndpoint(IOHandler());
    return endpoint ? endpoint->RemoteIP() : std::string();
}

bool TIdTCPClient::PeerIsLoopback() const { return TIdStack::IsLoopbackAddress(PeerIP()); }

bool TIdTCPClient::TLSActive() {
    auto* handler = dynamic_cast<TIdIOHandlerSocket*>(IOHandler());
    return handler && handler->IsOpen() && handler->TLSActive();
}

std::string TIdTCPClient::ConnectAndReceiveAll() {
    std::string received;
    try {
        OpenConnection(IdTimeoutDefault);
        received = ReceiveUntilClosed();
    } catch (...) {
        // Closes after a partial read as well; the text received so far is lost with the
        // exception.
        CloseConnection();
        throw;
    }
    CloseConnection();
    return received;
}
