// A byte stream over a connection, for code that writes to or reads from a
// stream (the message writer hands one to the part encoders): reading n bytes
// receives exactly n bytes, writing n bytes sends them at once. The stream has
// no position or size: every seek answers -1. The connection is not owned.
#pragma once

#include "platform/TStream.h"

class TIdTCPConnection;

class TIdTCPStream : public platform::TStream {
public:
    explicit TIdTCPStream(TIdTCPConnection& connection) : connection_(connection) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;

    TIdTCPConnection& Connection() const { return connection_; }

private:
    TIdTCPConnection& connection_;
};
