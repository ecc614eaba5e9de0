#include "coders/IdCoderHeader.h"

#include <algorithm>
#include <array>

#include "platform/Charsets.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

// An encoded word with its "=?" and "?=" never passes this column.
constexpr size_t kMaxEncodedWord = 75;
constexpr std::string_view kWordFold = "?=\r\n\t";
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kCharsetSpecials = "()<>@,;:\"/[]?=";
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kToAscii = "\x1b(B";
constexpr std::string_view kToKanji = "\x1b$B";

constexpr unsigned kLangChinese = 4;
constexpr unsigned kLangJapanese = 17;
constexpr unsigned kLangKorean = 18;
constexpr unsigned kLangEnglish = 9;

class ByteSet {
public:
    void AddRange(unsigned from, unsigned to) {
        for (unsigned b = from; b <= to; ++b) has_[b] = true;
    }
    void Add(std::string_view chars) {
        for (const char c : chars) has_[static_cast<unsigned char>(c)] = true;
    }
    bool Contains(unsigned char b) const { return has_[b]; }

private:
    std::array<bool, 256> has_{};
};

bool IsHeaderWhitespace(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool IsUtf8Charset(std::string_view charSet) { return SameText(charSet, "UTF-8") || SameText(charSet, "UTF8"); }

// The length of the character at i: a whole UTF-8 sequence when utf8 and the
// bytes form one, else one byte.
size_t CharLength(std::string_view run, size_t i, bool utf8) {
    if (!utf8) return 1;
    const auto lead = static_cast<unsigned char>(run[i]);
    const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    if (i + n > run.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(run[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

size_t Base64Length(size_t byteCount) { return 4 * ((byteCount + 2) / 3); }

std::string Base64(std::string_view bytes) {
    std::string out;
    out.reserve(Base64Length(bytes.size()));
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += n > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kBase64Alphabet[v & 63] : '=';
    }
    return out;
}

// Writes runs of words as encoded words.
class EncodedWordWriter {
public:
    EncodedWordWriter(std::string& out, const ByteSet& escapes, const std::string& charSet, char letter)
        : out_(out),
          escapes_(escapes),
          prefix_("=?" + charSet + "?" + letter + "?"),
          qForm_(letter == 'Q' || letter == 'q'),
          utf8_(IsUtf8Charset(charSet)) {}

    void Emit(std::string_view run) {
        out_ += prefix_;
        column_ = prefix_.size() + 2;  // room for the closing "?="
        if (qForm_) EmitQ(run);
        else EmitB(run);
        out_ += "?=";
    }

private:
    void Fold() {
        out_ += kWordFold;
        out_ += prefix_;
        column_ = prefix_.size() + 2;
    }

    void EmitQ(std::string_view run) {
        for (size_t i = 0; i < run.size();) {
            const size_t n = CharLength(run, i, utf8_);
            std::string units;
            for (size_t k = i; k < i + n; ++k) AppendQUnit(units, static_cast<unsigned char>(run[k]));
            if (column_ + units.size() > kMaxEncodedWord) Fold();
            out_ += units;
            column_ += units.size();
            i += n;
        }
    }

    void AppendQUnit(std::string& units, unsigned char b) const {
        if (b == ' ') {
            units += '_';
        } else if (escapes_.Contains(b)) {
            units += '=';
            units += kHexDigits[b >> 4];
            units += kHexDigits[b & 15];
        } else {
            units += static_cast<char>(b);
        }
    }

    // The bytes of one encoded word are gathered and encoded when the word
    // closes; a word closes before a character whose groups would pass the
    // column, so a word ends between characters.
    void EmitB(std::string_view run) {
        std::string word;
        for (size_t i = 0; i < run.size();) {
            const size_t n = CharLength(run, i, utf8_);
            size_t grow = Base64Length(word.size() + n) - Base64Length(word.size());
            if (grow > 0 && column_ + grow > kMaxEncodedWord) {
                out_ += Base64(word);
                word.clear();
                Fold();
                grow = Base64Length(n);
            }
            word.append(run.substr(i, n));
            column_ += grow;
            i += n;
        }
        out_ += Base64(word);
    }

    std::string& out_;
    const ByteSet& escapes_;
    const std::string prefix_;
    const bool qForm_;
    const bool utf8_;
    size_t column_ = 0;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "_" is a blank and "=" with two hexadecimal digits a byte; an "=" without
// them stays as it is written, with the characters after it.
std::string DecodeQ(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (size_t j = 0; j < encoded.size(); ++j) {
        const char c = encoded[j];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && j + 2 < encoded.size() && HexValue(encoded[j + 1]) >= 0 &&
                   HexValue(encoded[j + 2]) >= 0) {
            out += static_cast<char>(HexValue(encoded[j + 1]) * 16 + HexValue(encoded[j + 2]));
            j += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Standard base64: characters outside the alphabet are skipped, "=" ends
// the data, and a last group of two or three characters gives one or two
// bytes; a single left-over character gives nothing.
std::string DecodeB(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int bitCount = 0;
    for (const char c : encoded) {
        if (c == '=') break;
        const size_t value = kBase64Alphabet.find(c);
        if (value == std::string_view::npos) continue;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out += static_cast<char>((bits >> bitCount) & 255);
        }
    }
    return out;
}

// One encoded word: "=?" charset "?" letter "?" encoded text "?=".
struct EncodedWord {
    std::string charSet;
    char letter = 0;  // 'Q' or 'B'
    std::string_view encoded;
    size_t end = 0;  // just after its "?="; npos when no "?=" follows
};

// A charset name: no blanks, controls, "?" or the other specials of header words.
bool IsCharsetCharacter(unsigned char c) {
    return c > ' ' && c < 127 && kCharsetSpecials.find(static_cast<char>(c)) == std::string_view::npos;
}

// Reads the encoded word that starts at start (its "=?"). A charset of
// valid characters and a letter Q or B between "?" marks are required; the
// encoded text runs to the next "?=". The searches only move forward, and
// a word that cannot be closed means no later one can be: reading a header
// takes time linear in its length.
bool ParseEncodedWord(const std::string& text, size_t start, EncodedWord& word) {
    size_t i = start + 2;
    while (i < text.size() && IsCharsetCharacter(static_cast<unsigned char>(text[i]))) ++i;
    word.end = 0;
    if (i == start + 2 || i + 2 >= text.size() || text[i] != '?' || text[i + 2] != '?') return false;
    const char letter = static_cast<char>(text[i + 1] & ~0x20);  // either case
    if (letter != 'Q' && letter != 'B') return false;
    const size_t encodedStart = i + 3;
    const size_t close = text.find("?=", encodedStart);
    if (close == std::string::npos) {
        word.end = std::string::npos;
        return false;
    }
    word.charSet = text.substr(start + 2, i - start - 2);
    word.letter = letter;
    word.encoded = std::string_view(text).substr(encodedStart, close - encodedStart);
    word.end = close + 2;
    return true;
}

// The charsets whose words are decoded; a language after "*" is ignored.
bool IsDecodedCharset(std::string& charSet) {
    charSet = charSet.substr(0, charSet.find('*'));
    const std::string upper = UpperCase(charSet);
    return upper.rfind("ISO", 0) == 0 || upper.rfind("WINDOWS", 0) == 0 || IsUtf8Charset(upper);
}

bool IsLinearWhitespace(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return IsHeaderWhitespace(static_cast<unsigned char>(c)); });
}

// Decoded bytes of a charset as UTF-8; bytes that cannot be converted stay.
std::string AsUtf8(const std::string& charSet, const std::string& bytes) {
    if (IsUtf8Charset(charSet)) return bytes;
    std::string converted;
    return ConvertToUtf8(charSet, bytes, converted) ? converted : bytes;
}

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
        default: return static_cast<uint16_t>(0x2521 + (unicode - 0x30A1));
    }
}

bool IsHaRow(uint16_t unicode) { return unicode >= 0x30CF && unicode <= 0x30DB; }

bool HasVoicedForm(uint16_t unicode) {
    return unicode == 0x30A6                                                // u
           || (unicode >= 0x30AB && unicode <= 0x30C8 && unicode != 0x30C3)  // ka to to rows, not small tsu
           || IsHaRow(unicode);
}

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

void ChooseDefaultCharset(LCID locale, TTransfer& transferHeader, char& headerEncoding, std::string& charSet) {
    if (locale == 0) locale = MakeLangId(kLangEnglish, 1);
    struct Row {
        unsigned primary;
        char headerEncoding;
    };
    // Every language gets the charset its texts really are in; the letter
    // follows the language.
    static constexpr Row kRows[] = {{kLangChinese, 'B'}, {kLangJapanese, 'B'}, {kLangKorean, 'B'}};
    transferHeader = bit8;
    charSet = "UTF-8";
    headerEncoding = 'Q';
    for (const Row& row : kRows)
        if (PrimaryLangId(locale) == row.primary) headerEncoding = row.headerEncoding;
}

void ChooseDefaultCharset(TTransfer& transferHeader, char& headerEncoding, std::string& charSet) {
    ChooseDefaultCharset(GetThreadLocale(), transferHeader, headerEncoding, charSet);
}

std::string EncodeHeaderText(const std::string& text, std::string_view specials, char headerEncoding,
                             const std::string& charSet, TTransfer transferHeader) {
    const std::string s = transferHeader == iso2022jp ? ConvertToIso2022Jp(text) : text;
    if (headerEncoding == '8') return s;

    ByteSet needsEncoding;
    needsEncoding.AddRange(0, 31);
    needsEncoding.AddRange(127, 255);
    needsEncoding.Add(specials);
    ByteSet escapes = needsEncoding;
    escapes.Add("=?_");
    // A comma inside a Q word of a display name would be a special there:
    // it is always escaped.
    escapes.Add(",");

    std::string out;
    EncodedWordWriter writer(out, escapes, charSet, headerEncoding);
    const std::string_view view(s);
    size_t runStart = std::string::npos;
    for (size_t i = 0; i < s.size();) {
        // One word: a run of whitespace, then a run of anything else.
        const size_t blankStart = i;
        while (i < s.size() && IsHeaderWhitespace(static_cast<unsigned char>(s[i]))) ++i;
        const size_t textStart = i;
        bool encoded = false;
        for (; i < s.size() && !IsHeaderWhitespace(static_cast<unsigned char>(s[i])); ++i)
            encoded = encoded || needsEncoding.Contains(static_cast<unsigned char>(s[i]));
        encoded = encoded || i - textStart > kIdLongestPlainHeaderWord;
        if (encoded) {
            if (runStart == std::string::npos) {
                out.append(view.substr(blankStart, textStart - blankStart));
                runStart = textStart;
            }
            continue;
        }
        if (runStart != std::string::npos) {
            writer.Emit(view.substr(runStart, blankStart - runStart));
            runStart = std::string::npos;
        }
        out.append(view.substr(blankStart, i - blankStart));
    }
    if (runStart != std::string::npos) writer.Emit(view.substr(runStart));
    return out;
}

std::string DecodeHeaderText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;                        // text before this position is in out
    size_t lastWordEnd = std::string::npos;  // where the last decoded word ended in text
    for (size_t from = 0;;) {
        const size_t start = text.find("=?", from);
        if (start == std::string::npos) break;
        EncodedWord word;
        if (!ParseEncodedWord(text, start, word)) {
            if (word.end == std::string::npos) break;  // no later word can be closed either
            from = start + 1;
            continue;
        }
        from = word.end;
        if (!IsDecodedCharset(word.charSet)) continue;  // stays as it is written
        // Linear whitespace between two decoded words is no part of the text:
        // a long value is folded into several words at such blanks.
        const bool afterWord = lastWordEnd == copied && lastWordEnd != std::string::npos;
        if (!afterWord || !IsLinearWhitespace(std::string_view(text).substr(copied, start - copied)))
            out.append(text, copied, start - copied);
        const std::string bytes = word.letter == 'Q' ? DecodeQ(word.encoded) : DecodeB(word.encoded);
        out += AsUtf8(word.charSet, bytes);
        copied = lastWordEnd = word.end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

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
            i += 2;
        } else if (lead >= kFirstHalfWidthKana && lead <= kSemiVoicedMark) {
            const uint16_t kana = kFullWidthKana[lead - kFirstHalfWidthKana];
            uint16_t jis = JisOfFullWidth(kana);
            const unsigned mark = byteAt(i + 1);
            if (i + 1 < n && mark == kVoicedMark && HasVoicedForm(kana)) {
                jis = kana == 0x30A6 ? JisOfFullWidth(0x30F4) : static_cast<uint16_t>(jis + 1);
                ++i;
            } else if (i + 1 < n && mark == kSemiVoicedMark && IsHaRow(kana)) {
                jis = static_cast<uint16_t>(jis + 2);
                ++i;
            }
            out.Kanji(jis >> 8, jis & 255);
            ++i;
        } else {
            const unsigned trail = byteAt(i + 1);
            const bool validTrail = i + 1 < n && ((trail >= 64 && trail <= 126) || (trail >= 128 && trail <= 252));
            if (validTrail) {
                const unsigned first = (lead <= 159 ? 2 * lead - 225 : 2 * lead - 353) + (trail >= 159 ? 1 : 0);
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
                const std::string_view sequence = std::string_view(iso2022jp).substr(i, 2);
                if (sequence == kToKanji.substr(1)) kanji = true;
                else if (sequence == kToAscii.substr(1)) kanji = false;
                i += 2;
            }
        } else if (kanji) {
            if (i + 1 < n) {
                const auto j1 = static_cast<uint8_t>(iso2022jp[i]);
                const auto j2 = static_cast<uint8_t>(iso2022jp[i + 1]);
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
