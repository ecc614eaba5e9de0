#include "transport/IdTLSSession.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/SysUtils.h"
#include "transport/IdException.h"
#include "transport/IdResourceStrings.h"
#include "transport/IdSocketHandle.h"
#include "transport/IdStack.h"
#include "transport/IdWinSock2.h"

static_assert(EIdTLSCertificateUntrusted::kExpired == X509_V_ERR_CERT_HAS_EXPIRED);
static_assert(EIdTLSCertificateUntrusted::kNotYetValid == X509_V_ERR_CERT_NOT_YET_VALID);

using namespace platform;

namespace {

constexpr const char* kBioName = "socket handle";

// ---- the BIO over a socket handle ------------------------------------------
// OpenSSL is C: nothing may unwind through it. The session's two directions
// catch every exception and keep it for the call that entered OpenSSL.

int BioWrite(BIO* bio, const char* buffer, int length) {
    return static_cast<TIdTLSSession*>(BIO_get_data(bio))->WriteToSocket(bio, buffer, length);
}

int BioRead(BIO* bio, char* buffer, int length) {
    return static_cast<TIdTLSSession*>(BIO_get_data(bio))->ReadFromSocket(bio, buffer, length);
}

long BioControl(BIO* bio, int command, long, void*) {
    // OpenSSL flushes at the end of every flight of handshake messages.
    if (command != BIO_CTRL_FLUSH) return 0;
    return static_cast<TIdTLSSession*>(BIO_get_data(bio))->FlushRecords() ? 1 : 0;
}

BIO_METHOD* SocketBioMethod() {
    static const std::unique_ptr<BIO_METHOD, decltype(&BIO_meth_free)> method(
        [] {
            BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, kBioName);
            if (made) {
                BIO_meth_set_write(made, BioWrite);
                BIO_meth_set_read(made, BioRead);
                BIO_meth_set_ctrl(made, BioControl);
            }
            return made;
        }(),
        &BIO_meth_free);
    return method.get();
}

// The TLS library's reason for the last failure of this thread.
std::string LastErrorReason() {
    const unsigned long code = ERR_peek_last_error();
    if (code == 0) return "unknown error";
    if (const char* reason = ERR_reason_error_string(code)) return reason;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

[[noreturn]] void RaiseSetupFailure() {
    throw EIdTLSError(Format(RSTLSSetupFailed, (LastErrorReason() + ".").c_str()));
}

// Why a certificate verification code means the server is not trusted.
std::string VerifyReason(long code) {
    switch (code) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return RSTLSExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID: return RSTLSNotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return RSTLSSelfSigned;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return RSTLSUntrustedRoot;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return RSTLSUnknownIssuer;
    default: return X509_verify_cert_error_string(code);
    }
}

// The sessions kept for resumption: the latest one of each server.
class TSessionStore {
public:
    ~TSessionStore() { Forget(); }

    // Takes over the caller's reference.
    void Keep(const std::string& server, SSL_SESSION* session) {
        const std::lock_guard<std::mutex> guard(lock_);
        SSL_SESSION*& kept = sessions_[server];
        SSL_SESSION_free(kept);
        kept = session;
    }

    // The kept session, which the caller now owns; none when there is none.
    SSL_SESSION* Take(const std::string& server) {
        const std::lock_guard<std::mutex> guard(lock_);
        const auto found = sessions_.find(server);
        if (found == sessions_.end()) return nullptr;
        SSL_SESSION* session = found->second;
        sessions_.erase(found);
        return session;
    }

    void Forget() {
        const std::lock_guard<std::mutex> guard(lock_);
        for (auto& [server, session] : sessions_) SSL_SESSION_free(session);
        sessions_.clear();
    }

private:
    std::mutex lock_;
    std::map<std::string, SSL_SESSION*> sessions_;
};

TSessionStore& Sessions() {
    static TSessionStore store;
    return store;
}

// A session the server issued: after a full handshake, and in TLS 1.3 with
// every ticket that follows one.
int KeepNewSession(SSL* ssl, SSL_SESSION* session) {
    auto* owner = static_cast<TIdTLSSession*>(SSL_get_app_data(ssl));
    if (!owner) return 0;
    owner->KeepSession(session);
    return 1;  // the reference is ours now
}

// The client context every session shares: reading the system's trusted
// certificates takes tens of milliseconds, too long to repeat for every
// recipient of a bulk send. Made at the first handshake of the process (a
// failure is raised then and the next handshake tries again).
SSL_CTX* SharedClientContext() {
    static const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(
        [] {
            SSL_CTX* made = SSL_CTX_new(TLS_client_method());
            if (!made) RaiseSetupFailure();
            SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
            SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
            SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
            SSL_CTX_sess_set_new_cb(made, KeepNewSession);
            if (SSL_CTX_set_default_verify_paths(made) != 1) {
                SSL_CTX_free(made);
                RaiseSetupFailure();
            }
            return made;
        }(),
        &SSL_CTX_free);
    return context.get();
}

int MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

TIdTLSSession::TIdTLSSession(TIdSocketHandle& endpoint) : endpoint_(endpoint) {}

TIdTLSSession::~TIdTLSSession() { SSL_free(ssl_); }  // frees the BIO too

int TIdTLSSession::Pending() const { return ssl_ ? SSL_pending(ssl_) : 0; }

bool TIdTLSSession::Resumed() const { return established_ && SSL_session_reused(ssl_) == 1; }

void TIdTLSSession::ForgetSessions() { Sessions().Forget(); }

void TIdTLSSession::KeepSession(SSL_SESSION* session) {
    if (SSL_SESSION_is_resumable(session) == 1)
        Sessions().Keep(server_, session);
    else
        SSL_SESSION_free(session);
}

// ---- the BIO's two directions ------------------------------------------------

int TIdTLSSession::ReadFromSocket(BIO* bio, char* buffer, int length) {
    BIO_clear_retry_flags(bio);
    // The server may be waiting for what was written.
    if (!records_.empty() && !FlushRecords()) return -1;
    try {
        const bool readable =
            readMode_ == TReadMode::Probe ? SocketReadableNow() : endpoint_.WaitReadable(waitEnd_.Remaining());
        if (!readable) {
            timedOut_ = readMode_ == TReadMode::Wait;
            BIO_set_retry_read(bio);
            return -1;
        }
        const int n = endpoint_.ReceiveInto(buffer, length, 0);
        if (n < 0) socketError_ = SharedStack->OsLastError();
        return n;
    } catch (...) {
        callbackError_ = std::current_exception();
        return -1;
    }
}

// Records are collected and go to the socket together: at the end of a
// flight, of the call that wrote them, or when kRecordBufferSize is reached.
// Written one by one, a small record behind another would wait for the
// peer's acknowledgement (Nagle's algorithm against a delayed ACK).
int TIdTLSSession::WriteToSocket(BIO* bio, const char* buffer, int length) {
    BIO_clear_retry_flags(bio);
    records_.append(buffer, static_cast<size_t>(length));
    if (records_.size() >= kRecordBufferSize && !FlushRecords()) return -1;
    return length;
}

bool TIdTLSSession::FlushRecords() {
    std::string pending;
    pending.swap(records_);
    try {
        for (size_t sent = 0; sent < pending.size();) {
            const int n = endpoint_.SendFrom(pending.data() + sent, static_cast<int>(pending.size() - sent), 0);
            if (n <= 0) {
                socketError_ = n < 0 ? SharedStack->OsLastError() : 0;
                writeFailed_ = true;
                return false;
            }
            sent += static_cast<size_t>(n);
        }
    } catch (...) {
        callbackError_ = std::current_exception();
        writeFailed_ = true;
        return false;
    }
    return true;
}

bool TIdTLSSession::SocketReadableNow() {
    TIdSocketList sockets{endpoint_.NativeSocket()};
    return SharedStack->SockSelect(&sockets, nullptr, nullptr, 0) == 1;
}

// ---- calls into the TLS library ------------------------------------------------

void TIdTLSSession::BeginCall() {
    ERR_clear_error();
    writeFailed_ = false;
    timedOut_ = false;
    socketError_ = 0;
    callbackError_ = nullptr;
}

void TIdTLSSession::EndCall() {
    readMode_ = TReadMode::Wait;
    // What the call wrote leaves with it.
    if (!callbackError_ && !records_.empty()) FlushRecords();
    if (!callbackError_) return;
    // The session is left in the middle of a record: it cannot go on.
    fatal_ = true;
    std::rethrow_exception(std::exchange(callbackError_, nullptr));
}

TIdTLSSession::TFailure TIdTLSSession::Classify(int result) {
    TFailure failure;
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_ZERO_RETURN:
        failure.Outcome = TOutcome::Closed;
        break;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        break;  // no record yet; the caller decides
    case SSL_ERROR_SYSCALL:
        fatal_ = true;
        if (socketError_ != 0) {
            failure.Outcome = TOutcome::SocketError;
            failure.SocketError = socketError_;
        } else {
            failure.Outcome = TOutcome::Closed;
        }
        break;
    default:
        fatal_ = true;
        failure.Outcome = TOutcome::TLSError;
        failure.Reason = LastErrorReason() + ".";
        break;
    }
    return failure;
}

int TIdTLSSession::Report(const TFailure& failure, const char* textFormat) {
    switch (failure.Outcome) {
    case TOutcome::Closed:
        return 0;
    case TOutcome::SocketError:
        // What the connection reads back to name the socket failure.
        IdWinSock2::WSASetLastError(failure.SocketError);
        return Id_SOCKET_ERROR;
    default:
        throw EIdTLSError(Format(textFormat, failure.Reason.c_str()));
    }
}

// ---- handshake ---------------------------------------------------------------

void TIdTLSSession::ConfigureHost(const std::string& host) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    const TIdDottedAddress dotted = TIdStack::ParseDotted(host);
    if (dotted.Kind != 0) {
        // The address the socket was connected to, written the one way a certificate holds it.
        const std::string address =
            Format("%d.%d.%d.%d", dotted.Bytes[0], dotted.Bytes[1], dotted.Bytes[2], dotted.Bytes[3]);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, address.c_str()) != 1) RaiseSetupFailure();
        return;
    }
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl_, host.c_str()) != 1) RaiseSetupFailure();
    if (SSL_set_tlsext_host_name(ssl_, host.c_str()) != 1) RaiseSetupFailure();
}

void TIdTLSSession::Handshake(const std::string& host, int timeout) {
    ERR_clear_error();
    ssl_ = SSL_new(SharedClientContext());
    if (!ssl_) RaiseSetupFailure();
    BIO* bio = BIO_new(SocketBioMethod());
    if (!bio) RaiseSetupFailure();
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl_, bio, bio);
    ConfigureHost(host);
    OfferKeptSession(host);

    waitEnd_ = TIdDeadline(timeout);
    BeginCall();
    const int result = SSL_connect(ssl_);
    waitEnd_ = TIdDeadline();
    EndCall();
    if (result != 1) RaiseHandshakeFailure(host, result);
    if (!SSL_get0_peer_certificate(ssl_)) {
        fatal_ = true;
        throw EIdTLSHandshakeFailed(Format(RSTLSHandshakeFailed, RSTLSNoCertificate));
    }
    established_ = true;
    // Before TLS 1.3 a resumed session is not issued anew: it stays the one to offer.
    if (SSL_session_reused(ssl_) == 1 && SSL_version(ssl_) < TLS1_3_VERSION) KeepSession(SSL_get1_session(ssl_));
}

// The server is named as it was verified, with the port it listens on.
void TIdTLSSession::OfferKeptSession(const std::string& host) {
    server_ = host + ":" + IntToStr(endpoint_.RemotePort());
    SSL_set_app_data(ssl_, this);
    if (SSL_SESSION* kept = Sessions().Take(server_)) {
        const int offered = SSL_set_session(ssl_, kept);
        SSL_SESSION_free(kept);
        if (offered != 1) ERR_clear_error();  // a full handshake then
    }
}

// The verification's verdict comes first: a refused certificate also ends
// the handshake with a protocol failure, which would say less.
void TIdTLSSession::RaiseHandshakeFailure(const std::string& host, int result) {
    fatal_ = true;
    const long verify = SSL_get_verify_result(ssl_);
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
        throw EIdTLSHostMismatch(Format(RSTLSHostMismatch, host.c_str()));
    if (verify != X509_V_OK)
        throw EIdTLSCertificateUntrusted(verify, Format(RSTLSUntrusted, VerifyReason(verify).c_str()));
    if (timedOut_) throw EIdTLSHandshakeTimeout(Format(RSTLSHandshakeFailed, RSTLSNoAnswer));

    const TFailure failure = Classify(result);
    std::string reason;
    switch (failure.Outcome) {
    case TOutcome::SocketError: reason = SharedStack->ErrorText(failure.SocketError); break;
    case TOutcome::TLSError: reason = failure.Reason; break;
    default: reason = RSTLSPeerClosed; break;
    }
    throw EIdTLSHandshakeFailed(Format(RSTLSHandshakeFailed, reason.c_str()));
}

// ---- reading and writing ---------------------------------------------------------

bool TIdTLSSession::WaitReadable(int ms) {
    if (deferred_.Outcome != TOutcome::None || Pending() > 0) return true;
    const auto start = std::chrono::steady_clock::now();
    const bool limitless = ms < 0;
    int remaining = ms;
    // A complete record may already sit in the session's buffer: look at it
    // before waiting for the socket.
    bool haveInput = SSL_has_pending(ssl_) == 1;
    for (;;) {
        if (!haveInput && !endpoint_.WaitReadable(remaining)) return false;
        haveInput = false;

        // Let the session take what the socket holds, without waiting for more.
        readMode_ = TReadMode::Probe;
        BeginCall();
        char byte;
        const int result = SSL_peek(ssl_, &byte, 1);
        EndCall();
        if (result > 0) return true;
        const TFailure failure = Classify(result);
        if (failure.Outcome != TOutcome::None) {
            deferred_ = failure;  // a close or failure is something to receive
            return true;
        }
        // Only part of a record, or a record without data (a session ticket).
        if (!limitless) {
            remaining = ms - MillisecondsSince(start);
            if (remaining <= 0) return false;
        }
    }
}

int TIdTLSSession::Receive(void* buffer, int length) {
    if (deferred_.Outcome != TOutcome::None) {
        return Report(deferred_, RSTLSReceiveFailed);
    }
    if (fatal_) return Report(TFailure{TOutcome::TLSError, 0, RSTLSPeerClosed}, RSTLSReceiveFailed);

    BeginCall();
    const int result = SSL_read(ssl_, buffer, length);
    EndCall();
    if (result > 0) return result;
    TFailure failure = Classify(result);
    if (failure.Outcome == TOutcome::None) throw EIdReadTimeout(RSReadTimeout);
    if (fatal_) deferred_ = failure;
    return Report(failure, RSTLSReceiveFailed);
}

int TIdTLSSession::Send(const void* buffer, int length) {
    if (fatal_) {
        const TFailure failure =
            deferred_.Outcome != TOutcome::None ? deferred_ : TFailure{TOutcome::TLSError, 0, RSTLSPeerClosed};
        return Report(failure, RSTLSSendFailed);
    }
    BeginCall();
    const int result = SSL_write(ssl_, buffer, length);
    EndCall();
    if (result > 0 && writeFailed_) {
        fatal_ = true;
        deferred_ = socketError_ != 0 ? TFailure{TOutcome::SocketError, socketError_, {}}
                                      : TFailure{TOutcome::Closed, 0, {}};
        return Report(deferred_, RSTLSSendFailed);
    }
    if (result > 0) return result;
    TFailure failure = Classify(result);
    if (failure.Outcome == TOutcome::None) {
        failure.Outcome = TOutcome::TLSError;
        failure.Reason = LastErrorReason() + ".";
    }
    return Report(failure, RSTLSSendFailed);
}

// The closing alert goes out only when the socket can take it at once: a
// server that stopped reading must not hold up the close. A failure to send
// it is no failure of the close, which follows right after.
void TIdTLSSession::Shutdown() {
    if (!established_ || fatal_) return;
    established_ = false;
    if (!SharedStack) return;
    TIdSocketList writable{endpoint_.NativeSocket()};
    if (!endpoint_.HasSocket() || SharedStack->SockSelect(nullptr, &writable, nullptr, 0) != 1) return;
    readMode_ = TReadMode::Probe;  // never wait for the server's alert
    BeginCall();
    SSL_shutdown(ssl_);
    readMode_ = TReadMode::Wait;
    if (!callbackError_ && !records_.empty()) FlushRecords();
    callbackError_ = nullptr;
    ERR_clear_error();
}
