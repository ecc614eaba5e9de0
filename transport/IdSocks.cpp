/*
 * Builds and reads the byte exchanges that ask a SOCKS proxy to open a connection to a target
 * host. NegotiateProxy picks the SOCKS 4 or SOCKS 5 exchange by version_, and both send through
 * SendAll and read through ReceiveOrNoResponse, on the handler in ioHandler_. Success is a plain
 * return, with the proxy's answer read to its last byte so that the next byte on the socket
 * belongs to the target. A refusal, a short answer or a socket failure leaves as an exception. The
 * handler must be set and SharedStack must exist before a negotiation starts.
 */
#include "transport/IdSocks.h"

#include <cstdint>

#include "transport/IdException.h"
#include "transport/IdIOHandler.h"
#include "transport/IdResourceStrings.h"
#include "transport/IdStack.h"

using namespace platform;

namespace {

// Protocol constants, SOCKS 4 / 4A:
//   request  VN(4) CD(1) DSTPORT(2) DSTIP(4) USERID... 0 [HOST... 0]
//   reply    VN CD DSTPORT(2) DSTIP(4)      -- only CD is read
constexpr char kSocks4Version = 4;
constexpr char kConnectCommand = 1;
constexpr int kSocks4ReplySize = 8;
constexpr uint8_t kSocks4Granted = 90;
constexpr uint8_t kSocks4Rejected = 91;
constexpr uint8_t kSocks4NoServer = 92;
constexpr uint8_t kSocks4IdentMismatch = 93;
// The explicit length is needed: built from the literal alone, the string would stop at the first
// zero byte and come out empty.
const std::string kSocks4AAddress("\0\0\0\1", 4);  // 0.0.0.1: "the proxy resolves the name"

// SOCKS 5:
//   greeting VER(5) NMETHODS(1) METHOD        -> VER METHOD
//   login    VER(1) ULEN USER PLEN PASS       -> VER STATUS
//   request  VER(5) CMD(1) RSV(0) ATYP(3) LEN HOST DSTPORT(2)
//   reply    VER REP RSV ATYP BND.ADDR BND.PORT(2)
constexpr char kSocks5Version = 5;
constexpr char kLoginVersion = 1;
constexpr uint8_t kMethodNone = 0;
constexpr uint8_t kMethodLogin = 2;
constexpr char kReserved = 0;
constexpr uint8_t kAddressIPv4 = 1;
constexpr uint8_t kAddressName = 3;
constexpr uint8_t kAddressIPv6 = 4;
constexpr int kReplyHeadSize = 5;  // VER REP RSV ATYP and the first byte of BND.ADDR
constexpr int kPortSize = 2;
// The head already holds one address byte, so an IPv4 answer has 3 + 2 = 5 bytes left and an IPv6
// answer 15 + 2 = 17.
constexpr int kIPv4Rest = 4 - 1 + kPortSize;
constexpr int kIPv6Rest = 16 - 1 + kPortSize;
constexpr size_t kMaxFieldLength = 255;

// Goes through uint8_t because plain char may be signed: a length byte of 200 would otherwise read
// as -56.
uint8_t Byte(const std::string& bytes, size_t index) { return static_cast<uint8_t>(bytes[index]); }

// A field sent with a one-byte length (or in a request of fixed-size parts)
// must fit it; sending a wrong length would garble the whole exchange.
void CheckFieldLength(const std::string& value, const char* field) {
    // 255 is the largest value one byte holds; a length of 256 would be sent as 0.
    if (value.size() > kMaxFieldLength) throw EIdSocksError(Format(RSSocksFieldTooLong, field));
}

// Called once the reply code is known not to be kSocks4Granted; a code outside 91 to 93 becomes
// EIdSocksUnknownError.
[[noreturn]] void RaiseSocks4Reply(uint8_t code) {
    switch (code) {
    case kSocks4Rejected: throw EIdSocksRequestFailed(RSSocksRequestFailed);
    case kSocks4NoServer: throw EIdSocksRequestServerFailed(RSSocksRequestServerFailed);
    case kSocks4IdentMismatch: throw EIdSocksRequestIdentFailed(RSSocksRequestIdentFailed);
    default: throw EIdSocksUnknownError(RSSocksUnknownError);
    }
}

// The caller has already ruled out 0, the success code, so what reaches the default here is 9 and
// above.
[[noreturn]] void RaiseSocks5Reply(uint8_t code) {
    switch (code) {
    case 1: throw EIdSocksServerGeneralError(RSSocksServerGeneralError);
    case 2: throw EIdSocksServerPermissionError(RSSocksServerPermissionError);
    case 3: throw EIdSocksServerNetUnreachableError(RSSocksServerNetUnreachableError);
    case 4: throw EIdSocksServerHostUnreachableError(RSSocksServerHostUnreachableError);
    case 5: throw EIdSocksServerConnectionRefusedError(RSSocksServerConnectionRefusedError);
    case 6: throw EIdSocksServerTTLExpiredError(RSSocksServerTTLExpiredError);
    case 7: throw EIdSocksServerCommandError(RSSocksServerCommandError);
    case 8: throw EIdSocksServerAddressError(RSSocksServerAddressError);
    default: throw EIdSocksUnknownError(RSSocksUnknownError);
    }
}

}  // namespace

TIdSocksInfo::TIdSocksInfo(TComponent* owner) : TIdComponent(owner) {}

// Copies the settings but not ioHandler_, so the destination goes on talking through its own
// handler. A destination of another class is left to the base class.
bool TIdSocksInfo::AssignTo(TPersistent& dest) const {
    auto* other = dynamic_cast<TIdSocksInfo*>(&dest);
    if (!other) return TIdComponent::AssignTo(dest);
    other->authentication_ = authentication_;
    other->host_ = host_;
    other->password_ = password_;
    other->port_ = port_;
    other->username_ = username_;
    other->version_ = version_;
    return true;
}

// With svNoSocks it returns without touching ioHandler_, which may then be null; the other
// versions dereference it.
void TIdSocksInfo::NegotiateProxy(const std::string& host, int port) {
    switch (version_) {
    case svSocks4:
    case svSocks4A: NegotiateSocks4(host, port); break;
    case svSocks5: NegotiateSocks5(host, port); break;
    case svNoSocks: break;
    }
}

// The value is in network order already, so its bytes are copied as they lie in memory: port 8080
// (0x1F90) gives 1F 90.
std::string TIdSocksInfo::PortBytes(int port) {
    const uint16_t network = SharedStack->HostToNet16(static_cast<uint16_t>(port));
    return std::string(reinterpret_cast<const char*>(&network), kPortSize);
}

// One send may take only part of the bytes, so the loop goes on from the first unsent one. A
// result of -1 raises in CheckSocketResult; 0 has to raise here, or the loop would never advance.
void TIdSocksInfo::SendAll(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = ioHandler_->SendFrom(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        SharedStack->CheckSocketResult(n);
        if (n == 0) throw EIdSocksServerRespondError(RSSocksServerRespondError);
        sent += static_cast<size_t>(n);
    }
}

// Asks for no more than the bytes still missing, so data following the answer stays in the socket
// for the caller. After false, bytes holds what arrived, padded with zeros.
bool TIdSocksInfo::ReceiveExact(std::string& bytes, int count) {
    bytes.assign(static_cast<size_t>(count), '\0');
    int got = 0;
    while (got < count) {
        // The handler's read time-out applies to each wait, not to the answer as a whole; a proxy
        // sending single bytes starts it anew each time.
        if (!ioHandler_->WaitReadable(ioHandler_->ReadTimeout())) throw EIdReadTimeout(RSReadTimeout);
        const int n = ioHandler_->ReceiveInto(bytes.data() + got, count - got);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

void TIdSocksInfo::ReceiveOrNoResponse(std::string& bytes, int count) {
    if (!ReceiveExact(bytes, count)) throw EIdSocksServerRespondError(RSSocksServerRespondError);
}

// For SOCKS 4A with user "bob" and host "example.com" the request is 8 fixed bytes, 3 + 1 for the
// user and 11 + 1 for the host, 24 in all.
void TIdSocksInfo::NegotiateSocks4(const std::string& host, int port) {
    CheckFieldLength(username_, "user name");
    std::string request;
    request += kSocks4Version;
    request += kConnectCommand;
    request += PortBytes(port);
    // Plain SOCKS 4 carries only an IPv4 address, so the name is resolved on this side and a
    // failed lookup raises before anything is sent.
    if (version_ == svSocks4) {
        const auto address = SharedStack->TextToAddress(SharedStack->LookupHost(host));
        request.append(reinterpret_cast<const char*>(&address), sizeof address);
    } else {
        CheckFieldLength(host, "host name");
        request += kSocks4AAddress;
    }
    request += username_;
    // The zero ends the user name and is sent even when the name is empty, since the proxy finds
    // the end of the field by it.
    request += '\0';
    if (version_ == svSocks4A) {
        request += host;
        request += '\0';
    }
    SendAll(request);

    std::string reply;
    ReceiveOrNoResponse(reply, kSocks4ReplySize);
    if (Byte(reply, 1) != kSocks4Granted) RaiseSocks4Reply(Byte(reply, 1));
}

void TIdSocksInfo::NegotiateSocks5(const std::string& host, int port) {
    const bool login = authentication_ == saUsernamePassword;
    // The credentials are checked only when they will be sent; an overlong password does no harm
    // without a login.
    if (login) {
        CheckFieldLength(username_, "user name");
        CheckFieldLength(password_, "password");
    }
    CheckFieldLength(host, "host name");

    // 1. Method selection.
    const uint8_t method = login ? kMethodLogin : kMethodNone;
    // Offers exactly one method, so an answer naming another, or the 255 that means none is
    // acceptable, fails the comparison below.
    SendAll(std::string{kSocks5Version, 1, static_cast<char>(method)});
    std::string answer;
    ReceiveOrNoResponse(answer, 2);
    if (Byte(answer, 1) != method) throw EIdSocksAuthMethodError(RSSocksAuthMethodError);

    // 2. User name and password.
    if (login) {
        // Both lengths were checked above, so the casts to one byte lose nothing. User "bob" with
        // a four-letter password makes 1 + 1 + 3 + 1 + 4 = 10 bytes.
        std::string credentials;
        credentials += kLoginVersion;
        credentials += static_cast<char>(username_.size());
        credentials += username_;
        credentials += static_cast<char>(password_.size());
        credentials += password_;
        SendAll(credentials);
        ReceiveOrNoResponse(answer, 2);
        if (Byte(answer, 1) != 0) throw EIdSocksAuthError(RSSocksAuthError);
    }

    // 3. Connect request, the target always sent as a name.
    std::string request{kSocks5Version, kConnectCommand, kReserved, static_cast<char>(kAddressName)};
    request += static_cast<char>(host.size());
    request += host;
    request += PortBytes(port);
    SendAll(request);

    // 4.-5. The reply's head decides.
    std::string reply;
    ReceiveOrNoResponse(reply, kReplyHeadSize);
    // Tested before the address type is looked at, so a refusal is reported by its own code
    // whatever the rest of the reply holds.
    if (Byte(reply, 1) != 0) RaiseSocks5Reply(Byte(reply, 1));

    // 6. Skip the bound address and port; then the socket carries the target's data.
    int rest = 0;
    switch (Byte(reply, 3)) {
    case kAddressIPv4: rest = kIPv4Rest; break;
    // For a name the fifth head byte is its length, not part of the text: a 9-byte name leaves 9 +
    // 2 = 11 bytes.
    case kAddressName: rest = Byte(reply, 4) + kPortSize; break;
    case kAddressIPv6: rest = kIPv6Rest; break;
    default: throw EIdSocksUnknownError(Format(RSSocksUnknownAddressType, Byte(reply, 3)));
    }
    // answer serves only as a place to put the bytes; left unread, they would reach the caller as
    // the first data from the target.
    ReceiveOrNoResponse(answer, rest);
}
