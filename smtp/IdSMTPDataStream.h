// The one guard between a message's text and the SMTP data phase: every byte
// the session writes after DATA goes through it on its way to the connection.
//
// Line ends: CR LF, a lone CR and a lone LF, wherever they stand (inside a
// body line too), all leave as CR LF, so no bare CR or LF reaches a server
// that might take it for a line end of its own. Dots: a "." that starts a
// line gets a second one, so no line of the message can be the "." that ends
// the data. Text that already has CR LF line ends and no line-leading dot
// passes unchanged.
//
// Use: write the message through the stream, call EndLastLine, then send the
// "." line on the connection itself. Each write is handed on as one write
// to the destination (the connection), so guarding adds no sends.
//
// A CR at the end of one write waits for the next write to tell a CR LF from
// a lone CR; EndLastLine settles it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/TStream.h"

class TIdSMTPDataStream : public platform::TStream {
public:
    // The destination is not owned.
    explicit TIdSMTPDataStream(platform::TStream& destination) : destination_(destination) {}

    // Writing only: reads answer 0 and seeks -1.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;

    // Ends a last line that has no line end yet (and a pending CR), so that
    // the "." that follows stands on a line of its own.
    void EndLastLine();

private:
    void AppendLineEnd(std::string& out);

    platform::TStream& destination_;
    bool atLineStart_ = true;
    bool pendingCR_ = false;
};
