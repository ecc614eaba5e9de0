// Helpers for the socket stack tests: a component that keeps SharedStack
// alive, and a scoped replacement of one Winsock binding slot (the slot is
// put back as it was when the scope ends).
#pragma once

#include <atomic>

#include "transport/IdComponent.h"
#include "transport/IdStack.h"
#include "transport/IdWinSock2.h"

namespace stacktest {

template <typename Function>
class SlotReplacement {
public:
    SlotReplacement(std::atomic<Function>& slot, Function replacement) : slot_(slot), saved_(slot.load()) {
        slot_.store(replacement);
    }
    ~SlotReplacement() { slot_.store(saved_); }
    SlotReplacement(const SlotReplacement&) = delete;
    SlotReplacement& operator=(const SlotReplacement&) = delete;

private:
    std::atomic<Function>& slot_;
    Function saved_;
};

template <typename Function>
SlotReplacement(std::atomic<Function>&, Function) -> SlotReplacement<Function>;

}  // namespace stacktest
