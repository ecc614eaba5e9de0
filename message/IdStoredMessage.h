// Reads a message kept as text (a file, a literal fetched from a mailbox)
// with the library's message reader.
//
// The reader reads from a connection, as a message arrives after a
// retrieval command: dot-stuffed lines ending in a "." line. A
// TIdStoredMessagePeer is an I/O handler that presents the stored text that
// way, a slice at a time (line-leading dots doubled, a last line end added
// when missing, then the "." line), so nothing of it is held whole; what the
// reader sends is dropped. ReadStoredMessage runs the reader over it:
// header fields, text parts and attachments (in temporary files, deleted
// with the message when its DeleteTempFiles is set), as for any message.
#pragma once

#include <string>

#include "message/IdMessage.h"
#include "platform/TStream.h"
#include "transport/IdIOHandler.h"

class TIdStoredMessagePeer : public TIdIOHandler {
public:
    // Reads text from its current position on; the stream stays the caller's.
    explicit TIdStoredMessagePeer(platform::TStream& text);
    ~TIdStoredMessagePeer() override;

    bool WaitReadable(int) override { return true; }
    int ReceiveInto(void* buffer, int length) override;
    int SendFrom(const void*, int length) override { return length; }

private:
    // Refills ready_ from the stream; false at the end of everything.
    bool Refill();

    platform::TStream& text_;
    std::string ready_;      // bytes to hand out
    size_t readyAt_ = 0;
    bool atLineStart_ = true;
    bool ended_ = false;     // the stream is exhausted
    bool closed_ = false;    // the "." line went out
};

// Reads the whole stored message into message.
void ReadStoredMessage(platform::TStream& text, TIdMessage& message);
