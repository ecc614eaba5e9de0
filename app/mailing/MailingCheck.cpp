/*
 * Blanks the entries that must get no message, runs the list check over what remains and merges
 * both sets of complaints into one result. The plain-list and table checks gather their skipped
 * entries through the same helper and end in CheckRecipientsSkipping; the table check first adds
 * rows with merge or attachment complaints. Everything is matched by line number, so entries keep
 * their positions throughout.
 */
#include "app/mailing/MailingCheck.h"

#include <algorithm>
#include <set>

#include "app/recipients/MergeCheck.h"
#include "app/recipients/RowAttachments.h"

TRecipientCheck CheckRecipientsSkipping(std::vector<std::string> entries,
                                        const std::vector<TRecipientComplaint>& skipped,
                                        const std::function<void()>& turn) {
    for (const TRecipientComplaint& complaint : skipped) {
        const auto index = static_cast<size_t>(complaint.Line - 1);
        if (complaint.EntrySkipped && complaint.Line >= 1 && index < entries.size()) entries[index].clear();
    }
    TRecipientCheck check = CheckRecipients(entries, turn);
    check.Complaints.insert(check.Complaints.end(), skipped.begin(), skipped.end());
    // Stable, so on a shared line the list check's own complaints stay ahead of the skipped ones.
    std::stable_sort(check.Complaints.begin(), check.Complaints.end(),
                     [](const TRecipientComplaint& a, const TRecipientComplaint& b) { return a.Line < b.Line; });
    return check;
}

namespace {

// The entries that get no message because their person left or their
// address came back; an entry is named once, for the first reason.
std::vector<TRecipientComplaint> RemovedEntries(const std::vector<std::string>& entries,
                                                const TUnsubscribeList& unsubscribed, const TBounceList& bounced,
                                                const std::function<void()>& turn) {
    std::vector<TRecipientComplaint> removed = UnsubscribedEntries(entries, unsubscribed, turn);
    std::set<int> named;
    for (const TRecipientComplaint& complaint : removed) named.insert(complaint.Line);
    for (TRecipientComplaint& complaint : BouncedEntries(entries, bounced)) {
        if (!named.contains(complaint.Line)) removed.push_back(std::move(complaint));
    }
    return removed;
}

}  // namespace

TRecipientCheck CheckListMailing(const std::vector<std::string>& entries, const TUnsubscribeList& unsubscribed,
                                 const TBounceList& bounced, const std::function<void()>& turn) {
    return CheckRecipientsSkipping(entries, RemovedEntries(entries, unsubscribed, bounced, turn), turn);
}

TRecipientCheck CheckTableMailing(const TRecipientTable& table, const std::string& subject,
                                  const std::vector<std::string>& bodyLines, const TUnsubscribeList& unsubscribed,
                                  const TBounceList& bounced, const std::function<void()>& turn) {
    const std::vector<std::string> entries = table.EntriesByLine();
    const TMergeCheck merge = CheckMergeFields(table, subject, bodyLines);
    std::vector<TRecipientComplaint> skipped = RemovedEntries(entries, unsubscribed, bounced, turn);
    // A row is named once; that its person left says more than a gap in its values.
    std::set<int> named;
    for (const TRecipientComplaint& complaint : skipped) named.insert(complaint.Line);
    for (const TRecipientComplaint& complaint : merge.Complaints) {
        if (!named.contains(complaint.Line)) skipped.push_back(complaint);
    }
    // Added only after the merge loop, so that loop keeps each merge complaint of a row, while the
    // attachment loop below passes that row over.
    for (const TRecipientComplaint& complaint : merge.Complaints) named.insert(complaint.Line);
    for (const TRecipientComplaint& complaint : RowAttachmentComplaints(table)) {
        // insert also reports a line already seen in this loop, so a row with several bad files is
        // named for the first one.
        if (named.insert(complaint.Line).second) skipped.push_back(complaint);
    }
    TRecipientCheck check = CheckRecipientsSkipping(entries, skipped, turn);
    // The complaints stay; only the usable entries go, which TMailingPlan turns into a box that
    // merely informs.
    if (!merge.UnknownFields.empty()) check.Usable.clear();
    return check;
}
