// Unicode case folding of UTF-8 text, for comparing texts that people type
// in either case: "Zofia@ŻÓŁW.pl" and "zofia@żółw.pl", "ΑΘΉΝΑ" and "αθήνα",
// "ПРИВЕТ" and "привет" fold to the same text.
//
// This is simple case folding (every character folds to one character) over
// the whole of Unicode 14: ASCII, Latin, Greek (final sigma included),
// Cyrillic, Armenian, Georgian, Cherokee, full-width forms and the rest. A
// byte that starts no well-formed UTF-8 sequence is kept as it is.
//
// Known limits: no full folding ("ß" and "SS" stay different), no
// normalisation ("é" written as "e" and a combining accent differs from the
// single "é"), no language rules (Turkish dotted and dotless i).
#pragma once

#include <string>
#include <string_view>

// The character a character folds to; the character itself when it has no
// folding.
char32_t CaseFoldCharacter(char32_t code);

// The text with every character folded.
std::string Utf8CaseFold(std::string_view text);
