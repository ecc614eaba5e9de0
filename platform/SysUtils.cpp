/*
 * Turns failures into exceptions with readable texts, and does byte-wise work on strings, numbers
 * and paths. A system error number passes through CodeOfErrno to a library number, and TextOf
 * supplies the message while the exception is being built. The text routines take views and return
 * new strings, so results do not depend on the input's lifetime. Integer parsing rests on
 * TryStrToInt; StrToInt and StrToIntDef differ just in how they answer its refusal.
 */
#include "platform/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Takes an unsigned byte so that bytes from 128 up, which make up UTF-8 sequences, do not compare
// as negative numbers and count as blanks.
bool IsBlank(unsigned char c) { return c <= ' '; }

}  // namespace

EInOutError::EInOutError(int errorCode, std::string fileName)
    : Exception(TextOf(errorCode)), errorCode_(errorCode), fileName_(std::move(fileName)) {}

// The caller hands over errno as a value, so the text and the stored number agree even if a later
// call changes errno.
EFOpenError::EFOpenError(const std::string& path, int systemError)
    : EStreamError("Cannot open file \"" + path + "\". " + std::strerror(systemError), path, systemError) {}

EFCreateError::EFCreateError(const std::string& path, int systemError)
    : EStreamError("Cannot create file \"" + path + "\". " + std::strerror(systemError), path, systemError) {}

std::string EInOutError::TextOf(int errorCode) {
    switch (errorCode) {
        case 2: return "File not found";
        case 3: return "Invalid filename";
        case 4: return "Too many open files";
        case 5: return "File access denied";
        case 100: return "Read beyond end of file";
        case 101: return "Disk full";
        case 106: return "Invalid numeric input";
        // Numbers without a text of their own stay visible: 7 gives "I/O error 7".
        default: return Format("I/O error %d", errorCode);
    }
}

int EInOutError::CodeOfErrno(int err) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return 5;
        // A used-up quota is reported like a full disk.
        case ENOSPC:
        case EDQUOT: return 101;
        default: return err;
    }
}

// Reads errno itself, so call it straight after the failed operation, before another library call
// can overwrite the value.
void EInOutError::RaiseLastError(const std::string& fileName) { throw EInOutError(CodeOfErrno(errno), fileName); }

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass writes nothing and measures the length. It uses up the copy, because a
    // va_list that has been walked cannot be walked again for the second pass.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is for the terminating zero, which lands on the string's own terminator. A
    // negative length means a formatting error and leaves the result empty.
    if (length > 0) std::vsnprintf(result.data(), result.size() + 1, format, args);
    va_end(args);
    return result;
}

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string TrimLeft(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && IsBlank(static_cast<unsigned char>(text[first]))) ++first;
    // For an all-blank text first equals the size, which substr accepts and answers with an empty
    // view.
    return std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(0, end));
}

// The explicit range test leaves bytes outside a to z alone whatever the locale, so multi-byte
// characters survive and the length stays the same.
std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// Letters are folded to upper case before comparing, which also fixes their order against
// punctuation: "a" counts as 65 and so sorts before "_" at 95. When one text is the start of the
// other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// The length test comes first so that a text shorter than start is refused; an empty start matches
// any text.
bool StartsText(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && SameText(text.substr(0, start.size()), start);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Accepts what the class library accepts: optional blanks, sign, decimal
// digits, or '$'/'0x' followed by hexadecimal digits; the value must fit 32 bits.
bool TryStrToInt(std::string_view text, int& value) {
    // Only leading spaces are skipped; a trailing one reaches the digit loop and makes the text
    // invalid.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text with no digits ends here: "", "-", "$" and "0x" are all refused.
    if (i >= text.size()) return false;
    int64_t result = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c)) digit = c - '0';
        else if (base == 16 && std::isxdigit(c)) digit = std::toupper(c) - 'A' + 10;
        else return false;
        result = result * base + digit;
        // Checked after each digit, so result is at most 2^32 before the next multiplication and a
        // long run of digits cannot overflow 64 bits.
        if (result > 0x100000000LL) return false;
    }
    if (negative) result = -result;
    // The sign is already applied, so "-2147483648" fits while "2147483648" does not.
    if (base == 10 && (result > INT32_MAX || result < INT32_MIN)) return false;
    if (base == 16 && (result > UINT32_MAX || result < INT32_MIN)) return false;
    // Hexadecimal input may fill all 32 bits and wraps into the signed range: "$FFFFFFFF" is
    // 4294967295 here and becomes -1. The refusals above return before this line and leave value
    // untouched.
    value = static_cast<int>(static_cast<int64_t>(static_cast<int32_t>(result)));
    return true;
}

int StrToInt(std::string_view text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

// The fallback also answers for numbers that are well formed but out of range.
int StrToIntDef(std::string_view text, int fallback) {
    int value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

// Only "/" separates folders here: a backslash or a colon is part of a name.
std::string ExtractFileName(std::string_view path) {
    const size_t cut = path.find_last_of('/');
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Keeps the delimiter, so this part followed by ExtractFileName's gives the path back: "a/b.txt"
// splits into "a/" and "b.txt". Without a slash the folder part is empty.
std::string ExtractFilePath(std::string_view path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

// An empty path gets a delimiter too and becomes "/", the root folder.
std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string result(path);
    if (result.empty() || result.back() != '/') result += '/';
    return result;
}

// stat follows symbolic links, so a link counts by its target and a dangling one is reported as
// missing. Whatever is not a folder counts as a file.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace platform
