/*
 * Words a wait in the largest unit that divides it exactly: 90000 gives "90 seconds", 1500 gives
 * "1500 milliseconds", and zero or a negative value stays in milliseconds.
 */
#include "transport/IdDuration.h"

#include "platform/SysUtils.h"

namespace {

constexpr int kSecond = 1000;
constexpr int kMinute = 60 * kSecond;

std::string Counted(int count, const char* one, const char* many) {
    return platform::IntToStr(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string DurationText(int ms) {
    if (ms > 0 && ms % kMinute == 0) return Counted(ms / kMinute, "minute", "minutes");
    if (ms > 0 && ms % kSecond == 0) return Counted(ms / kSecond, "second", "seconds");
    return Counted(ms, "millisecond", "milliseconds");
}
