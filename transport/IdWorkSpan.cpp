/*
 * Compares exception counts at both ends of the span to decide whether a failing close may
 * propagate.
 */
#include "transport/IdWorkSpan.h"

#include <exception>

TIdWorkSpan::TIdWorkSpan(TIdComponent& component, TWorkMode mode, int maximum)
    : component_(component), mode_(mode), exceptions_(std::uncaught_exceptions()) {
    // If this throws, the destructor never runs, so no close follows.
    component_.OpenWorkSpan(mode_, maximum);
}

TIdWorkSpan::~TIdWorkSpan() noexcept(false) {
    // Equal counts mean a normal exit, even 1 and 1 when the span opened during an outer
    // unwinding.
    if (std::uncaught_exceptions() == exceptions_) {
        component_.CloseWorkSpan(mode_);
        return;
    }
    // A second exception cannot leave while the first one unwinds.
    try {
        component_.CloseWorkSpan(mode_);
    } catch (...) {
    }
}
