// The message reader over a peer in memory: the input is what a server
// sends for one message (header, body, the "." line), read with
// ReadMessageHeader and ReadMessageBody into a TIdMessage.
//
// Besides crashes and foreign exceptions, it checks that no attachment is
// larger than the input it was decoded from (every transfer encoding takes
// at least one character per byte) and that the temporary files of the
// attachments go with the message.
#include <sys/stat.h>

#include "FuzzSupport.h"
#include "message/IdMessageClient.h"

namespace {

int64_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t chunk = 1 + fuzz::TakeByte(data, size) * 16;
    const std::string_view wire = fuzz::AsText(data, size);
    std::vector<std::string> files;
    {
        TIdMessage message;
        message.SetDeleteTempFiles(true);
        fuzz::MemoryPeer peer(wire, chunk);
        TIdMessageClient client;
        client.SetIOHandler(&peer);
        fuzz::AllowingLibraryErrors([&] {
            client.ReadMessageHeader(message);
            client.ReadMessageBody(message);
        });
        for (int i = 0; i < message.Parts().Count(); ++i) {
            auto* attachment = dynamic_cast<TIdAttachment*>(message.Parts().Items(i));
            if (!attachment) continue;
            files.push_back(attachment->ContentFilePath());
            fuzz::Check(FileSize(files.back()) <= static_cast<int64_t>(size),
                        "an attachment larger than the message it came in");
        }
        client.SetIOHandler(nullptr);
    }
    for (const std::string& path : files) fuzz::Check(FileSize(path) < 0, "a temporary file outlived its message");
    return 0;
}
