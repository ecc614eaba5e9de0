// Looks at a socket from the kernel's side, for tests of how bytes are
// handed to it. Kept apart from the tests because the POSIX socket headers
// and our Winsock header cannot meet in one file.
#pragma once

namespace testsupport {

// Bytes written to the socket that the kernel has not sent yet (held back
// by coalescing or by the peer's window); -1 when the socket cannot say.
int UnsentBytes(int socket);

}  // namespace testsupport
