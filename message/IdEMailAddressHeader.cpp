/*
 * Builds header text for single addresses and for lists; EncodeAddressList joins what
 * EncodeAddressItem returns for each item in order. The address itself is copied unchanged, so a
 * local part that needs quotes must already have them.
 */
#include "message/IdEMailAddressHeader.h"

#include <algorithm>

#include "message/IdGlobal.h"

std::string EncodeAddressItem(const TIdEMailAddressItem& item, char headerEncoding, TTransfer transferHeader,
                              const std::string& charSet) {
    const std::string& name = item.Name();
    if (name.empty()) return item.Address();
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 32 && b <= 126;
    });
    // An empty nameText means that the name has to be encoded. A quoted name has at least its two
    // quotes, so it cannot be mistaken for that.
    std::string nameText = plain ? QuotedString(name) : std::string();
    // A quoted name is never folded inside its quotes.
    if (nameText.empty() || nameText.size() > kIdLongestPlainHeaderWord) {
        nameText = EncodeHeaderText(name, kIdAddressSpecials, headerEncoding, charSet, transferHeader);
    }
    return nameText + " <" + item.Address() + ">";
}

std::string EncodeAddressList(const TIdEMailAddressList& list, char headerEncoding, TTransfer transferHeader,
                              const std::string& charSet) {
    std::string result;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) result += ", ";
        result += EncodeAddressItem(*list[i], headerEncoding, transferHeader, charSet);
    }
    return result;
}
