/*
 * Escapes and restores single bytes, sharing the hexadecimal digits with the quoted-printable
 * coder.
 */
#include "coders/IdCoderXText.h"

#include "coders/IdCoderQuotedPrintable.h"

namespace {

constexpr char Escape = '+';

bool PassesAsItself(unsigned char c) { return c >= '!' && c <= '~' && c != Escape && c != '='; }

}  // namespace

std::string EncodeXText(const std::string& text) {
    std::string xtext;
    xtext.reserve(text.size());
    // Unsigned, so that a byte above 127 gives table positions from 0 to 15: 0xC3 becomes "+C3".
    for (unsigned char c : text) {
        if (PassesAsItself(c)) {
            xtext += static_cast<char>(c);
            continue;
        }
        xtext += Escape;
        xtext += kIdHexDigits[c >> 4];
        xtext += kIdHexDigits[c & 0x0F];
    }
    return xtext;
}

std::string DecodeXText(const std::string& xtext) {
    std::string text;
    text.reserve(xtext.size());
    for (size_t i = 0; i < xtext.size(); ++i) {
        // The second digit is looked at only after a valid first one. "+2B" gives "+", while "+2"
        // and "+2G" stay unchanged.
        const int high = xtext[i] == Escape && i + 2 < xtext.size() ? IdHexDigitValue(xtext[i + 1]) : -1;
        const int low = high >= 0 ? IdHexDigitValue(xtext[i + 2]) : -1;
        if (low < 0) {
            text += xtext[i];
            continue;
        }
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}
