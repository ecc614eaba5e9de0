// Reads what a message found in the sender's mailbox says about delivery:
// a delivery status notification (RFC 3464), an older server's plain-text
// report, an automatic reply, or nothing of the kind.
//
// A delivery status notification is a multipart/report with
// report-type=delivery-status (or any message with a message/delivery-status
// part, or message/global-delivery-status, RFC 6533). From its status part
// come the Original-Envelope-Id (the envelope id given with the message)
// and, per recipient, Final-Recipient and Original-Recipient (their
// addresses, without the "rfc822;" type), Action, Status and
// Diagnostic-Code; from the returned message (message/rfc822, or
// text/rfc822-headers when only headers came back) its Message-ID. The
// envelope id and the original recipient are xtext-decoded ("+2B" is "+").
//
// Anything else is kept as text (the first kMaxPlainText bytes of its text
// parts): an older server's report names the failed address and our
// Message-ID in prose, and only the caller, who knows both, can tell
// whether it is one (Mentions). An automatic reply (IsAutoReply: an
// out-of-office answer and the like) is never a report, whatever its text
// quotes.
//
// Limits: a status part larger than kMaxStatusBytes is read up to it; the
// returned message's Message-ID is looked for in its first kMaxStatusBytes.
#pragma once

#include <string>
#include <vector>

#include "message/IdHeaderList.h"
#include "platform/TStream.h"

enum TIdReportKind { rkNone, rkDeliveryStatus, rkAutoReply };

// What a report says happened to one recipient.
enum TIdReportAction { raUnknown, raFailed, raDelayed, raDelivered, raRelayed, raExpanded };

struct TIdReportRecipient {
    std::string FinalRecipient;
    std::string OriginalRecipient;
    TIdReportAction Action = raUnknown;
    std::string Status;          // "5.1.1"
    std::string DiagnosticCode;  // as given, its type included ("smtp; 550 5.1.1 ...")
    // Status, or, when that says only its class ("5.0.0", as some servers
    // report every refusal), the code of the same class that the receiving
    // server gave in Diagnostic-Code.
    std::string DetailedStatus;
};

struct TIdDeliveryReport {
    static constexpr size_t kMaxStatusBytes = 256 * 1024;
    static constexpr size_t kMaxPlainText = 256 * 1024;

    TIdReportKind Kind = rkNone;
    std::string EnvelopeId;
    std::string ReportingMta;
    std::string ReturnedMessageId;  // with its angle brackets
    std::vector<TIdReportRecipient> Recipients;
    // The text of a message that is no delivery status notification.
    std::string Text;

    // The plain text holds the Message-ID and the address (letter case
    // ignored): the test for an older server's report.
    bool Mentions(const std::string& messageId, const std::string& address) const;
};

// Reads the stored message (its whole text, as fetched) from its current position.
TIdDeliveryReport ReadDeliveryReport(platform::TStream& message);

// The header says the message was sent automatically in answer to another:
// Auto-Submitted other than "no" from someone who is not a mail system,
// X-Autoreply, X-Autorespond, Precedence auto_reply, or an out-of-office
// subject.
bool IsAutoReply(const TIdHeaderList& header);

// "5.1.1" from a Status field's value; "" when it is no status code.
std::string StatusCodeOf(const std::string& value);
