/*
 * Presents stored text to the message reader as if it arrived over a connection. ReadStoredMessage
 * attaches a peer to a TIdMessageClient for one message; ReceiveInto hands out ready_ and calls
 * Refill once that is used up. Refill goes through stream slices, then the closing "." line, then
 * the end.
 */
#include "message/IdStoredMessage.h"

#include <algorithm>

#include "message/IdMessageClient.h"

using namespace platform;

namespace {

constexpr int64_t kSlice = 65536;

}  // namespace

TIdStoredMessagePeer::TIdStoredMessagePeer(TStream& text) : text_(text) { Activate(); }

TIdStoredMessagePeer::~TIdStoredMessagePeer() { Deactivate(); }

bool TIdStoredMessagePeer::Refill() {
    ready_.clear();
    readyAt_ = 0;
    if (closed_) return false;
    if (!ended_) {
        std::string slice(static_cast<size_t>(kSlice), '\0');
        const int64_t count = text_.Read(slice.data(), kSlice);
        if (count > 0) {
            for (int64_t i = 0; i < count; ++i) {
                const char c = slice[static_cast<size_t>(i)];
                // atLineStart_ outlives the slice, so a dot that opens a slice is doubled only
                // when the previous slice ended in a line feed.
                if (atLineStart_ && c == '.') ready_ += '.';
                ready_ += c;
                atLineStart_ = c == '\n';
            }
            return true;
        }
        ended_ = true;
    }
    // Empty text leaves atLineStart_ true, so the reader then gets just the "." line.
    if (!atLineStart_) ready_ += "\r\n";
    ready_ += ".\r\n";
    closed_ = true;
    return true;
}

int TIdStoredMessagePeer::ReceiveInto(void* buffer, int length) {
    if (readyAt_ >= ready_.size() && !Refill()) return 0;
    const size_t count = std::min(ready_.size() - readyAt_, static_cast<size_t>(std::max(length, 0)));
    std::copy_n(ready_.data() + readyAt_, count, static_cast<char*>(buffer));
    readyAt_ += count;
    return static_cast<int>(count);
}

void ReadStoredMessage(TStream& text, TIdMessage& message) {
    TIdStoredMessagePeer peer(text);
    TIdMessageClient reader;
    reader.SetIOHandler(&peer);
    try {
        // A message that is only a header ends at the "." line.
        if (reader.ReadMessageHeader(message) != ".") reader.ReadMessageBody(message);
    } catch (...) {
        reader.SetIOHandler(nullptr);
        throw;
    }
    reader.SetIOHandler(nullptr);
}
