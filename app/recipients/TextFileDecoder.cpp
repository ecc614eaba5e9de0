/*
 * Turns a file's or stream's bytes into UTF-8 text in two steps: DetectTextFileEncoding picks one
 * encoding from the whole content, then DecodeTextFile hands the bytes to the matching converter.
 * Both readers therefore gather everything before decoding. The UTF-16 and code page converters
 * work out code points and write them through AppendUtf8, while UTF-8 input is only repaired.
 * TextFileLines is a separate, later step on text already decoded.
 */
#include "app/recipients/TextFileDecoder.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "message/IdUtf8.h"
#include "platform/SysUtils.h"
#include "platform/TStrings.h"

using namespace platform;

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;
constexpr char kEndOfText = 26;
constexpr size_t kReadBlock = 64 * 1024;

// Windows-1250 from 0x80 on; 0 where the code page defines no character.
constexpr std::array<char16_t, 128> kWindows1250 = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// ISO-8859-2 from 0xA0 to 0xBF; below are control codes, above it agrees
// with Windows-1250.
constexpr std::array<char16_t, 32> kIso88592 = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,  // A0
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,  // A8
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,  // B0
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,  // B8
};

// The Polish letters that only one of the two code pages has at that byte
// (the others of 0xA0..0xBF agree or are rare symbols).
constexpr std::string_view kIsoOnlyPolish = "\xA1\xA6\xAC\xB1\xB6\xBC";     // Ą Ś Ź ą ś ź
// Two letters are enough here: Windows-1250 has Ś Ź ś ź at 0x8C, 0x8F, 0x9C and 0x9F, and
// HasWindowsOnlyRange settles such files before any counting.
constexpr std::string_view kWindowsOnlyPolish = "\xA5\xB9";                // Ą ą

// unique_ptr calls its deleter only for a pointer that is not null, so a failed fopen never
// reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Picks the shortest form for the code point: ą, 0x0105, gives 0xC4 0x85. Surrogates are not
// tested here, so callers must replace them first, as FromUtf16 does.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string FromUtf16(std::string_view bytes, bool littleEndian) {
    const auto unit = [&](size_t i) -> char16_t {
        // Without the step through unsigned char, a byte from 0x80 up could be negative and its
        // sign bits would spoil the other half of the unit.
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(littleEndian ? first | second << 8 : first << 8 | second);
    };
    const auto isHigh = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto isLow = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // The low half needs bytes i + 2 and i + 3, hence the bound. The units D83D DE00 give
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (isHigh(u) && i + 3 < bytes.size() && isLow(unit(i + 2))) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
            // Together with the loop's own step this passes all four bytes of the pair. After a
            // lone surrogate only two are passed, so the next unit is still read on its own.
            i += 2;
        } else {
            AppendUtf8(out, isHigh(u) || isLow(u) ? kReplacement : u);
        }
    }
    if (i < bytes.size()) AppendUtf8(out, kReplacement);  // half a unit at the end
    return out;
}

std::string FromCodePage(std::string_view bytes, TTextFileEncoding encoding) {
    std::string out;
    // Room for some letters that grow to two or three bytes; the string still grows if there are
    // more.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char32_t code = b;
        if (b >= 0x80) {
            // Only 0xA0..0xBF differs by table: 0xB9 is ą in Windows-1250 and š in ISO-8859-2.
            // From 0xC0 both use the Windows table, and ISO bytes in 0x80..0x9F keep their value
            // as control codes.
            const bool ownRange = encoding == teIso88592 && b >= 0xA0 && b <= 0xBF;
            if (encoding == teWindows1250 || b >= 0xC0) code = kWindows1250[b - 0x80];
            else if (ownRange) code = kIso88592[b - 0xA0];
            // Zero marks a gap in the Windows table, such as 0x81. A real zero byte is below 0x80
            // and does not come here.
            if (code == 0) code = kReplacement;
        }
        AppendUtf8(out, code);
    }
    return out;
}

size_t CountOf(std::string_view bytes, std::string_view set) {
    size_t count = 0;
    for (const char c : bytes) {
        if (set.find(c) != std::string_view::npos) ++count;
    }
    return count;
}

bool HasWindowsOnlyRange(std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F) return true;
    }
    return false;
}

}  // namespace

// The order decides. Valid UTF-8 has to be tried before the code pages, because every byte also
// means something in those and they would accept any file.
TTextFileEncoding DetectTextFileEncoding(std::string_view bytes) {
    if (StartsWith(bytes, kUtf16LEMark)) return teUtf16LE;
    if (StartsWith(bytes, kUtf16BEMark)) return teUtf16BE;
    if (StartsWith(bytes, kUtf8Mark) || IsValidUtf8(bytes)) return teUtf8;
    if (HasWindowsOnlyRange(bytes)) return teWindows1250;
    // A tie goes to Windows-1250, also when neither set occurs. "książka" saved as ISO-8859-2
    // counts 1 against 0 for its ą, while ż has the same byte in both and says nothing.
    return CountOf(bytes, kIsoOnlyPolish) > CountOf(bytes, kWindowsOnlyPolish) ? teIso88592 : teWindows1250;
}

std::string DecodeTextFile(std::string_view bytes) {
    switch (const TTextFileEncoding encoding = DetectTextFileEncoding(bytes)) {
        case teUtf16LE: return FromUtf16(bytes.substr(kUtf16LEMark.size()), true);
        case teUtf16BE: return FromUtf16(bytes.substr(kUtf16BEMark.size()), false);
        case teUtf8:
            // Left in place, the mark would become part of the first line and so of its first
            // entry or column name.
            if (StartsWith(bytes, kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
            return RepairedUtf8(bytes);
        default: return FromCodePage(bytes, encoding);
    }
}

std::vector<std::string> TextFileLines(std::string_view text) {
    // The lines break where the body editor breaks them: a list entry can
    // never hide a second line behind a lone CR.
    TStringList lines;
    // Without a character 26, find gives npos and substr takes the whole text.
    lines.SetText(std::string(text.substr(0, text.find(kEndOfText))));
    return lines.Lines();
}

std::string ReadTextFile(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) EInOutError::RaiseLastError(path);
    struct stat info {};
    // On Linux a directory can be opened for reading, so it is told apart here. If fstat itself
    // fails, reading goes on and reports its own error.
    if (::fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw EInOutError(EInOutError::CodeOfErrno(EISDIR), path);
    }
    // Blocks are joined before decoding, since a block may end in the middle of a character.
    std::string bytes;
    char block[kReadBlock];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) bytes.append(block, got);
    // fread returns 0 both at the end and on a failure; without this test a half-read file would
    // pass for a whole one.
    if (std::ferror(file.get())) EInOutError::RaiseLastError(path);
    return DecodeTextFile(bytes);
}

std::string ReadTextStream(TStream& stream) {
    std::string bytes;
    char block[kReadBlock];
    // Signed, so that the loop ends on zero and on a negative count alike.
    int64_t got;
    while ((got = stream.Read(block, sizeof block)) > 0) bytes.append(block, static_cast<size_t>(got));
    return DecodeTextFile(bytes);
}
