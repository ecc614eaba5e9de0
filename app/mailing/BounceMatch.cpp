/*
 * Folds journal rows into an index of sent entries and matches one delivery report at a time
 * against it. FromRows keeps one entry per fingerprint and line, and a second map leads from a
 * lower-case Message-ID to that key. MatchReport chooses the way by the report's kind; both ways
 * end in Add, which drops what the journal or the same report already gave. Matches point into the
 * TSentEntries they were made from, so it must outlive them.
 */
#include "app/mailing/BounceMatch.h"

#include <algorithm>

#include "app/mailing/EnvelopeId.h"
#include "app/recipients/RecipientCheck.h"
#include "app/recipients/TextKey.h"
#include "app/wording/BounceReason.h"
#include "platform/SysUtils.h"

using platform::LowerCase;

namespace {

// Uncertain and in-flight rows count too: a message whose outcome was never confirmed may still
// have been accepted, and so may come back.
bool WentOut(const std::string& outcome) {
    return outcome == TSendJournal::OutcomeText(TSendOutcome::Sent) ||
           outcome == TSendJournal::OutcomeText(TSendOutcome::Uncertain) ||
           outcome == TSendJournal::OutcomeText(TSendOutcome::InFlight);
}

// The address a zwrócono or opóźniono row's reason begins with.
std::string RecordedAddress(const std::string& reason) {
    // Cuts at the first colon followed by a blank, the separator RowReason writes; a reason
    // without one is taken whole.
    const size_t colon = reason.find(": ");
    return colon == std::string::npos ? reason : reason.substr(0, colon);
}

// The entry's address a report's recipient is, by AddressKey; "" when none.
std::string AddressOfEntry(const TSentEntry& entry, const TIdReportRecipient& recipient) {
    // The original recipient is tried first, because forwarding can change the final one. The
    // result is the entry's own spelling, not the report's, so journal rows name the address as it
    // was sent to.
    for (const std::string* reported : {&recipient.OriginalRecipient, &recipient.FinalRecipient}) {
        if (reported->empty()) continue;
        const std::string key = AddressKey(*reported);
        for (const std::string& address : entry.Addresses)
            if (AddressKey(address) == key) return address;
    }
    return {};
}

enum class TVerdict { None, Permanent, Delay };

// The action decides when it is known, and the status is asked only for an unknown one. A
// recipient with action failed and status 4.4.7 is therefore Permanent, although its code alone
// would mean Delay.
TVerdict VerdictOf(const TIdReportRecipient& recipient) {
    switch (recipient.Action) {
        case raFailed: return TVerdict::Permanent;
        case raDelayed: return TVerdict::Delay;
        case raDelivered:
        case raRelayed:
        case raExpanded: return TVerdict::None;
        case raUnknown: break;
    }
    const std::string& status = recipient.DetailedStatus.empty() ? recipient.Status : recipient.DetailedStatus;
    if (status.starts_with("5")) return TVerdict::Permanent;
    if (status.starts_with("4")) return TVerdict::Delay;
    return TVerdict::None;
}

// Bounces and delays are filtered apart: an address the journal holds as delayed can still be
// added as permanent, but not as delayed again. The loop stops repeats within one report, such as
// a Message-ID quoted twice.
void Add(std::vector<TBounceMatch>& matches, const TSentEntry& entry, const std::string& address, bool permanent,
         const std::string& status, const std::string& diagnostic) {
    const std::string key = AddressKey(address);
    if ((permanent ? entry.Bounced : entry.Delayed).contains(key)) return;
    for (const TBounceMatch& match : matches)
        if (match.Entry == &entry && AddressKey(match.Address) == key && match.Permanent == permanent) return;
    matches.push_back({&entry, address, permanent, status, diagnostic, BounceReason(status, diagnostic)});
}

std::vector<TBounceMatch> MatchStatusReport(const TIdDeliveryReport& report, const TSentEntries& sent) {
    std::vector<TBounceMatch> matches;
    const TSentEntry* byEnvelope = nullptr;
    // An envelope id that does not parse, or names a line not in the index, leaves byEnvelope
    // null, and the returned message's ID is tried instead.
    if (const std::optional<TEnvelopeRef> ref = ParseEnvelopeId(report.EnvelopeId))
        byEnvelope = sent.ByEnvelope(ref->Fingerprint, ref->Line);
    const TSentEntry* entry = byEnvelope ? byEnvelope : sent.ByMessageId(report.ReturnedMessageId);
    if (!entry) return matches;
    for (const TIdReportRecipient& recipient : report.Recipients) {
        const TVerdict verdict = VerdictOf(recipient);
        if (verdict == TVerdict::None) continue;
        const std::string address = AddressOfEntry(*entry, recipient);
        // A recipient that is none of the entry's addresses is dropped, even when the report
        // itself was traced to the entry.
        if (address.empty()) continue;
        const std::string& status = recipient.DetailedStatus.empty() ? recipient.Status : recipient.DetailedStatus;
        Add(matches, *entry, address, verdict == TVerdict::Permanent, status, recipient.DiagnosticCode);
    }
    return matches;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first enhanced status code in a text ("5.1.1"), "" when none.
std::string FirstStatusCode(const std::string& text) {
    // The shortest code, such as 5.1.1, takes five characters, which bounds the loop and keeps
    // text[i + 1] in range.
    for (size_t i = 0; i + 5 <= text.size(); ++i) {
        if ((text[i] != '4' && text[i] != '5') || text[i + 1] != '.') continue;
        if (i > 0 && (IsDigit(text[i - 1]) || text[i - 1] == '.')) continue;
        // Nine characters are enough for a code with three digits in its second and third parts,
        // such as 5.123.456.
        const std::string code = StatusCodeOf(text.substr(i, 9));
        if (!code.empty()) return code;
    }
    return {};
}

// The "<...>" tokens of a text that hold an "@": the Message-IDs it may quote.
std::vector<std::string> QuotedIds(const std::string& text) {
    std::vector<std::string> ids;
    // The search goes on just after the last "<", not after its ">". In "<a <x@y>" the first token
    // is refused for its blank and inner "<", and the next round finds "<x@y>".
    for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
        const size_t close = text.find('>', open);
        // With no ">" from here on, no later "<" can be closed either.
        if (close == std::string::npos) break;
        const std::string id = text.substr(open, close - open + 1);
        if (id.find('@') != std::string::npos && id.find_first_of(" \t\r\n<", 1) == std::string::npos)
            ids.push_back(id);
    }
    return ids;
}

std::vector<TBounceMatch> MatchPlainReport(const TIdDeliveryReport& report, const TSentEntries& sent) {
    std::vector<TBounceMatch> matches;
    // One code serves the whole text, so every match of this report gets the same verdict. Without
    // a code the status is empty, does not start with 4, and the bounce counts as permanent.
    const std::string status = FirstStatusCode(report.Text);
    for (const std::string& id : QuotedIds(report.Text)) {
        const TSentEntry* entry = sent.ByMessageId(id);
        if (!entry) continue;
        for (const std::string& address : entry->Addresses) {
            // Of an entry with several addresses, only those the report mentions are matched.
            if (!report.Mentions(entry->MessageId, address)) continue;
            Add(matches, *entry, address, !status.starts_with("4"), status, {});
        }
    }
    return matches;
}

}  // namespace

// Rows are taken in the order given, and a later send row of the same line overwrites the earlier
// one's fields, while the recorded bounces and delays stay.
TSentEntries TSentEntries::FromRows(const std::vector<TSendJournal::TRow>& rows) {
    TSentEntries sent;
    for (const TSendJournal::TRow& row : rows) {
        const auto key = std::make_pair(row.Fingerprint, row.Line);
        if (WentOut(row.Outcome)) {
            TSentEntry& entry = sent.entries_[key];
            entry.JournalPath = row.JournalPath;
            entry.Fingerprint = row.Fingerprint;
            entry.Line = row.Line;
            entry.Entry = row.Entry;
            entry.SentAt = row.Time;
            // Several rows can share one key; without the clear, each would append the addresses
            // again.
            entry.Addresses.clear();
            for (const TRecipient& recipient : ParseRecipientEntry(row.Entry).Recipients)
                entry.Addresses.push_back(recipient.Address);
            // A row without an ID keeps the one known before. A new ID is added to the index
            // beside the old, so ByMessageId finds the line by either.
            if (!row.MessageId.empty()) {
                entry.MessageId = row.MessageId;
                sent.byMessageId_[LowerCase(row.MessageId)] = key;
            }
        } else if (row.Outcome == TSendJournal::OutcomeText(TSendOutcome::Bounced)) {
            // This may create the entry, with Line still 0. A send row that comes later fills in
            // the rest and keeps this set; if none comes, the entry is removed below.
            sent.entries_[key].Bounced.insert(AddressKey(RecordedAddress(row.Reply)));
        } else if (row.Outcome == TSendJournal::OutcomeText(TSendOutcome::Delayed)) {
            sent.entries_[key].Delayed.insert(AddressKey(RecordedAddress(row.Reply)));
        }
    }
    // A report recorded for a line whose send is not among the rows read.
    std::erase_if(sent.entries_, [](const auto& item) { return item.second.Line == 0; });
    return sent;
}

const TSentEntry* TSentEntries::ByEnvelope(const std::string& fingerprint, int line) const {
    const auto found = entries_.find({fingerprint, line});
    return found == entries_.end() ? nullptr : &found->second;
}

const TSentEntry* TSentEntries::ByMessageId(const std::string& messageId) const {
    if (messageId.empty()) return nullptr;
    const auto found = byMessageId_.find(LowerCase(messageId));
    return found == byMessageId_.end() ? nullptr : ByEnvelope(found->second.first, found->second.second);
}

std::string TSentEntries::RowReason(const std::string& address, const std::string& reason, const std::string& status,
                                    const std::string& diagnostic) {
    std::string text = address + ": " + reason;
    std::string detail = status;
    if (!diagnostic.empty()) detail += (detail.empty() ? "" : " ") + diagnostic;
    if (!detail.empty()) text += " (" + detail + ")";
    return text;
}

// Kind rkNone does not end the matching: the text may still be an older server's plain report.
std::vector<TBounceMatch> MatchReport(const TIdDeliveryReport& report, const TSentEntries& sent) {
    switch (report.Kind) {
        case rkAutoReply: return {};
        case rkDeliveryStatus: return MatchStatusReport(report, sent);
        case rkNone: return MatchPlainReport(report, sent);
    }
    return {};
}
