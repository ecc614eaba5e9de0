/*
 * Re-encodes Japanese text character by character; kanji need no table, because both encodings lay
 * out the same JIS X 0208 grid and differ by arithmetic. ConvertToIso2022Jp sorts the input by
 * lead byte and passes ASCII bytes or code pairs to Iso2022JpWriter, which adds an escape sequence
 * when the mode changes. Half-width katakana first go through kFullWidthKana and JisOfFullWidth.
 * ConvertFromIso2022Jp tracks the mode in a flag and reverses the arithmetic, so converted
 * katakana come back full-width.
 */
#include "platform/Iso2022Jp.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kToAscii = "\x1b(B";
constexpr std::string_view kToKanji = "\x1b$B";

// The full-width katakana (JIS X 0208) of the half-width katakana bytes
// 161..223, given as the Unicode characters of the compatibility mapping.
constexpr std::array<uint16_t, 63> kFullWidthKana = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};

constexpr unsigned char kFirstHalfWidthKana = 161;
constexpr unsigned char kVoicedMark = 222;
constexpr unsigned char kSemiVoicedMark = 223;

// The JIS X 0208 code of the characters above: the katakana block lies in
// row 5 in Unicode order, the marks and punctuation in row 1.
uint16_t JisOfFullWidth(uint16_t unicode) {
    switch (unicode) {
        case 0x3001: return 0x2122;
        case 0x3002: return 0x2123;
        case 0x30FB: return 0x2126;
        case 0x309B: return 0x212B;
        case 0x309C: return 0x212C;
        case 0x30FC: return 0x213C;
        case 0x300C: return 0x2156;
        case 0x300D: return 0x2157;
        // The offset from 0x30A1 carries over to row 5: 0x30AB is 10 further on and gives 0x252B.
        default: return static_cast<uint16_t>(0x2521 + (unicode - 0x30A1));
    }
}

// The range also spans voiced and semi-voiced characters, but the callers pass only values from
// kFullWidthKana, which holds the plain ones.
bool IsHaRow(uint16_t unicode) { return unicode >= 0x30CF && unicode <= 0x30DB; }

bool HasVoicedForm(uint16_t unicode) {
    return unicode == 0x30A6                                                // u
           || (unicode >= 0x30AB && unicode <= 0x30C8 && unicode != 0x30C3)  // ka to to rows, not small tsu
           || IsHaRow(unicode);
}

// Collects the output and remembers which character set is active, so a run of kanji costs one
// escape sequence. It starts in ASCII; Finish returns to ASCII and moves the text out, so it must
// be the last call.
class Iso2022JpWriter {
public:
    void Ascii(char c) {
        if (kanji_) out_ += kToAscii;
        kanji_ = false;
        out_ += c;
    }
    void Kanji(unsigned first, unsigned second) {
        if (!kanji_) out_ += kToKanji;
        kanji_ = true;
        out_ += static_cast<char>(first);
        out_ += static_cast<char>(second);
    }
    std::string Finish() {
        if (kanji_) out_ += kToAscii;
        return std::move(out_);
    }

private:
    std::string out_;
    bool kanji_ = false;
};

}  // namespace

std::string ConvertToIso2022Jp(const std::string& shiftJis) {
    Iso2022JpWriter out;
    const size_t n = shiftJis.size();
    auto byteAt = [&](size_t i) { return i < n ? static_cast<unsigned char>(shiftJis[i]) : 0u; };
    for (size_t i = 0; i < n;) {
        const unsigned lead = byteAt(i);
        if (lead < 128) {
            out.Ascii(static_cast<char>(lead));
            ++i;
        } else if (lead == 128 || lead == 160 || lead >= 253) {
            ++i;
        } else if (lead >= 240) {
            // The index may pass the end here when the lead byte is the last one; the loop
            // condition then stops the conversion.
            i += 2;
        } else if (lead >= kFirstHalfWidthKana && lead <= kSemiVoicedMark) {
            const uint16_t kana = kFullWidthKana[lead - kFirstHalfWidthKana];
            uint16_t jis = JisOfFullWidth(kana);
            const unsigned mark = byteAt(i + 1);
            if (i + 1 < n && mark == kVoicedMark && HasVoicedForm(kana)) {
                // The voiced form normally follows its plain one: 182, 222 gives 0x252B + 1 =
                // 0x252C. For 0x30A6 the next code is a different small kana, so its voiced form
                // is looked up from 0x30F4, giving 0x2574.
                jis = kana == 0x30A6 ? JisOfFullWidth(0x30F4) : static_cast<uint16_t>(jis + 1);
                ++i;
            } else if (i + 1 < n && mark == kSemiVoicedMark && IsHaRow(kana)) {
                // In this row the plain, voiced and semi-voiced forms are consecutive, hence the
                // step of two: 202, 223 gives 0x254F + 2 = 0x2551.
                jis = static_cast<uint16_t>(jis + 2);
                ++i;
            }
            out.Kanji(jis >> 8, jis & 255);
            ++i;
        } else {
            const unsigned trail = byteAt(i + 1);
            const bool validTrail = i + 1 < n && ((trail >= 64 && trail <= 126) || (trail >= 128 && trail <= 252));
            if (validTrail) {
                // One lead byte covers two JIS rows, and a trail of 159 or more selects the
                // second. Lead 130 with trail 160 gives 260 - 225 + 1 = 36 and 160 - 126 = 34, the
                // code 0x2422. Leads from 224 use the other constant because 160..223 are not lead
                // bytes.
                const unsigned first = (lead <= 159 ? 2 * lead - 225 : 2 * lead - 353) + (trail >= 159 ? 1 : 0);
                // The two lower cases differ by one because 127 is not a valid trail byte: 126
                // gives 95 and 128 gives 96.
                const unsigned second = trail <= 126 ? trail - 31 : trail <= 158 ? trail - 32 : trail - 126;
                out.Kanji(first, second);
            }
            i += 2;
        }
    }
    return out.Finish();
}

std::string ConvertFromIso2022Jp(const std::string& iso2022jp) {
    std::string out;
    bool kanji = false;
    const size_t n = iso2022jp.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(iso2022jp[i]);
        if (c == static_cast<unsigned char>(kEsc[0])) {
            ++i;
            if (n - i >= 2) {
                // The ESC is already consumed, so the comparison leaves out the first byte of each
                // constant.
                const std::string_view sequence = std::string_view(iso2022jp).substr(i, 2);
                if (sequence == kToKanji.substr(1)) kanji = true;
                else if (sequence == kToAscii.substr(1)) kanji = false;
                i += 2;
            }
        } else if (kanji) {
            if (i + 1 < n) {
                const auto j1 = static_cast<uint8_t>(iso2022jp[i]);
                const auto j2 = static_cast<uint8_t>(iso2022jp[i + 1]);
                // Two rows share a lead byte, hence the halving: 36, 34 gives 17 + 113 = 130 and,
                // as the row is even, 34 + 126 = 160. Odd rows take the lower trail bytes and step
                // over 127.
                const auto lead = static_cast<uint8_t>(((j1 - 1) >> 1) + (j1 < 95 ? 113 : 177));
                const auto trail =
                    static_cast<uint8_t>(j1 % 2 == 1 ? (j2 < 96 ? j2 + 31 : j2 + 32) : j2 + 126);
                out += static_cast<char>(lead);
                out += static_cast<char>(trail);
            }
            i += 2;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

}  // namespace platform
