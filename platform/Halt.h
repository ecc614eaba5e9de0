// Ends the process at once with an exit code: no confirmation, no clean-up
// of windows or components, nothing saved. Buffered output is flushed first.
#pragma once

namespace platform {

[[noreturn]] void Halt(int exitCode);

}  // namespace platform
