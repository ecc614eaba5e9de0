// The progress of one message in decimal kilobytes or megabytes with a
// Polish decimal comma; a part still sending never reads as complete.
#include "app/wording/ByteProgress.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ByteProgressTest, KilobytesUpTo999ThenMegabytesWithOneDecimal) {
    const struct {
        int64_t sent, total;
        const char* text;
    } cases[] = {
        {350'000, 900'000, "350 z 900 kB"},
        {2'100'000, 7'000'000, "2,1 z 7,0 MB"},
        {2'199'999, 7'000'000, "2,1 z 7,0 MB"},
        {0, 0, "0 z 0 kB"},
        {0, 500, "0 z 1 kB"},
        {500, 500, "1 z 1 kB"},
        {999'000, 999'000, "999 z 999 kB"},
        {0, 999'001, "0,0 z 1,0 MB"},
        {12'345'678'901, 12'345'678'901, "12345,7 z 12345,7 MB"},
        // Not done yet is never shown as done; done always is.
        {6'999'999, 7'000'000, "6,9 z 7,0 MB"},
        {7'050'001, 7'050'001, "7,1 z 7,1 MB"},
        {899'999, 900'000, "899 z 900 kB"},
        // Out of range counts are clamped.
        {-5, 900'000, "0 z 900 kB"},
        {1'000'000, 900'000, "900 z 900 kB"},
        {10, -1, "0 z 0 kB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteProgressText(c.sent, c.total), c.text) << c.sent << " of " << c.total;
}

// A message over a limit by one byte still reads larger than the limit.
TEST(ByteProgressTest, OneSizeRoundedUpOrDown) {
    const struct {
        int64_t bytes;
        TRounding rounding;
        const char* text;
    } cases[] = {
        {0, TRounding::Up, "0 kB"},           {1, TRounding::Up, "1 kB"},
        {1, TRounding::Down, "0 kB"},         {999'000, TRounding::Down, "999 kB"},
        {999'001, TRounding::Up, "1,0 MB"},   {10'240'000, TRounding::Down, "10,2 MB"},
        {10'240'001, TRounding::Up, "10,3 MB"}, {10'299'999, TRounding::Down, "10,2 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteSizeText(c.bytes, c.rounding), c.text) << c.bytes;
}
