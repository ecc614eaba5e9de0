/*
 * Converts between date header text and a day count whose fraction is the time of day. Writing
 * splits the value into calendar parts and adds the system's offset. Reading goes through
 * ParseInternetDate, which consumes its text field by field and leaves the zone behind;
 * InternetDateToLocal then hands that remainder to OffsetTextToSpan and shifts the result. Fields
 * that cannot be read end in a zero result instead of an error, and only UtcOffset raises.
 */
#include "message/IdDateTime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "message/IdGlobal.h"
#include "platform/SysUtils.h"
#include "platform/TimeZone.h"

using namespace platform;

namespace {

constexpr int64_t MillisecondsPerDay = 86400000;
// Days from 30 December 1899, day 0 of a date-time, to 1 January 1970.
constexpr int64_t UnixEpochDay = 25569;

constexpr int MinutesPerDay = 1440;
// '+hhmm' or '-hhmm'.
constexpr size_t ZoneOffsetLength = 5;
// The year of a date whose year field is not a number.
constexpr int UnreadableYear = 1900;

struct LocalDateTimeParts {
    std::chrono::year_month_day date;
    unsigned weekday;  // 0 = Sunday
    int hour, minute, second;
};

LocalDateTimeParts SplitDateTime(TIdDateTime value) {
    // Rounding to whole milliseconds first absorbs the error of the binary fraction, which could
    // otherwise turn 14:07:09 into 14:07:08.
    const int64_t ms = std::llround(value * MillisecondsPerDay);
    // Rounds down for negative values too, so the time of day never gets negative: -0.25 is
    // -21600000 ms, which gives day -1 and 64800 seconds, or 18:00 on 29 December 1899.
    const int64_t day = ms >= 0 ? ms / MillisecondsPerDay : -((-ms + MillisecondsPerDay - 1) / MillisecondsPerDay);
    const int64_t seconds = (ms - day * MillisecondsPerDay) / 1000;
    const std::chrono::sys_days days{std::chrono::days{day - UnixEpochDay}};
    return {std::chrono::year_month_day{days}, std::chrono::weekday{days}.c_encoding(),
            static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60)};
}

bool ValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}}
        .ok();
}

bool ValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// Takes the field up to the delimiter and left-trims what remains.
std::string TakeField(std::string& text, std::string_view delimiter) {
    std::string field = TakeBefore(text, delimiter);
    text = TrimLeft(text);
    return field;
}

}  // namespace

// The caller must pass a real calendar date. Noon on 5 January 2003 is day 12057 of the Unix
// epoch, so the result is 12057 + 25569 + 0.5 = 37626.5.
TIdDateTime EncodeLocalDateTime(int year, int month, int day, int hour, int minute, int second) {
    const std::chrono::sys_days days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                                     std::chrono::day{static_cast<unsigned>(day)}};
    const double dayNumber = static_cast<double>(days.time_since_epoch().count() + UnixEpochDay);
    return dayNumber + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

TIdDateTime LocalNow() {
    // Comes before localtime_r, which is not required to reread the zone settings by itself.
    RefreshTimeZoneRules();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return EncodeLocalDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec);
}

std::string InternetDateText(TIdDateTime value) {
    // Fixed English names keep the header text independent of the process locale. The weekday
    // counts from 0 for Sunday, the month from 1, hence the subtraction below.
    static const char* const dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const LocalDateTimeParts parts = SplitDateTime(value);
    return Format("%s, %u %s %d %02d:%02d:%02d %s", dayNames[parts.weekday],
                  static_cast<unsigned>(parts.date.day()),
                  monthNames[static_cast<unsigned>(parts.date.month()) - 1],
                  static_cast<int>(parts.date.year()), parts.hour, parts.minute, parts.second,
                  UtcOffsetText(UtcOffset()).c_str());
}

int UtcOffset() {
    TTimeZoneInformation info;
    int bias = 0;
    switch (GetTimeZoneInformation(info)) {
        case TTimeZoneState::NoDaylightDistinction: bias = info.bias; break;
        case TTimeZoneState::Standard: bias = info.bias + info.standardBias; break;
        case TTimeZoneState::Daylight: bias = info.bias + info.daylightBias; break;
        case TTimeZoneState::Failed:
            throw EIdFailedToRetreiveTimeZoneInfo("Failed attempting to retrieve time zone information.");
    }
    // The bias is what must be added to local time to reach UTC, so the sign turns: a bias of -60
    // with a daylight bias of -60 gives +120.
    return -bias;
}

std::string UtcOffsetText(int offsetMinutes) {
    // The sign is taken off before dividing, so that it appears once: -330 gives 5 and 30, written
    // "-0530".
    const int magnitude = std::abs(offsetMinutes);
    return Format("%c%02d%02d", offsetMinutes >= 0 ? '+' : '-', magnitude / 60, magnitude % 60);
}

TIdDateTime OffsetTextToSpan(const std::string& text) {
    // What follows the five characters is ignored, so "-0500 (EST)" reads as "-0500".
    const std::string offset = Trim(text).substr(0, ZoneOffsetLength);
    if (offset.size() < ZoneOffsetLength || (offset[0] != '+' && offset[0] != '-')) return 0;
    int hours = 0;
    int minutes = 0;
    const std::string_view digits(offset);
    if (!ReadDecimal(digits.substr(1, 2), hours) || !ReadDecimal(digits.substr(3, 2), minutes) || hours < 0 ||
        minutes < 0 || !ValidTime(hours, minutes, 0))
        return 0;
    // "+0130" is 90 minutes, or 90 / 1440 = 0.0625 of a day.
    const TIdDateTime span = (hours * 60.0 + minutes) / MinutesPerDay;
    return offset[0] == '-' ? -span : span;
}

TIdDateTime ParseInternetDate(std::string& text) {
    text = Trim(text);
    if (text.empty()) return 0;

    // A leading weekday name goes ('Sun, 5 Jan', also 'Sun,5 Jan').
    if (DayNumberOfName(text.substr(0, 3)) != 0) {
        // Puts in the missing blank, as the next line removes everything up to the first one:
        // without it 'Sun,5 Jan' would lose its day as well.
        if (text.size() > 4 && text[3] == ',' && text[4] != ' ') text.insert(4, " ");
        TakeBefore(text, " ");
        text = TrimLeft(text);
    }

    // Fields are separated by "-" in '05-Jan-03 14:07:09', else by blanks.
    const size_t dash = text.find('-');
    const size_t blank = text.find(' ');
    // The dash must come before the first blank, or the sign of a zone such as "-0500" would be
    // taken for a separator: in '5 Jan 2003 14:07:09 -0500' the blank at 1 wins.
    const std::string delimiter = dash != std::string::npos && dash >= 1 && blank != std::string::npos && dash < blank
                                      ? "-"
                                      : " ";

    // Day and month in either order ('5 Jan' or 'Jan 5').
    std::string probe = text;
    // Only looks at the first field; the text is consumed by the two TakeField calls below. A
    // month name that is not recognised ends as month 0, which ValidDate refuses.
    const bool monthFirst = MonthNumberOfName(TakeBefore(probe, delimiter, false)) != 0;
    const std::string first = TakeField(text, delimiter);
    const std::string second = TakeField(text, delimiter);
    const int month = MonthNumberOfName(monthFirst ? first : second);
    const int day = DecimalValue(monthFirst ? second : first, 1);

    // The year; in 'Jan 5 14:07:09 2003' it follows the time.
    const std::string yearText = TakeField(text, " ");
    int year = UnreadableYear;
    // For 'Jan 5 14:07:09 2003' the field taken is "14:07:09", which is no number; the year is
    // then read from the rest, and the time is put back into text for the step below.
    if (!ReadDecimal(yearText, year)) {
        year = DecimalValue(Trim(text), UnreadableYear);
        text = yearText;
    }
    // Two-digit years turn at 80: 03 becomes 2003 and 79 becomes 2079, while 80 becomes 1980.
    if (year < 80) {
        year += 2000;
    } else if (year < 100) {
        year += 1900;
    }
    if (!ValidDate(year, month, day)) return 0;

    int hour = 0;
    int minute = 0;
    int second_ = 0;
    // Without a colon the time stays at midnight and the text is left alone, so a zone directly
    // after the year is still there for the caller.
    if (text.find(':') != std::string::npos) {
        std::string time = TakeField(text, " ");
        hour = DecimalValue(TakeBefore(time, ":"), 0);
        minute = DecimalValue(TakeBefore(time, ":"), 0);
        second_ = DecimalValue(TakeBefore(time, " "), 0);
        if (!ValidTime(hour, minute, second_)) return 0;
    }
    text = TrimLeft(text);
    return EncodeLocalDateTime(year, month, day, hour, minute, second_);
}

TIdDateTime InternetDateToLocal(const std::string& text) {
    std::string rest = text;
    const TIdDateTime stated = ParseInternetDate(rest);
    const TIdDateTime offset = rest.size() >= ZoneOffsetLength ? OffsetTextToSpan(rest) : 0;
    // With a system at -0500, "14:07:09 +0100" becomes 13:07:09 UTC and then 08:07:09. The
    // system's offset is read even for an empty text, so that can raise too.
    return stated - offset + static_cast<TIdDateTime>(UtcOffset()) / MinutesPerDay;
}
