#include "transport/IdAntiFreezeBase.h"

#include "platform/MessageProcessor.h"

TIdAntiFreezeBase* CurrentAntiFreeze = nullptr;

// The platform has no form designer: every anti-freeze is made at run time
// and becomes the current one.
TIdAntiFreezeBase::TIdAntiFreezeBase(platform::TComponent* owner) : TIdBaseComponent(owner) {
    CurrentAntiFreeze = this;
}

// Any anti-freeze going leaves none current, whichever one was.
TIdAntiFreezeBase::~TIdAntiFreezeBase() { CurrentAntiFreeze = nullptr; }

bool TIdAntiFreezeBase::AntiFreezeInUse() {
    return CurrentAntiFreeze && platform::IsMainThread() && CurrentAntiFreeze->Active();
}

void TIdAntiFreezeBase::GiveTurn(bool idle, bool overrideIdle) {
    if (!AntiFreezeInUse()) return;
    if (idle || !CurrentAntiFreeze->OnlyWhenIdle() || overrideIdle) CurrentAntiFreeze->ServiceWindow();
}
