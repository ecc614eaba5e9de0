// The mailing's view of the SMTP library: one message to one entry over a
// connection of its own. TSmtpMailSession (SmtpMailSession.h) is the real
// one; tests may stand in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/recipients/RecipientCheck.h"
#include "app/wording/SendErrorText.h"
#include "smtp/IdSMTP.h"

// The message as it was at the click of "Wyślij": editing the window during
// the mailing changes the next one only.
struct TOutgoingMessage {
    std::string Subject;
    std::string Body;        // as typed, lines separated by CR LF
    std::string Attachment;  // a file path; empty: none
    // The recipient's own files (a table's "Załączniki"), after Attachment.
    std::vector<std::string> OwnAttachments = {};
};

class TMailSession {
public:
    virtual ~TMailSession() = default;
    // Connects, delivers the message to the entry's recipients and closes;
    // answers the server's acceptance as one line ("250 2.0.0 Ok: queued").
    // beforeEnd runs right before the message's final "." goes out; an
    // exception from it leaves the "." unsent (the server delivers nothing)
    // and leaves Deliver. Any failure closes the connection and leaves as
    // the library raised it.
    virtual std::string Deliver(const TOutgoingMessage& message, const TRecipientEntry& entry,
                                const std::function<void()>& beforeEnd) = 0;
    // After a failed Deliver: what failed (IdSMTPFailure.h), at which step,
    // and whether the final "." may have reached the server.
    virtual const TIdSMTPFailure& LastFailure() const = 0;
    // The Message-ID (with its angle brackets) of the message the last
    // Deliver sent or tried; empty when the session does not know it.
    virtual std::string MessageId() const { return {}; }
    // Ends a Deliver in progress at once; called from a turn of the window.
    virtual void Abort() = 0;
    // What a box about a failure of this entry names.
    virtual TSendErrorContext ErrorContext(const TRecipientEntry& entry) const = 0;

    // Told, a few times a second while a message is written, the bytes of
    // it the server has taken so far (handed to the connection and
    // acknowledged by the server's system) and the message's estimated size.
    std::function<void(int64_t sent, int64_t total)> OnMessageBytes;
};
