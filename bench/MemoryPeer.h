// A peer for the reader benchmarks: it sends the given bytes, at most slice
// bytes per receive, then closes; and a whole message read from such a peer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>

#include "message/IdMessage.h"
#include "message/IdMessageClient.h"
#include "transport/IdIOHandler.h"

class MemoryPeer : public TIdIOHandler {
public:
    explicit MemoryPeer(std::string_view bytes, size_t slice = std::numeric_limits<size_t>::max())
        : bytes_(bytes), slice_(slice) {
        Activate();
    }
    ~MemoryPeer() override { Deactivate(); }
    bool WaitReadable(int) override { return true; }
    int ReceiveInto(void* buffer, int length) override {
        const size_t n = std::min({bytes_.size(), static_cast<size_t>(length), slice_});
        bytes_.copy(static_cast<char*>(buffer), n);
        bytes_.remove_prefix(n);
        return static_cast<int>(n);
    }
    int SendFrom(const void*, int length) override { return length; }

private:
    std::string_view bytes_;
    size_t slice_;
};

// The header and the body of the message on the wire, read into message.
inline void ReadWholeMessage(std::string_view wire, TIdMessage& message, size_t slice = std::numeric_limits<size_t>::max()) {
    MemoryPeer peer(wire, slice);
    TIdMessageClient client;
    client.SetIOHandler(&peer);
    client.ReadMessageHeader(message);
    client.ReadMessageBody(message);
    client.SetIOHandler(nullptr);
}
