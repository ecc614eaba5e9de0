// The root of every error of the network library, and its silent variant
// (an error that ends an operation but is no failure to report).
#pragma once

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

class EIdException : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class EIdSilentException : public EIdException {
public:
    using EIdException::EIdException;
};

// ---- Connection, client and reply errors -----------------------------------
// The texts these carry are the fixed ones of IdResourceStrings; the raising
// code passes them in.

// A numeric reply with a code the caller did not accept. The message is the
// reply's text lines, each followed by CR LF.
class EIdProtocolReplyError : public EIdException {
public:
    EIdProtocolReplyError(int replyCode, std::string message)
        : EIdException(std::move(message)), replyCode_(replyCode) {}
    int ReplyCode() const { return replyCode_; }

private:
    int replyCode_;
};

// The peer closed the connection and nothing usable is queued.
class EIdConnClosedGracefully : public EIdSilentException {
public:
    using EIdSilentException::EIdSilentException;
};

class EIdTCPConnectionError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdNotConnected : public EIdTCPConnectionError {
public:
    using EIdTCPConnectionError::EIdTCPConnectionError;
};

class EIdNotEnoughDataInBuffer : public EIdTCPConnectionError {
public:
    using EIdTCPConnectionError::EIdTCPConnectionError;
};

class EIdNoDataToRead : public EIdTCPConnectionError {
public:
    using EIdTCPConnectionError::EIdTCPConnectionError;
};

class EIdFileNotFound : public EIdTCPConnectionError {
public:
    using EIdTCPConnectionError::EIdTCPConnectionError;
};

class EIdObjectTypeNotSupported : public EIdTCPConnectionError {
public:
    using EIdTCPConnectionError::EIdTCPConnectionError;
};

class EIdReadTimeout : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdReadLnMaxLineLengthExceeded : public EIdException {
public:
    using EIdException::EIdException;
};

// A reply of more lines or bytes than a reply may hold.
class EIdReplyTooLong : public EIdException {
public:
    using EIdException::EIdException;
};

// A send that the peer did not take within the connection's WriteTimeout.
class EIdWriteTimeout : public EIdException {
public:
    using EIdException::EIdException;
};

// A receive or send on a socket handler whose socket is closed.
class EIdClosedSocket : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdAlreadyConnected : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdConnectTimeout : public EIdException {
public:
    using EIdException::EIdException;
};

// A failure caught in the connect thread that was not a socket error.
class EIdConnectException : public EIdException {
public:
    using EIdException::EIdException;
};

// ---- Socket stack, Winsock binding and socket handle errors ----------------

// A socket call failed. The message is "Socket Error # <code>" CR LF and the
// code's text; the code is kept.
class EIdSocketError : public EIdException {
public:
    EIdSocketError(int lastError, std::string message)
        : EIdException(std::move(message)), lastError_(lastError) {}
    int LastError() const { return lastError_; }

private:
    int lastError_;
};

// Socket creation failed ("Cannot allocate socket."); no code is attached.
class EIdInvalidSocket : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdInvalidServiceName : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdStackError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdStackInitializationFailed : public EIdStackError {
public:
    using EIdStackError::EIdStackError;
};

class EIdStackSetSizeExceeded : public EIdStackError {
public:
    using EIdStackError::EIdStackError;
};

class EIdInvalidIPAddress : public EIdStackError {
public:
    using EIdStackError::EIdStackError;
};

// The Winsock library could not be loaded, or one of its functions was
// called before it was. The message is the title, then ": " and the
// system's text for the code when the code is not 0.
class EIdWS2StubError : public EIdException {
public:
    EIdWS2StubError(std::string title, uint32_t win32Error, std::string win32ErrorText)
        : EIdException(win32Error == 0 ? title : title + ": " + win32ErrorText),
          win32Error_(win32Error), win32ErrorText_(std::move(win32ErrorText)), title_(std::move(title)) {}
    uint32_t Win32Error() const { return win32Error_; }
    const std::string& Win32ErrorText() const { return win32ErrorText_; }
    const std::string& Title() const { return title_; }

private:
    uint32_t win32Error_;
    std::string win32ErrorText_;
    std::string title_;
};

class EIdSocketHandleError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdCouldNotBindSocket : public EIdSocketHandleError {
public:
    using EIdSocketHandleError::EIdSocketHandleError;
};

class EIdInvalidPortRange : public EIdSocketHandleError {
public:
    using EIdSocketHandleError::EIdSocketHandleError;
};

class EIdCanNotBindPortInRange : public EIdSocketHandleError {
public:
    using EIdSocketHandleError::EIdSocketHandleError;
};

// ---- TLS errors ---------------------------------------------------------------
// Raised when a connection is turned into a TLS session (StartTLS of the TCP
// client and the socket handler) or when the session fails later on.

// Any failure of a TLS session; the message says what failed.
class EIdTLSError : public EIdException {
public:
    using EIdException::EIdException;
};

// The handshake did not complete: no common protocol, an alert from the
// server, a close or a socket failure in the middle, no answer in time.
class EIdTLSHandshakeFailed : public EIdTLSError {
public:
    using EIdTLSError::EIdTLSError;
};

// The handshake ran out of its time: the server did not answer.
class EIdTLSHandshakeTimeout : public EIdTLSHandshakeFailed {
public:
    using EIdTLSHandshakeFailed::EIdTLSHandshakeFailed;
};

// The server's certificate chain does not lead to a trusted authority, or a
// certificate of it is expired, not yet valid or otherwise unusable. The
// verification code of the TLS library is kept.
class EIdTLSCertificateUntrusted : public EIdTLSError {
public:
    EIdTLSCertificateUntrusted(long verifyCode, std::string message)
        : EIdTLSError(std::move(message)), verifyCode_(verifyCode) {}
    long VerifyCode() const { return verifyCode_; }
    // The TLS library's verification codes of a certificate out of its dates.
    static constexpr long kNotYetValid = 9;
    static constexpr long kExpired = 10;
    bool Expired() const { return verifyCode_ == kExpired; }
    bool NotYetValid() const { return verifyCode_ == kNotYetValid; }

private:
    long verifyCode_;
};

// The server's certificate is valid but issued for another host name or address.
class EIdTLSHostMismatch : public EIdTLSError {
public:
    using EIdTLSError::EIdTLSError;
};

// Bytes arrived after the server agreed to start TLS and before the
// handshake: they would be read as if they had come through the protected
// session, so the connection is refused.
class EIdTLSUnexpectedData : public EIdTLSError {
public:
    using EIdTLSError::EIdTLSError;
};

// The server answered the request to start TLS with a refusal. The message
// names the refusal and holds the server's reply; the reply code is kept.
class EIdTLSStartRefused : public EIdTLSError {
public:
    EIdTLSStartRefused(int replyCode, std::string message)
        : EIdTLSError(std::move(message)), replyCode_(replyCode) {}
    int ReplyCode() const { return replyCode_; }

private:
    int replyCode_;
};
