/*
 * Turns a locale name into a numeric identifier with the help of two constant tables.
 * GetThreadLocale picks the name from the environment and hands it to LocaleIdOfName, which cuts
 * off codeset and modifier, looks up the language, then looks for a region with its own
 * sub-language.
 */
#include "platform/ThreadLocale.h"

#include <cstdlib>
#include <string>

#include "platform/SysUtils.h"

namespace platform {

namespace {

constexpr unsigned kEnglish = 0x09;
constexpr unsigned kDefaultSub = 1;

struct LanguageRow {
    const char* code;
    unsigned primary;
};

// Language codes and their primary language numbers.
constexpr LanguageRow kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0a}, {"fi", 0x0b}, {"fr", 0x0c},
    {"he", 0x0d}, {"hu", 0x0e}, {"is", 0x0f}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1a}, {"sr", 0x1a}, {"sk", 0x1b}, {"sq", 0x1c},
    {"sv", 0x1d}, {"th", 0x1e}, {"tr", 0x1f}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22},
    {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2a},
};

// A row counts only when both language and region match: CA is 4 under English but 3 under French.
struct RegionRow {
    unsigned primary;
    const char* region;
    unsigned sub;
};

// Regions with a sub-language other than 1; every other region is 1.
constexpr RegionRow kRegions[] = {
    {0x04, "TW", 1}, {0x04, "CN", 2}, {0x04, "HK", 3}, {0x04, "SG", 4}, {0x04, "MO", 5},
    {0x09, "US", 1}, {0x09, "GB", 2}, {0x09, "AU", 3}, {0x09, "CA", 4}, {0x09, "NZ", 5},
    {0x09, "IE", 6}, {0x07, "CH", 2}, {0x07, "AT", 3}, {0x0c, "BE", 2}, {0x0c, "CA", 3},
    {0x0c, "CH", 4}, {0x16, "BR", 1}, {0x16, "PT", 2},
};

}  // namespace

LCID LocaleIdOfName(std::string_view localeName) {
    // language[_REGION][.codeset][@modifier]
    const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return MakeLangId(kEnglish, kDefaultSub);
    const size_t cut = name.find('_');
    // Without an underscore cut is npos and the whole name is the language.
    const std::string language = LowerCase(name.substr(0, cut));
    const std::string region = cut == std::string_view::npos ? "" : UpperCase(name.substr(cut + 1));
    for (const LanguageRow& row : kLanguages) {
        if (language != row.code) continue;
        for (const RegionRow& regionRow : kRegions)
            if (regionRow.primary == row.primary && region == regionRow.region)
                return MakeLangId(row.primary, regionRow.sub);
        // No region, or one not listed, falls back to 1: "de" and "de_DE" both give 0x407, while
        // "de_AT" gives 0xC07.
        return MakeLangId(row.primary, kDefaultSub);
    }
    return 0;
}

LCID GetThreadLocale() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first non-empty variable decides, even if its language is unknown and the answer is
        // 0; later ones are not tried.
        if (value && *value) return LocaleIdOfName(value);
    }
    return LocaleIdOfName("C");
}

}  // namespace platform
