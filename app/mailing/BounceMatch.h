// Finds the journal entry a delivery report is about.
//
// TSentEntries holds what the journals of recent mailings say was sent:
// per mailing and list line, the entry, its addresses, the Message-ID it
// went out with and what reports were already recorded for it. MatchReport
// then reads one report (IdDeliveryReport.h) against them:
//
//   - a delivery status notification whose envelope id is one of ours
//     (EnvelopeId.h) names the mailing and the line; the recipient is the
//     report's original recipient (ORCPT), else its final one, and must be
//     one of the entry's addresses;
//   - otherwise the Message-ID of the returned message names the entry, and
//     the recipient must again be one of its addresses;
//   - an older server's plain-text report counts only when it holds the
//     Message-ID of a sent message and names an address of that entry;
//   - an automatic reply is never a report, and a recipient the report says
//     was delivered, relayed or expanded is no bounce.
//
// A recipient whose delivery failed (Action failed, or a 5.x.x status) is a
// permanent bounce; one still being tried (delayed, or 4.x.x) a delay. A
// plain-text report is permanent unless it states a 4.x.x code. A bounce
// already recorded in the journal for the same entry and address is not
// given again, so scanning the mailbox twice adds nothing.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/mailing/SendJournal.h"
#include "message/IdDeliveryReport.h"

struct TSentEntry {
    std::string JournalPath;
    std::string Fingerprint;
    int Line = 0;
    std::string Entry;
    std::string SentAt;  // the time of its "wysłano" (or last) row
    std::string MessageId;
    std::vector<std::string> Addresses;
    // Address keys already recorded as zwrócono or opóźniono.
    std::set<std::string> Bounced;
    std::set<std::string> Delayed;
};

class TSentEntries {
public:
    // The entries of the journal rows whose message went out (wysłano,
    // niepewne, w toku), with the reports recorded for them.
    static TSentEntries FromRows(const std::vector<TSendJournal::TRow>& rows);

    const TSentEntry* ByEnvelope(const std::string& fingerprint, int line) const;
    const TSentEntry* ByMessageId(const std::string& messageId) const;
    bool Empty() const { return entries_.empty(); }
    size_t Count() const { return entries_.size(); }

    // The reason column of a zwrócono or opóźniono row starts with the
    // address it is about ("jan@example.com: ..."), so that the next scan
    // knows it was recorded.
    static std::string RowReason(const std::string& address, const std::string& reason, const std::string& status,
                                 const std::string& diagnostic);

private:
    std::map<std::pair<std::string, int>, TSentEntry> entries_;
    std::map<std::string, std::pair<std::string, int>> byMessageId_;  // by lower-case Message-ID
};

struct TBounceMatch {
    const TSentEntry* Entry = nullptr;
    std::string Address;
    bool Permanent = true;
    std::string Status;      // "5.1.1"; empty when the report gives none
    std::string Diagnostic;  // the receiving server's reply, as reported
    std::string Reason;      // Polish, from the status (BounceReason.h)
};

std::vector<TBounceMatch> MatchReport(const TIdDeliveryReport& report, const TSentEntries& sent);
