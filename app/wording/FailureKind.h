// What failed when a send stopped: the kind of failure a user can meet, as
// the box words it, read from the session's typed failure (IdSMTPFailure.h):
// what failed, the step, the reply code, and whether the whole message may
// have reached the server.
//
// The kind is decided by what failed, not by the step alone: a too-long
// reply, a sender address the server cannot take or a refusal of the login
// all come after the connection was made, whatever the step says. The step
// only tells apart what one failure means at different moments: which wait
// ran out, which command a reply refused, and whether a connection lost
// after the whole message went out may still have delivered it.
//
// Use: SendFailureKind(session.LastFailure()); SendErrorText.h words each
// kind in Polish. SendFailureKind(step, error) reads an error raised at a
// step (at ssDataEnd the final "." had gone out).
#pragma once

#include <exception>

#include "smtp/IdSMTPFailure.h"

enum class TFailureKind {
    // Reaching the server.
    UnknownHost,         // the name does not resolve (resolver errors 11001-11004)
    ConnectionRefused,   // nothing listens on that port
    ConnectTimeout,      // no connection within the time allowed
    NetworkUnreachable,  // no route to the server or the network is down
    ConnectFailed,       // any other failure of the connect itself
    // A wait for the server that ran out, by step.
    NoAnswerGreeting,
    NoAnswerHello,
    NoAnswerStartTLS,
    NoAnswerHandshake,
    NoAnswerLogin,
    NoAnswerReset,
    NoAnswerMail,
    NoAnswerRcpt,
    NoAnswerData,
    DataNotTaken,     // a block of the message was not taken in time
    NoAnswerDataEnd,  // the whole message went out; its acceptance never came
    // Encryption.
    TlsRefused,         // for now (a 4xx reply to STARTTLS)
    TlsRefusedForGood,  // any other refusal of STARTTLS
    TlsHandshakeFailed,
    CertificateExpired,
    CertificateNotYetValid,
    CertificateUntrusted,     // self-signed, unknown issuer, untrusted root, other verification failures
    CertificateForOtherHost,
    // Refusals by reply.
    GreetingRefused,
    HelloRefused,
    LoginRefused,
    SenderRefused,
    RecipientRefused,
    MessageRefused,     // DATA or the end of the message refused
    TemporaryRefusal,   // a 4xx reply where no other row says more
    CommandRefused,     // any other reply the step did not accept
    // The connection after it was made.
    ConnectionDropped,
    ConnectionDroppedAfterMessage,  // lost while the end of the message awaited its reply
    ReplyTooLong,
    LineTooLong,
    // What the session refuses before sending.
    SenderNotAscii,
    SenderAddressInvalid,
    RecipientNotSendable,
    // The message itself.
    AttachmentUnreadable,
    MessageTooLarge,  // over the size the server announced; nothing was sent
    Other,
};

TFailureKind SendFailureKind(const TIdSMTPFailure& failure);

// The failure an error raised at the step stands for, without the
// session's evidence: at ssDataEnd the final "." had gone out.
TIdSMTPFailure ReadFailureAt(TIdSMTPStep step, const std::exception& error);
TFailureKind SendFailureKind(TIdSMTPStep step, const std::exception& error);
