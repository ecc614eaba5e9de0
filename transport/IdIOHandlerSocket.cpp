/*
 * Carries a connection's bytes over one socket handle, or over a TLS session laid on that handle
 * while one exists; each I/O call makes that choice anew. ConnectTo prepares the handle, connects
 * it here or on a helper thread, and then lets the SOCKS settings negotiate. StartTLS needs the
 * open socket this leaves behind. The session works on the handle, so it has to end before the
 * handle is closed or destroyed.
 */
#include "transport/IdIOHandlerSocket.h"

#include <algorithm>

#include "transport/IdAntiFreezeBase.h"
#include "transport/IdResourceStrings.h"
#include "transport/IdStack.h"

using namespace platform;

// ---- TIdConnectThread --------------------------------------------------------

TIdConnectThread::TIdConnectThread(TIdSocketHandle& endpoint) : endpoint_(endpoint) {}

// The thread works on a handle it does not own and writes to this object's fields, so neither may
// go away before it has ended, even when the waiting code leaves by an exception.
TIdConnectThread::~TIdConnectThread() { WaitFor(); }

// Exceptions are turned into text and code here, because they cannot cross to the waiting thread
// by themselves. ConnectWithTimeout reads an empty text as success, and a code of 0 beside a text
// as a failure outside the socket calls.
void TIdConnectThread::Execute() {
    try {
        // A socket closed under the connect by a time-out is no failure of its own.
        SharedStack->CheckSocketResult(endpoint_.ConnectPeer(Id_PF_INET),
                                       {platform::ws2::WSAEBADF, platform::ws2::WSAENOTSOCK});
    } catch (const EIdSocketError& error) {
        failureText_ = error.Message();
        failureCode_ = error.LastError();
    } catch (const Exception& error) {
        failureText_ = error.Message();
    } catch (const std::exception& error) {
        failureText_ = error.what();
    }
}

// ---- TIdIOHandlerSocket: life and settings ----------------------------------

TIdIOHandlerSocket::TIdIOHandlerSocket(TComponent* owner) : TIdIOHandler(owner) {}

TIdIOHandlerSocket::~TIdIOHandlerSocket() {
    Deactivate();
    tls_.reset();
    DropSocksInfo();
    endpoint_.reset();
}

// Only settings referred to from elsewhere were registered for notification; the handler's own are
// simply destroyed.
void TIdIOHandlerSocket::DropSocksInfo() {
    if (socksInfo_ && !ownSocksInfo_) RemoveFreeNotification(socksInfo_);
    socksInfo_ = nullptr;
    ownSocksInfo_.reset();
}

// Never returns null, which ConnectTo relies on: it reads the version even when no settings were
// ever given.
TIdSocksInfo* TIdIOHandlerSocket::SocksInfo() {
    if (!socksInfo_) {
        ownSocksInfo_ = std::make_unique<TIdSocksInfo>();
        socksInfo_ = ownSocksInfo_.get();
        socksInfo_->SetIOHandler(this);
    }
    return socksInfo_;
}

void TIdIOHandlerSocket::SetSocksInfo(TIdSocksInfo* value) {
    if (!value) {
        DropSocksInfo();
        return;
    }
    if (value->Owner()) {
        // Settings placed elsewhere are referred to, and forgotten when they go.
        DropSocksInfo();
        socksInfo_ = value;
        FreeNotification(value);
    } else if (value != ownSocksInfo_.get()) {
        // Settings without owner are copied into the handler's own.
        if (socksInfo_ && !ownSocksInfo_) DropSocksInfo();
        // Foreign settings were let go just above; otherwise SocksInfo() would return them and
        // Assign would overwrite a component that belongs to someone else. Passing the handler's
        // own settings back in skips the copy.
        SocksInfo()->Assign(*value);
    }
    socksInfo_->SetIOHandler(this);
}

void TIdIOHandlerSocket::Notification(TComponent* component, TOperation operation) {
    TIdIOHandler::Notification(component, operation);
    // Clearing the pointer makes the next SocksInfo() call create fresh settings instead of using
    // a destroyed component.
    if (operation == opRemove && component == socksInfo_ && !ownSocksInfo_) socksInfo_ = nullptr;
}

// Without an open socket the value is only stored, and ConnectTo applies it once it has opened
// one.
void TIdIOHandlerSocket::SetUseNagle(bool value) {
    if (value == useNagle_) return;
    useNagle_ = value;
    ApplyNagle();
}

void TIdIOHandlerSocket::ApplyNagle() {
    if (IsOpen()) endpoint_->SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, useNagle_ ? 0 : 1);
}

// ---- activation and I/O --------------------------------------------------------

void TIdIOHandlerSocket::Activate() {
    TIdIOHandler::Activate();
    tls_.reset();
    if (endpoint_)
        endpoint_->ClearBinding(true);
    else
        endpoint_ = std::make_unique<TIdSocketHandle>();
    // A deadline set before the handle existed was kept by the base class alone, so it is handed
    // over here.
    endpoint_->SetDeadline(Deadline());
}

void TIdIOHandlerSocket::Deactivate() {
    TIdIOHandler::Deactivate();
    // The closing alert still needs the socket, so this comes before ShutAndClose.
    EndTLS();
    if (endpoint_) endpoint_->ShutAndClose();
}

void TIdIOHandlerSocket::EndTLS() {
    if (!tls_) return;
    // Taking the session out of the member first puts the handler back to plain text even if
    // Shutdown throws; the session is destroyed on return.
    std::unique_ptr<TIdTLSSession> session = std::move(tls_);
    session->Shutdown();
}

// Replaces the base's active flag with the state of the socket: an activated handler is not open
// until it has one.
bool TIdIOHandlerSocket::IsOpen() { return endpoint_ && endpoint_->HasSocket(); }

bool TIdIOHandlerSocket::WaitReadable(int ms) {
    if (!endpoint_) throw EIdClosedSocket(RSClosedSocket);
    // A session can hold bytes it has already decrypted while the socket itself shows nothing to
    // read, so the question goes to the session.
    if (tls_) return tls_->WaitReadable(ms);
    return endpoint_->WaitReadable(ms);
}

int TIdIOHandlerSocket::ReceiveInto(void* buffer, int length) {
    if (!IsOpen()) throw EIdClosedSocket(RSClosedSocket);
    if (tls_) return tls_->Receive(buffer, length);
    return endpoint_->ReceiveInto(buffer, length, 0);
}

// Without TLS the receive waits by itself; a TLS record may need several
// receives, so the session waits for readability first.
int TIdIOHandlerSocket::ReceiveWithin(void* buffer, int length, int ms) {
    if (!IsOpen()) throw EIdClosedSocket(RSClosedSocket);
    if (tls_) return TIdIOHandler::ReceiveWithin(buffer, length, ms);
    const int n = endpoint_->ReceiveWithin(buffer, length, ms);
    // The handle has its own constant for an expired wait; callers of the handler are to see only
    // the handler's.
    return n == TIdSocketHandle::kReceiveTimedOut ? kReceiveTimedOut : n;
}

int TIdIOHandlerSocket::SendFrom(const void* buffer, int length) {
    if (!IsOpen()) throw EIdClosedSocket(RSClosedSocket);
    if (tls_) return tls_->Send(buffer, length);
    return endpoint_->SendFrom(buffer, length, 0);
}

void TIdIOHandlerSocket::SetWriteTimeout(int ms) {
    if (endpoint_) endpoint_->SetWriteTimeout(ms);
}

std::optional<int64_t> TIdIOHandlerSocket::UnacknowledgedBytes() const {
    return endpoint_ ? endpoint_->UnacknowledgedBytes() : std::nullopt;
}

// The base keeps the value for a handle created later by Activate or ConnectTo.
void TIdIOHandlerSocket::SetDeadline(const TIdDeadline& value) {
    TIdIOHandler::SetDeadline(value);
    if (endpoint_) endpoint_->SetDeadline(value);
}

// ---- TLS -----------------------------------------------------------------------

void TIdIOHandlerSocket::StartTLS(const std::string& host, int timeout) {
    if (!IsOpen()) throw EIdClosedSocket(RSClosedSocket);
    if (tls_) throw EIdTLSError(RSTLSAlreadyActive);
    if (UnaskedBytesWaiting()) throw EIdTLSUnexpectedData(RSTLSUnexpectedData);
    // The session stays local until the handshake succeeds. If Handshake throws, tls_ is still
    // null and the handler goes on in plain text.
    auto session = std::make_unique<TIdTLSSession>(*endpoint_);
    session->Handshake(host, timeout);
    tls_ = std::move(session);
}

// The server speaks first in a TLS handshake only after the client's hello:
// anything already waiting on the socket was sent before it.
bool TIdIOHandlerSocket::UnaskedBytesWaiting() {
    TIdSocketList sockets{endpoint_->NativeSocket()};
    // A limit of 0 makes this a poll that does not wait.
    if (SharedStack->SockSelect(&sockets, nullptr, nullptr, 0) != 1) return false;
    char byte;
    // Peeking leaves the byte queued. A socket is also readable when the peer has closed, but then
    // the peek gives 0, which does not count as unasked data.
    return endpoint_->ReceiveInto(&byte, 1, platform::ws2::MSG_PEEK) > 0;
}

// ---- connect -------------------------------------------------------------------

void TIdIOHandlerSocket::ConnectTo(const std::string& host, int port, const std::string& boundIP, int boundPort,
                                   int boundPortMin, int boundPortMax, int timeout) {
    TIdSocksInfo& socks = *SocksInfo();
    socks.SetIOHandler(this);
    // With a proxy the socket connects to the proxy's address, and the real host and port are used
    // only in the negotiation at the end.
    const bool viaProxy = socks.Version() != svNoSocks;
    const std::string targetHost = viaProxy ? socks.Host() : host;
    const int targetPort = viaProxy ? socks.Port() : port;

    if (!endpoint_) endpoint_ = std::make_unique<TIdSocketHandle>();
    endpoint_->SetDeadline(Deadline());
    endpoint_->OpenSocket(Id_SOCK_STREAM, 0);
    endpoint_->SetIP(boundIP);
    endpoint_->SetPort(boundPort);
    endpoint_->SetClientPortMin(boundPortMin);
    endpoint_->SetClientPortMax(boundPortMax);
    endpoint_->BindLocal();

    // A dotted address needs no name lookup, so no resolving status is reported for it.
    if (!TIdStack::IsDottedAddress(targetHost)) FireStatus(hsResolving, targetHost);
    endpoint_->SetRemote(SharedStack->LookupHost(targetHost), targetPort);
    if (!useNagle_) ApplyNagle();  // a new socket keeps Nagle's algorithm on by itself
    FireStatus(hsConnecting, endpoint_->RemoteIP());

    // Both 0 and IdTimeoutDefault mean that no limit was given. The limit covers the connect
    // alone; it is not passed to the proxy negotiation.
    if (timeout != IdTimeoutDefault && timeout != 0)
        ConnectWithTimeout(timeout);
    else if (TIdAntiFreezeBase::AntiFreezeInUse())
        ConnectWithTimeout(kAntiFreezeConnectTimeout);
    else
        SharedStack->CheckSocketResult(endpoint_->ConnectPeer(Id_PF_INET));

    socks.NegotiateProxy(host, port);
}

// Connects on a thread of its own while this thread serves the window every
// step. A step ends early once the connect has finished, so a fast connect
// costs no fixed sleep; the limit is counted in whole steps as before.
void TIdIOHandlerSocket::ConnectWithTimeout(int timeout) {
    auto thread = std::make_unique<TIdConnectThread>(*endpoint_);
    thread->Start();

    int step = kConnectStep;
    if (TIdAntiFreezeBase::AntiFreezeInUse()) step = std::min(CurrentAntiFreeze->IdleTimeOut(), kConnectStep);
    const bool limitless = timeout == IdTimeoutInfinite;
    // With a timeout of 300 and a step of 125 the loop waits twice, leaving 175 and then 50, and
    // the last 50 are waited after it. A timeout of 100 skips the loop and is waited in one piece.
    // Without a limit the value is reset to step + 1 each round, so only a finished thread ends
    // the loop.
    int remaining = limitless ? step + 1 : timeout;

    while (remaining > step) {
        thread->WaitForTermination(step);
        remaining = limitless ? step + 1 : remaining - step;
        TIdAntiFreezeBase::GiveTurn(true, false);
        if (thread->Finished()) {
            // Skips the final wait below.
            remaining = 0;
            break;
        }
    }
    if (remaining > 0) thread->WaitForTermination(remaining);

    if (!thread->Finished()) {
        thread->Terminate();
        // Terminate does not interrupt a blocked socket call. Deactivate closes the socket but
        // keeps the handle object, which the thread still uses until WaitFor returns.
        Deactivate();  // closing the socket makes the blocked connect fail
        thread->WaitFor();
        throw EIdConnectTimeout(RSConnectTimeout);
    }
    // The failure fields are written by the other thread, so they are read only after it has been
    // joined.
    thread->WaitFor();
    if (!thread->FailureText().empty()) {
        if (thread->FailureCode() != 0) throw EIdSocketError(thread->FailureCode(), thread->FailureText());
        throw EIdConnectException(thread->FailureText());
    }
}
