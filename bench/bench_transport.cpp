// The blocking transport on loopback: connects and closes per second through
// TIdTCPClient with an anti-freeze active (each connect then runs in a
// connect thread while the caller waits in steps, as in the program), and
// the line reading throughput of ReceiveLine over 80-byte lines.
//
// The peers are threads of this program using the same socket stack.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/MessageProcessor.h"
#include "transport/IdAntiFreeze.h"
#include "transport/IdSocketHandle.h"
#include "transport/IdTCPClient.h"

namespace {

// A loopback listener whose thread runs `serve` for every accepted socket.
class Peer {
public:
    template <typename Serve>
    explicit Peer(Serve serve) {
        listener_.OpenSocket();
        listener_.SetIP("127.0.0.1");
        listener_.BindLocal();
        SharedStack->SockListen(listener_.NativeSocket(), 64);
        thread_ = std::thread([this, serve] {
            for (;;) {
                std::string ip;
                int port = 0;
                const TIdStackSocketHandle accepted = SharedStack->SockAccept(listener_.NativeSocket(), ip, port);
                if (accepted == Id_INVALID_SOCKET || stop_.load()) {
                    if (accepted != Id_INVALID_SOCKET) SharedStack->SockClose(accepted);
                    return;
                }
                serve(accepted, stop_);
                SharedStack->SockClose(accepted);
            }
        });
    }
    ~Peer() {
        stop_.store(true);
        // A last connect wakes the accepting thread.
        TIdSocketHandle waker;
        waker.OpenSocket();
        waker.SetRemote("127.0.0.1", Port());
        waker.ConnectPeer();
        thread_.join();
    }
    int Port() const { return listener_.Port(); }

private:
    TIdComponent keeper_;
    TIdSocketHandle listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_ConnectAndCloseUnderAntiFreeze(benchmark::State& state) {
    platform::MarkMainThread();
    Peer peer([](TIdStackSocketHandle, std::atomic<bool>&) {});
    TIdAntiFreeze antiFreeze;
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(peer.Port());
    for (auto _ : state) {
        client.OpenConnection();
        client.CloseConnection();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConnectAndCloseUnderAntiFreeze)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int kLineLength = 80;  // with CR LF
constexpr int kLinesPerBlock = 8192;

void BM_ReceiveLineThroughput(benchmark::State& state) {
    std::string block;
    for (int i = 0; i < kLinesPerBlock; ++i) block += std::string(kLineLength - 2, 'a' + i % 26) + "\r\n";
    // The peer writes blocks of lines until the client goes away.
    Peer peer([&block](TIdStackSocketHandle socket, std::atomic<bool>& stop) {
        while (!stop.load()) {
            int sent = 0;
            while (sent < static_cast<int>(block.size())) {
                const int n = SharedStack->SockSend(socket, block.data() + sent,
                                                    static_cast<int>(block.size()) - sent, 0);
                if (n <= 0) return;
                sent += n;
            }
        }
    });
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(peer.Port());
    client.OpenConnection();
    size_t checksum = 0;
    for (auto _ : state)
        for (int i = 0; i < kLinesPerBlock; ++i) checksum += client.ReceiveLine().size();
    client.CloseConnection();
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(state.iterations() * kLinesPerBlock * kLineLength);
}
BENCHMARK(BM_ReceiveLineThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
