// A scripted TCP server on 127.0.0.1 for protocol tests.
//
// A script is a list of steps run in order on each accepted connection:
// send bytes or lines, read a line or a byte count from the client, pause,
// close, reset. Faults are steps too: a limit after which the server closes
// mid-send, sends of one byte at a time, slow sends, silence. Everything the
// client sends is recorded byte for byte, also after the script has ended
// (the server then keeps reading until the client closes), so a test compares
// the whole transcript at once:
//
//     ScriptedServer server(ServerScript().Line("220 ready").Reply("250 ok"));
//     ... connect a client to server.Port() and talk ...
//     EXPECT_EQ(server.Transcript(), "HELO x\r\n");
//
// A script may turn the connection into a TLS server session (StartTls with
// a certificate chain and key file): later steps then read and write through
// it and the transcript goes on with the decrypted bytes; PlainTranscript
// gives what the client sent before the handshake. One Send after StartTls
// is one TLS record (up to 16 KiB).
//
// Connections are accepted one after another, up to the given number; each
// runs the script given for it (or the single script for all of them). The
// server listens on a free port unless it is given one (a test of a program
// with a fixed port). Reads
// and waits are bounded, so a broken client makes a test fail, never hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;

namespace testsupport {

class ServerScript {
public:
    enum class Kind {
        Send, ReadLine, ReadBytes, ReadUntil, Pause, Close, Reset, Silence, Dribble, Slow, Limit, Tls, Endless,
        StopReading, CloseUnread
    };
    struct Step {
        Kind kind;
        std::string bytes;
        long value = 0;
        std::string extra;
    };

    // Sends the bytes as they are.
    ServerScript& Send(std::string bytes);
    // Sends the text followed by CR LF.
    ServerScript& Line(const std::string& text);
    // Reads one line of the client (up to LF), then sends the reply line.
    ServerScript& Reply(const std::string& text);
    // Reads one line of the client (up to LF).
    ServerScript& ReadLine();
    // Reads exactly count bytes of the client.
    ServerScript& ReadBytes(long count);
    // Reads until the client's bytes of this connection end with marker.
    ServerScript& ReadUntil(std::string marker);
    ServerScript& Pause(long milliseconds);
    // Orderly close: the client sees the end of the stream.
    ServerScript& Close();
    // Abortive close (SO_LINGER 0): the client sees a connection reset.
    ServerScript& Reset();
    // Says nothing more; keeps reading until the client closes.
    ServerScript& Silence();
    // Sends the text and CR LF again and again until the client goes away.
    ServerScript& Endless(const std::string& text);
    // Reads nothing more (the client's sends then fill the buffers and
    // block) and keeps the connection until the client closes it.
    ServerScript& StopReading();
    // Takes nothing more of what the client sends: once the bytes waiting
    // unread end with marker, closes with them unread, so the server's
    // system resets the connection (a server program that stopped reading
    // and went away). What it never took stays out of the transcript.
    ServerScript& CloseUnread(std::string marker);
    // From here on every byte is sent on its own, with a short gap.
    ServerScript& OneByteAtATime();
    // From here on every byte is sent on its own, this long after the one
    // before: a reply that trickles in.
    ServerScript& Trickle(long milliseconds);
    // From here on every send waits this long first.
    ServerScript& SlowReplies(long milliseconds);
    // From here on the connection is closed as soon as this many more bytes were sent.
    ServerScript& CloseAfterBytes(long count);
    // Accepts a TLS handshake with this certificate chain (PEM, the server's
    // certificate first) and key; when it fails, the connection ends.
    ServerScript& StartTls(const std::string& certificateFile, const std::string& keyFile);

    const std::vector<Step>& Steps() const { return steps_; }

private:
    ServerScript& Add(Kind kind, std::string bytes = {}, long value = 0, std::string extra = {});
    std::vector<Step> steps_;
};

// A port given to the server, for a test of a program with a fixed port.
struct FixedPort {
    int number;
};

class ScriptedServer {
public:
    explicit ScriptedServer(ServerScript script, int connections = 1);
    explicit ScriptedServer(std::vector<ServerScript> scripts);
    // Listens on this port instead of a free one.
    ScriptedServer(std::vector<ServerScript> scripts, FixedPort port);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return port_; }

    // What the client sent on the connection, once that connection has ended
    // (the script closed it or the client did). Waits at most limit; a
    // connection still open then gives what arrived so far and fails the test.
    std::string Transcript(int connection = 0,
                           std::chrono::milliseconds limit = std::chrono::seconds(10));
    // What arrived so far, without waiting.
    std::string TranscriptSoFar(int connection = 0);
    // What the client sent before a TLS handshake began (all of it when none
    // did), once the connection has ended.
    std::string PlainTranscript(int connection = 0);
    // Whether the connection's TLS handshake completed, once it has ended.
    bool TlsEstablished(int connection = 0);
    // The server name the client's TLS hello asked for ("" when none), once
    // the connection has ended.
    std::string TlsServerName(int connection = 0);
    // Whether the connection's handshake resumed a session of an earlier
    // connection (the server keeps one TLS context), once it has ended.
    bool TlsResumed(int connection = 0);
    // Whether the client ended the TLS session with its closing alert, once
    // the connection has ended.
    bool TlsClosedByAlert(int connection = 0);
    // Number of connections accepted so far.
    int Accepted();
    // Waits until the connection has ended; false when limit passed first.
    bool WaitFinished(int connection, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits until the connection's script has begun its step of this index
    // (counted from 0); false when limit passed first.
    bool WaitForStep(int connection, size_t step, std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    struct Connection {
        std::string received;
        bool finished = false;
        size_t stepsBegun = 0;
        long plainSize = -1;  // size of received when TLS began
        bool tlsEstablished = false;
        bool tlsClosedByAlert = false;
        bool tlsResumed = false;
        std::string tlsServerName;
    };
    void Serve();
    void RunScript(int fd, size_t index);
    // Reads what is available into the transcript; false when the client closed.
    bool ReadSome(int fd, size_t index, int waitMs);
    bool WaitForBytes(int fd, size_t index, size_t count);
    bool SendAll(int fd, const std::string& bytes);
    void Drain(int fd, size_t index);
    void Finish(size_t index);
    size_t ReceivedSize(size_t index);
    bool Stopping();
    // Waits, as a fault of the script, unless the server is told to stop
    // first (then false).
    bool PauseUnlessStopping(long milliseconds);
    bool AcceptTls(int fd, size_t index, const ServerScript::Step& step);
    void EndTls();

    std::vector<ServerScript> scripts_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Connection> connections_;
    bool stop_ = false;
    // Per-connection send modes set by the script.
    bool dribble_ = false;
    long dribbleGapMs_ = 0;
    long slowMs_ = 0;
    long sendLimit_ = -1;
    // The TLS session of the connection being served, once it began.
    ssl_ctx_st* tlsContext_ = nullptr;
    std::string tlsFiles_;  // the certificate and key files of tlsContext_
    ssl_st* tls_ = nullptr;
    std::thread thread_;
};

// A listening socket on 127.0.0.1 that never accepts and whose backlog is
// full, so that a connect to it never completes (the SYN goes unanswered).
class UnansweredListener {
public:
    UnansweredListener();
    ~UnansweredListener();
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A loopback port on which nothing listens: a connect to it is refused.
int RefusedPort();

}  // namespace testsupport
