/*
 * Reduces a typed SMTP failure to the one kind the error box words. SendFailureKind first settles
 * failures after the whole message may have arrived, then goes by the failure's own kind, and asks
 * for the step only for a wait that ran out (NoAnswerAt) or a refusing reply (RefusalAt). The
 * overload taking an exception builds a failure with ReadFailureAt and goes the same way, so both
 * entrances share one set of rules.
 */
#include "app/wording/FailureKind.h"

namespace {

// Names the wait that ran out. The switch has no default, so a compiler can warn when a step is
// added without a case; such a step would read as ConnectTimeout.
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
        // The end of the message, or a block before it, never reached the server.
        case ssMessage:
        // A wait at ssDataEnd comes here only if the end cannot have arrived; otherwise
        // SendFailureKind has already answered NoAnswerDataEnd.
        case ssDataEnd: return TFailureKind::DataNotTaken;
        case ssNone:
        case ssConnect: break;
    }
    return TFailureKind::ConnectTimeout;
}

// A reply the step did not accept. The code decides a temporary refusal
// only where the step has no row of its own that says more; only a
// permanent refusal of RCPT TO concerns the recipient alone.
TFailureKind RefusalAt(TIdSMTPStep step, int code) {
    // Tested before the step, so a 4xx reply gives TemporaryRefusal wherever it comes: 451 to RCPT
    // TO does not count as RecipientRefused, nor 454 at the login as LoginRefused.
    const bool temporary = code >= 400 && code < 500;
    if (temporary) return TFailureKind::TemporaryRefusal;
    switch (step) {
        case ssLogin: return TFailureKind::LoginRefused;
        case ssGreeting: return TFailureKind::GreetingRefused;
        case ssHello: return TFailureKind::HelloRefused;
        case ssMail: return TFailureKind::SenderRefused;
        // 550 blames the recipient; a code outside 4xx and 5xx, such as an unexpected 354, says
        // nothing about the address and becomes CommandRefused.
        case ssRcpt: return code >= 500 && code < 600 ? TFailureKind::RecipientRefused : TFailureKind::CommandRefused;
        case ssData:
        case ssMessage:
        case ssDataEnd: return TFailureKind::MessageRefused;
        default: return TFailureKind::CommandRefused;
    }
}

}  // namespace

TFailureKind SendFailureKind(const TIdSMTPFailure& failure) {
    using K = TFailureKind;
    // After a "." that may have arrived only the server's own answer says more.
    const bool answered = failure.Kind == fkReply || failure.Kind == fkTLSRefused;
    // Has to precede the switch: there a lost connection would become plain ConnectionDropped, and
    // the user would not learn that the message may have been delivered. A timeout keeps its own
    // kind; all other unanswered failures count as a drop after the message.
    if (failure.EndMayHaveArrived() && !answered)
        return failure.Kind == fkNoAnswer ? K::NoAnswerDataEnd : K::ConnectionDroppedAfterMessage;
    switch (failure.Kind) {
        case fkHostNotFound: return K::UnknownHost;
        case fkConnectionRefused: return K::ConnectionRefused;
        case fkConnectTimeout: return K::ConnectTimeout;
        case fkNetworkUnreachable: return K::NetworkUnreachable;
        case fkConnectFailed: return K::ConnectFailed;
        case fkReply: return RefusalAt(failure.Step, failure.ReplyCode);
        case fkTLSRefused: return failure.TemporaryReply() ? K::TlsRefused : K::TlsRefusedForGood;
        case fkNoAnswer: return NoAnswerAt(failure.Step);
        case fkReplyTooLong: return K::ReplyTooLong;
        case fkLineTooLong: return K::LineTooLong;
        case fkConnectionLost: return K::ConnectionDropped;
        case fkTLSHandshakeFailed: return K::TlsHandshakeFailed;
        case fkCertificateExpired: return K::CertificateExpired;
        case fkCertificateNotYetValid: return K::CertificateNotYetValid;
        case fkCertificateUntrusted: return K::CertificateUntrusted;
        case fkCertificateForOtherHost: return K::CertificateForOtherHost;
        case fkSenderNotAscii: return K::SenderNotAscii;
        case fkSenderInvalid: return K::SenderAddressInvalid;
        case fkRecipientNotSendable: return K::RecipientNotSendable;
        case fkMessageUnreadable: return K::AttachmentUnreadable;
        case fkMessageTooLarge: return K::MessageTooLarge;
        // These have no wording of their own and fall through to Other.
        case fkLoginInClearRefused:
        case fkOther:
        case fkNone: break;
    }
    return K::Other;
}

// An exception alone does not tell whether the final "." went out, so the step stands in for that
// evidence: true at ssDataEnd, false at every other step.
TIdSMTPFailure ReadFailureAt(TIdSMTPStep step, const std::exception& error) {
    return ReadSMTPFailure(error, step, step == ssDataEnd);
}

TFailureKind SendFailureKind(TIdSMTPStep step, const std::exception& error) {
    return SendFailureKind(ReadFailureAt(step, error));
}
