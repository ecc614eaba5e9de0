// A real IMAP server for end-to-end tests: Debian's Dovecot, started by the
// test on two free ports of 127.0.0.1 (one for plain connections with
// STARTTLS, one for implicit TLS), with a certificate from the test
// authority and one user, "tester" with password "secret", whose INBOX is a
// Maildir of the given messages. The test opens the listening sockets
// itself and hands them to the server at its start, so they accept from the
// first moment; the constructor returns once the server says it is ready.
//
//     DovecotTestServer server(certificates.Server(), {{reportText, arrived}, {ordinaryText, arrived}});
//     ... connect an IMAP client to 127.0.0.1:server.Port() ...
//
// Each message is one file of the Maildir, unread and unflagged, whose time
// is its arrival (the date SEARCH SINCE compares). Run by an ordinary user,
// every process of the server is that user's; run as root (as CI is), the
// server's login and mail processes take the unprivileged users Dovecot's
// package made ("dovenull", "dovecot") and "nobody", since they refuse to
// run as root. The server and its folder go when the fixture is destroyed.
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/TestCertificates.h"

namespace testsupport {

class DovecotTestServer {
public:
    struct Message {
        std::string text;
        std::time_t arrived;
    };

    DovecotTestServer(const TestCertificates::Pair& tls, const std::vector<Message>& inbox);
    ~DovecotTestServer();
    DovecotTestServer(const DovecotTestServer&) = delete;
    DovecotTestServer& operator=(const DovecotTestServer&) = delete;

    // Plain connections that may ask for STARTTLS.
    int Port() const { return port_; }
    // TLS from the first byte.
    int TlsPort() const { return tlsPort_; }
    // The names of the INBOX's message files (their flags are in the name).
    std::vector<std::string> MessageFiles() const;

private:
    void WriteConfiguration(const TestCertificates::Pair& tls);
    void WaitUntilReady();
    void Stop();

    std::string folder_;
    std::string maildir_;
    int port_ = 0;
    int tlsPort_ = 0;
    pid_t pid_ = -1;
    int listeners_[2] = {-1, -1};  // plain, TLS: handed to the server at its start
    int notify_ = -1;              // where the server says it is ready
};

}  // namespace testsupport
