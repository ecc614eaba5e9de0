// Dates: the Date header text written with the system's offset, a changed
// zone setting noticed, and the dates of other writers read back.
#include "message/IdDateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ScopedTimeZone.h"

namespace {

using testsupport::ScopedTimeZone;
using testsupport::SetTimeZone;

// Dates here are floating-point counts of days, so parsed and converted values are compared within
// this half second and not for equality. The tests go from writing to reading: InternetDateText
// and its offset under several TZ settings, then ParseInternetDate, which takes the date off the
// text and leaves the zone, then InternetDateToLocal, which applies that zone and the system's
// offset. The time zone is state of the whole process, so the tests that depend on it set it
// themselves before they compute anything.
constexpr double kHalfSecond = 0.5 / 86400;

TEST(InternetDateTest, DateWithTheSystemsOffset) {
    struct Case {
        // POSIX zone texts count westward, so the sign is the reverse of the header's: "CET-1"
        // gives +0100 and "EST5" gives -0500.
        const char* zone;
        int hour, minute, second;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"CET-1", 14, 7, 9, "Sun, 5 Jan 2003 14:07:09 +0100"},
        // Daylight saving all year round: the daylight bias applies.
        {"CET-1CEST,0/0,J365/25", 14, 7, 9, "Sun, 5 Jan 2003 14:07:09 +0200"},
        {"EST5", 14, 7, 9, "Sun, 5 Jan 2003 14:07:09 -0500"},
        {"UTC0", 9, 5, 3, "Sun, 5 Jan 2003 09:05:03 +0000"},
        {"IST-5:30", 23, 59, 59, "Sun, 5 Jan 2003 23:59:59 +0530"},
        {"NST3:30", 0, 0, 0, "Sun, 5 Jan 2003 00:00:00 -0330"},
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        // The time is encoded and written under the same zone, so the clock reading stays as given
        // and only the offset differs between rows.
        EXPECT_EQ(InternetDateText(EncodeLocalDateTime(2003, 1, 5, c.hour, c.minute, c.second)), c.text) << c.zone;
    }
}

// The zone rules are read once, and again whenever the TZ setting changes,
// without anyone asking for it.
TEST(InternetDateTest, AChangedTimeZoneSettingIsNoticed) {
    ScopedTimeZone restore("UTC0");
    // Offsets are in minutes east of UTC: EST5 is -5 * 60 = -300. The repeated EST5 checks that an
    // unchanged setting gives the same answer again.
    const std::pair<const char*, int> settings[] = {{"EST5", -300}, {"EST5", -300}, {"IST-5:30", 330}, {"UTC0", 0}};
    for (const auto& [zone, offset] : settings) {
        // Plain setenv, with no tzset or other call after it, so UtcOffset has to notice the
        // change by itself.
        setenv("TZ", zone, 1);
        EXPECT_EQ(UtcOffset(), offset) << zone;
    }
}

TEST(InternetDateTest, NamesOfDaysAndMonths) {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(InternetDateText(EncodeLocalDateTime(2024, 2, 29, 12, 0, 0)), "Thu, 29 Feb 2024 12:00:00 +0000");
    EXPECT_EQ(InternetDateText(EncodeLocalDateTime(1999, 12, 31, 23, 59, 59)), "Fri, 31 Dec 1999 23:59:59 +0000");
    EXPECT_EQ(InternetDateText(EncodeLocalDateTime(2023, 7, 1, 6, 30, 0)), "Sat, 1 Jul 2023 06:30:00 +0000");
}

TEST(InternetDateTest, OffsetTexts) {
    EXPECT_EQ(UtcOffsetText(0), "+0000");
    EXPECT_EQ(UtcOffsetText(60), "+0100");
    EXPECT_EQ(UtcOffsetText(-300), "-0500");
    EXPECT_EQ(UtcOffsetText(345), "+0545");
    // The hour part is zero here, so the minus sign has to come from the whole value: -30 gives
    // "-0030", not "+0030".
    EXPECT_EQ(UtcOffsetText(-30), "-0030");
}

TEST(ParseInternetDate, ReadsTheAcceptedFormsAndLeavesTheZone) {
    struct Case {
        std::string text;
        // The fields are the clock reading as written, before any zone is applied: "14:07:09
        // -0500" still expects 14:07:09. Two-digit years get a century, 03 becoming 2003 and 97
        // becoming 1997.
        int year, month, day, hour, minute, second;  // year 0: no valid date
        std::string rest;
    };
    const Case cases[] = {
        {"Sun, 5 Jan 2003 14:07:09 +0100", 2003, 1, 5, 14, 7, 9, "+0100"},
        {"Sun,5 Jan 2003 14:07:09 +0100", 2003, 1, 5, 14, 7, 9, "+0100"},
        {"  5 Jan 2003 14:07:09 GMT ", 2003, 1, 5, 14, 7, 9, "GMT"},
        {"05-Jan-03 14:07:09 -0500", 2003, 1, 5, 14, 7, 9, "-0500"},
        {"Jan 5 14:07:09 2003", 2003, 1, 5, 14, 7, 9, ""},
        {"Wed, 31 Dec 97 23:59", 1997, 12, 31, 23, 59, 0, ""},
        {"29 Feb 2004", 2004, 2, 29, 0, 0, 0, ""},
        {"x 5 Jan 2003", 0, 0, 0, 0, 0, 0, ""},
        {"5 Foo 2003 10:00:00", 0, 0, 0, 0, 0, 0, ""},
        {"5 January 2003 10:00:00", 0, 0, 0, 0, 0, 0, ""},
        {"30 Feb 2003 10:00:00", 0, 0, 0, 0, 0, 0, ""},
        {"5 Jan 2003 24:00:00 +0100", 0, 0, 0, 0, 0, 0, ""},
        {"", 0, 0, 0, 0, 0, 0, ""},
        // A year of 1900 is a year like any other: the time after it stays.
        {"1 Jan 1900 12:34:56", 1900, 1, 1, 12, 34, 56, ""},
        {"Mon, 1 Jan 1900 12:34:56 +0000", 1900, 1, 1, 12, 34, 56, "+0000"},
        {"5 Jan +1", 2001, 1, 5, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // A copy, because the parser changes its argument: what is left in it afterwards is
        // compared with rest.
        std::string text = c.text;
        const TIdDateTime value = ParseInternetDate(text);
        if (c.year == 0) {
            // An invalid date gives exactly 0, and what remains of its text is not checked.
            EXPECT_EQ(value, 0) << c.text;
            continue;
        }
        EXPECT_NEAR(value, EncodeLocalDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), kHalfSecond)
            << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(InternetDateToLocal, ConvertsThroughUtcToTheSystemOffset) {
    struct Case {
        const char* zone;
        std::string text;
        TIdDateTime expected;
    };
    // One hour as a fraction of a day. Texts with no valid date start from 0 and still get the
    // system's offset, so KRD-1 expects +1 hour and KRD+5 expects -5 hours.
    const TIdDateTime hour = 1.0 / 24;
    // The written offset is subtracted and the system's added: 14:07:09 +0100 is 13:07:09 under
    // UTC0, and 14:07:09 -0530 is 19:37:09. A zone name such as EST, or an offset with 60 minutes,
    // shifts nothing.
    const Case cases[] = {
        {"KRD-1", "Sun, 5 Jan 2003 14:07:09 +0100", EncodeLocalDateTime(2003, 1, 5, 14, 7, 9)},
        {"UTC0", "Sun, 5 Jan 2003 14:07:09 +0100", EncodeLocalDateTime(2003, 1, 5, 13, 7, 9)},
        {"UTC0", "05-Jan-03 14:07:09 -0530", EncodeLocalDateTime(2003, 1, 5, 19, 37, 9)},
        {"UTC0", "5 Jan 2003 14:07:09 EST", EncodeLocalDateTime(2003, 1, 5, 14, 7, 9)},
        {"UTC0", "Jan 5 14:07:09 2003", EncodeLocalDateTime(2003, 1, 5, 14, 7, 9)},
        {"UTC0", "5 Jan 2003 14:07:09 +01x0", EncodeLocalDateTime(2003, 1, 5, 14, 7, 9)},
        {"UTC0", "5 Jan 2003 14:07:09 +0160", EncodeLocalDateTime(2003, 1, 5, 14, 7, 9)},
        // Zone texts too short or not numbers count as UTC.
        {"UTC0", "5 Jan 2003 14:07:09 +1   ", EncodeLocalDateTime(2003, 1, 5, 14, 7, 9)},
        {"UTC0", "5 Jan 2003 14:07:09 -1\t\t\t\t", EncodeLocalDateTime(2003, 1, 5, 14, 7, 9)},
        {"UTC0", "5 Jan 2003 14:07:09 +1 2 3", EncodeLocalDateTime(2003, 1, 5, 14, 7, 9)},
        {"UTC0", "5 Jan +1", EncodeLocalDateTime(2001, 1, 5, 0, 0, 0)},
        {"KRD-1", "", hour},
        {"KRD-1", "not a date", hour},
        {"KRD+5", "5 Foo 2003", -5 * hour},
        {"UTC0", "", 0},
    };
    for (const Case& c : cases) {
        SetTimeZone(c.zone);
        EXPECT_NEAR(InternetDateToLocal(c.text), c.expected, kHalfSecond) << c.zone << " " << c.text;
    }
    // Leaves the process on UTC0 whatever zone the last row of the table used.
    SetTimeZone("UTC0");
}

}  // namespace
