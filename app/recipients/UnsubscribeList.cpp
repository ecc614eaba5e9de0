#include "app/recipients/UnsubscribeList.h"

#include "app/recipients/TextFileDecoder.h"
#include "app/recipients/TextKey.h"
#include "message/IdEMailAddress.h"

using namespace platform;

namespace {

std::string AddressKey(std::string_view address) { return FoldCase(Trim(address)); }

[[noreturn]] void RefuseLine(int line, const std::string& text) {
    throw EUnsubscribeListError("W pliku " + std::string(TUnsubscribeList::FileName) + " wiersz " + IntToStr(line) +
                                " („" + Trim(text) +
                                "”) nie zawiera adresu e-mail. Wpisz w każdym wierszu adres osoby wypisanej z "
                                "listy, np. jan@example.com.");
}

// The addresses of one line, read as the message reads a list of addresses.
std::vector<std::string> AddressesOfLine(int line, const std::string& text) {
    TIdEMailAddressList list;
    try {
        list.SetAddressesText(text);
    } catch (const EIdEmailParseError&) {
        RefuseLine(line, text);
    }
    std::vector<std::string> addresses;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& address = list[i]->Address();
        if (address.find('@') != std::string::npos) addresses.push_back(address);
    }
    if (addresses.empty()) RefuseLine(line, text);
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
        if (Trim(lines[i]).empty()) continue;
        for (const std::string& address : AddressesOfLine(static_cast<int>(i) + 1, lines[i])) {
            list.keys_.insert(AddressKey(address));
        }
    }
    return list;
}

bool TUnsubscribeList::Contains(std::string_view address) const { return keys_.contains(AddressKey(address)); }

std::vector<std::string> TUnsubscribeList::RemovedAddresses(std::string_view entry) const {
    return RemovedOf(ParseRecipientEntry(entry).Recipients);
}

std::vector<std::string> TUnsubscribeList::RemovedOf(const std::vector<TRecipient>& recipients) const {
    std::vector<std::string> removed;
    for (const TRecipient& recipient : recipients) {
        if (Contains(recipient.Address)) removed.push_back(recipient.Address);
    }
    return removed;
}

std::vector<TRecipientComplaint> UnsubscribedEntries(const std::vector<std::string>& entries,
                                                     const TUnsubscribeList& list) {
    std::vector<TRecipientComplaint> complaints;
    if (list.Count() == 0) return complaints;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::vector<TRecipient> recipients = ParseRecipientEntry(entries[i]).Recipients;
        const std::vector<std::string> removed = list.RemovedOf(recipients);
        if (removed.empty()) continue;
        complaints.push_back({static_cast<int>(i) + 1, Trim(entries[i]), Reason(removed, recipients.size()), true});
    }
    return complaints;
}
