// The anti-freeze of the window program: its turn runs the window's pending
// messages through the platform's message processor (every pending message
// when ApplicationHasPriority, else at most one, and only one that is
// already waiting). Place one on the main window; its defaults fit.
#pragma once

#include "transport/IdAntiFreezeBase.h"

class TIdAntiFreeze : public TIdAntiFreezeBase {
public:
    using TIdAntiFreezeBase::TIdAntiFreezeBase;
    std::string ClassName() const override { return "TIdAntiFreeze"; }
    void ServiceWindow() override;
};
