// The end of a wait given in milliseconds, for a wait made of several tries
// (a send retried until the peer takes its bytes). IdTimeoutInfinite gives a
// deadline that never passes.
#pragma once

#include <algorithm>
#include <chrono>

#include "transport/IdStack.h"

class TIdDeadline {
public:
    explicit TIdDeadline(int ms) : limitless_(ms == IdTimeoutInfinite) {
        if (!limitless_) end_ = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    }

    bool Passed() const { return !limitless_ && Clock::now() >= end_; }

private:
    using Clock = std::chrono::steady_clock;
    bool limitless_;
    Clock::time_point end_{};
};
