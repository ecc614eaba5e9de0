// A minimal SMTP sink on loopback for the send benchmarks: it greets, answers
// EHLO with AUTH LOGIN, takes any login (235), accepts every sender and
// recipient, reads the message text after DATA, throws it away and counts the
// message when the "." line arrives. Nothing is stored.
//
// Use: smtp_sink [--pipelining] [--tls CERT KEY] [port]   (port 0 or none: a free port)
// It prints "port <n>" on its first line, then serves until it is killed.
// The extra command "XSTAT" answers
// "250 messages <count> bytes <total message bytes>" so that a harness can
// check that every message arrived.
//
// --pipelining announces PIPELINING: commands that arrive together are
// answered together, in order (the sink always reads them that way).
// --tls announces STARTTLS and runs the TLS handshake with the certificate
// chain and key (PEM files) when asked; session tickets are issued, so a
// client can resume its session on the next connection.
//
// Without TLS one thread serves all connections through poll, so the sink
// costs the machine little and the same for every client; with TLS every
// connection has a thread of its own with blocking reads. Known limits:
// 127.0.0.1 only; a command line longer than 64 KiB is cut.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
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
    bool encrypted = false;
    bool startTls = false;  // STARTTLS was answered: the handshake comes next
};

std::atomic<long long> messageCount{0};
std::atomic<long long> messageBytesTotal{0};
bool announcePipelining = false;
SSL_CTX* tlsContext = nullptr;  // set with --tls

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
    if (StartsWithWord(line, "EHLO")) {
        std::string reply = "250-sink\r\n250-AUTH LOGIN\r\n";
        if (announcePipelining) reply += "250-PIPELINING\r\n";
        if (tlsContext && !session.encrypted) reply += "250-STARTTLS\r\n";
        return reply + "250 8BITMIME\r\n";
    }
    if (StartsWithWord(line, "STARTTLS") && tlsContext && !session.encrypted) {
        session.startTls = true;
        return "220 Ready to start TLS\r\n";
    }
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
        return "250 messages " + std::to_string(messageCount.load()) + " bytes " + std::to_string(messageBytesTotal.load()) +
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

// Handles received bytes into the replies to send; false when the
// connection is to be closed after them. Stops after STARTTLS.
bool Receive(TSession& session, std::string_view bytes, std::string& replies) {
    while (!bytes.empty() && !session.quitting && !session.startTls) {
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
    return !session.quitting;
}

bool Receive(int fd, TSession& session, std::string_view bytes) {
    std::string replies;
    const bool goOn = Receive(session, bytes, replies);
    if (!replies.empty() && !SendAll(fd, replies)) return false;
    return goOn;
}

// One connection with TLS offered, on a thread of its own.
void ServeWithTls(int fd) {
    // OpenSSL writes the session tickets as records of their own: with
    // Nagle's algorithm on, the first reply behind them would wait for the
    // client's delayed acknowledgement.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    TSession session;
    SSL* ssl = nullptr;
    auto send = [&](const std::string& bytes) {
        if (!ssl) return SendAll(fd, bytes);
        return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    };
    std::vector<char> buffer(kReceiveSize);
    bool open = send("220 sink ESMTP ready\r\n");
    while (open) {
        const int n = ssl ? SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()))
                          : static_cast<int>(::recv(fd, buffer.data(), buffer.size(), 0));
        if (n <= 0) break;
        std::string replies;
        open = Receive(session, std::string_view(buffer.data(), static_cast<size_t>(n)), replies);
        open = send(replies) && open;
        if (open && session.startTls) {
            ssl = SSL_new(tlsContext);
            SSL_set_fd(ssl, fd);
            open = SSL_accept(ssl) == 1;
            session = TSession{};
            session.encrypted = true;
        }
    }
    if (ssl) {
        if (open) SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(fd);
}

SSL_CTX* TlsContext(const char* certificate, const char* key) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, certificate) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key, SSL_FILETYPE_PEM) != 1) {
        ERR_print_errors_fp(stderr);
        return nullptr;
    }
    return context;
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
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--pipelining") {
            announcePipelining = true;
        } else if (argument == "--tls" && i + 2 < argc) {
            tlsContext = TlsContext(argv[i + 1], argv[i + 2]);
            if (!tlsContext) return 1;
            i += 2;
        } else {
            port = std::atoi(argument.c_str());
        }
    }
    const int listener = Listen(port);
    if (listener < 0) {
        std::perror("smtp_sink: listen");
        return 1;
    }
    std::printf("port %d\n", BoundPort(listener));
    std::fflush(stdout);

    if (tlsContext) {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) std::thread(ServeWithTls, fd).detach();
        }
    }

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
