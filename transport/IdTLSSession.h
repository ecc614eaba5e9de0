// The client side of a TLS session over a connected socket handle, with
// OpenSSL doing the protocol.
//
// The session's records travel through the socket handle's own receive,
// send and readability wait (a BIO of our own over the handle), so TLS
// traffic takes the same road as plain traffic: the socket stack, the
// Winsock library with its error codes and send tuning, no SIGPIPE, and the
// anti-freeze's turns for the window while a record is awaited. The socket
// I/O handler (TIdIOHandlerSocket) owns one session while TLS is on and
// routes its waits, receives and sends through it, so everything above the
// handler (the input queue, intercepts) keeps seeing plain bytes.
//
// Use: construct over the connected handle; Handshake(host, time-out) raises
// on every failure (EIdTLSHandshakeFailed, EIdTLSCertificateUntrusted,
// EIdTLSHostMismatch); then WaitReadable / Receive / Send with the results of
// a socket call (bytes, 0 when the peer closed, -1 with the Winsock error
// set); Shutdown sends the closing alert before the socket is closed.
//
// Verification: the server's chain against the system's trusted
// certificates (the TLS library's default places; SSL_CERT_FILE and
// SSL_CERT_DIR, read at the first handshake, replace them), and the host: a name must be one of the
// certificate's DNS names (a wildcard only as a whole left-most label) and is
// sent as the server name (SNI); a dotted IPv4 address must be one of its IP
// addresses. TLS 1.2 is the lowest version spoken.
//
// Records are handed to the socket together, at the end of each flight and
// of each call (see WriteToSocket).
//
// Readability counts what the session already holds: bytes decrypted and not
// yet taken, and records that arrived complete, so a reply that came in the
// same record as the one before is readable without a new socket event.
//
// Resumption: the sessions of the process share one client context, which
// keeps the latest session each server issued (by host name, as verified,
// and port). The next handshake with that server offers it; a server that
// accepts skips the certificate exchange, and the client the verification
// of the chain it already verified for that name. A session offered once is
// not offered again (the server issues new ones). ForgetSessions drops them
// all.
//
// A peer that closes the socket without the closing alert is taken as an
// ordinary close: the line protocols on top notice a cut reply themselves.
// Known limits: the trusted certificates are read once, at the first
// handshake of the process (later changes count from the next start); no
// client certificates.
#pragma once

#include <exception>
#include <string>

#include "transport/IdDeadline.h"

class TIdSocketHandle;
struct bio_st;
struct ssl_st;
struct ssl_session_st;

class TIdTLSSession {
public:
    explicit TIdTLSSession(TIdSocketHandle& endpoint);
    ~TIdTLSSession();
    TIdTLSSession(const TIdTLSSession&) = delete;
    TIdTLSSession& operator=(const TIdTLSSession&) = delete;

    // Runs the client handshake and verifies the server for host (a name or
    // a dotted address). The whole handshake, however many flights it takes,
    // waits for the server at most timeout ms (IdTimeoutInfinite: no limit);
    // the socket handle's Deadline may end it sooner.
    void Handshake(const std::string& host, int timeout);
    bool Established() const { return established_; }
    // The handshake resumed a session kept from an earlier one.
    bool Resumed() const;
    // Drops every session kept for resumption: the next handshakes are full ones.
    static void ForgetSessions();
    // Keeps a session the server issued (called by OpenSSL through the context).
    void KeepSession(ssl_session_st* session);
    // Decrypted bytes held by the session and not yet received.
    int Pending() const;

    // True when a Receive has something to give (data, a close or a
    // failure) within ms milliseconds (IdTimeoutInfinite: no limit).
    bool WaitReadable(int ms);
    // One receive of decrypted bytes: the count, 0 when the peer closed, -1
    // on a socket failure (the Winsock error is set). A TLS failure raises
    // EIdTLSError.
    int Receive(void* buffer, int length);
    // Sends all bytes: the count, 0 when the peer closed, -1 on a socket
    // failure (the Winsock error is set). A TLS failure raises EIdTLSError.
    int Send(const void* buffer, int length);
    // Sends the closing alert once, without waiting for the server's; does
    // nothing after a failure or before the handshake completed.
    void Shutdown();

    // The BIO's two directions and its flush (called by OpenSSL through the BIO).
    int ReadFromSocket(bio_st* bio, char* buffer, int length);
    int WriteToSocket(bio_st* bio, const char* buffer, int length);
    bool FlushRecords();

private:
    // How the BIO reads: waiting for the socket until waitEnd_, or taking
    // only what is there already (while WaitReadable looks for a record).
    enum class TReadMode { Wait, Probe };
    // What a failed read or write call came to.
    enum class TOutcome { None, Closed, SocketError, TLSError };
    struct TFailure {
        TOutcome Outcome = TOutcome::None;
        int SocketError = 0;
        std::string Reason;
    };

    void ConfigureHost(const std::string& host);
    void OfferKeptSession(const std::string& host);
    [[noreturn]] void RaiseHandshakeFailure(const std::string& host, int result);
    // Classifies the result of SSL_read, SSL_peek or SSL_write (after the
    // call; rethrows an exception caught inside the BIO).
    TFailure Classify(int result);
    int Report(const TFailure& failure, const char* textFormat);
    void BeginCall();
    void EndCall();
    bool SocketReadableNow();

    TIdSocketHandle& endpoint_;
    ssl_st* ssl_ = nullptr;
    std::string server_;  // host and port: whose sessions this one may resume and keep
    static constexpr size_t kRecordBufferSize = 65536;
    std::string records_;      // written by OpenSSL, not yet handed to the socket
    bool writeFailed_ = false;  // a flush of records failed during the current call
    bool established_ = false;
    bool fatal_ = false;  // no further TLS call may be made
    TReadMode readMode_ = TReadMode::Wait;
    TIdDeadline waitEnd_;  // of the handshake; afterwards the caller's waits rule
    bool timedOut_ = false;
    int socketError_ = 0;
    std::exception_ptr callbackError_;
    TFailure deferred_;  // a failure WaitReadable found, given by the next Receive
};
