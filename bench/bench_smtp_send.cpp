// The sending road as the bulk send runs it: one connection per message with
// the full dialogue (greeting, EHLO, RSET, AUTH LOGIN, MAIL FROM, RCPT TO,
// DATA, the message, ".", QUIT) against a minimal SMTP sink on loopback, in
// messages per second; and one message with a 200 MiB attachment, reporting
// the peak resident memory of the process, which must stay far below the
// attachment's size because the file is streamed.
//
// The sink is a thread of this program that answers every command at once
// and throws the message text away.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/MessageProcessor.h"
#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "smtp/IdSMTP.h"
#include "transport/IdAntiFreeze.h"
#include "transport/IdSocketHandle.h"
#include "transport/IdStack.h"

namespace {

// Reads lines from one accepted socket; the message text is skipped by
// scanning for the terminating "." line without keeping it.
class SinkSession {
public:
    explicit SinkSession(TIdStackSocketHandle socket) : socket_(socket) {}

    void Run() {
        Send("220 sink ready");
        for (std::string line; ReadLine(line);) {
            const std::string verb = platform::UpperCase(line.substr(0, 4));
            if (verb == "EHLO") {
                Send("250-sink\r\n250 AUTH LOGIN");
            } else if (verb == "AUTH") {
                Send("334 VXNlcm5hbWU6");
                if (!ReadLine(line)) return;
                Send("334 UGFzc3dvcmQ6");
                if (!ReadLine(line)) return;
                Send("235 ok");
            } else if (verb == "DATA") {
                Send("354 go ahead");
                if (!SkipMessage()) return;
                Send("250 queued");
            } else if (verb == "QUIT") {
                Send("221 bye");
                return;
            } else {
                Send("250 ok");
            }
        }
    }

private:
    bool Fill() {
        if (start_ == end_) start_ = end_ = 0;
        if (end_ == sizeof(buffer_)) {
            std::copy(buffer_ + start_, buffer_ + end_, buffer_);
            end_ -= start_;
            start_ = 0;
        }
        const int n = SharedStack->SockReceive(socket_, buffer_ + end_, static_cast<int>(sizeof(buffer_) - end_), 0);
        if (n <= 0) return false;
        end_ += static_cast<size_t>(n);
        return true;
    }

    bool ReadLine(std::string& line) {
        line.clear();
        for (;;) {
            for (size_t i = start_; i < end_; ++i) {
                if (buffer_[i] == '\n') {
                    line.append(buffer_ + start_, i - start_);
                    start_ = i + 1;
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    return true;
                }
            }
            line.append(buffer_ + start_, end_ - start_);
            start_ = end_;
            if (!Fill()) return false;
        }
    }

    // Skips lines up to the line ".".
    bool SkipMessage() {
        for (std::string line; ReadLine(line);) {
            if (line == ".") return true;
        }
        return false;
    }

    void Send(const std::string& reply) {
        const std::string bytes = reply + "\r\n";
        SharedStack->SockSend(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
    }

    TIdStackSocketHandle socket_;
    char buffer_[65536];
    size_t start_ = 0;
    size_t end_ = 0;
};

class SmtpSink {
public:
    SmtpSink() {
        listener_.OpenSocket();
        listener_.SetIP("127.0.0.1");
        listener_.BindLocal();
        SharedStack->SockListen(listener_.NativeSocket(), 64);
        thread_ = std::thread([this] {
            for (;;) {
                std::string ip;
                int port = 0;
                const TIdStackSocketHandle accepted = SharedStack->SockAccept(listener_.NativeSocket(), ip, port);
                if (accepted == Id_INVALID_SOCKET || stop_.load()) {
                    if (accepted != Id_INVALID_SOCKET) SharedStack->SockClose(accepted);
                    return;
                }
                SinkSession(accepted).Run();
                SharedStack->SockClose(accepted);
            }
        });
    }
    ~SmtpSink() {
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
    TIdComponent keeper_;  // keeps the socket stack alive
    TIdSocketHandle listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The program's message and client settings for one recipient.
void Prepare(TIdMessage& message, TIdSMTP& smtp, int port) {
    message.Body().Add("Dzień dobry,");
    message.Body().Add("w załączniku przesyłamy ofertę.");
    message.Recipients().SetAddressesText("odbiorca@example.test");
    message.SetSubject("Oferta");
    message.From().SetName("Sales Desk");
    message.From().SetAddress("nadawca@example.test");
    smtp.SetHost("127.0.0.1");
    smtp.SetPort(port);
    smtp.SetUsername("tester");
    smtp.SetPassword("secret");
    smtp.SetAuthenticationType(atLogin);
}

void SendOne(TIdMessage& message, TIdSMTP& smtp) {
    smtp.OpenConnection();
    smtp.DeliverMessage(message);
    smtp.CloseConnection();
}

void BM_MessagesPerSecond(benchmark::State& state) {
    platform::MarkMainThread();
    SmtpSink sink;
    TIdAntiFreeze antiFreeze;
    TIdMessage message;
    TIdSMTP smtp;
    Prepare(message, smtp, sink.Port());
    for (auto _ : state) SendOne(message, smtp);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessagesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LargeAttachmentPeakMemory(benchmark::State& state) {
    constexpr int64_t Size = 200LL << 20;
    platform::MarkMainThread();
    const std::string path = "/tmp/kurendo-bench-attachment-" + std::to_string(getpid()) + ".bin";
    {
        platform::TFileStream file(path, platform::fmCreate);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (int64_t written = 0; written < Size; written += static_cast<int64_t>(block.size())) {
            file.WriteString(block);
        }
    }
    const double before = PeakResidentMiB();
    SmtpSink sink;
    TIdAntiFreeze antiFreeze;
    TIdMessage message;
    TIdSMTP smtp;
    Prepare(message, smtp, sink.Port());
    new TIdAttachment(&message.Parts(), path);
    for (auto _ : state) SendOne(message, smtp);
    platform::DeleteFile(path);
    state.SetBytesProcessed(state.iterations() * Size);
    state.counters["peak_rss_MiB_before"] = before;
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
    state.counters["attachment_MiB"] = static_cast<double>(Size >> 20);
}
BENCHMARK(BM_LargeAttachmentPeakMemory)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
