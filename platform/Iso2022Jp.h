// Japanese text between Shift_JIS and ISO-2022-JP (the 7-bit form of
// Japanese mail), by table and arithmetic, without the system's converters.
//
// ConvertToIso2022Jp switches between ASCII and JIS X 0208 with the escape
// sequences ESC ( B and ESC $ B and ends in ASCII; half-width katakana become
// their full-width forms, a following voiced or semi-voiced mark joined to
// them where such a form exists. Bytes that begin no character (128, 160,
// 253..255, pairs led by 240..252, and pairs with an invalid trail byte) are
// dropped. ConvertFromIso2022Jp gives the Shift_JIS bytes back; escape
// sequences other than those two, one cut short, and a last single byte
// inside kanji are dropped.
#pragma once

#include <string>

namespace platform {

std::string ConvertToIso2022Jp(const std::string& shiftJis);
std::string ConvertFromIso2022Jp(const std::string& iso2022jp);

}  // namespace platform
