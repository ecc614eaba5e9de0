/*
 * Turns a time into local clock text, with strftime's %X choosing the locale's format.
 */
#include "platform/LongTime.h"

namespace platform {

std::string LongTimeString(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%X", &local);
    // A text that does not fit makes strftime return 0, which gives an empty string.
    return std::string(text, length);
}

std::string LongTimeNow() { return LongTimeString(std::time(nullptr)); }

}  // namespace platform
