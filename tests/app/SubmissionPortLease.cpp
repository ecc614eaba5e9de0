#include "tests/app/SubmissionPortLease.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace kurendo_test {

namespace {

const char* const kLockFile = "/tmp/kurendo-port-587.lock";

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// 0 when the port can be bound (the trial socket is closed again at once),
// else the error number.
int TryBind(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

}  // namespace

SubmissionPortLease::SubmissionPortLease() {
    lock_ = ::open(kLockFile, O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    // Another user's lock file can still be locked through a read-only open.
    if (lock_ < 0 && errno == EACCES) lock_ = ::open(kLockFile, O_RDONLY | O_CLOEXEC);
    if (lock_ < 0) {
        reason_ = std::string("cannot open ") + kLockFile + ": " + std::strerror(errno);
        return;
    }
    if (!WaitFor([this] { return ::flock(lock_, LOCK_EX | LOCK_NB) == 0; }, std::chrono::minutes(5))) {
        reason_ = "port 587 stayed leased to another test";
        return;
    }
    int error = 0;
    // A port just left by another program may need a moment to be free.
    WaitFor([&] { return (error = TryBind(kPort)) != EADDRINUSE; }, std::chrono::seconds(10));
    if (error == EACCES || error == EPERM)
        reason_ = "port 587 of 127.0.0.1 cannot be bound without root (the send tests need it; CI runs as root)";
    else if (error == EADDRINUSE)
        reason_ = "port 587 of 127.0.0.1 is taken by another program";
    else if (error != 0)
        reason_ = std::string("port 587 of 127.0.0.1 cannot be bound: ") + std::strerror(error);
}

SubmissionPortLease::~SubmissionPortLease() {
    if (lock_ >= 0) ::close(lock_);  // closing gives the lock back
}

}  // namespace kurendo_test
