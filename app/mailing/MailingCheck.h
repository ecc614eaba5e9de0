// The whole check before a send, for a plain list and for a recipient table:
// the entries that must get no message are taken out first (a person on
// wypisani.txt, an address whose messages came back for good, on
// zwroty.txt, a table row that a personal message cannot be filled for),
// then the list check of RecipientCheck.h runs over the rest, so that an
// entry taken out does not make a later entry's address a repeat. All
// complaints come back in one TRecipientCheck, in line order, for the
// mailing plan (MailingPlan.h) to ask about:
//
//     const TUnsubscribeList unsubscribed = TUnsubscribeList::Read(home);
//     const TBounceList bounced = TBounceList::Read(home);
//     TRecipientCheck check = table.Empty() ? CheckListMailing(entries, unsubscribed, bounced)
//                                           : CheckTableMailing(table, subject, bodyLines, unsubscribed, bounced);
//
// An entry both on wypisani.txt and on zwroty.txt is named once, as removed.
//
// For a table, an entry's Line is its row's line (table.RowAtLine). A field
// the table has no column for leaves no entry usable, so the box says there
// is nobody to send to.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/recipients/BounceList.h"
#include "app/recipients/RecipientCheck.h"
#include "app/recipients/RecipientTable.h"
#include "app/recipients/UnsubscribeList.h"

// The list check of entries (entry i is line i + 1) whose skipped entries,
// those named by a complaint with EntrySkipped, are passed over; the
// complaints are joined to the check's. turn, when given, is called every
// thousand entries (RecipientCheck.h), so that a window stays served.
TRecipientCheck CheckRecipientsSkipping(std::vector<std::string> entries,
                                        const std::vector<TRecipientComplaint>& skipped,
                                        const std::function<void()>& turn = {});

TRecipientCheck CheckListMailing(const std::vector<std::string>& entries, const TUnsubscribeList& unsubscribed,
                                 const TBounceList& bounced = {}, const std::function<void()>& turn = {});

TRecipientCheck CheckTableMailing(const TRecipientTable& table, const std::string& subject,
                                  const std::vector<std::string>& bodyLines, const TUnsubscribeList& unsubscribed,
                                  const TBounceList& bounced = {}, const std::function<void()>& turn = {});
