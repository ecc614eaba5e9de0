/*
 * Ties the life of SharedStack to the number of live components, and reports status and transfer
 * progress through the event handlers. StackLock covers the count and the stack's creation and
 * deletion; the work counters and the handlers run without it. Each OpenWorkSpan needs its
 * CloseWorkSpan, or later spans of that direction count as nested and fire no begin event.
 */
#include "transport/IdComponent.h"

#include "platform/SysUtils.h"
#include "transport/IdResourceStrings.h"
#include "transport/IdStack.h"

using namespace platform;

// Indexed by TIdStatus, so the order must follow the enum; the last four kinds share one text.
const char* const StatusTexts[ftpAborted + 1] = {
    RSStatusResolving, RSStatusConnecting, RSStatusConnected, RSStatusDisconnecting, RSStatusDisconnected,
    RSStatusText,      RSStatusText,       RSStatusText,      RSStatusText,
};

namespace {

int netComponentCount = 0;

}  // namespace

// Made at program start and never destroyed: components may still be
// destroyed while the process ends.
TCriticalSection& StackLock() {
    static TCriticalSection* lock = new TCriticalSection;
    return *lock;
}

namespace {
// Forces the lock into being during static initialization, even if no component is created then.
[[maybe_unused]] TCriticalSection& stackLockAtStart = StackLock();
}  // namespace

int NetComponentCount() {
    TCriticalSectionLock lock(StackLock());
    return netComponentCount;
}

TIdComponent::TIdComponent(TComponent* owner) : TIdBaseComponent(owner) {
    TCriticalSectionLock lock(StackLock());
    // The count rises only after this succeeds. If CreateStack throws, it stays 0 and the next
    // component tries again.
    if (netComponentCount == 0) SharedStack = TIdStack::CreateStack().release();
    ++netComponentCount;
}

TIdComponent::~TIdComponent() {
    TCriticalSectionLock lock(StackLock());
    if (--netComponentCount == 0) {
        delete SharedStack;
        SharedStack = nullptr;
    }
}

void TIdComponent::OpenWorkSpan(TWorkMode mode, int maximum) {
    TIdWorkInfo& work = work_[mode];
    // A nested span only deepens the level; its maximum is ignored and the running count goes on.
    if (++work.WorkLevel != 1) return;
    work.WorkMax = maximum;
    work.WorkCount = 0;
    if (OnWorkBegin) OnWorkBegin(this, mode, maximum);
}

void TIdComponent::ReportWork(TWorkMode mode, int count) {
    TIdWorkInfo& work = work_[mode];
    if (work.WorkLevel < 1) return;
    work.WorkCount += count;
    // Handlers get the running total: reports of 100 and 50 arrive as 100 and 150.
    if (OnWork) OnWork(this, mode, work.WorkCount);
}

void TIdComponent::CloseWorkSpan(TWorkMode mode) {
    TIdWorkInfo& work = work_[mode];
    // The level drops even when the end handler raises.
    struct TLower {
        int& level;
        ~TLower() { --level; }
    } lower{work.WorkLevel};
    // The level is still 1 while the handler runs, and drops when lower goes out of scope.
    if (work.WorkLevel == 1 && OnWorkEnd) OnWorkEnd(this, mode);
}

void TIdComponent::FireStatus(TIdStatus status, const std::string& argument) {
    if (!OnStatus) return;
    OnStatus(this, status, Format(StatusTexts[status], argument.c_str()));
}

std::string TIdComponent::LocalName() { return SharedStack->LocalHostName(); }
