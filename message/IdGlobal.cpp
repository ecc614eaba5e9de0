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
        if (c == ',' && quotes != 1) {
            closeItem();
            continue;
        }
        if (c == '"') ++quotes;
        item += c;
    }
    closeItem();
}

const std::string& TempDirectory() {
    static const std::string directory = GetTempPath();
    return directory;
}

std::string TempFileName(const std::string& directory) {
    const std::string folder = directory.empty() ? TempDirectory() : IncludeTrailingPathDelimiter(directory);
    std::string name;
    if (!GetTempFileName(folder, kTempFilePrefix, name)) {
        const int error = errno;
        throw EFCreateError("Cannot create file \"" + folder + kTempFilePrefix + "\". " +
                            std::strerror(error));
    }
    return name;
}

void InitializeIdGlobal() { TempDirectory(); }
