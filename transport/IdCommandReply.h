// The command and reply layer of line protocols: one numeric reply read line
// by line into a reply record (IdRFCReply), within bounds, and the check of
// its code against the codes a caller accepts.
//
// The connection (IdTCPConnection) offers these steps as its own operations
// (ExecuteCommand, AwaitReply, ReadReply, CheckReplyCode, RaiseReplyError)
// and hands them its line reading; this unit holds what they do with the
// lines. A reply's lines are trimmed and blank ones skipped; a reply of
// several lines ends at the first line that closes it (see IdRFCReply.h).
// The bounds count every line read, blank ones included, so a server that
// never ends its reply cannot make the client grow without end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transport/IdRFCReply.h"

// Reply codes as the command layer compares them (16-bit signed).
using TIdReplyCodes = std::vector<int16_t>;
// An exception class given as a value: a function that raises it with the message.
using TIdExceptionClass = std::function<void(const std::string& message)>;

template <class E>
TIdExceptionClass ExceptionClassOf() {
    return [](const std::string& message) { throw E(message); };
}

class TIdCommandReply {
public:
    // Bounds of one reply, blank lines included.
    static constexpr int kMaxReplyLines = 1000;
    static constexpr int kMaxReplyBytes = 65536;

    // The next line off the connection, its terminator removed.
    using TLineSource = std::function<std::string()>;

    // Reads one complete reply from the source and parses it into the record,
    // which keeps its content until the whole reply was read. A reply past
    // kMaxReplyLines or kMaxReplyBytes raises EIdReplyTooLong.
    static void ReadReply(const TLineSource& receiveLine, TIdRFCReply& reply);
    // True when the list is empty or holds the code.
    static bool Accepts(const TIdReplyCodes& accepted, int16_t code);
    // The reply's text lines, each followed by CR LF: the message of the
    // errors raised for the reply.
    static std::string ErrorText(const TIdRFCReply& reply);
};
