#include "app/wording/ByteProgress.h"

#include <algorithm>

namespace {

// The units in which sizes are counted: kilobytes, and tenths of a megabyte.
constexpr int64_t kKilobyte = 1000;
constexpr int64_t kTenthOfMegabyte = 100000;
// Above this many bytes a total would read 1000 kB or more: megabytes then.
constexpr int64_t kLargestInKilobytes = 999 * kKilobyte;

int64_t RoundedDown(int64_t bytes, int64_t unit) { return bytes / unit; }
int64_t RoundedUp(int64_t bytes, int64_t unit) { return (bytes + unit - 1) / unit; }

// A count of tenths with a decimal comma: 21 -> "2,1".
std::string Tenths(int64_t tenths) { return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10); }

}  // namespace

std::string ByteSizeText(int64_t bytes, TRounding rounding) {
    bytes = std::max<int64_t>(bytes, 0);
    const auto rounded = [&](int64_t unit) {
        return rounding == TRounding::Up ? RoundedUp(bytes, unit) : RoundedDown(bytes, unit);
    };
    if (bytes <= kLargestInKilobytes) return std::to_string(rounded(kKilobyte)) + " kB";
    return Tenths(rounded(kTenthOfMegabyte)) + " MB";
}

std::string ByteProgressText(int64_t sent, int64_t total) {
    total = std::max<int64_t>(total, 0);
    sent = std::clamp<int64_t>(sent, 0, total);
    // The part sent shows what the total shows once it is all sent.
    const auto shown = [&](int64_t unit) {
        return sent == total ? RoundedUp(sent, unit) : RoundedDown(sent, unit);
    };
    if (total <= kLargestInKilobytes) {
        return std::to_string(shown(kKilobyte)) + " z " + std::to_string(RoundedUp(total, kKilobyte)) + " kB";
    }
    return Tenths(shown(kTenthOfMegabyte)) + " z " + Tenths(RoundedUp(total, kTenthOfMegabyte)) + " MB";
}
