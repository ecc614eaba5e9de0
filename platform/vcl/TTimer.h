// A repeating timer on the window's thread: OnTimer runs every Interval
// milliseconds while the timer is enabled, from the window's message loop
// (also from message processing inside a handler). Ticks do not pile up: a
// tick that comes late is not made up for.
#pragma once

#include "platform/TComponent.h"
#include "platform/vcl/TControl.h"

namespace platform {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TNotifyEvent OnTimer;

    std::string ClassName() const override { return "TTimer"; }

private:
    static void Tick(void* timer);
    void Restart();

    int interval_ = 1000;
    bool enabled_ = true;
};

}  // namespace platform
