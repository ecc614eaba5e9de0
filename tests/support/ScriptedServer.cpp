/*
 * Plays scripted conversations against a real client over loopback TCP, in plain text or TLS.
 * ServerScript only collects steps. One server thread accepts one connection per script, in order,
 * runs the steps and records what the client sends. The test's thread and the server thread share
 * the connection records and the stop flag under mutex_, and changed_ is notified after each
 * change so that the waiting queries can look again. Two helpers produce failing connects: a
 * listener whose accept queue is full, and a port that refuses.
 */
#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// The poll loops wait in slices of this length and look at stop_ in between, because a notify on
// changed_ cannot wake a thread that sits in poll.
constexpr int kSliceMs = 20;
// Longest a connection is served after its script: a client that never closes
// its socket still lets the test end.
constexpr auto kDrainLimit = std::chrono::seconds(30);
// Gap used by OneByteAtATime. A 500-byte Send has 499 gaps, so it takes about one second.
constexpr auto kDribbleGap = std::chrono::milliseconds(2);
// Longest a TLS read or write of the server blocks (its socket is blocking then).
constexpr int kTlsIoLimitSeconds = 10;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Asks the kernel for the port: after a bind to port 0 only the socket itself knows which one was
// chosen.
int BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(address.sin_port);
}

// A socket bound to 127.0.0.1 on the port, or on a free one for port 0.
int BoundSocket(int port = 0) {
    // Close-on-exec keeps a program started by a test from inheriting the socket and holding the
    // port after it is closed here.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    // Lets a fixed port be bound again while connections of an earlier server on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, since close may overwrite errno before the message is built.
        const int error = errno;
        close(fd);
        throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(error));
    }
    return fd;
}

// True also for a hang-up or socket error, which poll reports unasked; the read or write that
// follows then finds out which. A timeout and an interrupted poll both give false, and the slicing
// loops simply try again.
bool WaitReady(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

// ---- script ---------------------------------------------------------------

ServerScript& ServerScript::Add(Kind kind, std::string bytes, long value, std::string extra) {
    // What value and extra mean depends on the kind: value is a byte count or milliseconds, extra
    // is the key file of a Tls step. Nothing is checked or run here.
    steps_.push_back(Step{kind, std::move(bytes), value, std::move(extra)});
    return *this;
}

ServerScript& ServerScript::Send(std::string bytes) { return Add(Kind::Send, std::move(bytes)); }
ServerScript& ServerScript::Line(const std::string& text) { return Send(text + "\r\n"); }
// Adds two steps, which matters for the step numbers of WaitForStep: Line followed by Reply gives
// step 0 Send, step 1 ReadLine, step 2 Send.
ServerScript& ServerScript::Reply(const std::string& text) { return ReadLine().Line(text); }
ServerScript& ServerScript::ReadLine() { return Add(Kind::ReadLine); }
ServerScript& ServerScript::ReadBytes(long count) { return Add(Kind::ReadBytes, {}, count); }
ServerScript& ServerScript::ReadUntil(std::string marker) { return Add(Kind::ReadUntil, std::move(marker)); }
ServerScript& ServerScript::Pause(long milliseconds) { return Add(Kind::Pause, {}, milliseconds); }
ServerScript& ServerScript::Close() { return Add(Kind::Close); }
ServerScript& ServerScript::Reset() { return Add(Kind::Reset); }
ServerScript& ServerScript::Silence() { return Add(Kind::Silence); }
ServerScript& ServerScript::Endless(const std::string& text) { return Add(Kind::Endless, text + "\r\n"); }
ServerScript& ServerScript::StopReading() { return Add(Kind::StopReading); }
ServerScript& ServerScript::CloseUnread(std::string marker) { return Add(Kind::CloseUnread, std::move(marker)); }
// This and the next three add steps that send nothing themselves. They change how later Send steps
// of the same connection behave, so their place in the script matters.
ServerScript& ServerScript::OneByteAtATime() { return Add(Kind::Dribble, {}, kDribbleGap.count()); }
ServerScript& ServerScript::Trickle(long milliseconds) { return Add(Kind::Dribble, {}, milliseconds); }
ServerScript& ServerScript::SlowReplies(long milliseconds) { return Add(Kind::Slow, {}, milliseconds); }
ServerScript& ServerScript::CloseAfterBytes(long count) { return Add(Kind::Limit, {}, count); }
ServerScript& ServerScript::StartTls(const std::string& certificateFile, const std::string& keyFile) {
    return Add(Kind::Tls, certificateFile, 0, keyFile);
}

// ---- server ---------------------------------------------------------------

ScriptedServer::ScriptedServer(ServerScript script, int connections)
    : ScriptedServer(std::vector<ServerScript>(static_cast<size_t>(connections), script)) {}

ScriptedServer::ScriptedServer(std::vector<ServerScript> scripts) : ScriptedServer(std::move(scripts), FixedPort{0}) {}

// Once this returns, the socket is listening and the port is known, so a client may connect at
// once and waits in the backlog until the thread accepts it.
ScriptedServer::ScriptedServer(std::vector<ServerScript> scripts, FixedPort port) : scripts_(std::move(scripts)) {
    listener_ = BoundSocket(port.number);
    if (listen(listener_, 16) != 0) {
        // The destructor does not run for a constructor that throws, so the socket must be closed
        // here.
        close(listener_);
        throw std::runtime_error("listen failed");
    }
    port_ = BoundPort(listener_);
    // Started last, because Serve uses scripts_ and listener_ from its first moment.
    thread_ = std::thread([this] { Serve(); });
}

// Stop flag, wake-up and join come first: the thread uses the listener and the TLS context until
// it ends, so neither may be released earlier. A server that never spoke TLS passes a null
// context, which SSL_CTX_free accepts.
ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    close(listener_);
    SSL_CTX_free(tlsContext_);
}

bool ScriptedServer::Stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
}

// Returns true when the full time went by and false when stop_ ended the wait. Notifications about
// received bytes or steps do not shorten the pause, since the predicate looks only at stop_.
bool ScriptedServer::PauseUnlessStopping(long milliseconds) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stop_; });
}

void ScriptedServer::Serve() {
    // A TLS session writes with plain socket writes: a client that went away
    // must give this thread EPIPE, not end the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask belongs to this thread alone, so the test's own threads keep their handling of
    // SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // Connections are served strictly one after another. A second client can connect meanwhile,
    // but gets no bytes until the first script has ended.
    for (size_t index = 0; index < scripts_.size(); ++index) {
        int fd = -1;
        while (fd < 0) {
            if (Stopping()) return;
            // A failed accept leaves fd at -1, and the loop waits for the next client under the
            // same script.
            if (WaitReady(listener_, POLLIN, kSliceMs)) fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        {
            // The record must exist before RunScript, which indexes it. One is added per script,
            // so script and connection share the same index.
            std::lock_guard lock(mutex_);
            connections_.emplace_back();
        }
        changed_.notify_all();
        RunScript(fd, index);
        // The session goes before its socket. SSL_free leaves the descriptor open because
        // SSL_set_fd does not hand over ownership, hence the separate close.
        EndTls();
        if (fd >= 0) close(fd);
        // Comes after the close, so a test that has waited for the end knows the server's side of
        // the socket is gone.
        Finish(index);
    }
}

void ScriptedServer::Finish(size_t index) {
    {
        std::lock_guard lock(mutex_);
        connections_[index].finished = true;
    }
    changed_.notify_all();
}

size_t ScriptedServer::ReceivedSize(size_t index) {
    std::lock_guard lock(mutex_);
    return connections_[index].received.size();
}

// False means the connection has ended or failed. True means only that it goes on: perhaps bytes
// were added to the transcript, perhaps the wait ran out with none, so callers must check the
// transcript themselves.
bool ScriptedServer::ReadSome(int fd, size_t index, int waitMs) {
    char chunk[4096];
    ssize_t n;
    if (tls_) {
        // Bytes that OpenSSL has already decrypted no longer make the socket readable; polling
        // without this check could wait although data is at hand.
        if (SSL_pending(tls_) == 0 && !WaitReady(fd, POLLIN, waitMs)) return true;
        n = SSL_read(tls_, chunk, sizeof chunk);
        const int error = n <= 0 ? SSL_get_error(tls_, static_cast<int>(n)) : SSL_ERROR_NONE;
        if (error == SSL_ERROR_WANT_READ) return true;
        // The client sent a close_notify alert, an orderly TLS end. A bare TCP close gives another
        // error and leaves the flag unset.
        if (error == SSL_ERROR_ZERO_RETURN) {
            std::lock_guard lock(mutex_);
            connections_[index].tlsClosedByAlert = true;
        }
        // The error queue belongs to the thread and SSL_get_error consults it, so entries left
        // behind would distort the result of a later call.
        ERR_clear_error();
    } else {
        if (!WaitReady(fd, POLLIN, waitMs)) return true;
        n = recv(fd, chunk, sizeof chunk, 0);
    }
    if (n <= 0) return false;
    {
        // Locked only for the append, never while waiting for the socket, so the test can query
        // the server meanwhile.
        std::lock_guard lock(mutex_);
        connections_[index].received.append(chunk, static_cast<size_t>(n));
    }
    changed_.notify_all();
    return true;
}

// Returns true once all bytes are handed to the system, and at once for an empty string, which
// therefore never reaches SSL_write. False means the server is stopping or the connection failed.
bool ScriptedServer::SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (Stopping()) return false;
        if (!WaitReady(fd, POLLOUT, kSliceMs)) continue;
        if (tls_) {
            // One record per call; the socket is blocking within its limit.
            if (SSL_write(tls_, bytes.data() + sent, static_cast<int>(bytes.size() - sent)) <= 0) return false;
            return true;
        }
        // POLLOUT promises only some room. MSG_DONTWAIT makes send take what fits, where a
        // blocking call could sit on a large block and miss stop_.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void ScriptedServer::Drain(int fd, size_t index) {
    // Reading goes on so that whatever the client sends after the last step, such as a farewell
    // command, still enters the transcript. A client that closes ends this early.
    const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
    while (!Stopping() && std::chrono::steady_clock::now() < deadline)
        if (!ReadSome(fd, index, kSliceMs)) return;
}

void ScriptedServer::RunScript(int fd, size_t index) {
    using Kind = ServerScript::Kind;
    // These modes are members and outlive a connection, so each script starts by clearing them. A
    // limit of -1 means none.
    dribble_ = false;
    slowMs_ = 0;
    sendLimit_ = -1;
    size_t cursor = 0;  // client bytes consumed by read steps

    // Waits until the client's bytes from the cursor satisfy found(); false
    // when the client closed or the server stops first.
    auto waitFor = [&](auto found) {
        // Looks at the transcript before reading: one read may have brought several lines, and a
        // later step must find them without waiting for new bytes.
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (found(connections_[index].received)) return true;
            }
            if (Stopping() || !ReadSome(fd, index, kSliceMs)) return false;
        }
    };

    for (const ServerScript::Step& step : scripts_[index].Steps()) {
        {
            // Counted before the step runs, so a count above n tells the test that step n has
            // begun and the steps before it are done.
            std::lock_guard lock(mutex_);
            ++connections_[index].stepsBegun;
        }
        changed_.notify_all();
        switch (step.kind) {
        case Kind::Send: {
            if (slowMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs_));
            std::string bytes = step.bytes;
            // With a limit of 10, a Send of 6 bytes leaves 4; a following Send of 8 is cut to 4,
            // and the sending side is closed. A Send that meets the limit exactly also counts as
            // cut, so the close comes right after it, not at the next Send.
            const bool cut = sendLimit_ >= 0 && static_cast<long>(bytes.size()) >= sendLimit_;
            if (cut) bytes.resize(static_cast<size_t>(sendLimit_));
            if (dribble_) {
                const int on = 1;
                // Without this the system may join the single bytes into larger segments, and the
                // client would not see them arrive one by one.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                for (size_t i = 0; i < bytes.size(); ++i) {
                    if (i > 0 && !PauseUnlessStopping(dribbleGapMs_)) return;
                    if (!SendAll(fd, std::string(1, bytes[i]))) return;
                }
            } else if (!SendAll(fd, bytes)) {
                return;
            }
            if (sendLimit_ >= 0) sendLimit_ -= static_cast<long>(bytes.size());
            if (cut) {
                shutdown(fd, SHUT_WR);
                Drain(fd, index);
                return;
            }
            break;
        }
        case Kind::ReadLine:
            if (!waitFor([&](const std::string& got) {
                    const size_t lf = got.find('\n', cursor);
                    if (lf == std::string::npos) return false;
                    // For "A\r\nB\r\n" the first ReadLine finds the line feed at 2 and sets the
                    // cursor to 3; the second finds it at 5 and sets 6.
                    cursor = lf + 1;
                    return true;
                }))
                return;
            break;
        case Kind::ReadBytes:
            if (!waitFor([&](const std::string& got) {
                    // Only the counted bytes are consumed; any surplus stays for the next read
                    // step.
                    if (got.size() < cursor + static_cast<size_t>(step.value)) return false;
                    cursor += static_cast<size_t>(step.value);
                    return true;
                }))
                return;
            break;
        case Kind::ReadUntil:
            if (!waitFor([&](const std::string& got) {
                    const size_t at = got.find(step.bytes, cursor);
                    if (at == std::string::npos) return false;
                    // The search starts at the cursor and ends behind the marker, so a marker
                    // consumed once cannot satisfy a second ReadUntil.
                    cursor = at + step.bytes.size();
                    return true;
                }))
                return;
            break;
        case Kind::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.value));
            break;
        case Kind::Tls:
            if (!AcceptTls(fd, index, step)) return;
            break;
        case Kind::Close:
            // Sends the close_notify alert, which must go out before the socket's sending side is
            // shut.
            if (tls_) SSL_shutdown(tls_);
            // Half-close first and keep reading, so that bytes still in flight
            // from the client neither turn the close into a reset nor get lost.
            shutdown(fd, SHUT_WR);
            Drain(fd, index);
            return;
        case Kind::Reset: {
            // Lingering for zero seconds makes the close in Serve drop the connection with a reset
            // instead of a normal end. Nothing happens on the wire until that close.
            const linger abortive{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            return;
        }
        case Kind::Silence:
            Drain(fd, index);
            return;
        case Kind::Endless: {
            // Whole blocks of lines: the client sees an unending stream.
            std::string block;
            while (block.size() < 4096) block += step.bytes;
            // Ends when the client goes away or the server stops, the two cases in which SendAll
            // gives false.
            while (SendAll(fd, block)) {
            }
            return;
        }
        case Kind::StopReading: {
            // A fixed, small receive buffer: it no longer grows to take in
            // whatever the client sends, so the client's sends soon block.
            const int small = 65536;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            // The client's close shows as a hang-up while its bytes stay unread.
            const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
            while (!Stopping() && std::chrono::steady_clock::now() < deadline) {
                // Asks for the hang-up only: with POLLIN the unread bytes would make poll return
                // at once.
                pollfd entry{fd, POLLRDHUP, 0};
                if (poll(&entry, 1, kSliceMs) > 0) break;
            }
            return;
        }
        case Kind::CloseUnread: {
            // Looks at the waiting bytes without taking them; the close below
            // (with them unread) makes the system send a reset.
            std::string waiting(1 << 20, '\0');
            const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
            while (!Stopping() && std::chrono::steady_clock::now() < deadline) {
                // Peeking leaves the bytes in the socket's queue. A result of 0 means the client
                // closed with nothing waiting.
                const ssize_t n = recv(fd, waiting.data(), waiting.size(), MSG_PEEK | MSG_DONTWAIT);
                if (n == 0) return;
                // The marker must be the very end of what is waiting. Bytes taken by earlier read
                // steps are no longer in the queue and do not count.
                if (n > 0 && std::string_view(waiting.data(), static_cast<size_t>(n)).ends_with(step.bytes)) return;
                // Readable stays true while bytes wait: look again after a slice.
                pollfd entry{fd, POLLRDHUP, 0};
                // The result is ignored, as this poll serves as the pause between two looks.
                poll(&entry, 1, kSliceMs);
            }
            return;
        }
        case Kind::Dribble:
            dribble_ = true;
            dribbleGapMs_ = step.value;
            break;
        case Kind::Slow:
            slowMs_ = step.value;
            break;
        case Kind::Limit:
            sendLimit_ = step.value;
            break;
        }
    }
    // A script that runs out of steps does not close at once: the connection stays open until the
    // client closes, the server stops or the drain limit passes.
    Drain(fd, index);
}

bool ScriptedServer::AcceptTls(int fd, size_t index, const ServerScript::Step& step) {
    {
        std::lock_guard lock(mutex_);
        // Everything received so far came in plain text. This length is where PlainTranscript
        // cuts.
        connections_[index].plainSize = static_cast<long>(connections_[index].received.size());
    }
    // One context while the files stay the same, so that its session
    // tickets let a client resume on a later connection.
    const std::string files = step.bytes + "\n" + step.extra;
    if (!tlsContext_ || files != tlsFiles_) {
        SSL_CTX_free(tlsContext_);
        tlsFiles_ = files;
        tlsContext_ = SSL_CTX_new(TLS_server_method());
        if (!tlsContext_ || SSL_CTX_use_certificate_chain_file(tlsContext_, step.bytes.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tlsContext_, step.extra.c_str(), SSL_FILETYPE_PEM) != 1) {
            ADD_FAILURE() << "the scripted server cannot use " << step.bytes << " and " << step.extra;
            SSL_CTX_free(tlsContext_);
            tlsContext_ = nullptr;
            return false;
        }
    }
    // Without these limits a client that stalls inside a handshake or record would hold the
    // thread, and with it the destructor's join.
    const timeval limit{kTlsIoLimitSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    tls_ = SSL_new(tlsContext_);
    SSL_set_fd(tls_, fd);
    const bool established = SSL_accept(tls_) == 1;
    ERR_clear_error();
    {
        std::lock_guard lock(mutex_);
        // Recorded for a failed handshake too, so a test can still see which server name the
        // client asked for. A client that sent no name leaves an empty string.
        connections_[index].tlsEstablished = established;
        const char* name = SSL_get_servername(tls_, TLSEXT_NAMETYPE_host_name);
        connections_[index].tlsServerName = name ? name : "";
        connections_[index].tlsResumed = established && SSL_session_reused(tls_) == 1;
    }
    return established;
}

void ScriptedServer::EndTls() {
    SSL_free(tls_);
    // The null pointer is what makes ReadSome and SendAll treat the next connection as plain.
    tls_ = nullptr;
}

// Transcript takes the lock itself, so it is called before locking here. If the client sent "EHLO
// x" and "STARTTLS", each with CR LF, before the handshake, plainSize is 8 + 10 = 18 and the
// result is those 18 bytes. A negative plainSize means no TLS step was reached, and the whole
// transcript is returned.
std::string ScriptedServer::PlainTranscript(int connection) {
    const std::string all = Transcript(connection);
    std::lock_guard lock(mutex_);
    const long plain = connections_[static_cast<size_t>(connection)].plainSize;
    return plain < 0 ? all : all.substr(0, static_cast<size_t>(plain));
}

// Like the three queries after it, waits for the connection's end first, since the record may
// change until then. A connection that was never accepted gives false, or an empty name, instead
// of an error.
bool ScriptedServer::TlsEstablished(int connection) {
    WaitFinished(connection);
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(connection) < connections_.size() &&
           connections_[static_cast<size_t>(connection)].tlsEstablished;
}

std::string ScriptedServer::TlsServerName(int connection) {
    WaitFinished(connection);
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(connection) < connections_.size()
               ? connections_[static_cast<size_t>(connection)].tlsServerName
               : std::string();
}

bool ScriptedServer::TlsResumed(int connection) {
    WaitFinished(connection);
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(connection) < connections_.size() &&
           connections_[static_cast<size_t>(connection)].tlsResumed;
}

bool ScriptedServer::TlsClosedByAlert(int connection) {
    WaitFinished(connection);
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(connection) < connections_.size() &&
           connections_[static_cast<size_t>(connection)].tlsClosedByAlert;
}

bool ScriptedServer::WaitFinished(int connection, std::chrono::milliseconds limit) {
    const size_t index = static_cast<size_t>(connection);
    std::unique_lock lock(mutex_);
    // The size is tested first because the client may not have connected yet when the wait begins.
    return changed_.wait_for(lock, limit, [&] {
        return connections_.size() > index && connections_[index].finished;
    });
}

// Steps count from 0: step 0 has begun when stepsBegun is 1. If the script ends before reaching
// the step, the wait runs to its limit and gives false.
bool ScriptedServer::WaitForStep(int connection, size_t step, std::chrono::milliseconds limit) {
    const size_t index = static_cast<size_t>(connection);
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        return connections_.size() > index && connections_[index].stepsBegun > step;
    });
}

// Running out of time marks the test as failed but does not throw; the caller still gets the bytes
// that arrived, which helps to see where the conversation stopped.
std::string ScriptedServer::Transcript(int connection, std::chrono::milliseconds limit) {
    if (!WaitFinished(connection, limit))
        ADD_FAILURE() << "connection " << connection << " of the scripted server did not end in time";
    return TranscriptSoFar(connection);
}

std::string ScriptedServer::TranscriptSoFar(int connection) {
    std::lock_guard lock(mutex_);
    const size_t index = static_cast<size_t>(connection);
    return index < connections_.size() ? connections_[index].received : std::string();
}

// Finished connections are included, as records are added and never removed.
int ScriptedServer::Accepted() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(connections_.size());
}

// ---- unanswered listener ----------------------------------------------------

UnansweredListener::UnansweredListener() {
    listener_ = BoundSocket();
    // A backlog of 0 keeps the accept queue as short as the system allows, so a few connects fill
    // it.
    if (listen(listener_, 0) != 0) {
        close(listener_);
        throw std::runtime_error("listen failed");
    }
    port_ = BoundPort(listener_);
    // Connect until one connect stays unanswered: the accept queue is then
    // full and the listener drops every further SYN.
    const sockaddr_in address = Loopback(port_);
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Non-blocking, so that connect returns at once and the wait for an answer is bounded by
        // the poll below.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        // Kept open until the destructor, because these connections are what occupies the queue.
        fillers_.push_back(fd);
        const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (result != 0 && errno != EINPROGRESS) continue;
        if (result == 0) continue;
        // A socket that becomes writable got its answer and took a place in the queue, so another
        // is tried. One still not writable after 200 ms went unanswered: the queue is full and the
        // listener is ready for use.
        if (!WaitReady(fd, POLLOUT, 200)) return;
    }
    throw std::runtime_error("could not fill the backlog of the unanswered listener");
}

UnansweredListener::~UnansweredListener() {
    for (int fd : fillers_) close(fd);
    close(listener_);
}

// ---- refused port ------------------------------------------------------------

int RefusedPort() {
    // A socket bound but never listening holds the port for the whole run, so
    // no other test can start listening on it.
    static const int port = [] {
        // The descriptor is left open until the process ends, which keeps the port reserved. A
        // connect to a bound port that nobody listens on is refused at once. The static
        // initialiser runs once, so every call returns the same port.
        const int fd = BoundSocket();
        return BoundPort(fd);
    }();
    return port;
}

}  // namespace testsupport
