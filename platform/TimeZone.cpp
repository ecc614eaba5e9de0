/*
 * Reports the current offset from UTC and whether daylight time applies, rereading the zone rules
 * only when TZ has changed since the last read.
 */
#include "platform/TimeZone.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace platform {

void RefreshTimeZoneRules() {
    static std::mutex lock;
    static bool read = false;
    static std::string readFor;
    const char* tz = std::getenv("TZ");
    const std::string setting = tz ? std::string("TZ=") + tz : std::string();  // unset differs from empty
    const std::lock_guard<std::mutex> guard(lock);
    if (read && setting == readFor) return;
    tzset();
    readFor = setting;
    read = true;
}

TTimeZoneState GetTimeZoneInformation(TTimeZoneInformation& info) {
    // localtime_r is not required to look at TZ itself, so the rules are refreshed first.
    RefreshTimeZoneRules();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local) || local.tm_isdst < 0) {
        return TTimeZoneState::Failed;
    }
    // tm_gmtoff counts seconds east of UTC, bias minutes west: 7200 gives -120.
    const int currentBias = static_cast<int>(-local.tm_gmtoff / 60);
    if (local.tm_isdst > 0) {
        info.bias = static_cast<int>(timezone / 60);
        // With standard time at -60 and now at -120, this is -60.
        info.daylightBias = currentBias - info.bias;
        return TTimeZoneState::Daylight;
    }
    info.bias = currentBias;
    return daylight ? TTimeZoneState::Standard : TTimeZoneState::NoDaylightDistinction;
}

}  // namespace platform
