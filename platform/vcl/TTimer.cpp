#include "platform/vcl/TTimer.h"

#include <FL/Fl.H>

namespace platform {

TTimer::TTimer(TComponent* owner) : TComponent(owner) { Restart(); }

TTimer::~TTimer() { Fl::remove_timeout(Tick, this); }

void TTimer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    Restart();
}

void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Restart();
}

void TTimer::Restart() {
    Fl::remove_timeout(Tick, this);
    if (enabled_ && interval_ > 0) Fl::add_timeout(interval_ / 1000.0, Tick, this);
}

void TTimer::Tick(void* data) {
    auto* timer = static_cast<TTimer*>(data);
    // The next tick is counted from now, before the handler runs, so a
    // handler that processes messages cannot run inside itself at once.
    Fl::add_timeout(timer->interval_ / 1000.0, Tick, timer);
    RunHandler(timer->OnTimer, timer);
}

}  // namespace platform
