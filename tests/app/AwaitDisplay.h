// Waits until the display takes a connection, within a bound. The virtual X
// server shared by the test programs accepts connections from a short queue;
// while it is busy drawing for another program a connection can be refused
// for a moment, and the window system ends the program at once when its
// first connection fails.
#pragma once

#include <chrono>

namespace kurendo_test {

bool AwaitDisplay(std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace kurendo_test
