// How long each step of the SMTP session's dialogue may last, and the error
// that tells which step ran out of time.
//
// A step's limit bounds the whole step, however slowly the server's bytes
// come; DataBlock bounds each write of the message after DATA (a block of
// up to 64 KiB), so a long message is not cut by a fixed total. A limit of
// 0 leaves the step to the connection's own ReadTimeout (the default of
// every field), which then bounds the whole step the same way. Recommended() gives the waits a mail client
// should allow a server (RFC 5321, 4.5.3.2): five minutes for the greeting
// and for MAIL and RCPT, two for DATA, three for each block of the message
// to be taken, ten for the answer to the final "."; the other commands (EHLO,
// STARTTLS and the TLS handshake, AUTH, RSET) get five minutes, and the
// connect one minute.
#pragma once

#include <string>

#include "transport/IdDuration.h"
#include "transport/IdException.h"

struct TIdSMTPTimeouts {
    int Connect = 0;
    int Greeting = 0;
    int Command = 0;
    int Mail = 0;
    int Rcpt = 0;
    int Data = 0;
    int DataBlock = 0;
    int DataEnd = 0;

    static TIdSMTPTimeouts Recommended();
};

// A step of the dialogue that did not end in time: says which and how long
// was waited ("The server did not answer within 5 minutes (waiting for the
// greeting).").
class EIdSMTPTimeout : public EIdReadTimeout {
public:
    using EIdReadTimeout::EIdReadTimeout;
};

