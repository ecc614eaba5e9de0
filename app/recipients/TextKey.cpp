#include "app/recipients/TextKey.h"

#include <array>

#include "message/IdCaseFold.h"

namespace {

// Code points read from and written back to UTF-8; bytes that form no
// character pass through unchanged.
struct Decoded {
    char32_t code;
    size_t length;  // 0: not a character this unit folds
};

Decoded DecodeTwoByte(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0xC2 || lead > 0xDF || at + 1 >= text.size()) return {0, 0};
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    if ((trail & 0xC0) != 0x80) return {0, 0};
    return {static_cast<char32_t>(((lead & 0x1F) << 6) | (trail & 0x3F)), 2};
}

Decoded DecodeThreeByte(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if ((lead & 0xF0) != 0xE0 || at + 2 >= text.size()) return {0, 0};
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) return {0, 0};
    return {static_cast<char32_t>(((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F)), 3};
}

// Characters that stand for a blank or a dash in typed names.
constexpr std::array<char32_t, 3> kBlankLike = {0xA0, 0x2007, 0x202F};  // no-break spaces
constexpr std::array<char32_t, 6> kDashLike = {0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2212};

template <size_t N>
bool OneOf(char32_t code, const std::array<char32_t, N>& set) {
    for (char32_t c : set) {
        if (c == code) return true;
    }
    return false;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string FoldCase(std::string_view text) { return Utf8CaseFold(text); }

std::string AddressKey(std::string_view address) { return Utf8CaseFold(address); }

std::string FieldKey(std::string_view name) {
    // Blanks and dashes made plain first, so that trimming and folding see them.
    std::string plain;
    for (size_t at = 0; at < name.size();) {
        Decoded wide = DecodeTwoByte(name, at);
        if (wide.length == 0) wide = DecodeThreeByte(name, at);
        if (wide.length != 0 && OneOf(wide.code, kBlankLike)) {
            plain += ' ';
        } else if (wide.length != 0 && OneOf(wide.code, kDashLike)) {
            plain += '-';
        } else {
            plain.append(name.substr(at, wide.length == 0 ? 1 : wide.length));
        }
        at += wide.length == 0 ? 1 : wide.length;
    }
    std::string key;
    bool blankPending = false;
    for (const char c : plain) {
        if (IsBlank(c)) {
            blankPending = !key.empty();
            continue;
        }
        if (blankPending) key += ' ';
        blankPending = false;
        key += c;
    }
    return FoldCase(key);
}
