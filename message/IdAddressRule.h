// The one rule of what an e-mail address is, for everything that takes an
// address out of the program: the recipient-list check, the message's
// address headers and the SMTP envelope (MAIL FROM, RCPT TO).
//
// An address is the bare address, as TIdEMailAddressItem::Address holds it
// (no angle brackets, no name); a quoted local part keeps its quotes
// ('"john smith"@example.com').
//
// Two levels of the same rule:
// - AddressPathFault: what keeps an address from standing as one path
//   between "<" and ">" of a command, or inside a header line: a line
//   break or another control character anywhere; a blank, "<" or ">"
//   outside a quoted local part; bytes of 128 or more that are not UTF-8;
//   and the limits of RFC 5321: a local part of at most 64 octets, a domain
//   of at most 255, a whole address of at most 254 (a path of 256 with its
//   brackets). The envelope and the header take any address without such a
//   fault (also "" for the null sender, or "postmaster").
// - MailboxFault: an address a list entry may name: an at-sign outside the
//   quoted local part, no path fault, a local part of atom characters and
//   dots or one quoted string, and a domain of non-empty labels (letters,
//   digits, hyphens, bytes of 128 or more) or an address literal in
//   square brackets.
//
// Known limits: internationalised domains are taken as written; nothing
// asks a name server whether a domain exists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum TIdAddressFault {
    afNone,
    afNoAtSign,          // empty, or no at-sign outside a quoted local part
    afLineBreak,         // CR or LF
    afControlCharacter,  // another byte below 32, or 127
    afBlank,             // a blank outside a quoted local part
    afAngleBracket,      // "<" or ">" outside a quoted local part
    afNotUtf8,           // bytes of 128 or more that are no UTF-8
    afTooLong,           // over one of the length limits
    afMalformed,         // the local part or the domain is not well formed
};

constexpr size_t kIdLongestLocalPart = 64;
constexpr size_t kIdLongestDomain = 255;
constexpr size_t kIdLongestAddress = 254;

TIdAddressFault AddressPathFault(std::string_view address);
TIdAddressFault MailboxFault(std::string_view address);

// The error text of a fault, with the address as it can be shown: control
// bytes as \xNN, broken UTF-8 as U+FFFD, a long address shortened.
std::string AddressFaultText(TIdAddressFault fault, std::string_view address);

// Raises EIdAddressRefused (IdMessage.h) with AddressFaultText when the address has a
// path fault.
void CheckAddressPath(std::string_view address);
