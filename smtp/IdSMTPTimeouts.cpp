/*
 * Builds the recommended step limits in milliseconds from whole minutes, so the ten minutes for
 * DataEnd become 10 * 60 * 1000 = 600000.
 */
#include "smtp/IdSMTPTimeouts.h"

#include "platform/SysUtils.h"

namespace {

constexpr int kSecond = 1000;
constexpr int kMinute = 60 * kSecond;

}  // namespace

TIdSMTPTimeouts TIdSMTPTimeouts::Recommended() {
    TIdSMTPTimeouts limits;
    limits.Connect = 1 * kMinute;
    limits.Greeting = 5 * kMinute;
    limits.Command = 5 * kMinute;
    limits.Mail = 5 * kMinute;
    limits.Rcpt = 5 * kMinute;
    limits.Data = 2 * kMinute;
    limits.DataBlock = 3 * kMinute;
    limits.DataEnd = 10 * kMinute;
    return limits;
}
