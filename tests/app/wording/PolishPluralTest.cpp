// Counts agree with their nouns: 1, the "few" endings 2–4 outside the teens,
// and everything else.
#include "app/wording/PolishPlural.h"

#include <gtest/gtest.h>

// Only exactly 1 takes the singular; 21 and 101 do not. 22 and 1004 end in 2 to 4 and take
// "wpisy", while 12 and 112 are teens and take "wpisów". A minus sign changes nothing: -3 goes as
// 3.
TEST(PolishPluralTest, FormsFollowTheLastDigitsOutsideTheTeens) {
    const struct {
        int64_t n;
        const char* entries;
        const char* toRecipients;
    } cases[] = {
        {0, "0 wpisów", "0 odbiorców"},       {1, "1 wpis", "1 odbiorcy"},
        {2, "2 wpisy", "2 odbiorców"},        {4, "4 wpisy", "4 odbiorców"},
        {5, "5 wpisów", "5 odbiorców"},       {11, "11 wpisów", "11 odbiorców"},
        {12, "12 wpisów", "12 odbiorców"},    {14, "14 wpisów", "14 odbiorców"},
        {21, "21 wpisów", "21 odbiorców"},    {22, "22 wpisy", "22 odbiorców"},
        {101, "101 wpisów", "101 odbiorców"}, {112, "112 wpisów", "112 odbiorców"},
        {1004, "1004 wpisy", "1004 odbiorców"}, {-3, "-3 wpisy", "-3 odbiorców"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountText(c.n, kEntries), c.entries) << c.n;
        // This noun has the same form for few and many, so only 1 stands out.
        EXPECT_EQ(CountText(c.n, kRecipientsGenitive), c.toRecipients) << c.n;
    }
    // PluralForm gives the noun without the number.
    EXPECT_STREQ(PluralForm(3, kRecipients), "odbiorcy");
    EXPECT_STREQ(PluralForm(25, kOthers), "innych");
}
