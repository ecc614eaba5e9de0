// Comparison keys for the names users type: column names of a recipient
// table, the fields of a personal message ("{Imię}") and e-mail addresses.
//
// Users write the same name in many ways: "Imię", "IMIĘ", " imię ",
// "Adres  e‑mail" (with a no-break hyphen copied from a document). A key
// folds those together: letters are taken to lower case (ASCII and the
// Latin letters of Central and Western Europe, Polish ones included), blanks
// at both ends go, a run of blanks inside becomes one space, and the dashes
// that editors put in place of "-" become "-".
//
// Known limits: letters outside Latin-1 and Latin Extended-A (Greek,
// Cyrillic) keep their case; compatibility forms (ligatures, full-width
// letters) are not folded.
#pragma once

#include <string>
#include <string_view>

// The text with its letters in lower case, as far as described above.
std::string FoldCase(std::string_view text);

// The key of a name: its case folded, blanks and dashes made uniform.
std::string FieldKey(std::string_view name);
