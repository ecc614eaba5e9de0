/*
 * Polls the default display about every 10 ms by opening and closing a connection; the limit is
 * checked after a failed try, so even a zero limit allows one.
 */
#include "tests/app/AwaitDisplay.h"

#include <X11/Xlib.h>

#include <thread>

namespace kurendo_test {

bool AwaitDisplay(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace kurendo_test
