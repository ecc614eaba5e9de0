// The responsiveness service: while the transport waits on the window's
// thread it calls TIdAntiFreezeBase::GiveTurn, and the current anti-freeze,
// within its settings, lets the window handle its pending messages.
//
// The last anti-freeze created is the current one (CurrentAntiFreeze); the
// destruction of any anti-freeze leaves none current. Turns are only given
// on the program's main thread (platform::IsMainThread): a call from any
// other thread, such as a connect thread, does nothing.
#pragma once

#include "transport/IdBaseComponent.h"

class TIdAntiFreezeBase : public TIdBaseComponent {
public:
    explicit TIdAntiFreezeBase(platform::TComponent* owner = nullptr);
    ~TIdAntiFreezeBase() override;
    std::string ClassName() const override { return "TIdAntiFreezeBase"; }

    // Published.
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    bool ApplicationHasPriority() const { return applicationHasPriority_; }
    void SetApplicationHasPriority(bool value) { applicationHasPriority_ = value; }
    // Longest silent slice of a readability wait between two turns (ms);
    // also caps the step of a connect wait.
    int IdleTimeOut() const { return idleTimeOut_; }
    void SetIdleTimeOut(int ms) { idleTimeOut_ = ms; }
    bool OnlyWhenIdle() const { return onlyWhenIdle_; }
    void SetOnlyWhenIdle(bool value) { onlyWhenIdle_ = value; }

    // Lets the window handle its pending messages.
    virtual void ServiceWindow() = 0;

    // True when an anti-freeze is current and active and the caller runs on
    // the program's main thread.
    static bool AntiFreezeInUse();
    // Serves the window when AntiFreezeInUse and (idle, or not OnlyWhenIdle,
    // or overrideIdle).
    static void GiveTurn(bool idle, bool overrideIdle = false);

private:
    bool active_ = true;
    bool applicationHasPriority_ = true;
    int idleTimeOut_ = 250;
    bool onlyWhenIdle_ = true;
};

// The anti-freeze that GiveTurn serves, or null.
extern TIdAntiFreezeBase* CurrentAntiFreeze;
