// What a failed attempt to send one entry means for the mailing, decided in
// one place from what failed, at which step of the dialogue, the reply code
// and whether the message's final "." had already gone out:
//
//   what failed                     step                 final "."  fate
//   address not sendable here       before MAIL FROM     no         refused entry
//   reply 4xx (STARTTLS's too)      any                  -          try later
//   reply 5xx                       RCPT TO              no         refused entry
//   reply 5xx                       any other            -          stops the send
//   connection lost                 greeting .. "."      no         try later
//   connection lost, no answer      after "."            yes        uncertain
//   no answer in time               before "."           no         stops the send
//   anything else (connect, TLS,    any                  -          stops the send
//   certificate, login in clear)
//
// A refused entry gets no message and the mailing goes on; an entry that
// may try later is tried again after a wait (TRetrySchedule); an uncertain
// entry may have arrived (the server had the whole message and its answer
// never came): it is never sent again automatically. A try-later before
// MAIL FROM (the connection, the greeting, EHLO, TLS, the login) concerns
// the whole server, not the entry: see ConcernsTheServer.
#pragma once

#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "smtp/IdSMTP.h"

enum class TEntryFate { Refused, TryLater, Uncertain, StopsTheSend };

// What a failed attempt was, as the policy reads it.
enum class TAttemptKind { NotSendable, Reply, LostConnection, NoAnswer, Other };

struct TAttemptFailure {
    TAttemptKind Kind = TAttemptKind::Other;
    TIdSMTPStep Step = ssNone;
    int ReplyCode = 0;  // of a Reply failure
    bool EndOfDataSent = false;
};

// Reads the error raised while the session was at the step.
TAttemptFailure ReadAttemptFailure(const platform::Exception& error, TIdSMTPStep step, bool endOfDataSent);

TEntryFate FateOf(const TAttemptFailure& failure);

// A try-later that came before the mail transaction began: the server
// defers every entry alike, so the mailing waits for the server as a whole.
bool ConcernsTheServer(const TAttemptFailure& failure);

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
