/*
 * Carries 64-bit stream reads and writes over the connection's int-sized calls, cutting each count
 * into pieces moved in order.
 */
#include "transport/IdTCPStream.h"

#include <climits>

#include "transport/IdTCPConnection.h"

namespace {

// The connection moves at most an int's worth of bytes per call.
template <class Move>
int64_t InPieces(int64_t count, Move move) {
    int64_t done = 0;
    while (done < count) {
        // The minimum is taken in 64 bits, so the cast cannot overflow: 3000000000 bytes go as
        // 2147483647, then 852516353.
        const int piece = static_cast<int>(std::min<int64_t>(count - done, INT_MAX));
        move(done, piece);
        done += piece;
    }
    // Never a partial count: the moves return nothing, so a failure can leave only as an
    // exception.
    return count < 0 ? 0 : count;
}

}  // namespace

int64_t TIdTCPStream::Read(void* buffer, int64_t count) {
    char* bytes = static_cast<char*>(buffer);
    return InPieces(count, [&](int64_t at, int piece) { connection_.ReceiveBytes(bytes + at, piece); });
}

int64_t TIdTCPStream::Write(const void* buffer, int64_t count) {
    const char* bytes = static_cast<const char*>(buffer);
    return InPieces(count, [&](int64_t at, int piece) { connection_.SendBytes(bytes + at, piece); });
}

int64_t TIdTCPStream::Seek(int64_t, platform::TSeekOrigin) { return -1; }
