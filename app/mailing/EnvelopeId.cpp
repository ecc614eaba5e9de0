/*
 * Builds and reads back the id that ties a delivery report to one entry of one mailing.
 */
#include "app/mailing/EnvelopeId.h"

#include "platform/SysUtils.h"

using namespace platform;

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string EnvelopeId(const std::string& fingerprint, int line) { return fingerprint + "." + IntToStr(line); }

std::optional<TEnvelopeRef> ParseEnvelopeId(const std::string& id) {
    const size_t dot = id.rfind('.');
    // At most nine digits may follow the last dot, so the line stays within 999999999 and the sum
    // below cannot overflow an int; "ab12.", ".7" and an id with no dot fail here too.
    if (dot == std::string::npos || dot == 0 || dot + 1 == id.size() || dot + 1 + 9 < id.size()) return std::nullopt;
    const std::string fingerprint = id.substr(0, dot);
    for (const char c : fingerprint)
        if (!IsHexDigit(c)) return std::nullopt;
    int line = 0;
    for (size_t i = dot + 1; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return std::nullopt;
        line = line * 10 + (id[i] - '0');
    }
    if (line <= 0) return std::nullopt;
    return TEnvelopeRef{fingerprint, line};
}
