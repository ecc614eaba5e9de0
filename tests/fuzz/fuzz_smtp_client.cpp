// The SMTP client against a server whose every byte is the fuzzer's: the
// client opens the session (greeting, EHLO, STARTTLS when announced), sends
// one message with AUTH LOGIN and closes.
//
// Properties: a session ends, with success or one of the library's own
// errors, for any server; no command line the client sends holds a bare CR
// or LF, whatever the server said.
#include "FuzzSupport.h"
#include "smtp/IdSMTP.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t chunk = 1 + fuzz::TakeByte(data, size) * 8;
    fuzz::MemoryPeer server(fuzz::AsText(data, size), chunk, false);
    {
        TIdMessage message;
        message.From().SetText("Nadawca <nadawca@example.pl>");
        message.Recipients().SetAddressesText("odbiorca@example.pl");
        message.SetSubject("Temat");
        message.Body().Add("Treść");
        message.Body().Add(".");

        TIdSMTP client;
        client.SetIOHandler(&server);
        client.SetHost("mail.example.pl");
        client.SetAuthenticationType(atLogin);
        client.SetUsername("user");
        client.SetPassword("secret");
        fuzz::AllowingLibraryErrors([&] {
            client.OpenConnection();
            client.DeliverMessage(message);
        });
        fuzz::AllowingLibraryErrors([&] { client.CloseConnection(); });
        client.SetIOHandler(nullptr);
    }
    fuzz::CheckLineEnds(server.Sent());
    return 0;
}
