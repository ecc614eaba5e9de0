// A real SMTP server for end-to-end tests: aiosmtpd run with /usr/bin/python3
// on a free port of 127.0.0.1, or on a given one (smtp_server.py beside this
// file).
//
// It offers AUTH LOGIN without TLS for one user (and requires it unless told
// otherwise), or, given a certificate and key, requires STARTTLS first and
// offers AUTH only inside TLS; it saves every message it receives into a
// fresh temporary folder, which the fixture removes again. Tests wait for the messages and
// check them with Python's email parser through RunPython:
//
//     SmtpTestServer server;                      // user "tester", password "secret"
//     ... send one message to 127.0.0.1:server.Port() ...
//     std::string raw = server.WaitForMessage(0);
//     std::string subject = RunPython(script, {server.MessagePath(0)});
//
// The server ends when the fixture is destroyed (its standard input closes).
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// The interpreter that has aiosmtpd; the first python3 on PATH may not.
inline constexpr const char* kPython = "/usr/bin/python3";

class SmtpTestServer {
public:
    struct Options {
        std::string user = "tester";
        std::string password = "secret";
        bool authRequired = true;
        // Announces SMTPUTF8 and takes addresses in UTF-8.
        bool smtpUtf8 = false;
        // When both are set: STARTTLS with this certificate chain and key
        // (PEM files), required before AUTH and before any mail command.
        std::string tlsCertificate;
        std::string tlsKey;
        // 0: a free port.
        int port = 0;
        // Faults: addresses whose RCPT TO is refused with 550; after
        // busyAfter accepted messages (-1: never) the MAIL FROM of the next
        // busyTimes transactions is answered 451; the dropAtRcpt-th RCPT TO
        // (0: none, counted over all connections) drops the connection.
        std::vector<std::string> refuse;
        int busyAfter = -1;
        int busyTimes = 0;
        int dropAtRcpt = 0;
        // After slowAfter accepted messages (-1: never) MAIL FROM is answered
        // only after slowMs milliseconds.
        int slowAfter = -1;
        int slowMs = 0;
        // Announces PIPELINING in its EHLO reply.
        bool pipelining = false;
    };

    SmtpTestServer();
    explicit SmtpTestServer(Options options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int Port() const { return port_; }
    const std::string& Folder() const { return folder_; }
    const Options& Settings() const { return options_; }

    // Path of the index-th message received (counted from 0); the file may not exist yet.
    std::string MessagePath(int index) const;
    // Path of its envelope: JSON with "mail_from", "rcpt_tos", "authenticated",
    // "tls" and "peer_port" (the client's port of the connection).
    std::string EnvelopePath(int index) const;
    // Waits until the index-th message is there and answers its bytes; fails
    // the test and answers "" when it does not arrive within limit.
    std::string WaitForMessage(int index, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Number of messages received so far.
    int MessageCount() const;

private:
    void Stop();

    Options options_;
    std::string folder_;
    pid_t pid_ = -1;
    int toChild_ = -1;
    int port_ = 0;
};

// Runs /usr/bin/python3 -c script with the arguments and answers what it
// printed on standard output. A non-zero exit raises std::runtime_error with
// its error output.
std::string RunPython(const std::string& script, const std::vector<std::string>& args = {});

// A fresh empty temporary folder (removed by the caller with RemoveFolder).
std::string MakeTempFolder();
void RemoveFolder(const std::string& path);

}  // namespace testsupport
