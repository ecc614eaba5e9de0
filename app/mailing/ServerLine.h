// The server line of konto.txt: where the account's mail server is reached.
//
// Forms, blanks around the value ignored:
//     smtp.example.com            the submission port, 587
//     smtp.example.com:465        the port given
//     192.0.2.7:2525              an IPv4 address with a port
//     [2001:db8::7]:587, 2001:db8::7    an IPv6 address, bracketed when a port follows
// Port 465 is submission over TLS from the first byte (implicit TLS,
// RFC 8314); every other port begins in plain text and turns to TLS when the
// server offers STARTTLS.
#pragma once

#include <string>

#include "platform/SysUtils.h"

// The port for mail submission, and the one that speaks TLS from the start.
constexpr int kSubmissionPort = 587;
constexpr int kImplicitTLSPort = 465;

// A server line that names no usable server; the text says what to write.
class EServerLineError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

struct TServerAddress {
    std::string Host;
    int Port = kSubmissionPort;
    bool ImplicitTLS = false;
    bool PortGiven = false;  // the line named the port
};

// Raises EServerLineError for an empty line, a blank inside the name, an
// unclosed "[", or a port that is not a number from 1 to 65535.
TServerAddress ParseServerLine(const std::string& text);
