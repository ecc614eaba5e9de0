// The invisible or decorative characters that editors and web pages leave
// around what a user types, cleaned the same way wherever an address or a
// value is read from a user's file (recipient lists, tables, wypisani.txt):
//
// - no-break spaces (U+00A0, U+2007, U+202F) count as blanks;
// - zero-width characters (U+200B zero-width space, U+200C, U+200D, U+2060
//   word joiner, U+FEFF) are nothing: they cannot be seen, so a user cannot
//   know they are there;
// - typographic quotes („ ” “ ‚ ‘ ’ « ») that a word processor puts around an
//   address are no part of it (AddressQuoteAt and AddressQuoteBefore find
//   them where an address begins or ends).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with no-break spaces made blanks and zero-width characters taken out.
std::string PlainTypedBlanks(std::string_view text);

// The text without blanks (bytes 0..32), no-break spaces and zero-width
// characters at both ends.
std::string TrimTypedBlanks(std::string_view text);

// The byte length of a typographic quote that begins at, or ends right
// before, a place of the text; 0 when there is none.
size_t AddressQuoteAt(std::string_view text, size_t at);
size_t AddressQuoteBefore(std::string_view text, size_t end);
