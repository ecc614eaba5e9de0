/*
 * Formats a local time built field by field and then the present moment, expecting two-digit
 * hours, minutes and seconds joined by colons.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "platform/LongTime.h"

using namespace platform;

TEST(LongTime, ShowsHoursMinutesAndSecondsInTheCLocale) {
    std::tm noon{};
    noon.tm_year = 124;
    noon.tm_mon = 4;
    noon.tm_mday = 17;
    noon.tm_hour = 9;
    noon.tm_min = 5;
    noon.tm_sec = 7;
    // With -1 mktime decides itself whether daylight saving applies, so the hour stays 9.
    noon.tm_isdst = -1;
    EXPECT_EQ(LongTimeString(std::mktime(&noon)), "09:05:07");
    const std::string now = LongTimeNow();
    ASSERT_EQ(now.size(), 8u) << now;
    for (size_t i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(now[i]))) << now;
    EXPECT_EQ(now[2], ':');
    EXPECT_EQ(now[5], ':');
}
