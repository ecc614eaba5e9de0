// What a failed attempt to send one entry means for the bulk send:
//
// - the server refused the entry's address for good (5xx to RCPT TO), or
//   the address cannot be sent to this server at all (not ASCII to a server
//   without SMTPUTF8): the entry gets no message and the send goes on with
//   the next one;
// - the server asks to try later (a 4xx reply at any step: 421, 450, 451,
//   452, ...) or the connection was lost before the message was accepted:
//   the entry is tried again after a wait;
// - anything else concerns every entry (the login or the sender refused,
//   TLS or certificate failures, no such host, connection refused, a server
//   that does not answer in time, an attachment that cannot be read): the
//   send stops with that error.
#pragma once

#include <string>

#include "platform/SysUtils.h"
#include "smtp/IdSMTP.h"

enum class TSendFailure { RefusedEntry, TryLater, StopsTheSend };

// The failure raised while the session was at the given step.
TSendFailure ClassifySendFailure(const platform::Exception& error, TIdSMTPStep step);

// The server's reply as one line ("550 User unknown"), else the error's text.
std::string FailureText(const platform::Exception& error);
