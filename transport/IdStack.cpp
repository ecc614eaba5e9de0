/*
 * Holds the parts of the socket stack that need no particular socket library: turning failed
 * results into exceptions, choosing between a literal address and a name lookup, and reading
 * address texts. The instance methods reach the system through virtual calls such as OsLastError,
 * SockCreate and HostByName, which a derived class supplies. The address readers are static and
 * work on the text alone. ParseDotted is the base of the IPv4 side: LookupHost and
 * IsLoopbackAddress both judge a text by its result.
 */
#include "transport/IdStack.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

TIdStack* SharedStack = nullptr;

namespace {

struct TErrorRow {
    int code;
    const char* text;
};

// The texts of the socket error codes. 11001 is the Winsock stack's own.
const TErrorRow errorTexts[] = {
    {ws2::WSAEINTR, RSStackEINTR},
    {ws2::WSAEBADF, RSStackEBADF},
    {ws2::WSAEACCES, RSStackEACCES},
    {ws2::WSAEFAULT, RSStackEFAULT},
    {ws2::WSAEINVAL, RSStackEINVAL},
    {ws2::WSAEMFILE, RSStackEMFILE},
    {ws2::WSAEWOULDBLOCK, RSStackEWOULDBLOCK},
    {ws2::WSAEINPROGRESS, RSStackEINPROGRESS},
    {ws2::WSAEALREADY, RSStackEALREADY},
    {ws2::WSAENOTSOCK, RSStackENOTSOCK},
    {ws2::WSAEDESTADDRREQ, RSStackEDESTADDRREQ},
    {ws2::WSAEMSGSIZE, RSStackEMSGSIZE},
    {ws2::WSAEPROTOTYPE, RSStackEPROTOTYPE},
    {ws2::WSAENOPROTOOPT, RSStackENOPROTOOPT},
    {ws2::WSAEPROTONOSUPPORT, RSStackEPROTONOSUPPORT},
    {ws2::WSAESOCKTNOSUPPORT, RSStackESOCKTNOSUPPORT},
    {ws2::WSAEOPNOTSUPP, RSStackEOPNOTSUPP},
    {ws2::WSAEPFNOSUPPORT, RSStackEPFNOSUPPORT},
    {ws2::WSAEAFNOSUPPORT, RSStackEAFNOSUPPORT},
    {ws2::WSAEADDRINUSE, RSStackEADDRINUSE},
    {ws2::WSAEADDRNOTAVAIL, RSStackEADDRNOTAVAIL},
    {ws2::WSAENETDOWN, RSStackENETDOWN},
    {ws2::WSAENETUNREACH, RSStackENETUNREACH},
    {ws2::WSAENETRESET, RSStackENETRESET},
    {ws2::WSAECONNABORTED, RSStackECONNABORTED},
    {ws2::WSAECONNRESET, RSStackECONNRESET},
    {ws2::WSAENOBUFS, RSStackENOBUFS},
    {ws2::WSAEISCONN, RSStackEISCONN},
    {ws2::WSAENOTCONN, RSStackENOTCONN},
    {ws2::WSAESHUTDOWN, RSStackESHUTDOWN},
    {ws2::WSAETOOMANYREFS, RSStackETOOMANYREFS},
    {ws2::WSAETIMEDOUT, RSStackETIMEDOUT},
    {ws2::WSAECONNREFUSED, RSStackECONNREFUSED},
    {ws2::WSAELOOP, RSStackELOOP},
    {ws2::WSAENAMETOOLONG, RSStackENAMETOOLONG},
    {ws2::WSAEHOSTDOWN, RSStackEHOSTDOWN},
    {ws2::WSAEHOSTUNREACH, RSStackEHOSTUNREACH},
    {ws2::WSAENOTEMPTY, RSStackENOTEMPTY},
};

// A part of a dotted address: plain decimal digits, at most `maximum`.
bool ReadPart(const std::string& text, uint64_t maximum, uint64_t& value) {
    // Ten digits are enough for 4294967295 and keep the sum far inside 64 bits, so it cannot
    // overflow before the range test. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= maximum;
}

// Writes the low `count` bytes of value, most significant first, ending at b4.
void PutTail(TIdDottedAddress& address, uint64_t value, int count) {
    // With value 258 (0x0102) and count 2, Bytes[3] becomes 2 and Bytes[2] becomes 1; the bytes
    // before them are left alone.
    for (int i = 0; i < count; ++i) address.Bytes[3 - i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

TIdStack::TIdStack() = default;

TIdStack::~TIdStack() = default;

// A code without a row keeps the empty text, so the message still shows its number.
std::string TIdStack::ErrorText(int code) {
    const char* text = "";
    for (const TErrorRow& row : errorTexts)
        if (row.code == code) text = row.text;
    return Format(RSStackError, code, text);
}

// Call it directly after the socket operation, because another socket call may replace the
// system's last error. The code is recorded even when it is ignored. Passing Id_SOCKET_ERROR with
// no ignored codes always raises, which callers use to report a null result.
bool TIdStack::CheckSocketResult(int result, std::initializer_list<int> ignored) {
    if (result != Id_SOCKET_ERROR) return false;
    const int code = OsLastError();
    lastSocketError_ = code;
    if (std::find(ignored.begin(), ignored.end(), code) != ignored.end()) return true;
    RaiseSocketFailure(code);
}

// ErrorText is virtual, so a derived stack's own texts reach the exception as well.
void TIdStack::RaiseSocketFailure(int code) { throw EIdSocketError(code, ErrorText(code)); }

// The caller owns the returned socket and has to close it.
TIdStackSocketHandle TIdStack::NewSocket(int type, int protocol) {
    const TIdStackSocketHandle socket = SockCreate(Id_PF_INET, type, protocol);
    if (socket == Id_INVALID_SOCKET) throw EIdInvalidSocket(RSCannotAllocateSocket);
    return socket;
}

std::string TIdStack::LookupHost(const std::string& host) {
    if (SameText(host, "LOCALHOST")) return "127.0.0.1";
    // Short forms count as addresses and are returned unexpanded: "10.1" stays "10.1" and is not
    // looked up as a name.
    if (IsDottedAddress(host)) return host;
    return HostByName(host);
}

// Cut at the first three dots; the first empty part chooses the form.
TIdDottedAddress TIdStack::ParseDotted(const std::string& text) {
    std::string parts[4];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t dot = text.find('.', start);
        if (dot == std::string::npos) {
            parts[i] = text.substr(start);
            // One past the end marks the text as used up, so the test after the loop leaves
            // parts[3] empty.
            start = text.size() + 1;
            break;
        }
        parts[i] = text.substr(start, dot - start);
        start = dot + 1;
    }
    // The fourth part takes everything that remains, further dots included: "1.2.3.4.5" gives
    // "4.5" here, which ReadPart then refuses.
    if (start <= text.size()) parts[3] = text.substr(start);

    TIdDottedAddress address;
    uint64_t a, b, c, d;
    if (parts[1].empty()) {
        // The empty result has Valid false and Kind 0. An empty text ends here too, as ReadPart
        // refuses an empty part.
        if (!ReadPart(parts[0], 0xffffffffu, a)) return {};
        // A lone number fills all four bytes: 2130706433 is 0x7F000001, so 127.0.0.1.
        PutTail(address, a, 4);
        address.Kind = 2;
        address.Class = 0;
    } else if (parts[2].empty()) {
        // The last part of a shorter form covers all remaining bytes, hence its wider limit:
        // "10.258" becomes 10.0.1.2.
        if (!ReadPart(parts[0], 255, a) || !ReadPart(parts[1], 0xffffff, b)) return {};
        address.Bytes[0] = static_cast<uint8_t>(a);
        PutTail(address, b, 3);
        address.Kind = 1;
        address.Class = 1;
    } else if (parts[3].empty()) {
        if (!ReadPart(parts[0], 255, a) || !ReadPart(parts[1], 255, b) || !ReadPart(parts[2], 0xffff, c))
            return {};
        address.Bytes[0] = static_cast<uint8_t>(a);
        address.Bytes[1] = static_cast<uint8_t>(b);
        // Here the last part spans two bytes: "172.16.258" becomes 172.16.1.2.
        PutTail(address, c, 2);
        address.Kind = 1;
        address.Class = 2;
    } else {
        if (!ReadPart(parts[0], 255, a) || !ReadPart(parts[1], 255, b) || !ReadPart(parts[2], 255, c) ||
            !ReadPart(parts[3], 255, d))
            return {};
        address.Bytes[0] = static_cast<uint8_t>(a);
        address.Bytes[1] = static_cast<uint8_t>(b);
        address.Bytes[2] = static_cast<uint8_t>(c);
        address.Bytes[3] = static_cast<uint8_t>(d);
        address.Kind = 1;
        // The first byte decides: 10 gives 1, 172 gives 2, 192 gives 3, 224 gives 4 and 240 gives
        // 5.
        address.Class = a < 128 ? 1 : a < 192 ? 2 : a < 224 ? 3 : a < 240 ? 4 : 5;
    }
    address.Valid = true;
    return address;
}

bool TIdStack::IsDottedAddress(const std::string& text) { return ParseDotted(text).Kind != 0; }

namespace {

// The 16-bit groups of an IPv6 text, "::" counted as the zero groups it
// stands for; false when the text is no IPv6 address.
bool ReadIPv6Groups(const std::string& text, std::vector<unsigned>& groups) {
    auto readPart = [](const std::string& part, std::vector<unsigned>& out) {
        // Nothing before or after "::" is allowed and adds no groups, which is what lets "::1" and
        // "::" through.
        if (part.empty()) return true;
        size_t start = 0;
        for (;;) {
            const size_t colon = std::min(part.find(':', start), part.size());
            const std::string group = part.substr(start, colon - start);
            // At most four hexadecimal digits get past this test, so stoul cannot throw and a
            // group stays within 0xffff. A second "::" shows up as an empty group and is refused.
            if (group.empty() || group.size() > 4 ||
                group.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return false;
            out.push_back(static_cast<unsigned>(std::stoul(group, nullptr, 16)));
            if (colon == part.size()) return true;
            start = colon + 1;
        }
    };
    const size_t gap = text.find("::");
    std::vector<unsigned> head, tail;
    if (gap == std::string::npos) {
        if (!readPart(text, head) || head.size() != 8) return false;
        groups = head;
        return true;
    }
    if (!readPart(text.substr(0, gap), head) || !readPart(text.substr(gap + 2), tail)) return false;
    // "::" has to stand for at least one zero group, so no more than seven may be written out.
    if (head.size() + tail.size() > 7) return false;
    groups = head;
    // Pads with zeros up to where the tail begins: "fe80::1:2" has one head and two tail groups,
    // so it grows to 6 and ends with 8.
    groups.resize(8 - tail.size(), 0);
    groups.insert(groups.end(), tail.begin(), tail.end());
    return true;
}

}  // namespace

// A colon decides which reader is used. Names are not resolved, so "localhost" answers false,
// while "127.1" answers true.
bool TIdStack::IsLoopbackAddress(const std::string& text) {
    if (text.find(':') == std::string::npos) {
        const TIdDottedAddress dotted = ParseDotted(text);
        return dotted.Kind != 0 && dotted.Bytes[0] == 127;
    }
    std::vector<unsigned> groups;
    if (!ReadIPv6Groups(text, groups)) return false;
    // ReadIPv6Groups delivers exactly eight groups on success, so back() and end() - 1 are valid.
    return std::all_of(groups.begin(), groups.end() - 1, [](unsigned g) { return g == 0; }) && groups.back() == 1;
}
