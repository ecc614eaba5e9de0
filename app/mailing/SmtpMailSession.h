// The mailing's session over the program's SMTP client and message: each
// Deliver fills the message for the entry (the body as typed, the entry's
// recipients, the subject, the sender, the attachment), sets up the client
// for the account's server and runs one connection: connect, greeting,
// EHLO, the login, one mail transaction, QUIT.
//
// Delivery reports: where the server takes requests for them, each message
// carries an envelope id that names the mailing and the entry, so that a
// report that comes back can be matched to its journal row:
//
//     <the mailing's fingerprint>.<the entry's line>
//
// (EnvelopeId.h; SendJournal.h keeps the fingerprint, MessageFingerprint.h
// makes it). Without a fingerprint the message carries no envelope id.
#pragma once

#include <optional>
#include <string>

#include "app/mailing/AccountFile.h"
#include "app/mailing/MailSession.h"
#include "app/mailing/ServerLine.h"
#include "message/IdMessage.h"
#include "smtp/IdSMTP.h"
#include "smtp/IdSMTPTimeouts.h"

class TSmtpMailSession : public TMailSession {
public:
    // Raises EServerLineError when the account's server line names no server.
    TSmtpMailSession(TIdSMTP& smtp, TIdMessage& message, const TAccount& account, const TIdSMTPTimeouts& timeouts);
    ~TSmtpMailSession() override;

    std::string Deliver(const TOutgoingMessage& message, const TRecipientEntry& entry,
                        const std::function<void()>& beforeEnd) override;
    const TIdSMTPFailure& LastFailure() const override { return failure_; }
    std::string MessageId() const override { return message_.MessageIdText(); }
    void Abort() override { smtp_.DropSocket(); }
    TSendErrorContext ErrorContext(const TRecipientEntry& entry) const override;

    // Asked, once per session, before the password would go to a server
    // that is not this machine over a connection without TLS; false sends
    // no login and stops the delivery. Unassigned: the login goes.
    std::function<bool(const std::string& server)> OnLoginInClear;
    // The client's question before such a login.
    bool MayLogInInClear(TIdSMTP& client);
    // A server on this machine is not asked about (tests turn it off).
    bool TrustLoopback = true;
    // The mailing's fingerprint, for the envelope ids (see above); empty: none.
    std::string MailingId;

    // The envelope id of the entry on the given line of the mailing.
    static std::string EnvelopeId(const std::string& mailingId, int line);

private:
    void PrepareMessage(const TOutgoingMessage& message, const TRecipientEntry& entry);
    void PrepareConnection();
    void CloseQuietly();

    TIdSMTP& smtp_;
    TIdMessage& message_;
    TAccount account_;
    TServerAddress server_;
    TIdSMTPTimeouts timeouts_;
    std::optional<bool> loginInClearAnswer_;
    TIdSMTPFailure failure_;
};
