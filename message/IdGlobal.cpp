/*
 * Cuts, quotes and splits byte strings, reads small numbers and date names, and creates temporary
 * files. The header value functions build on each other: HeaderParameters finds the pieces,
 * AddParameter splits each at its equals sign, UnquotedValue undoes the quoting, and
 * HeaderParameterValue searches the result. The folder cached in TempDirectory is the one piece of
 * state kept between calls.
 */
#include "message/IdGlobal.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/SysUtils.h"
#include "platform/TempFiles.h"

using namespace platform;

namespace {

// Temporary files are named "Krd" followed by the system's unique part.
constexpr const char* kTempFilePrefix = "Krdo";

// The order matters: NumberOfName answers the index plus one, so MON at index 1 gives 2. The names
// are upper case because the text is upper-cased before the comparison.
constexpr std::array<const char*, 7> kDayNames = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr std::array<const char*, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

template <size_t N>
int NumberOfName(const std::array<const char*, N>& names, std::string_view text) {
    const std::string upper = UpperCase(text);
    for (size_t i = 0; i < N; ++i)
        if (upper == names[i]) return static_cast<int>(i) + 1;
    return 0;
}

}  // namespace

std::string TakeBefore(std::string& input, std::string_view delimiter, bool remove, bool caseSensitive) {
    // The position found in the upper-cased copy is used on input itself, which relies on
    // UpperCase keeping the length.
    const size_t found = caseSensitive ? input.find(delimiter)
                                       : UpperCase(input).find(UpperCase(delimiter));
    if (found == std::string::npos) {
        std::string result = input;
        if (remove) input.clear();
        return result;
    }
    std::string result = input.substr(0, found);
    if (remove) input.erase(0, found + delimiter.size());
    return result;
}

std::string QuotedString(std::string_view text) {
    std::string result = "\"";
    result.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\\' || c == '"') result += '\\';
        result += c;
    }
    return result + "\"";
}

bool ReadDecimal(std::string_view text, int& value) {
    size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // Rejects an empty text and a lone sign, and allows nine digits at most: 999999999 still fits
    // a 32-bit int, so the sum below cannot overflow.
    if (i == text.size() || text.size() - i > 9) return false;
    int read = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        read = read * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -read : read;
    return true;
}

int DecimalValue(std::string_view text, int fallback) {
    int value = fallback;
    return ReadDecimal(text, value) ? value : fallback;
}

int DayNumberOfName(std::string_view text) { return NumberOfName(kDayNames, text); }

int MonthNumberOfName(std::string_view text) { return NumberOfName(kMonthNames, text); }

void SplitCommaList(std::string_view text, TStrings& list) {
    list.Clear();
    std::string item;
    int quotes = 0;
    auto closeItem = [&] {
        const std::string trimmed = Trim(item);
        if (!trimmed.empty()) list.Add(trimmed);
        item.clear();
        quotes = 0;
    };
    for (const char c : text) {
        // quotes is 1 between an item's first and second double quote, so "a, b", c gives the
        // items "a, b" and c.
        if (c == ',' && quotes != 1) {
            closeItem();
            continue;
        }
        if (c == '"') ++quotes;
        item += c;
    }
    closeItem();
}

namespace {

// A parameter's value as written after its "=": a quoted string without
// its quotes and escapes, anything else as it stands.
std::string UnquotedValue(std::string_view text) {
    if (text.empty() || text[0] != '"') return std::string(text);
    std::string value;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"') break;
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
    }
    return value;
}

void AddParameter(std::string_view piece, std::vector<TIdHeaderParameter>& parameters) {
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return;
    // The first equals sign divides the piece, so a value may hold more of them. Trimming comes
    // before unquoting, which expects the quote as the first character and keeps the blanks inside
    // it.
    parameters.push_back({Trim(piece.substr(0, equals)), UnquotedValue(Trim(piece.substr(equals + 1)))});
}

}  // namespace

std::vector<TIdHeaderParameter> HeaderParameters(std::string_view value) {
    std::vector<TIdHeaderParameter> parameters;
    size_t pieceStart = 0;
    bool inQuotes = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Escapes count only inside quotes, as in UnquotedValue, so that an escaped quote ends the
        // value in neither.
        if (inQuotes && c == '\\') {
            ++i;  // the escaped character is part of the value, a quote too
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';' && !inQuotes) {
            AddParameter(value.substr(pieceStart, i - pieceStart), parameters);
            pieceStart = i + 1;
        }
    }
    // The last piece has no semicolon after it; a value that ends in one leaves nothing to add.
    if (pieceStart < value.size()) AddParameter(value.substr(pieceStart), parameters);
    return parameters;
}

std::string HeaderParameterValue(std::string_view value, std::string_view name) {
    for (const TIdHeaderParameter& parameter : HeaderParameters(value))
        if (SameText(parameter.name, name)) return parameter.value;
    return {};
}

const std::string& TempDirectory() {
    // Initialised on the first call only, so a later change of the system's setting is not seen.
    static const std::string directory = GetTempPath();
    return directory;
}

std::string TempFileName(const std::string& directory) {
    const std::string folder = directory.empty() ? TempDirectory() : IncludeTrailingPathDelimiter(directory);
    std::string name;
    if (!GetTempFileName(folder, kTempFilePrefix, name)) {
        // errno is saved at once, since building the message could change it.
        const int error = errno;
        throw EFCreateError("Cannot create file \"" + folder + kTempFilePrefix + "\". " +
                            std::strerror(error));
    }
    // The file already exists at this point, and nothing here removes it later.
    return name;
}

void InitializeIdGlobal() { TempDirectory(); }
