// What a failed attempt to send one entry means for the mailing, decided in
// one place from the session's typed failure (IdSMTPFailure.h): what failed,
// at which step of the dialogue, the reply code and whether the message's
// final "." may have reached the server:
//
//   what failed                     step                 final "."      fate
//   address not sendable here       before MAIL FROM     no             refused entry
//   reply 4xx (STARTTLS's too)      any                  -              try later
//   reply 5xx                       RCPT TO              no             refused entry
//   any other reply                 any                  -              stops the send
//   connection lost (closed,        greeting .. "."      not reached    try later
//   reset, a socket or TLS record
//   failure)
//   connection lost, no answer      after "."            may have       uncertain
//                                                        arrived
//   no answer in time               before "."           not reached    stops the send
//   anything else (connect, TLS     any                  -              stops the send
//   set-up, certificate, login in
//   clear, the attachment)
//
// The final "." may have arrived when it was written and the system shows
// nothing against it; bytes the server's system never acknowledged, or a
// reset from it, mean the end never reached the server's program: that is a
// connection lost before the end (TIdSMTPFailure::EndMayHaveArrived).
//
// A refused entry gets no message and the mailing goes on; an entry that
// may try later is tried again after a wait (TRetrySchedule); an uncertain
// entry may have arrived (the server had the whole message and its answer
// never came): it is never sent again automatically. A try-later before
// MAIL FROM (the connection, the greeting, EHLO, TLS, the login) concerns
// the whole server, not the entry: see ConcernsTheServer.
//
// The Polish box of a failure (SendErrorText.h) reads the same value; its
// advice agrees with the fate.
#pragma once

#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "smtp/IdSMTPFailure.h"

enum class TEntryFate { Refused, TryLater, Uncertain, StopsTheSend };

TEntryFate FateOf(const TIdSMTPFailure& failure);

// A try-later that came before the mail transaction began: the server
// defers every entry alike, so the mailing waits for the server as a whole.
bool ConcernsTheServer(const TIdSMTPFailure& failure);

// The tries of one entry (or of the server) and the waits before the second
// and later tries, in milliseconds.
struct TRetrySchedule {
    int MaxTries = 5;
    std::vector<int> WaitsMs = {60000, 120000, 240000, 480000};
    // The wait before try number `next` (2 and up); 0 when there is none.
    int WaitBefore(int next) const;
};

// The server's reply as one line ("550 User unknown"), else the error's text.
std::string FailureText(const platform::Exception& error);
