#include "app/wording/FailureKind.h"

#include <string>
#include <string_view>

#include "message/IdMessage.h"
#include "platform/SysUtils.h"
#include "platform/WinSock2.h"
#include "smtp/IdSMTPTimeouts.h"
#include "transport/IdException.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

namespace {

// The session's own refusals of an address, told apart by their fixed texts
// (one error class covers them all).
constexpr std::string_view kAddressNotAscii = "E-mail address is not ASCII";
constexpr std::string_view kAddressHolds = "E-mail address holds";

template <class T>
const T* As(const std::exception& error) {
    return dynamic_cast<const T*>(&error);
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }
bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool IsResolverError(int code) { return code >= ws2::WSAHOST_NOT_FOUND && code <= ws2::WSANO_DATA; }

TFailureKind NoAnswerAt(TIdSMTPStep step) {
    switch (step) {
        case ssGreeting: return TFailureKind::NoAnswerGreeting;
        case ssHello: return TFailureKind::NoAnswerHello;
        case ssStartTLS: return TFailureKind::NoAnswerStartTLS;
        case ssHandshake: return TFailureKind::NoAnswerHandshake;
        case ssLogin: return TFailureKind::NoAnswerLogin;
        case ssReset: return TFailureKind::NoAnswerReset;
        case ssMail: return TFailureKind::NoAnswerMail;
        case ssRcpt: return TFailureKind::NoAnswerRcpt;
        case ssData: return TFailureKind::NoAnswerData;
        case ssMessage: return TFailureKind::DataNotTaken;
        case ssDataEnd: return TFailureKind::NoAnswerDataEnd;
        case ssNone:
        case ssConnect: break;
    }
    return TFailureKind::ConnectTimeout;
}

// The connection ended under the dialogue: after the whole message went out
// the server may have taken it before the end.
TFailureKind DroppedAt(TIdSMTPStep step) {
    return step == ssDataEnd ? TFailureKind::ConnectionDroppedAfterMessage : TFailureKind::ConnectionDropped;
}

// A reply the step did not accept. The code decides a temporary refusal
// only where the step has no row of its own that says more.
TFailureKind RefusalAt(TIdSMTPStep step, int code) {
    const bool temporary = code >= 400 && code < 500;
    switch (step) {
        case ssLogin: return temporary ? TFailureKind::TemporaryRefusal : TFailureKind::LoginRefused;
        case ssGreeting: return temporary ? TFailureKind::TemporaryRefusal : TFailureKind::GreetingRefused;
        case ssHello: return temporary ? TFailureKind::TemporaryRefusal : TFailureKind::HelloRefused;
        case ssMail: return temporary ? TFailureKind::TemporaryRefusal : TFailureKind::SenderRefused;
        case ssRcpt: return temporary ? TFailureKind::TemporaryRefusal : TFailureKind::RecipientRefused;
        case ssData:
        case ssMessage:
        case ssDataEnd: return temporary ? TFailureKind::TemporaryRefusal : TFailureKind::MessageRefused;
        default: return temporary ? TFailureKind::TemporaryRefusal : TFailureKind::CommandRefused;
    }
}

TFailureKind CertificateKind(const EIdTLSCertificateUntrusted& error) {
    if (Contains(error.Message(), RSTLSExpired)) return TFailureKind::CertificateExpired;
    if (Contains(error.Message(), RSTLSNotYetValid)) return TFailureKind::CertificateNotYetValid;
    return TFailureKind::CertificateUntrusted;
}

TFailureKind TlsKind(TIdSMTPStep step, const EIdTLSError& error) {
    if (As<EIdTLSStartRefused>(error)) return TFailureKind::TlsRefused;
    if (As<EIdTLSHostMismatch>(error)) return TFailureKind::CertificateForOtherHost;
    if (const auto* untrusted = As<EIdTLSCertificateUntrusted>(error)) return CertificateKind(*untrusted);
    if (As<EIdTLSHandshakeFailed>(error)) {
        return Contains(error.Message(), RSTLSNoAnswer) ? TFailureKind::NoAnswerHandshake
                                                         : TFailureKind::TlsHandshakeFailed;
    }
    // Before the session was up: setting it up failed, or the server spoke
    // out of turn. Afterwards a record failed on a connection in use.
    const bool startingTLS = step <= ssConnect || step == ssStartTLS || step == ssHandshake;
    if (As<EIdTLSUnexpectedData>(error) || startingTLS) return TFailureKind::TlsHandshakeFailed;
    return DroppedAt(step);
}

TFailureKind SocketKind(TIdSMTPStep step, int code) {
    if (IsResolverError(code)) return TFailureKind::UnknownHost;
    const bool connecting = step <= ssConnect;
    switch (code) {
        case ws2::WSAECONNREFUSED: return TFailureKind::ConnectionRefused;
        case ws2::WSAENETDOWN:
        case ws2::WSAENETUNREACH:
        case ws2::WSAEHOSTDOWN:
        case ws2::WSAEHOSTUNREACH: return connecting ? TFailureKind::NetworkUnreachable : DroppedAt(step);
        case ws2::WSAETIMEDOUT: return connecting ? TFailureKind::ConnectTimeout : DroppedAt(step);
        default: return connecting ? TFailureKind::ConnectFailed : DroppedAt(step);
    }
}

TFailureKind AddressKind(const EIdMessageException& error) {
    if (As<EIdRecipientNotSendable>(error)) return TFailureKind::RecipientNotSendable;
    if (StartsWith(error.Message(), kAddressNotAscii)) return TFailureKind::SenderNotAscii;
    if (StartsWith(error.Message(), kAddressHolds)) return TFailureKind::SenderAddressInvalid;
    return TFailureKind::Other;
}

}  // namespace

TFailureKind SendFailureKind(TIdSMTPStep step, const std::exception& error) {
    if (As<EIdSMTPMessageTooLarge>(error)) return TFailureKind::MessageTooLarge;
    if (const auto* login = As<EIdSMTPLoginRefused>(error)) return RefusalAt(ssLogin, login->ReplyCode());
    if (const auto* reply = As<EIdProtocolReplyError>(error)) return RefusalAt(step, reply->ReplyCode());
    if (const auto* tls = As<EIdTLSError>(error)) return TlsKind(step, *tls);
    if (As<EIdConnectTimeout>(error)) return TFailureKind::ConnectTimeout;
    if (As<EIdReadTimeout>(error) || As<EIdWriteTimeout>(error)) return NoAnswerAt(step);
    if (As<EIdReplyTooLong>(error)) return TFailureKind::ReplyTooLong;
    if (As<EIdReadLnMaxLineLengthExceeded>(error)) return TFailureKind::LineTooLong;
    if (const auto* socket = As<EIdSocketError>(error)) return SocketKind(step, socket->LastError());
    if (As<EIdConnClosedGracefully>(error) || As<EIdClosedSocket>(error) || As<EIdNotConnected>(error))
        return DroppedAt(step);
    if (As<EIdConnectException>(error)) return TFailureKind::ConnectFailed;
    if (const auto* message = As<EIdMessageException>(error)) return AddressKind(*message);
    if (As<EStreamError>(error) || As<EInOutError>(error) || As<EIdFileNotFound>(error))
        return TFailureKind::AttachmentUnreadable;
    return TFailureKind::Other;
}
