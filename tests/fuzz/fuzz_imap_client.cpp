// The IMAP client against a server whose every byte is the fuzzer's: the
// whole dialogue of the mailbox scan, as far as the server lets it go: the
// greeting, CAPABILITY, the login (AUTHENTICATE PLAIN or LOGIN, by what the
// server announces), EXAMINE, UID SEARCH SINCE, the headers of what the
// search found, one whole message into a stream, LOGOUT. A server that
// announces STARTTLS gets the command, but the handshake cannot run over a
// peer in memory: the session ends there with the library's TLS error.
//
// Settings: the first byte of the input sets the size of the pieces the
// server's bytes arrive in; the lowest bit of the second makes the password
// non-ASCII, so that LOGIN sends it as a literal after a continuation.
//
// Properties: a session ends, with success or one of the library's own
// errors, for any server; no line the client sends holds a bare CR or LF;
// every line it sends belongs to the read-only dialogue (no SELECT, STORE,
// COPY, MOVE, EXPUNGE, DELETE or any other command; fetches only with
// BODY.PEEK; tags in order); no header handed on is longer than the header
// limit and the fetched message is no longer than the literal limit (or the
// line limit, for a message sent as a quoted string): the limits are set
// small here so that the fuzzer meets them with short inputs.
#include <chrono>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "imap/IdIMAP.h"
#include "platform/TStream.h"

namespace {

constexpr uint64_t kLiteralLimit = 4096;
constexpr size_t kHeaderLimit = 256;
// Lines longer than this arrive in pieces: short, so that small inputs
// reach the paths of long lines.
constexpr int kLineLimit = 1024;
const std::string kUser = "nadawca@example.pl";
const std::string kAsciiPassword = "sekret \"1\"";
const std::string kOtherPassword = "zażółć gęślą";

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The command lines of the read-only dialogue; a server's continuation is
// answered only with the PLAIN response or the password literal.
void CheckCommands(const std::string& sent, const std::vector<std::string>& continuations) {
    static const std::vector<std::string> allowed = {
        "CAPABILITY", "STARTTLS", "AUTHENTICATE PLAIN", "LOGIN ", "EXAMINE \"INBOX\"", "UID SEARCH SINCE ",
        "UID FETCH ", "LOGOUT"};
    int tags = 0;
    size_t start = 0;
    while (start < sent.size()) {
        size_t end = sent.find("\r\n", start);
        if (end == std::string::npos) end = sent.size();
        const std::string line = sent.substr(start, end - start);
        start = end + 2;
        bool continuation = false;
        for (const std::string& c : continuations) continuation = continuation || line == c;
        if (continuation) continue;
        const std::string tag = "A" + std::to_string(++tags) + " ";
        fuzz::Check(StartsWith(line, tag), "a line that is no command of the dialogue was sent: " + line);
        const std::string command = line.substr(tag.size());
        bool known = false;
        for (const std::string& a : allowed) known = known || StartsWith(command, a);
        fuzz::Check(known, "a command outside the read-only dialogue was sent: " + line);
        if (StartsWith(command, "UID FETCH ")) {
            fuzz::Check(command.find(" (UID BODY.PEEK[HEADER])") != std::string::npos ||
                            command.find(" (UID BODY.PEEK[])") != std::string::npos,
                        "a fetch that may change the message's flags was sent: " + line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t chunk = 1 + fuzz::TakeByte(data, size) * 8;
    const uint8_t settings = fuzz::TakeByte(data, size);
    const std::string password = (settings & 1) ? kOtherPassword : kAsciiPassword;
    fuzz::MemoryPeer server(fuzz::AsText(data, size), chunk, false);
    {
        TIdIMAP client;
        client.SetIOHandler(&server);
        client.SetHost("imap.example.pl");
        client.SetUsername(kUser);
        client.SetPassword(password);
        client.SetMaxLiteralSize(kLiteralLimit);
        client.SetMaxHeaderBytes(kHeaderLimit);
        client.SetMaxLineLength(kLineLimit);
        fuzz::AllowingLibraryErrors([&] {
            client.OpenConnection();
            client.LogIn();
            client.Examine("INBOX");
            const std::vector<uint64_t> uids = client.SearchSince(std::chrono::year{2026} / 12 / 17);
            uint64_t report = uids.empty() ? 1 : uids.front();
            bool first = true;
            client.FetchHeaders(uids, [&](uint64_t uid, const std::string& header) {
                fuzz::Check(header.size() <= kHeaderLimit, "a header longer than its limit was handed on");
                if (first) report = uid;
                first = false;
            });
            platform::TStringStream message;
            client.FetchMessage(report, message);
            fuzz::Check(message.Size() <= static_cast<int64_t>(std::max<uint64_t>(kLiteralLimit, kLineLimit)),
                        "a message longer than the literal limit was taken");
            client.Logout();
            fuzz::Check(!client.IsConnected(), "the connection stayed open after LOGOUT");
        });
        fuzz::AllowingLibraryErrors([&] { client.CloseConnection(); });
        client.SetIOHandler(nullptr);
    }
    const std::string& sent = server.Sent();
    fuzz::CheckLineEnds(sent);
    // base64 of NUL user NUL password: the PLAIN response.
    const std::string plain = TIdEncoder::EncodeTextOnce<TIdEncoderMIME>(std::string(1, '\0') + kUser + '\0' + password);
    CheckCommands(sent, {plain, password});
    return 0;
}
