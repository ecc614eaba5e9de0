// What a personal message needs of the recipient table it goes to, checked
// before the send beside the list check (MailingCheck.h):
//
// - a field of the subject or body for which the table has no column
//   ("nieznane pole {Firma}") concerns every row: it is reported once, on the
//   header's line, and no row is sent;
// - a row whose value for a used field is empty ("puste pole {Imię}") would
//   get a message with a gap: the row is skipped;
// - a row with more cells than the header has columns most likely has its
//   values shifted by an unquoted separator: the row is skipped;
// - a row with values but an empty address cell is reported ("brak adresu
//   e-mail") rather than passed over like a blank entry;
// - a row whose subject, once its values are in, is longer than a header
//   line may be (998 characters, RFC 5322) is skipped ("temat za długi po
//   wstawieniu pól").
//
// A row is reported once, for the first of these that holds. Complaints name
// rows by their lines (RecipientTable.h) and quote their address cells.
#pragma once

#include <string>
#include <vector>

#include "app/recipients/RecipientCheck.h"
#include "app/recipients/RecipientTable.h"

struct TMergeCheck {
    std::vector<TRecipientComplaint> Complaints;  // in line order
    std::vector<std::string> UnknownFields;       // as written in the text
};

TMergeCheck CheckMergeFields(const TRecipientTable& table, const std::string& subject,
                             const std::vector<std::string>& bodyLines);
