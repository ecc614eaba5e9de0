// Shared pieces of the fuzzing harnesses: a peer in memory that a
// connection reads the fuzzer's bytes from, the start-up every harness
// needs, and the rule for exceptions.
//
// A harness may end an input with one of the library's own errors (every
// one derives from platform::Exception): damaged input is allowed to be
// refused, clearly. Any other exception escapes the harness and libFuzzer
// reports it, as it reports a crash, a leak or undefined behaviour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "message/IdGlobal.h"
#include "platform/SysUtils.h"
#include "transport/IdIOHandler.h"

namespace fuzz {

// The program's start-up tables, a fixed time zone (dates compare exactly)
// and a folder of its own for the temporary files of attachments.
inline void InitializeLibrary() {
    static const bool done = [] {
        ::setenv("TZ", "UTC0", 1);
        InitializeIdCoderMIME();
        InitializeIdCoderUUE();
        InitializeIdCoderXXE();
        InitializeIdGlobal();
        return true;
    }();
    (void)done;
}

// Stops the run with a message: a property of the code under test did not hold.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "property violated: %s\n", what.c_str());
    std::abort();
}

inline void Check(bool holds, const std::string& what) {
    if (!holds) Fail(what);
}

// What a client sent holds no CR without LF and no LF without CR.
inline void CheckLineEnds(const std::string& sent) {
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == '\r') Check(i + 1 < sent.size() && sent[i + 1] == '\n', "a CR without LF was sent");
        if (sent[i] == '\n') Check(i > 0 && sent[i - 1] == '\r', "an LF without CR was sent");
    }
}

// Runs body; one of the library's errors ends the input quietly.
template <class Body>
void AllowingLibraryErrors(Body body) {
    try {
        body();
    } catch (const platform::Exception&) {
    }
}

// An I/O handler whose peer is the given bytes: each receive hands out at
// most chunk bytes (so lines arrive split as over a network), then 0 (the
// peer closed). What the connection sends is kept.
class MemoryPeer : public TIdIOHandler {
public:
    // active: open from the start (a connection that is read directly);
    // false for a client that opens the connection itself.
    MemoryPeer(std::string_view bytes, size_t chunk, bool active = true)
        : bytes_(bytes), chunk_(chunk == 0 ? 1 : chunk) {
        if (active) Activate();
    }
    ~MemoryPeer() override { Deactivate(); }

    bool WaitReadable(int) override { return true; }
    int ReceiveInto(void* buffer, int length) override {
        const size_t n = std::min({bytes_.size(), chunk_, static_cast<size_t>(length)});
        bytes_.copy(static_cast<char*>(buffer), n);
        bytes_.remove_prefix(n);
        return static_cast<int>(n);
    }
    int SendFrom(const void* buffer, int length) override {
        sent_.append(static_cast<const char*>(buffer), static_cast<size_t>(length));
        return length;
    }
    const std::string& Sent() const { return sent_; }

private:
    std::string_view bytes_;
    size_t chunk_;
    std::string sent_;
};

// Takes the first byte of the input as a small setting (0 when empty).
inline uint8_t TakeByte(const uint8_t*& data, size_t& size) {
    if (size == 0) return 0;
    --size;
    return *data++;
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
