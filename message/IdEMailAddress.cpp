/*
 * Converts e-mail addresses between free-form text and an item's address and name, in both
 * directions, and splits list texts into items. Parsing jumps from one significant character to
 * the next: FindSpecial cuts the unread text there, Step moves the piece before it into the
 * address or the name, and the flags in AddressParse decide which characters are searched for
 * next. SetAddressesText uses the same search only to find where entries end, then hands each
 * entry to SetText with its quotes, comments and escapes intact. Text and AddrSpecText go the
 * other way and add quotes where a name or local part needs them.
 */
#include "message/IdEMailAddress.h"

#include <optional>

#include "message/IdGlobal.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

// The dot is not in this set, so AddrSpecText tests for it separately: john.smith needs no quotes.
constexpr std::string_view kAtomChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-/=?_{}|~`";
constexpr std::string_view kAtomCharsWithBlank =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-/=?_{}|~` ";
// A closing parenthesis is in no set used outside comments, so it is found only inside one and the
// depth counters cannot drop below zero.
constexpr std::string_view kAddressOuterSet = "(\"< @\t";
constexpr std::string_view kListOuterSet = ":;(\", \t";

const char* const kOutsideAddress = "@ Outside address";

// A whole quoted string: a double quote, characters with every double quote
// escaped, a closing double quote.
bool IsQuotedString(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    const size_t closing = text.size() - 1;
    // A backslash takes the next character with it. When that is the last quote, the text has no
    // closing quote: "ab\" gives false, because i moves from 3 to 4, which equals closing.
    for (size_t i = 1; i < closing; ++i) {
        if (text[i] == '"' || (text[i] == '\\' && ++i == closing)) return false;
    }
    return true;
}

// Trimming a view yields a view: the parsers below consume their text
// from the front without copying what is left, so that a text is read in
// time linear in its length.
std::string_view TrimmedView(std::string_view text) {
    // The cast keeps UTF-8 bytes, which are negative where char is signed, from counting as
    // blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view TrimmedLeftView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    return text;
}

// A character the parsers act on, with the text before and after it.
struct SpecialCharacter {
    char c;
    std::string_view head;
    std::string_view rest;
};

// The first character of text that is in set; none when there is none.
std::optional<SpecialCharacter> FindSpecial(std::string_view set, std::string_view text) {
    const size_t at = text.find_first_of(set);
    if (at == std::string_view::npos) return std::nullopt;
    return SpecialCharacter{text[at], text.substr(0, at), text.substr(at + 1)};
}

// What the parsers look for next: inside a comment only its nesting and
// escapes count, inside quotes only their end and escapes; elsewhere the
// parser's own set.
std::string_view SearchSet(int commentDepth, bool inQuote, std::string_view outside) {
    // A comment and a quote are never open together: the set for each leaves out the character
    // that would open the other.
    if (commentDepth > 0) return "()\\";
    if (inQuote) return "\"\\";
    return outside;
}

// The state of parsing one address text; text is what is still unread.
struct AddressParse {
    std::string_view text;
    std::string& address;
    std::string& name;
    bool inAddress = false;
    bool inAngle = false;
    bool inQuote = false;
    bool afterAt = false;
    int commentDepth = 0;
    // The text of the open double quotes, escapes undone.
    std::string quoted;

    std::string_view NextSearchSet() const {
        // The at-sign sets inAddress along with afterAt, so afterAt has to be tested before
        // inAddress.
        if (afterAt && inAngle) return SearchSet(commentDepth, inQuote, ".>(");
        if (afterAt) return SearchSet(commentDepth, inQuote, ".( ");
        if (inAddress) return SearchSet(commentDepth, inQuote, "\"(@>");
        return SearchSet(commentDepth, inQuote, kAddressOuterSet);
    }

    // Acts on the character found.
    void Step(const SpecialCharacter& found) {
        const auto& [c, head, rest] = found;
        switch (c) {
            case ' ':
            case '\t':
                // A blank with nothing before it is dropped, so a run of blanks between two words
                // leaves one in the name.
                if (head.empty()) {
                    text.remove_prefix(1);
                    return;
                }
                if (afterAt) address += TrimmedView(head);
                else name.append(head).push_back(c);
                text = rest;
                return;
            case '"':
                if (inQuote) {
                    quoted += head;
                    // Quotes inside angle brackets, or followed by the at-sign,
                    // are a local part: the address keeps them.
                    if (inAngle || (!rest.empty() && rest[0] == '@')) address += QuotedString(quoted);
                    else name += TrimmedView(quoted);
                    text = rest;
                    inQuote = false;
                } else {
                    inQuote = true;
                    quoted.clear();
                    text.remove_prefix(1);
                }
                return;
            case '(':
                if (head.empty()) {
                    text.remove_prefix(1);
                } else {
                    if (inAddress) address += TrimmedView(head);
                    else if (commentDepth == 0) name += head;
                    text = rest;
                }
                ++commentDepth;
                return;
            case ')':
                text = rest;
                --commentDepth;
                return;
            case '.':
                if (inAngle) {
                    address.append(TrimmedView(head)).push_back('.');
                    text = TrimmedLeftView(rest);
                } else {
                    address.append(head).push_back('.');
                    text = rest;
                }
                return;
            case '<':
                name += head;
                name = Trim(name);
                inAngle = true;
                inAddress = true;
                text = rest;
                return;
            case '>':
                inAddress = false;
                afterAt = false;
                address += TrimmedView(head);
                text = rest;
                return;
            case '@':
                afterAt = true;
                // This test has to come before inAddress is set, or it could never succeed. In
                // <a@b> c@d the closing bracket has cleared inAddress while inAngle is still set,
                // so the second at-sign raises the exception.
                if (!inAddress && inAngle) throw EIdEmailParseError(kOutsideAddress);
                inAddress = true;
                address.append(head).push_back('@');
                text = rest;
                return;
            case '\\':
                // The escaped character is taken literally inside quotes and
                // skipped with the comment text around it.
                if (inQuote) quoted.append(head).append(rest.substr(0, 1));
                text = rest.size() > 1 ? rest.substr(1) : std::string_view();
                return;
            default:
                return;
        }
    }
};

}  // namespace

int FirstOfSet(std::string_view set, std::string_view text) {
    const size_t found = text.find_first_of(set);
    return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

int FirstNotOfSet(std::string_view set, std::string_view text) {
    if (text.empty()) return 0;
    if (set.empty()) return 1;
    const size_t found = text.find_first_not_of(set);
    return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string TIdEMailAddressItem::AddrSpecText() const {
    if (address_.empty()) return name_.empty() ? "" : "<>";
    // Without an at-sign the whole address is the local part.
    const size_t at = address_.rfind('@');
    // The last at-sign is the separator, since a quoted local part may hold others: "a@b"@c.d
    // splits into "a@b" and @c.d.
    const std::string localPart = address_.substr(0, at);
    const std::string domainPart = at == std::string::npos ? std::string() : address_.substr(at);
    const int k = FirstNotOfSet(kAtomChars, localPart);
    if (k == 0 || localPart[static_cast<size_t>(k - 1)] == '.' || IsQuotedString(localPart)) {
        if (name_.empty()) return localPart + domainPart;
        return std::string("<").append(localPart).append(domainPart).append(">");
    }
    return std::string("<").append(QuotedString(localPart)).append(domainPart).append(">");
}

std::string TIdEMailAddressItem::Text() const {
    if (name_.empty() || name_ == UpperCase(address_)) return AddrSpecText();
    // Atom characters and blanks stand unquoted; a comma or a dot, for instance, puts the whole
    // name in quotes.
    if (FirstNotOfSet(kAtomCharsWithBlank, name_) == 0) return name_ + " " + AddrSpecText();
    return QuotedString(name_) + " " + AddrSpecText();
}

void TIdEMailAddressItem::SetText(const std::string& text) {
    // The fields are cleared before text is read, so text must not refer to this item's own
    // address or name. The parser writes straight into both, and they keep what was read so far
    // when it raises an exception.
    address_.clear();
    name_.clear();
    AddressParse parse{TrimmedView(text), address_, name_, false, false, false, false, 0, {}};
    if (parse.text.empty()) return;
    std::optional<SpecialCharacter> found = FindSpecial(kAddressOuterSet, parse.text);
    if (!found) {
        address_ = parse.text;
        return;
    }
    for (; found; found = FindSpecial(parse.NextSearchSet(), parse.text)) parse.Step(*found);
    if (parse.inAddress && !parse.inAngle) address_ += TrimmedView(parse.text);
}

void TIdEMailAddressItem::Assign(const TPersistent& source) {
    if (const auto* item = dynamic_cast<const TIdEMailAddressItem*>(&source)) {
        address_ = item->address_;
        name_ = item->name_;
        return;
    }
    TCollectionItem::Assign(source);
}

TIdEMailAddressItem* TIdEMailAddressList::Add() { return new TIdEMailAddressItem(this); }

TIdEMailAddressItem* TIdEMailAddressList::Items(int index) const {
    return static_cast<TIdEMailAddressItem*>(TCollection::Items(index));
}

void TIdEMailAddressList::AddUnlessEmpty(const std::string& text) {
    TIdEMailAddressItem* item = Add();
    item->SetText(text);
    // Emptiness is judged after parsing, because an entry such as (note) is not blank as text but
    // yields neither address nor name.
    const std::string readBack = Trim(item->Text());
    if (readBack.empty() || readBack == "<>") delete item;
}

void TIdEMailAddressList::SetAddressesText(const std::string& text) {
    // The old content is gone even when an entry raises EIdEmailParseError later.
    Clear();
    // What is still unread; it only ever loses its front.
    std::string_view rest = text;
    if (TrimmedView(rest).empty()) return;
    std::optional<SpecialCharacter> found = FindSpecial(kListOuterSet, rest);
    if (!found) {
        Add()->SetText(TrimLeft(rest));
        return;
    }
    std::string current;
    int commentDepth = 0;
    bool inQuote = false;
    for (; found; found = FindSpecial(SearchSet(commentDepth, inQuote, kListOuterSet), rest)) {
        const auto& [c, head, after] = *found;
        switch (c) {
            case ' ':
            case '\t':
                current.append(head).push_back(c);
                rest = after;
                break;
            case '"':
                current.append(head).push_back(c);
                rest = after;
                inQuote = !inQuote;
                break;
            case '(':
                current.append(head).push_back(c);
                rest = after;
                ++commentDepth;
                break;
            case ')':
                current.append(head).push_back(c);
                rest = after;
                --commentDepth;
                break;
            case ',':
                current += head;
                AddUnlessEmpty(current);
                current.clear();
                rest = after;
                break;
            case ':':
                // A group's display name is not kept.
                rest = after;
                current.clear();
                break;
            case ';':
                current += head;
                if (!TrimmedView(current).empty()) {
                    Add()->SetText(TrimLeft(current));
                    current.clear();
                }
                rest = after;
                break;
            case '\\':
                current.append(head).push_back(c);
                // The escaped character is copied along with its backslash, so an escaped quote
                // does not switch inQuote.
                current.append(after.substr(0, 1));
                rest = after.size() > 1 ? after.substr(1) : std::string_view();
                break;
            default:
                break;
        }
    }
    if (TrimmedView(current).empty() && TrimmedView(rest).empty()) return;
    AddUnlessEmpty(TrimLeft(current.append(rest)));
}

void TIdEMailAddressList::Assign(const TPersistent& source) {
    if (const auto* list = dynamic_cast<const TIdEMailAddressList*>(&source)) {
        // Clear would empty the source when a list is assigned to itself.
        if (list == this) return;
        Clear();
        for (int i = 0; i < list->Count(); ++i) Add()->Assign(*list->Items(i));
        return;
    }
    TCollection::Assign(source);
}
