// The end of a wait given in milliseconds, for a wait made of several tries
// (a send retried until the peer takes its bytes, a reply read byte by byte,
// a TLS handshake of several flights): each try waits at most for the time
// left (Cap), so the whole wait ends at the deadline however the bytes come.
// IdTimeoutInfinite, and a default-made deadline, never pass.
#pragma once

#include <algorithm>
#include <chrono>

#include "transport/IdStack.h"

class TIdDeadline {
public:
    // A deadline that never passes.
    TIdDeadline() = default;
    // ms from now; IdTimeoutInfinite never passes, a negative wait has passed already.
    explicit TIdDeadline(int ms) : limitless_(ms == IdTimeoutInfinite) {
        if (!limitless_) end_ = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    }

    bool Limitless() const { return limitless_; }
    bool Passed() const { return !limitless_ && Clock::now() >= end_; }

    // The milliseconds left, 0 once passed; IdTimeoutInfinite when limitless.
    // Rounded up, so a wait of the time left does not end just before it.
    int Remaining() const {
        if (limitless_) return IdTimeoutInfinite;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, kLongestWait));
    }

    // A wait of ms (IdTimeoutInfinite: no limit of its own) cut to the time left.
    int Cap(int ms) const {
        if (limitless_) return ms;
        const int left = Remaining();
        return ms == IdTimeoutInfinite || ms > left ? left : ms;
    }

    // The one of the two that passes first.
    static TIdDeadline Earlier(const TIdDeadline& a, const TIdDeadline& b) {
        if (a.limitless_) return b;
        if (b.limitless_) return a;
        return a.end_ <= b.end_ ? a : b;
    }

private:
    using Clock = std::chrono::steady_clock;
    // The longest wait one try is given (a day): within what a time-out in ms holds.
    static constexpr long long kLongestWait = 24LL * 60 * 60 * 1000;
    bool limitless_ = true;
    Clock::time_point end_{};
};
