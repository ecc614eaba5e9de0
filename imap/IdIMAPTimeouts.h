// How long each step of the IMAP client's dialogue may last, and the error
// that tells which step ran out of time.
//
// A step's limit bounds the whole step (a command and its whole answer,
// however slowly the server's bytes come); a limit of 0 leaves the step to
// the connection's own ReadTimeout, which then bounds the whole step the same
// way. Fetch bounds each fetch command: a batch of headers, or one whole
// message. Recommended() gives one minute for the connect and five for every
// other step.
#pragma once

#include "transport/IdException.h"

struct TIdIMAPTimeouts {
    int Connect = 0;
    int Greeting = 0;
    int Command = 0;
    int Fetch = 0;

    static TIdIMAPTimeouts Recommended();
};

// A step that did not end in time: says which and how long was waited ("The
// server did not answer within 5 minutes (waiting for the answer to LOGIN).").
class EIdIMAPTimeout : public EIdReadTimeout {
public:
    using EIdReadTimeout::EIdReadTimeout;
};
