// The text of an address for the address headers (From, To, Cc, Reply-To):
// 'Name <address>' with the display name quoted, or written as encoded words
// when it holds other bytes than printable ASCII or is too long to stand
// quoted in one header line; the bare address when there is no name.
//
// The display name goes through the header-word encoder with the address
// specials, so a name holding a comma or a dot stays one name for readers.
#pragma once

#include <string>
#include <string_view>

#include "coders/IdCoderHeader.h"
#include "message/IdEMailAddress.h"

// Characters that make an address's display name word encoded.
constexpr std::string_view kIdAddressSpecials = "\"(),.:;<>@[\\]";

// 'Name <address>' with the name quoted, or encoded when it holds other bytes
// than printable ASCII or is too long to stand quoted in one header line;
// the address alone without a name.
std::string EncodeAddressItem(const TIdEMailAddressItem& item, char headerEncoding, TTransfer transferHeader,
                              const std::string& charSet);
// The items' texts separated by ", ".
std::string EncodeAddressList(const TIdEMailAddressList& list, char headerEncoding, TTransfer transferHeader,
                              const std::string& charSet);
