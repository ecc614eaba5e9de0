// The system's time zone as the operating system reports it, in the shape
// the date code expects: a bias in minutes to add to local time to get UTC,
// split into the standard bias and the part that belongs to the current
// season (daylight saving).
//
// The zone rules are read again (tzset reads the zone file) only when the TZ
// setting differs from the one they were read for, so that a message's Date
// header costs no file read, yet a changed setting is noticed without anyone
// asking for it.
#pragma once

namespace platform {

enum class TTimeZoneState { NoDaylightDistinction, Standard, Daylight, Failed };

struct TTimeZoneInformation {
    int bias = 0;
    int standardBias = 0;
    int daylightBias = 0;
};

// Reads the zone rules when the TZ setting changed since they were last read.
void RefreshTimeZoneRules();

// Fills info for the current moment; Failed when the local time cannot be read.
TTimeZoneState GetTimeZoneInformation(TTimeZoneInformation& info);

}  // namespace platform
