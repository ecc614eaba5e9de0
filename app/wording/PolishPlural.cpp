/*
 * Picks a noun's form from the number's last digits and joins the two.
 */
#include "app/wording/PolishPlural.h"

#include "platform/SysUtils.h"

const char* PluralForm(int64_t n, const TPluralForms& forms) {
    // Negated as unsigned, because negating the lowest int64_t would overflow.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (magnitude == 1) return forms.One;
    const uint64_t lastDigit = magnitude % 10;
    const uint64_t lastTwo = magnitude % 100;
    // 112 ends in 12 and takes Many, while 22 takes Few.
    const bool teen = lastTwo >= 12 && lastTwo <= 14;
    return lastDigit >= 2 && lastDigit <= 4 && !teen ? forms.Few : forms.Many;
}

std::string CountText(int64_t n, const TPluralForms& forms) {
    return platform::IntToStr(n) + " " + PluralForm(n, forms);
}
