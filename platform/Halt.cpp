/*
 * Flushes the C output streams, then leaves through _exit, which runs no atexit handlers or static
 * destructors.
 */
#include "platform/Halt.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void Halt(int exitCode) {
    std::fflush(nullptr);
    ::_exit(exitCode);
}

}  // namespace platform
