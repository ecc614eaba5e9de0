/*
 * Judges an address in stages and turns the verdict into an error text. MailboxFault looks for the
 * at-sign, then runs AddressPathFault, and only then checks the grammar of both halves. Each stage
 * returns at the first fault it finds, so the order of the tests decides which fault is reported.
 * Split and the blank test both build on QuotedLocalPartLength, so an at-sign, a blank or an angle
 * bracket inside a leading quoted string does not count. Nothing is remembered between calls.
 */
#include "message/IdAddressRule.h"

#include <algorithm>

#include "message/IdMessage.h"
#include "message/IdUtf8.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

constexpr std::string_view kAtomSymbols = "!#$%&'*+-/=?^_`{|}~";
// Longer addresses are shortened in error texts.
constexpr size_t kLongestAddressShown = 100;

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

bool IsAtomCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
           kAtomSymbols.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsDomainCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c >= 0x80;
}

// The length of the quoted string that starts the address, closing double
// quote included; 0 when the address does not start with a closed one.
size_t QuotedLocalPartLength(std::string_view address) {
    if (address.empty() || address[0] != '"') return 0;
    for (size_t i = 1; i < address.size(); ++i) {
        // A backslash takes the next byte with it, so an escaped quote does not close the string:
        // "a\"b" gives 6, not 4.
        if (address[i] == '\\') ++i;
        else if (address[i] == '"') return i + 1;
    }
    return 0;
}

// The address split at its last at-sign outside a quoted local part; the
// whole address is the local part when there is none.
struct AddressParts {
    std::string_view localPart;
    std::string_view domain;
    bool hasAtSign = false;
};

AddressParts Split(std::string_view address) {
    const size_t quoted = QuotedLocalPartLength(address);
    const size_t at = address.rfind('@');
    // For "a@b" with its quotes the last at-sign stands at 2, below the quoted length of 5, so it
    // belongs to the local part.
    if (at == std::string_view::npos || at < quoted) return {address, {}, false};
    return {address.substr(0, at), address.substr(at + 1), true};
}

bool IsDotAtomText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '.' || IsAtomCharacter(static_cast<unsigned char>(c)); });
}

bool IsWellFormedLocalPart(std::string_view localPart) {
    // Needed because an empty text would pass the next line: its quoted length and its size are
    // both 0.
    if (localPart.empty()) return false;
    // The quoted string must fill the whole local part; "a"b has a quoted length of 3 but a size
    // of 4, and a double quote is no atom character either.
    return QuotedLocalPartLength(localPart) == localPart.size() || IsDotAtomText(localPart);
}

bool IsWellFormedDomain(std::string_view domain) {
    if (domain.empty()) return false;
    if (domain.front() == '[') {
        // The size test refuses "[]" and also a lone "[", for which the size minus 2 below would
        // wrap around.
        if (domain.size() <= 2 || domain.back() != ']') return false;
        const std::string_view literal = domain.substr(1, domain.size() - 2);
        return std::none_of(literal.begin(), literal.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == '[' || c == ']' || c == '\\';
        });
    }
    size_t start = 0;
    for (;;) {
        const size_t dot = domain.find('.', start);
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Empty labels are refused, so "a..b", ".com" and "example.com." all fail; the last one
        // leaves an empty label after its final dot.
        if (label.empty() || !std::all_of(label.begin(), label.end(), [](char c) {
                return IsDomainCharacter(static_cast<unsigned char>(c));
            })) {
            return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

std::string Shown(std::string_view address) {
    std::string shown;
    for (const char c : RepairedUtf8(address)) {
        const auto b = static_cast<unsigned char>(c);
        shown += IsControl(b) ? Format("\\x%02X", b) : std::string(1, c);
    }
    if (shown.size() <= kLongestAddressShown) return shown;
    // The limit counts bytes after escaping. If byte 100 continues a two-byte character begun at
    // 99, the cut moves back to 99 and drops that character whole.
    size_t cut = kLongestAddressShown;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return shown.substr(0, cut) + "…";
}

}  // namespace

TIdAddressFault AddressPathFault(std::string_view address) {
    // Must come before the control test, which also matches CR and LF and would hide the more
    // exact fault.
    if (address.find_first_of("\r\n") != std::string_view::npos) return afLineBreak;
    if (std::any_of(address.begin(), address.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); })) {
        return afControlCharacter;
    }
    // Starts after the closing quote: in "john smith"@example.com the scan begins at 12, so the
    // blank at 5 is accepted. Without a closed quoted string it starts at 0.
    for (size_t i = QuotedLocalPartLength(address); i < address.size(); ++i) {
        if (address[i] == ' ') return afBlank;
        if (address[i] == '<' || address[i] == '>') return afAngleBracket;
    }
    if (!IsValidUtf8(address)) return afNotUtf8;
    // Without an at-sign the whole address is measured as a local part, so a bare name may have 64
    // octets at most.
    const AddressParts parts = Split(address);
    if (address.size() > kIdLongestAddress || parts.localPart.size() > kIdLongestLocalPart ||
        parts.domain.size() > kIdLongestDomain) {
        return afTooLong;
    }
    return afNone;
}

TIdAddressFault MailboxFault(std::string_view address) {
    const AddressParts parts = Split(address);
    // Tested first so that an empty address is reported as lacking an at-sign; AddressPathFault
    // alone finds no fault in it.
    if (!parts.hasAtSign) return afNoAtSign;
    if (const TIdAddressFault fault = AddressPathFault(address); fault != afNone) return fault;
    if (!IsWellFormedLocalPart(parts.localPart) || !IsWellFormedDomain(parts.domain)) return afMalformed;
    return afNone;
}

std::string AddressFaultText(TIdAddressFault fault, std::string_view address) {
    const std::string shown = "\"" + Shown(address) + "\"";
    switch (fault) {
        case afNone: return {};
        case afNoAtSign: return "E-mail address has no at-sign: " + shown;
        case afLineBreak:
            // The breaks are replaced before Shown sees them, since it would spell a CR as \x0D.
            return "E-mail address holds a line break: \"" + Shown(LineBreaksToBlanks(std::string(address))) + "\"";
        case afControlCharacter: return "E-mail address holds a control character: " + shown;
        case afBlank: return "E-mail address holds a blank: " + shown;
        case afAngleBracket: return "E-mail address holds \"<\" or \">\": " + shown;
        case afNotUtf8: return "E-mail address is not valid UTF-8: " + shown;
        case afTooLong:
            return Format("E-mail address is too long (at most %zu octets, %zu before the at-sign, %zu after it): ",
                          kIdLongestAddress, kIdLongestLocalPart, kIdLongestDomain) +
                   shown;
        case afMalformed: return "E-mail address is not well formed: " + shown;
    }
    return {};
}

void CheckAddressPath(std::string_view address) {
    const TIdAddressFault fault = AddressPathFault(address);
    if (fault != afNone) throw EIdAddressRefused(AddressFaultText(fault, address));
}
