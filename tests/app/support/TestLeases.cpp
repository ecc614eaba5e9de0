/*
 * Each lease is an exclusive flock on a file under /tmp, polled for without blocking and kept for
 * as long as the descriptor stays open. A failed lock or port leaves its text in reason_ instead
 * of throwing, so callers have to look at that text before relying on a lease. Base constructors
 * run first, so SubmissionPortLease tries its port only after the lock attempt, and PointerLease
 * merely picks the lock's name. FreeLoopbackPort stands apart and takes no lock.
 */
#include "tests/app/support/TestLeases.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace kurendo_test {

namespace {

// The condition is tried before the clock is read, so it runs at least once even with a zero
// limit, and once more after the last sleep.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
    // errno is saved here because the close that follows may overwrite it.
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

}  // namespace

FileLease::FileLease(const std::string& name) {
    const std::string path = "/tmp/kurendo-" + name + ".lock";
    lock_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    // Another user's lock file can still be locked through a read-only open.
    if (lock_ < 0 && errno == EACCES) lock_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock_ < 0) {
        reason_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    if (!WaitFor([this] { return ::flock(lock_, LOCK_EX | LOCK_NB) == 0; }, std::chrono::minutes(5)))
        reason_ = path + " stayed locked by another test";
}

FileLease::~FileLease() {
    if (lock_ >= 0) ::close(lock_);  // closing gives the lock back
}

SubmissionPortLease::SubmissionPortLease() : FileLease("port-587") {
    if (!reason_.empty()) return;
    // Keeps the result of the last try. Only EADDRINUSE is worth repeating; success or another
    // error ends the wait at once.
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

namespace {

// Gives each display its own lock file: ":99" becomes "pointer-99", and an unset DISPLAY plain
// "pointer". Replacing other characters also keeps slashes out of the path.
std::string DisplayName() {
    const char* display = std::getenv("DISPLAY");
    std::string name = "pointer";
    for (const char* c = display ? display : ""; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
    return name;
}

}  // namespace

PointerLease::PointerLease() : FileLease(DisplayName()) {}

int FreeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0, which lets the kernel choose a free port; getsockname then reads the
    // choice back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

}  // namespace kurendo_test
