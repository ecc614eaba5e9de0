#include "coders/IdCoderHeader.h"

#include <algorithm>
#include <array>

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "platform/Charsets.h"
#include "platform/Iso2022Jp.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

// An encoded word with its "=?" and "?=" never passes this column.
constexpr size_t kMaxEncodedWord = 75;
constexpr std::string_view kWordFold = "?=\r\n\t";
constexpr std::string_view kCharsetSpecials = "()<>@,;:\"/[]?=";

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
            units += kIdHexDigits[b >> 4];
            units += kIdHexDigits[b & 15];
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
                out_ += base64_.EncodeText(word);
                word.clear();
                Fold();
                grow = Base64Length(n);
            }
            word.append(run.substr(i, n));
            column_ += grow;
            i += n;
        }
        out_ += base64_.EncodeText(word);
    }

    std::string& out_;
    const ByteSet& escapes_;
    const std::string prefix_;
    const bool qForm_;
    const bool utf8_;
    size_t column_ = 0;
    TIdEncoderMIME base64_;
};

// "_" is a blank and "=" with two hexadecimal digits a byte; an "=" without
// them stays as it is written, with the characters after it.
std::string DecodeQ(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (size_t j = 0; j < encoded.size(); ++j) {
        const char c = encoded[j];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && j + 2 < encoded.size() && IdHexDigitValue(encoded[j + 1]) >= 0 &&
                   IdHexDigitValue(encoded[j + 2]) >= 0) {
            out += static_cast<char>(IdHexDigitValue(encoded[j + 1]) * 16 + IdHexDigitValue(encoded[j + 2]));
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
    TStringStream out;
    TIdBase64LineDecoder base64;
    base64.DecodeLine(encoded.substr(0, encoded.find('=')), out);
    base64.Finish(out);
    return out.DataString();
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
