// The floor of the send benchmark: the bytes of Kurendo's dialogue with the
// sink, replayed by the plainest client there is, without the library. One
// blocking socket per recipient, the same commands in the same groups (RSET
// with AUTH LOGIN, MAIL with RCPT and DATA when the sink announces
// PIPELINING), a message built once, QUIT and close. Nothing is checked but
// the reply codes' first digit, no time-out, no event, no window: what it
// takes is what the round trips and the sockets cost on this machine, and
// no sender that speaks this dialogue can take less.
//
// With --connect-thread 1 every connect is made on a second thread that
// waits for the job and hands the socket back, the way the library's design
// connects under a time limit: the floor of that design.
//
// Use: dialogue_floor --port N --count N --body-file PATH [--connect-thread 1]
// Prints {"messages": N, "seconds": S, "per_second": R} like send_bulk.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

struct TSettings {
    int port = 0;
    int count = 0;
    std::string bodyFile;
    bool connectThread = false;
};

TSettings ReadSettings(int argc, char** argv) {
    TSettings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--port") settings.port = std::atoi(value.c_str());
        else if (name == "--count") settings.count = std::atoi(value.c_str());
        else if (name == "--body-file") settings.bodyFile = value;
        else if (name == "--connect-thread") settings.connectThread = value == "1";
        else throw std::runtime_error("unknown option " + name);
    }
    if (settings.port == 0 || settings.bodyFile.empty()) throw std::runtime_error("--port and --body-file are required");
    return settings;
}

// The message as the library writes it for a 1 KB text: a header of the
// same fields, the body's lines ended by CR LF and dot-stuffed, the end line.
std::string BuildMessage(const std::string& bodyFile) {
    std::ifstream file(bodyFile, std::ios::binary);
    std::ostringstream body;
    body << file.rdbuf();
    std::string text =
        "From: \"Sender\" <sender@example.com>\r\nSubject: Benchmark\r\nTo: recipient@example.com\r\n"
        "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\nMessage-ID: <1.2.3@example.com>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    std::istringstream lines(body.str());
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '.') text += '.';
        text += line + "\r\n";
    }
    return text + ".\r\n";
}

// One thread kept for connects: a job is handed over, the caller waits
// until it is done.
class TConnectThread {
public:
    TConnectThread() : thread_([this] { Serve(); }) {}
    ~TConnectThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void Run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = std::move(job);
        done_ = false;
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_; });
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || job_; });
            if (ending_) return;
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            job();
            lock.lock();
            done_ = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool done_ = false;
    bool ending_ = false;
    std::thread thread_;
};

class TSession {
public:
    TSession(int port, TConnectThread* connectThread) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int result = -1;
        auto connect = [&] { result = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address); };
        if (connectThread)
            connectThread->Run(connect);
        else
            connect();
        if (socket_ < 0 || result != 0) throw std::runtime_error("connect failed");
    }
    ~TSession() { ::close(socket_); }

    void Send(const std::string& text) {
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send failed");
            sent += static_cast<size_t>(n);
        }
    }

    // Reads until `replies` replies have ended; answers the text of the last.
    std::string Replies(int replies) {
        std::string last;
        while (replies > 0) {
            const size_t end = pending_.find("\r\n");
            if (end == std::string::npos) {
                char buffer[4096];
                const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
                if (n <= 0) throw std::runtime_error("the sink closed");
                pending_.append(buffer, static_cast<size_t>(n));
                continue;
            }
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            if (line.size() < 4 || line[3] == '-') {
                last += line + "\n";
                continue;
            }
            if (line[0] != '2' && line[0] != '3') throw std::runtime_error("refused: " + line);
            last += line;
            if (--replies > 0) last.clear();
        }
        return last;
    }

private:
    int socket_;
    std::string pending_;
};

void SendOne(int port, TConnectThread* connectThread, const std::string& recipient, const std::string& message) {
    TSession session(port, connectThread);
    session.Replies(1);
    session.Send("EHLO floor\r\n");
    const bool pipelining = session.Replies(1).find("PIPELINING") != std::string::npos;
    session.Send("RSET\r\nAUTH LOGIN\r\n");
    session.Replies(2);
    session.Send("dXNlcg==\r\n");
    session.Replies(1);
    session.Send("cGFzc3dvcmQ=\r\n");
    session.Replies(1);
    const std::string envelope[] = {"MAIL FROM:<sender@example.com>\r\n", "RCPT TO:<" + recipient + ">\r\n",
                                    "DATA\r\n"};
    if (pipelining) {
        session.Send(envelope[0] + envelope[1] + envelope[2]);
        session.Replies(3);
    } else {
        for (const std::string& command : envelope) {
            session.Send(command);
            session.Replies(1);
        }
    }
    session.Send(message);
    session.Replies(1);
    session.Send("QUIT\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const TSettings settings = ReadSettings(argc, argv);
        const std::string message = BuildMessage(settings.bodyFile);
        std::unique_ptr<TConnectThread> connectThread;
        if (settings.connectThread) connectThread = std::make_unique<TConnectThread>();
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < settings.count; ++i)
            SendOne(settings.port, connectThread.get(), "recipient" + std::to_string(i) + "@example.com", message);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("{\"messages\": %d, \"seconds\": %.6f, \"per_second\": %.3f}\n", settings.count, seconds,
                    settings.count / seconds);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dialogue_floor: %s\n", error.what());
        return 1;
    }
}
