/*
 * Sorts a caught exception into a TIdSMTPFailure by its dynamic type and by the step at which it
 * arose. ReadSMTPFailure lets KindOf choose the kind, which hands TLS errors to TLSFailure and
 * socket errors to SocketFailure, and then copies the codes and sizes the exception carries. The
 * step matters because the same error can mean a failed connect up to ssConnect and a lost
 * connection after it. Reply texts are searched line by line with ReadEnhancedCode. No state is
 * kept between calls.
 */
#include "smtp/IdSMTPFailure.h"

#include <vector>

#include "message/IdMessage.h"
#include "platform/SysUtils.h"
#include "platform/WinSock2.h"
#include "smtp/IdSMTP.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

// Gives null when the error is of another class and matches derived classes too; the pointer is
// valid only as long as the error itself.
template <class T>
const T* As(const std::exception& error) {
    return dynamic_cast<const T*>(&error);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to 3 digits at pos.
std::optional<int> Number(const std::string& text, size_t& pos) {
    // Three digits at most keep the value at 999 or below. A fourth digit refuses the number, so
    // "1234" gives nothing rather than 123.
    int value = 0;
    size_t digits = 0;
    while (pos < text.size() && IsDigit(text[pos]) && digits < 3) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || (pos < text.size() && IsDigit(text[pos]))) return std::nullopt;
    return value;
}

// The enhanced code of a reply's text lines: that of the last line that
// starts with one, the line that carries the code of a reply of several.
TIdEnhancedCode EnhancedCodeOfLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        // Each CR or LF ends a line by itself, so a CR LF pair adds an empty line, which holds no
        // code and is passed over below.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (const std::optional<TIdEnhancedCode> code = ReadEnhancedCode(*line)) return *code;
    return {};
}

bool IsResolverError(int code) { return code >= ws2::WSAHOST_NOT_FOUND && code <= ws2::WSANO_DATA; }

// Rests on the order of TIdSMTPStep: a step added to the enum must stand on the proper side of
// ssConnect.
bool Connected(TIdSMTPStep step) { return step > ssConnect; }

// A socket error: while connecting, why no connection came; afterwards the
// connection was lost, whatever the system called it.
TIdSMTPFailureKind SocketFailure(TIdSMTPStep step, int code) {
    // This test and the next come before the look at the step, so both errors keep their own kind
    // even after the connection was made.
    if (IsResolverError(code)) return fkHostNotFound;
    if (code == ws2::WSAECONNREFUSED) return fkConnectionRefused;
    if (Connected(step)) return fkConnectionLost;
    switch (code) {
        case ws2::WSAENETDOWN:
        case ws2::WSAENETUNREACH:
        case ws2::WSAEHOSTDOWN:
        case ws2::WSAEHOSTUNREACH: return fkNetworkUnreachable;
        case ws2::WSAETIMEDOUT: return fkConnectTimeout;
        default: return fkConnectFailed;
    }
}

TIdSMTPFailureKind TLSFailure(TIdSMTPStep step, const EIdTLSError& error) {
    if (As<EIdTLSHostMismatch>(error)) return fkCertificateForOtherHost;
    if (const auto* untrusted = As<EIdTLSCertificateUntrusted>(error)) {
        if (untrusted->Expired()) return fkCertificateExpired;
        if (untrusted->NotYetValid()) return fkCertificateNotYetValid;
        return fkCertificateUntrusted;
    }
    if (As<EIdTLSHandshakeTimeout>(error)) return fkNoAnswer;
    if (As<EIdTLSHandshakeFailed>(error) || As<EIdTLSUnexpectedData>(error)) return fkTLSHandshakeFailed;
    // Before the session was up, setting it up failed; afterwards a record
    // failed on a connection in use.
    const bool startingTLS = !Connected(step) || step == ssStartTLS || step == ssHandshake;
    return startingTLS ? fkTLSHandshakeFailed : fkConnectionLost;
}

// The first match wins, and a test for a base class also takes its derived classes:
// EIdSMTPTimeout, for one, is caught as EIdReadTimeout. A narrower class that needs its own kind
// must be tested before its base.
TIdSMTPFailureKind KindOf(const std::exception& error, TIdSMTPStep step) {
    if (As<EIdRecipientNotSendable>(error)) return fkRecipientNotSendable;
    if (As<EIdAddressNotAscii>(error)) return fkSenderNotAscii;
    if (As<EIdAddressRefused>(error)) return fkSenderInvalid;
    if (As<EIdSMTPLoginInClearRefused>(error)) return fkLoginInClearRefused;
    if (As<EIdProtocolReplyError>(error)) return fkReply;
    if (As<EIdTLSStartRefused>(error)) return fkTLSRefused;
    if (const auto* tls = As<EIdTLSError>(error)) return TLSFailure(step, *tls);
    if (As<EIdConnectTimeout>(error)) return fkConnectTimeout;
    // A read timeout at ssConnect is fkConnectTimeout; at ssGreeting, the next step, it is already
    // fkNoAnswer.
    if (As<EIdReadTimeout>(error) || As<EIdWriteTimeout>(error)) return Connected(step) ? fkNoAnswer : fkConnectTimeout;
    if (As<EIdReplyTooLong>(error)) return fkReplyTooLong;
    if (As<EIdReadLnMaxLineLengthExceeded>(error)) return fkLineTooLong;
    if (const auto* socket = As<EIdSocketError>(error)) return SocketFailure(step, socket->LastError());
    if (As<EIdConnClosedGracefully>(error) || As<EIdClosedSocket>(error) || As<EIdNotConnected>(error))
        return Connected(step) ? fkConnectionLost : fkConnectFailed;
    if (As<EIdConnectException>(error)) return fkConnectFailed;
    if (As<EStreamError>(error) || As<EInOutError>(error) || As<EIdFileNotFound>(error)) return fkMessageUnreadable;
    if (As<EIdSMTPMessageTooLarge>(error)) return fkMessageTooLarge;
    return fkOther;
}

}  // namespace

std::optional<TIdEnhancedCode> ReadEnhancedCode(const std::string& text) {
    size_t pos = 0;
    const std::optional<int> cls = Number(text, pos);
    if (!cls || pos >= text.size() || text[pos] != '.') return std::nullopt;
    ++pos;
    const std::optional<int> subject = Number(text, pos);
    if (!subject || pos >= text.size() || text[pos] != '.') return std::nullopt;
    ++pos;
    const std::optional<int> detail = Number(text, pos);
    if (!detail || (pos < text.size() && text[pos] == '.')) return std::nullopt;
    // TIdEnhancedCode uses class 0 for "no code", so "0.1.1" must not count as one found.
    if (*cls == 0) return std::nullopt;
    return TIdEnhancedCode{*cls, *subject, *detail};
}

bool TIdSMTPFailure::EndMayHaveArrived() const {
    if (!EndOfDataSent) return false;
    // An unknown count is no evidence: only a known count above zero shows that the server's
    // system missed bytes.
    const bool unacknowledged = Unacknowledged && *Unacknowledged > 0;
    const bool reset = SystemError == ws2::WSAECONNRESET;
    return !unacknowledged && !reset;
}

TIdSMTPFailure ReadSMTPFailure(const std::exception& error, TIdSMTPStep step, bool endOfDataSent) {
    TIdSMTPFailure failure;
    failure.Kind = KindOf(error, step);
    // A refused login step is the login's, wherever the session stood.
    failure.Step = As<EIdSMTPLoginRefused>(error) ? ssLogin : step;
    failure.EndOfDataSent = endOfDataSent;
    if (const auto* reply = As<EIdProtocolReplyError>(error)) {
        failure.ReplyCode = reply->ReplyCode();
        failure.EnhancedCode = EnhancedCodeOfLines(reply->Message());
    } else if (const auto* refusal = As<EIdTLSStartRefused>(error)) {
        failure.ReplyCode = refusal->ReplyCode();
    }
    // Copied whatever kind was chosen, because EndMayHaveArrived looks here for WSAECONNRESET.
    if (const auto* socket = As<EIdSocketError>(error)) failure.SystemError = socket->LastError();
    if (const auto* tooLarge = As<EIdSMTPMessageTooLarge>(error)) {
        failure.MessageSize = tooLarge->MessageSize();
        failure.SizeLimit = tooLarge->SizeLimit();
    }
    return failure;
}
