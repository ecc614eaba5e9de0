/*
 * Builds the mailto link of the unsubscribe header by percent-encoding the trimmed sender address
 * and the fixed subject, keeping "@" as it is only in the address.
 */
#include "app/mailing/ListUnsubscribe.h"

#include <string_view>

#include "platform/SysUtils.h"

namespace {

bool IsUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Every byte except those in keep and the unreserved ones as "%XX".
std::string PercentEncoded(std::string_view text, std::string_view keep) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        if (IsUnreserved(c) || keep.find(c) != std::string_view::npos) {
            encoded += c;
            continue;
        }
        // A plain char may be negative for bytes from 0x80 up, and the shift would then index
        // before digits; as unsigned, 0xC4 gives 12 and 4, so "%C4".
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        encoded += digits[byte >> 4];
        encoded += digits[byte & 15];
    }
    return encoded;
}

}  // namespace

std::string ListUnsubscribeValue(const std::string& senderAddress) {
    return "<mailto:" + PercentEncoded(platform::Trim(senderAddress), "@") +
           "?subject=" + PercentEncoded(kUnsubscribeSubject, "") + ">";
}
