// What a failed attempt to deliver a message was, as one typed value: what
// failed, at which step of the dialogue, the server's reply code and
// enhanced status code (RFC 3463), whether the message's final "." had gone
// out and what the system knows of its fate, and the system's error number.
//
// The session (TIdSMTP::LastFailure) makes it where a step fails, from the
// error it raises and what the connection knows at that moment; every
// reader (what the failure means for a mailing, the words a user reads)
// reads this value, never an error's text. The error itself still leaves
// as the exception it is, with its own text.
//
// The final "." and the evidence: once the "." was written the server may
// hold the message even when no answer comes. It did not, when the server's
// system never acknowledged all our bytes (the socket's send queue was not
// empty) or reset the connection (its system does so when its program
// closes with our bytes unread): then EndMayHaveArrived is false. A clean
// close or silence after everything was taken leaves it true.
//
// Known limits: only the first enhanced code of a reply line is read.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

// The steps of the dialogue, as TIdSMTP::Step() reports the one last begun.
enum TIdSMTPStep {
    ssNone, ssConnect, ssGreeting, ssHello, ssStartTLS, ssHandshake, ssLogin, ssReset, ssMail, ssRcpt, ssData,
    ssMessage, ssDataEnd
};

enum TIdSMTPFailureKind {
    fkNone,
    // Reaching the server.
    fkHostNotFound,       // the name does not resolve
    fkConnectionRefused,  // nothing listens on that port
    fkConnectTimeout,     // no connection within the time allowed
    fkNetworkUnreachable,
    fkConnectFailed,      // any other failure of the connect
    // The server's answers.
    fkReply,        // a reply the step did not accept (ReplyCode, EnhancedCode)
    fkTLSRefused,   // STARTTLS answered with a refusal (ReplyCode, EnhancedCode)
    fkNoAnswer,     // a wait for the server ran out (after "." sent: its answer)
    fkReplyTooLong,
    fkLineTooLong,
    // The connection after it was made.
    fkConnectionLost,  // closed, reset or failed under the dialogue (SystemError when the system named it)
    // Encryption.
    fkTLSHandshakeFailed,
    fkCertificateExpired,
    fkCertificateNotYetValid,
    fkCertificateUntrusted,
    fkCertificateForOtherHost,
    // What the session refuses before sending.
    fkSenderNotAscii,         // the server does not take SMTPUTF8
    fkSenderInvalid,          // breaks the address rule
    fkRecipientNotSendable,   // one recipient's address; only that entry is concerned
    fkLoginInClearRefused,    // the caller said no to a login without TLS
    // The message itself.
    fkMessageUnreadable,  // the attachment could not be opened or read
    fkMessageTooLarge,    // over the size the server announced (MessageSize, SizeLimit); nothing was sent
    fkOther,
};

// An enhanced status code: class.subject.detail; Class 0 when none.
struct TIdEnhancedCode {
    int Class = 0;
    int Subject = 0;
    int Detail = 0;
    bool Present() const { return Class != 0; }
};

// The enhanced code at the start of a reply's text ("5.1.1 User unknown"),
// when it is one: 1 to 3 digits each, followed by the end or a character
// that is neither a digit nor a dot.
std::optional<TIdEnhancedCode> ReadEnhancedCode(const std::string& text);

struct TIdSMTPFailure {
    TIdSMTPFailureKind Kind = fkNone;
    TIdSMTPStep Step = ssNone;
    int ReplyCode = 0;             // of fkReply and fkTLSRefused
    TIdEnhancedCode EnhancedCode;  // of the reply, when it gave one
    bool EndOfDataSent = false;    // the final "." had been written
    // The bytes the server's system had not acknowledged when the
    // connection failed; nothing when not known.
    std::optional<int64_t> Unacknowledged;
    int SystemError = 0;  // the Winsock error number, when the system gave one
    // Of fkMessageTooLarge: the message as it would go out and the server's limit, in octets.
    int64_t MessageSize = 0;
    int64_t SizeLimit = 0;

    // The final "." went out and nothing shows that the server's program
    // missed it: the server may hold the message.
    bool EndMayHaveArrived() const;
    bool TemporaryReply() const { return ReplyCode >= 400 && ReplyCode < 500; }
    bool PermanentReply() const { return ReplyCode >= 500 && ReplyCode < 600; }
};

// Reads an error raised by the session (or under it) at the step: its class,
// and the codes it carries. The evidence of the connection is the session's
// to add (TIdSMTP::LastFailure).
TIdSMTPFailure ReadSMTPFailure(const std::exception& error, TIdSMTPStep step, bool endOfDataSent = false);
