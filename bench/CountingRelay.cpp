/*
 * Accepts loopback connections on a background thread and shuttles bytes between each client and
 * the server, adding to a counter per direction. The thread sits in Run, which hands each
 * connected pair to Pump; Pump drives two TDirection objects from one poll loop. The caller's
 * thread shares with it the two atomic counters, the mutex-guarded busy flag and connection count,
 * and a wake pipe that ends both loops.
 */
#include "bench/CountingRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr auto kDrainLimit = std::chrono::seconds(10);

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Non-blocking because one thread serves both directions: a send waiting on a full socket would
// also stall the opposite way.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// One direction of the relay: what was read from one side and not yet
// written to the other.
struct TDirection {
    int from;
    int to;
    std::atomic<uint64_t>& carried;
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    size_t begin = 0;
    size_t end = 0;
    bool readEnded = false;
    bool finished = false;  // read to its end, written out and the write side shut

    bool Pending() const { return begin < end; }

    // Called only when nothing is pending, so overwriting the buffer from its start loses no
    // bytes.
    void Read() {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got > 0) {
            begin = 0;
            end = static_cast<size_t>(got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            readEnded = true;  // the end, or a reset: nothing more comes this way
        }
    }

    void Write() {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the process.
        const ssize_t sent = send(to, buffer.data() + begin, end - begin, MSG_NOSIGNAL);
        if (sent > 0) {
            // Counts what was sent, not what was read. If 1000 bytes are held and 600 go out,
            // carried grows by 600 and begin becomes 600; the other 400 wait for the next POLLOUT.
            carried += static_cast<uint64_t>(sent);
            begin += static_cast<size_t>(sent);
            if (begin == end) begin = end = 0;
        } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            begin = end = 0;  // the other side is gone: what is left cannot arrive
            readEnded = true;
        }
    }

    // Passes one side's end of stream on as a half-close, after the held bytes are out, while the
    // opposite direction may still carry data.
    void FinishWhenDone() {
        if (finished || !readEnded || Pending()) return;
        shutdown(to, SHUT_WR);
        finished = true;
    }
};

}  // namespace

TCountingRelay::TCountingRelay(int serverPort) : serverPort_(serverPort) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system pick a free port; getsockname then writes the chosen one into
    // address.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(wake_) != 0) {
        if (listener_ >= 0) close(listener_);
        throw std::runtime_error("the counting relay cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, since Run uses the listener and the wake pipe at once.
    thread_ = std::thread([this] { Run(); });
}

TCountingRelay::~TCountingRelay() {
    const char stop = 1;
    if (write(wake_[1], &stop, 1) != 1) {
        // The thread then ends with the process; nothing else can be done here.
    }
    // Join before closing, as the thread still polls these descriptors.
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

TCountingRelay::TCount TCountingRelay::TakeCount() {
    std::unique_lock lock(mutex_);
    // After the time limit the count is taken anyway, even with a connection still open.
    idle_.wait_for(lock, kDrainLimit, [this] { return !busy_; });
    // exchange reads and zeroes in one step, so bytes added meanwhile fall into the next count.
    TCount count{toServer_.exchange(0), fromServer_.exchange(0), connections_};
    connections_ = 0;
    return count;
}

void TCountingRelay::Run() {
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
        // The wake byte is never read, so the pipe stays readable: Pump returns on it, and then
        // this check ends Run too.
        if (waits[1].revents) return;
        if (!(waits[0].revents & POLLIN)) continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        {
            std::lock_guard lock(mutex_);
            busy_ = true;
            ++connections_;
        }
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(serverPort_);
        if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            Pump(client, server);
        // Both sockets are closed before busy_ clears, so a waiting TakeCount sees the connection
        // completely ended.
        if (server >= 0) close(server);
        close(client);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

void TCountingRelay::Pump(int client, int server) {
    SetNonBlocking(client);
    SetNonBlocking(server);
    TDirection up{client, server, toServer_};
    TDirection down{server, client, fromServer_};
    TDirection* directions[2] = {&up, &down};
    while (!(up.finished && down.finished)) {
        pollfd waits[5];
        TDirection* owner[5] = {};
        bool reading[5] = {};
        nfds_t count = 0;
        waits[count++] = {wake_[0], POLLIN, 0};
        for (TDirection* direction : directions) {
            // Held bytes are written before more are read, so a slow receiver holds back its
            // sender and memory stays at one buffer per direction.
            if (direction->Pending()) {
                owner[count] = direction;
                waits[count++] = {direction->to, POLLOUT, 0};
            } else if (!direction->readEnded) {
                owner[count] = direction;
                reading[count] = true;
                waits[count++] = {direction->from, POLLIN, 0};
            }
        }
        if (poll(waits, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[0].revents) return;  // stopped: the thread ends
        for (nfds_t i = 1; i < count; ++i) {
            // Hang-ups and errors count as well as readiness: the read or send that follows
            // reports them and ends the direction.
            if (!waits[i].revents) continue;
            if (reading[i])
                owner[i]->Read();
            else
                owner[i]->Write();
        }
        for (TDirection* direction : directions) direction->FinishWhenDone();
    }
}
