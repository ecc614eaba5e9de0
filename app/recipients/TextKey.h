// Comparison keys for the names users type: column names of a recipient
// table, the fields of a personal message ("{Imię}") and e-mail addresses.
//
// Users write the same name in many ways: "Imię", "IMIĘ", " imię ",
// "Adres  e‑mail" (with a no-break hyphen copied from a document). A key
// folds those together: letters are folded with the library's Unicode case
// folding (message/IdCaseFold.h), blanks at both ends go, a run of blanks
// inside becomes one space, and the dashes that editors put in place of "-"
// become "-".
//
// "The same address" has one key too, AddressKey: the whole address folded,
// local part and domain alike. The repeat check of a list and the removed
// addresses of wypisani.txt both compare by it, so that what counts as one
// person for removal is one person for sending too.
//
// Known limits: compatibility forms (ligatures, full-width letters) are not
// folded; see IdCaseFold.h.
#pragma once

#include <string>
#include <string_view>

// The text with its letters in lower case, as far as described above.
std::string FoldCase(std::string_view text);

// The key of an address as the entry rule reads it (RecipientCheck.h).
std::string AddressKey(std::string_view address);

// The key of a name: its case folded, blanks and dashes made uniform.
std::string FieldKey(std::string_view name);
