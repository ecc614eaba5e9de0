// A TCP relay on loopback that counts what it carries, for the bounce-scan
// comparison: a client connects to Port() instead of the server, the relay
// connects on to the server's port and passes the bytes both ways unchanged
// (TLS included: the certificate is still the server's), adding up how many
// went to the server and how many came from it. Neither side changes, so
// the library and the other client are measured as they are.
//
//     TCountingRelay relay(server.TlsPort());
//     ... run the client against "localhost:" + relay.Port() ...
//     const TCountingRelay::TCount count = relay.TakeCount();
//
// One connection at a time, in arrival order (a scan uses one); the relay
// runs on a thread of its own until it is destroyed. TakeCount waits until
// the connection has closed on both sides (at most a few seconds), so that
// the last bytes are counted, and starts the next count from zero.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TCountingRelay {
public:
    struct TCount {
        uint64_t ToServer = 0;
        uint64_t FromServer = 0;
        int Connections = 0;
    };

    explicit TCountingRelay(int serverPort);
    ~TCountingRelay();
    TCountingRelay(const TCountingRelay&) = delete;
    TCountingRelay& operator=(const TCountingRelay&) = delete;

    int Port() const { return port_; }
    TCount TakeCount();

private:
    void Run();
    // Passes bytes between the two sockets until both directions have ended
    // (or the relay is stopped).
    void Pump(int client, int server);

    int serverPort_;
    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // written to stop the thread
    std::atomic<uint64_t> toServer_{0};
    std::atomic<uint64_t> fromServer_{0};
    std::mutex mutex_;
    std::condition_variable idle_;
    int connections_ = 0;  // under mutex_
    bool busy_ = false;    // a connection is being relayed; under mutex_
    std::thread thread_;
};
