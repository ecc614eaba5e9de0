// SMTP replies: the input is what a server sends; replies are read off a
// connection with ReadReply until the input ends, and each line set is also
// parsed on its own with ParseReplyLines.
//
// Property: replies are read or refused with the library's own errors.
#include "FuzzSupport.h"
#include "platform/TStrings.h"
#include "transport/IdTCPConnection.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t chunk = 1 + fuzz::TakeByte(data, size) * 8;
    const std::string_view input = fuzz::AsText(data, size);
    {
        fuzz::MemoryPeer peer(input, chunk);
        TIdTCPConnection connection;
        connection.SetIOHandler(&peer);
        fuzz::AllowingLibraryErrors([&] {
            for (int replies = 0; replies < 1000; ++replies) connection.ReadReply();
        });
        connection.SetIOHandler(nullptr);
    }
    platform::TStringList lines;
    lines.SetText(std::string(input));
    TIdRFCReply reply;
    fuzz::AllowingLibraryErrors([&] {
        reply.ParseReplyLines(lines);
        reply.DisplayName();
    });
    return 0;
}
