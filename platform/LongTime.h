// The clock text of the window: a time of day in the system's long time
// format (the process's LC_TIME locale; "HH:MM:SS" in the C locale).
#pragma once

#include <ctime>
#include <string>

namespace platform {

std::string LongTimeString(std::time_t when);
// The current local time in the long time format.
std::string LongTimeNow();

}  // namespace platform
