// A work (progress) span of a component for the life of a scope: opened when
// the guard is made, closed on every way out of the scope, an early return
// and an exception included, so the begin and end events always pair up.
//
// Use: TIdWorkSpan span(*this, wmRead, size); then ReportWork inside.
// On a normal exit an exception of the end handler leaves through the scope.
// While the scope is left by an exception, the span is still closed, but an
// exception of the end handler is then dropped: the failure that ended the
// transfer is the one that travels on.
#pragma once

#include "transport/IdComponent.h"

class TIdWorkSpan {
public:
    TIdWorkSpan(TIdComponent& component, TWorkMode mode, int maximum);
    ~TIdWorkSpan() noexcept(false);
    TIdWorkSpan(const TIdWorkSpan&) = delete;
    TIdWorkSpan& operator=(const TIdWorkSpan&) = delete;

private:
    TIdComponent& component_;
    TWorkMode mode_;
    int exceptions_;  // in flight when the span opened
};
