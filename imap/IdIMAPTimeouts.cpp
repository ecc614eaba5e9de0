/*
 * Builds the suggested set of step limits, turning whole minutes into the milliseconds the fields
 * hold.
 */
#include "imap/IdIMAPTimeouts.h"

namespace {

constexpr int kMinute = 60 * 1000;

}  // namespace

TIdIMAPTimeouts TIdIMAPTimeouts::Recommended() {
    TIdIMAPTimeouts limits;
    limits.Connect = 1 * kMinute;
    limits.Greeting = 5 * kMinute;
    limits.Command = 5 * kMinute;
    limits.Fetch = 5 * kMinute;
    return limits;
}
