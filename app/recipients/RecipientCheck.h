// The recipient list checked before the first connection of a send.
//
// Every entry of the list is parsed here on its own terms: addresses are
// separated by commas (or semicolons); a display name may stand before an
// address in angle brackets, quoted or not; a comma before the "<" of the
// same address belongs to the name ("Kowalski, Jan <jan@example.com>" is one
// recipient named "Kowalski, Jan"); comments in parentheses are ignored. An
// entry is unusable when one of its addresses breaks the library's address
// rule (message/IdAddressRule.h, the rule the message and the SMTP envelope
// apply too): no "@" at all, an empty local part or domain, blanks, "<",
// ">", control characters or a second "@" inside an address, an empty label
// in the domain, or longer than the mail protocol allows ("adres za
// długi"); or when the entry has an unclosed "<" or quote, or two addresses
// without a comma between them. An address that an earlier usable entry
// already holds is repeated (compared by AddressKey, TextKey.h: letter case
// aside, in any script): it is dropped from its entry, and an entry left
// without addresses is skipped. Blank entries are skipped without a word.
//
// This is the one entry rule for every address read from a user's file: the
// list, a table's address cells and wypisani.txt (UnsubscribeList.h). What
// editors and web pages leave around an address (no-break and zero-width
// spaces, typographic quotes „…”) is cleaned first (TypedBlanks.h).
//
// The check returns its complaints and shows nothing: the mailing plan
// (MailingPlan.h) turns them into the question RecipientCheckText words, and
// the mailing sends one message to each usable entry, with exactly its
// recipients:
//
//     const TRecipientCheck check = CheckRecipients(entries);
//     ... RecipientCheckText(check) asked when check.Complaints is not empty ...
//     for (const TRecipientEntry& entry : check.Usable) ... entry.AssignTo(message.Recipients()) ...
//
// Known limits: group syntax ("Team: a@b.pl;") is not understood, and
// internationalised domain names are passed on as written.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "message/IdEMailAddress.h"

// One address of an entry, with the display name written before it.
struct TRecipient {
    std::string Name;
    std::string Address;
};

// An entry that gets a message. Line counts from 1 in the list.
struct TRecipientEntry {
    int Line = 0;
    std::string Text;
    std::vector<TRecipient> Recipients;

    // Replaces the list's items with the entry's recipients.
    void AssignTo(TIdEMailAddressList& list) const;
    // The addresses joined with ", ", as messages name the entry.
    std::string AddressesText() const;
};

// What is wrong with an entry. EntrySkipped: the entry gets no message (a
// repeated address may leave the rest of its entry usable).
struct TRecipientComplaint {
    int Line = 0;
    std::string Entry;
    std::string Reason;
    bool EntrySkipped = true;

    // "Wiersz 17: „jan@@example” — nieprawidłowy adres"
    std::string Text() const;
};

struct TRecipientCheck {
    std::vector<TRecipientEntry> Usable;
    std::vector<TRecipientComplaint> Complaints;
};

// One entry parsed: its recipients, or the reason it cannot be used (then
// Reason is not empty). A blank entry has neither.
struct TRecipientEntryParse {
    std::vector<TRecipient> Recipients;
    std::string Reason;
};

TRecipientEntryParse ParseRecipientEntry(std::string_view entry);

// Checks the entries in list order (entry i is line i + 1). turn, when
// given, is called every thousand entries, so that a window stays served
// over a long list.
TRecipientCheck CheckRecipients(const std::vector<std::string>& entries, const std::function<void()>& turn = {});

// The text of the box that lists the complaints: at most a screenful of
// them, then the question "Wysłać do pozostałych?", or, when no entry is
// usable, the statement that there is nobody to send to.
std::string RecipientCheckText(const TRecipientCheck& check);
