/*
 * Turns the text of wypisani.txt into a set of address keys and checks recipient entries against
 * it. Both sides go through ParseRecipientEntry and AddressKey, so an address is found however its
 * letters are cased. Loading is all or nothing: the first line without a usable address throws,
 * and no partial list comes back. UnsubscribedEntries then makes one complaint for each entry that
 * holds a listed address.
 */
#include "app/recipients/UnsubscribeList.h"

#include "app/recipients/TextFileDecoder.h"
#include "app/recipients/TextKey.h"
#include "app/recipients/TypedBlanks.h"

using namespace platform;

namespace {

// The check gives the window a turn after this many entries.
constexpr size_t kEntriesPerTurn = 1000;

// The line number counts from 1. The function always throws, so AddressesOfLine goes on only with
// a line that was accepted.
[[noreturn]] void RefuseLine(int line, const std::string& text, const std::string& reason) {
    throw EUnsubscribeListError("W pliku " + std::string(TUnsubscribeList::FileName) + " wiersz " + IntToStr(line) +
                                " („" + text + "”) nie zawiera jednego poprawnego adresu e-mail: " + reason +
                                ". Wpisz w każdym wierszu adres osoby wypisanej z listy, np. jan@example.com, "
                                "i wyślij ponownie.");
}

// The addresses of one line, read with the entry rule of a recipient list.
std::vector<std::string> AddressesOfLine(int line, const std::string& text) {
    const TRecipientEntryParse parse = ParseRecipientEntry(text);
    if (!parse.Reason.empty()) RefuseLine(line, text, parse.Reason);
    // An entry can be read without a reason and still give no address; without this test the line
    // would add no key and go unnoticed.
    if (parse.Recipients.empty()) RefuseLine(line, text, "brak adresu e-mail");
    std::vector<std::string> addresses;
    for (const TRecipient& recipient : parse.Recipients) addresses.push_back(recipient.Address);
    return addresses;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

std::string Reason(const std::vector<std::string>& removed, size_t addressesInEntry) {
    const std::string where = " (" + std::string(TUnsubscribeList::FileName) + ")";
    if (addressesInEntry == 1) return "wypisany" + where;
    return (removed.size() == 1 ? "wypisany " : "wypisani ") + Joined(removed) + where;
}

}  // namespace

TUnsubscribeList TUnsubscribeList::Read(const std::string& workingFolder) {
    const std::string path = IncludeTrailingPathDelimiter(workingFolder) + FileName;
    if (!FileExists(path)) return {};
    return FromText(ReadTextFile(path));
}

TUnsubscribeList TUnsubscribeList::FromText(std::string_view text) {
    TUnsubscribeList list;
    const std::vector<std::string> lines = TextFileLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = TrimTypedBlanks(lines[i]);
        if (line.empty()) continue;
        for (const std::string& address : AddressesOfLine(static_cast<int>(i) + 1, line)) {
            list.keys_.insert(AddressKey(address));
        }
    }
    return list;
}

bool TUnsubscribeList::Contains(std::string_view address) const { return keys_.contains(AddressKey(address)); }

std::vector<std::string> TUnsubscribeList::RemovedAddresses(std::string_view entry) const {
    return RemovedOf(ParseRecipientEntry(entry).Recipients);
}

// Addresses come back as the entry spells them, not as keys, and one that stands twice in the
// entry is given twice.
std::vector<std::string> TUnsubscribeList::RemovedOf(const std::vector<TRecipient>& recipients) const {
    std::vector<std::string> removed;
    for (const TRecipient& recipient : recipients) {
        if (Contains(recipient.Address)) removed.push_back(recipient.Address);
    }
    return removed;
}

std::vector<TRecipientComplaint> UnsubscribedEntries(const std::vector<std::string>& entries,
                                                     const TUnsubscribeList& list,
                                                     const std::function<void()>& turn) {
    std::vector<TRecipientComplaint> complaints;
    if (list.Count() == 0) return complaints;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The first turn comes at i = 999, before the 1000th entry is parsed; a shorter list gets
        // none.
        if (turn && i % kEntriesPerTurn == kEntriesPerTurn - 1) turn();
        // Parsed once here, because Reason needs the number of all addresses as well as the
        // removed ones.
        const std::vector<TRecipient> recipients = ParseRecipientEntry(entries[i]).Recipients;
        const std::vector<std::string> removed = list.RemovedOf(recipients);
        if (removed.empty()) continue;
        complaints.push_back({static_cast<int>(i) + 1, TrimTypedBlanks(entries[i]), Reason(removed, recipients.size()), true});
    }
    return complaints;
}
