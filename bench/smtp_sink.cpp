// A minimal SMTP sink on loopback for the send benchmarks: it greets, answers
// EHLO with AUTH LOGIN, takes any login (235), accepts every sender and
// recipient, reads the message text after DATA, throws it away and counts the
// message when the "." line arrives. Nothing is stored.
//
// Use: smtp_sink [port]   (port 0 or none: a free port)
// It prints "port <n>" on its first line, then serves until it is killed.
// The extra command "XSTAT" answers
// "250 messages <count> bytes <total message bytes>" so that a harness can
// check that every message arrived.
//
// One thread serves all connections through poll, so the sink costs the
// machine little and the same for every client. Known limits: 127.0.0.1
// only; a command line longer than 64 KiB is cut; no pipelining check.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kReceiveSize = 256 * 1024;
constexpr size_t kMaxCommandLine = 64 * 1024;

enum class TStage { Command, LoginUser, LoginPassword, Data };

struct TSession {
    TStage stage = TStage::Command;
    std::string pending;        // bytes of an unfinished line
    long long messageBytes = 0;  // bytes of the current message text
    bool quitting = false;
};

long long messageCount = 0;
long long messageBytesTotal = 0;

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool StartsWithWord(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return line.size() == word.size() || line[word.size()] == ' ';
}

// The reply to one command line (without its CR LF).
std::string Answer(TSession& session, std::string_view line) {
    switch (session.stage) {
        case TStage::LoginUser:
            session.stage = TStage::LoginPassword;
            return "334 UGFzc3dvcmQ6\r\n";
        case TStage::LoginPassword:
            session.stage = TStage::Command;
            return "235 Authentication successful\r\n";
        default: break;
    }
    if (StartsWithWord(line, "EHLO")) return "250-sink\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\n";
    if (StartsWithWord(line, "HELO")) return "250 sink\r\n";
    if (StartsWithWord(line, "AUTH")) {
        // "AUTH LOGIN" alone asks for the user name; with an initial
        // response the user name came along.
        const bool withUser = line.size() > 11;
        session.stage = withUser ? TStage::LoginPassword : TStage::LoginUser;
        return withUser ? "334 UGFzc3dvcmQ6\r\n" : "334 VXNlcm5hbWU6\r\n";
    }
    if (StartsWithWord(line, "RSET") || StartsWithWord(line, "NOOP")) return "250 OK\r\n";
    if (StartsWithWord(line, "MAIL") || StartsWithWord(line, "RCPT")) return "250 OK\r\n";
    if (StartsWithWord(line, "DATA")) {
        session.stage = TStage::Data;
        session.messageBytes = 0;
        return "354 End data with <CR><LF>.<CR><LF>\r\n";
    }
    if (StartsWithWord(line, "QUIT")) {
        session.quitting = true;
        return "221 Bye\r\n";
    }
    if (StartsWithWord(line, "XSTAT"))
        return "250 messages " + std::to_string(messageCount) + " bytes " + std::to_string(messageBytesTotal) +
               "\r\n";
    return "500 Command not recognized\r\n";
}

// Consumes message text up to and including the "." line; answers how many
// bytes of `bytes` belonged to the message (all of them when it goes on).
size_t ConsumeData(TSession& session, std::string_view bytes, std::string& replies) {
    size_t at = 0;
    while (at < bytes.size()) {
        const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (!lf) {
            session.pending.append(bytes.substr(at));
            return bytes.size();
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
        const std::string_view piece = bytes.substr(at, end - at);
        // A line is the end marker only when it is ".\r\n" as a whole.
        const bool marker = session.pending.empty() ? piece == ".\r\n" : (session.pending + std::string(piece)) == ".\r\n";
        session.messageBytes += static_cast<long long>(session.pending.size() + piece.size());
        session.pending.clear();
        at = end;
        if (marker) {
            session.messageBytes -= 3;
            ++messageCount;
            messageBytesTotal += session.messageBytes;
            session.stage = TStage::Command;
            replies += "250 OK: queued\r\n";
            return at;
        }
    }
    return at;
}

// Handles received bytes; false when the connection is to be closed.
bool Receive(int fd, TSession& session, std::string_view bytes) {
    std::string replies;
    while (!bytes.empty() && !session.quitting) {
        if (session.stage == TStage::Data) {
            bytes.remove_prefix(ConsumeData(session, bytes, replies));
            continue;
        }
        const size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            if (session.pending.size() < kMaxCommandLine) session.pending.append(bytes);
            break;
        }
        std::string line = session.pending;
        line.append(bytes.substr(0, lf));
        session.pending.clear();
        bytes.remove_prefix(lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        replies += Answer(session, line);
    }
    if (!replies.empty() && !SendAll(fd, replies)) return false;
    return !session.quitting;
}

int Listen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = Listen(argc > 1 ? std::atoi(argv[1]) : 0);
    if (listener < 0) {
        std::perror("smtp_sink: listen");
        return 1;
    }
    std::printf("port %d\n", BoundPort(listener));
    std::fflush(stdout);

    std::map<int, TSession> sessions;
    std::vector<char> buffer(kReceiveSize);
    std::vector<pollfd> watched;
    for (;;) {
        watched.clear();
        watched.push_back({listener, POLLIN, 0});
        for (const auto& [fd, session] : sessions) watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("smtp_sink: poll");
            return 1;
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if (!watched[i].revents) continue;
            const int fd = watched[i].fd;
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || !Receive(fd, sessions[fd], std::string_view(buffer.data(), static_cast<size_t>(n)))) {
                ::close(fd);
                sessions.erase(fd);
            }
        }
        if (watched[0].revents) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                sessions[fd] = TSession{};
                if (!SendAll(fd, "220 sink ESMTP ready\r\n")) {
                    ::close(fd);
                    sessions.erase(fd);
                }
            }
        }
    }
}
