// The locale identifier of the running thread, built from the process's
// locale settings.
//
// An identifier holds a primary language in its low ten bits and a
// sub-language (mostly the region) in the six bits above them. The locale name
// comes from the first non-empty of LC_ALL, LC_CTYPE and LANG; "C", "POSIX"
// and no setting at all count as English of the United States. A language
// this table does not know gives 0 (no locale).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

using LCID = uint32_t;

constexpr LCID MakeLangId(unsigned primary, unsigned sub) { return (sub << 10) | primary; }
constexpr unsigned PrimaryLangId(LCID id) { return id & 1023; }
constexpr unsigned SubLangId(LCID id) { return (id >> 10) & 63; }

// The identifier of a locale name such as "pl_PL.UTF-8" or "zh_CN".
LCID LocaleIdOfName(std::string_view localeName);

LCID GetThreadLocale();

}  // namespace platform
