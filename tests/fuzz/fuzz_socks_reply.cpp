// SOCKS negotiation against a proxy whose every byte is the fuzzer's: the
// first byte chooses the version (4, 4A, 5 without or with a login).
//
// Property: the negotiation succeeds or ends with the library's own error.
#include "FuzzSupport.h"
#include "transport/IdSocks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t setting = fuzz::TakeByte(data, size);
    fuzz::MemoryPeer proxy(fuzz::AsText(data, size), 1 + (setting >> 2));
    TIdSocksInfo socks;
    static constexpr TSocksVersion kVersions[] = {svSocks4, svSocks4A, svSocks5, svSocks5};
    socks.SetVersion(kVersions[setting & 3]);
    if ((setting & 3) == 3) {
        socks.SetAuthentication(saUsernamePassword);
        socks.SetUsername("user");
        socks.SetPassword("secret");
    }
    socks.SetIOHandler(&proxy);
    // SOCKS 4 sends the address, so the host must be one without a lookup.
    const std::string host = socks.Version() == svSocks4 ? "127.0.0.1" : "mail.example.pl";
    fuzz::AllowingLibraryErrors([&] { socks.NegotiateProxy(host, 587); });
    socks.SetIOHandler(nullptr);
    return 0;
}
