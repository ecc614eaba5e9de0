#include "app/recipients/RecipientCheck.h"

#include <algorithm>
#include <unordered_map>

#include "app/recipients/TextKey.h"
#include "app/recipients/TypedBlanks.h"

#include "message/IdAddressRule.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

const char* const kBadAddress = "nieprawidłowy adres";
const char* const kNoAddress = "brak adresu e-mail";
const char* const kTooLong = "adres za długi";
const char* const kUnclosedAngle = "brak zamykającego „>”";
const char* const kTwoAddresses = "dwa adresy bez przecinka";
const char* const kBoxHeading = "Nie do wszystkich wpisów listy odbiorców można wysłać:";
const char* const kSendToTheRest = "Wysłać do pozostałych?";
const char* const kNobodyLeft = "Nie ma do kogo wysłać.";

// A box taller than the screen could not be answered: the rest is counted.
constexpr size_t kMostComplaintsShown = 20;
// Longer entries are shortened in the box.
constexpr size_t kLongestEntryShown = 60;

// Marks a byte inside a quoted string in an outline.
constexpr char kQuoted = 'q';
// The check gives the window a turn after this many entries.
constexpr size_t kEntriesPerTurn = 1000;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// An entry with its comments blanked out, and beside it its outline: the
// same bytes, except that everything inside a quoted string is kQuoted, so
// that the structure (commas, brackets, "@", blanks) can be searched in the
// outline and the text taken from the same places of the entry.
struct Outlined {
    std::string text;
    std::string outline;
    bool broken = false;  // an unclosed quote or comment

    std::string_view Text(size_t from, size_t to) const { return std::string_view(text).substr(from, to - from); }
    std::string_view Outline(size_t from, size_t to) const {
        return std::string_view(outline).substr(from, to - from);
    }
};

Outlined Outline(const std::string& entry) {
    Outlined result{entry, entry};
    const auto blankOut = [&](size_t i) { result.text[i] = result.outline[i] = ' '; };
    bool inQuote = false;
    int commentDepth = 0;
    for (size_t i = 0; i < entry.size(); ++i) {
        const char c = entry[i];
        if (commentDepth > 0) {
            if (c == '\\' && i + 1 < entry.size()) blankOut(i++);
            else if (c == '(') ++commentDepth;
            else if (c == ')') --commentDepth;
            blankOut(i);
        } else if (inQuote) {
            if (c == '\\' && i + 1 < entry.size()) result.outline[i++] = kQuoted;
            else if (c == '"') inQuote = false;
            if (inQuote) result.outline[i] = kQuoted;
        } else if (c == '"') {
            inQuote = true;
        } else if (c == '(') {
            commentDepth = 1;
            blankOut(i);
        }
    }
    result.broken = inQuote || commentDepth > 0;
    return result;
}

// A range of the entry: one address with its name.
struct Piece {
    size_t from;
    size_t to;
};

// The range without the blanks at either end.
Piece Trimmed(const Outlined& entry, Piece piece) {
    while (piece.from < piece.to && IsBlank(entry.outline[piece.from])) ++piece.from;
    while (piece.to > piece.from && IsBlank(entry.outline[piece.to - 1])) --piece.to;
    return piece;
}

// The range without the blanks and typographic quotes that a word processor
// leaves around an address („jan@example.com”). Inside a quoted string the
// outline hides them, so a quoted local part keeps its own.
Piece WithoutAddressQuotes(const Outlined& entry, Piece piece) {
    for (bool trimmed = true; trimmed;) {
        piece = Trimmed(entry, piece);
        const std::string_view outline = entry.Outline(0, piece.to);
        const size_t front = AddressQuoteAt(outline, piece.from);
        const size_t back = AddressQuoteBefore(outline, piece.to);
        trimmed = front + back > 0 && front + back <= piece.to - piece.from;
        if (trimmed) piece = {piece.from + front, piece.to - back};
    }
    return piece;
}

bool Contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// A piece that is only part of a name: no address and no bracket in it.
bool IsNameFragment(const Outlined& entry, Piece piece) {
    const std::string_view outline = entry.Outline(piece.from, piece.to);
    return !Contains(outline, '@') && !Contains(outline, '<');
}

// The pieces between the separators that stand outside quotes and angle
// brackets; a name fragment before a comma joins the bracketed address
// that follows it. Blank pieces are left out.
std::vector<Piece> Pieces(const Outlined& entry) {
    std::vector<Piece> split;
    std::vector<char> separators;  // the one after each piece
    size_t start = 0;
    bool inAngle = false;
    for (size_t i = 0; i <= entry.outline.size(); ++i) {
        const char c = i < entry.outline.size() ? entry.outline[i] : '\0';
        if (c == '<') inAngle = true;
        if (c == '>') inAngle = false;
        if (c == '\0' || (!inAngle && (c == ',' || c == ';'))) {
            split.push_back({start, i});
            separators.push_back(c);
            start = i + 1;
        }
    }
    std::vector<Piece> pieces;
    for (size_t i = 0; i < split.size(); ++i) {
        Piece piece = split[i];
        while (IsNameFragment(entry, Trimmed(entry, piece)) && separators[i] == ',' && i + 1 < split.size() &&
               Contains(entry.Outline(split[i + 1].from, split[i + 1].to), '<')) {
            piece.to = split[++i].to;
        }
        piece = Trimmed(entry, piece);
        if (piece.from < piece.to) pieces.push_back(piece);
    }
    return pieces;
}

// A display name as the reader should see it: quotes taken away, escapes
// resolved, blanks at the ends trimmed.
std::string NameOf(std::string_view text) {
    std::string name;
    bool inQuote = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            inQuote = !inQuote;
        } else if (text[i] == '\\' && inQuote && i + 1 < text.size()) {
            name += text[++i];
        } else {
            name += text[i];
        }
    }
    return Trim(name);
}

// Why an address (what stands between the brackets, or the whole piece)
// cannot be used; "" when it can. The library's address rule decides; the
// outline only tells two addresses run together from one bad address.
std::string AddressFault(std::string_view text, std::string_view outline) {
    switch (MailboxFault(text)) {
        case afNone: return {};
        case afNoAtSign: return kNoAddress;
        case afTooLong: return kTooLong;
        case afBlank:
        case afControlCharacter:
        case afLineBreak: return std::count(outline.begin(), outline.end(), '@') > 1 ? kTwoAddresses : kBadAddress;
        default: return kBadAddress;
    }
}

// One piece: its recipient, or why it cannot be used.
std::string ParsePiece(const Outlined& entry, Piece piece, TRecipient& recipient) {
    const std::string_view outline = entry.Outline(piece.from, piece.to);
    const size_t open = outline.find('<');
    if (open == std::string_view::npos) {
        if (Contains(outline, '>')) return kBadAddress;
        const Piece address = WithoutAddressQuotes(entry, piece);
        recipient.Address = entry.Text(address.from, address.to);
        return AddressFault(recipient.Address, entry.Outline(address.from, address.to));
    }
    const size_t close = outline.find('>', open);
    if (close == std::string_view::npos) return kUnclosedAngle;
    if (Contains(outline.substr(0, open), '>')) return kBadAddress;
    const std::string_view after = outline.substr(close + 1);
    if (!Trim(after).empty()) return Contains(after, '@') ? kTwoAddresses : kBadAddress;

    const Piece address = WithoutAddressQuotes(entry, {piece.from + open + 1, piece.from + close});
    const std::string_view addressOutline = entry.Outline(address.from, address.to);
    if (Contains(addressOutline, '<')) return kBadAddress;
    recipient.Name = NameOf(entry.Text(piece.from, piece.from + open));
    recipient.Address = entry.Text(address.from, address.to);
    return AddressFault(recipient.Address, addressOutline);
}

std::string Shortened(const std::string& text) {
    if (text.size() <= kLongestEntryShown) return text;
    size_t cut = kLongestEntryShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return text.substr(0, cut) + "…";
}

std::string RepeatReason(const std::string& address, int firstLine, bool severalInEntry) {
    const std::string where = " (wiersz " + IntToStr(firstLine) + ")";
    return severalInEntry ? "adres " + address + " powtórzony" + where : "adres powtórzony" + where;
}

}  // namespace

void TRecipientEntry::AssignTo(TIdEMailAddressList& list) const {
    list.Clear();
    for (const TRecipient& recipient : Recipients) {
        TIdEMailAddressItem* item = list.Add();
        item->SetName(recipient.Name);
        item->SetAddress(recipient.Address);
    }
}

std::string TRecipientEntry::AddressesText() const {
    std::string text;
    for (const TRecipient& recipient : Recipients) text += (text.empty() ? "" : ", ") + recipient.Address;
    return text;
}

std::string TRecipientComplaint::Text() const {
    return "Wiersz " + IntToStr(Line) + ": „" + Shortened(Entry) + "” — " + Reason;
}

TRecipientEntryParse ParseRecipientEntry(std::string_view entry) {
    TRecipientEntryParse result;
    const Outlined outlined = Outline(PlainTypedBlanks(entry));
    const std::vector<Piece> pieces = Pieces(outlined);
    if (outlined.broken && !pieces.empty()) {
        result.Reason = kBadAddress;
        return result;
    }
    for (const Piece& piece : pieces) {
        TRecipient recipient;
        result.Reason = ParsePiece(outlined, piece, recipient);
        if (!result.Reason.empty()) {
            result.Recipients.clear();
            return result;
        }
        result.Recipients.push_back(std::move(recipient));
    }
    return result;
}

TRecipientCheck CheckRecipients(const std::vector<std::string>& entries, const std::function<void()>& turn) {
    TRecipientCheck check;
    std::unordered_map<std::string, int> firstLineOf;  // by AddressKey
    for (size_t i = 0; i < entries.size(); ++i) {
        if (turn && i % kEntriesPerTurn == kEntriesPerTurn - 1) turn();
        const int line = static_cast<int>(i) + 1;
        const std::string text = TrimTypedBlanks(entries[i]);
        const TRecipientEntryParse parse = ParseRecipientEntry(text);
        if (!parse.Reason.empty()) {
            check.Complaints.push_back({line, text, parse.Reason, true});
            continue;
        }
        TRecipientEntry usable{line, text, {}};
        const size_t firstComplaint = check.Complaints.size();
        for (const TRecipient& recipient : parse.Recipients) {
            const auto [first, isNew] = firstLineOf.emplace(AddressKey(recipient.Address), line);
            if (isNew) {
                usable.Recipients.push_back(recipient);
            } else {
                const std::string reason = RepeatReason(recipient.Address, first->second, parse.Recipients.size() > 1);
                check.Complaints.push_back({line, text, reason, false});
            }
        }
        if (!usable.Recipients.empty()) {
            check.Usable.push_back(std::move(usable));
        } else {
            for (size_t k = firstComplaint; k < check.Complaints.size(); ++k) check.Complaints[k].EntrySkipped = true;
        }
    }
    return check;
}

std::string RecipientCheckText(const TRecipientCheck& check) {
    std::string text = kBoxHeading;
    const size_t shown = std::min(check.Complaints.size(), kMostComplaintsShown);
    for (size_t i = 0; i < shown; ++i) text += "\n" + check.Complaints[i].Text();
    if (check.Complaints.size() > shown) {
        text += "\n… i dalsze uwagi: " + IntToStr(static_cast<int64_t>(check.Complaints.size() - shown));
    }
    text += "\n\n";
    text += check.Usable.empty() ? kNobodyLeft : kSendToTheRest;
    return text;
}
