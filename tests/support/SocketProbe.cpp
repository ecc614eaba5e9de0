/*
 * Asks through a Linux ioctl that leaves out bytes sent but not yet acknowledged.
 */
#include "tests/support/SocketProbe.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace testsupport {

int UnsentBytes(int socket) {
    int unsent = 0;
    return ::ioctl(socket, SIOCOUTQNSD, &unsent) == 0 ? unsent : -1;
}

}  // namespace testsupport
