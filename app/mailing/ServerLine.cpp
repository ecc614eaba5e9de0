/*
 * Splits the server line of the account file into host and port and derives from the port whether
 * TLS starts at once. Each form of the line only fills in the host and the raw port text; the
 * shared checks at the end then validate both, and a failure raises EServerLineError.
 */
#include "app/mailing/ServerLine.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr int kHighestPort = 65535;
constexpr size_t kLongestPortText = 5;

[[noreturn]] void Refuse(const std::string& line) {
    throw EServerLineError(
        "Nieprawidłowy serwer w pliku konto.txt: „" + line +
        "”. Wpisz nazwę lub adres serwera, po nim ewentualnie dwukropek i numer portu, np. smtp.example.com:465");
}

// The cast keeps bytes of non-ASCII letters above the blank; as signed chars they would be
// negative and count as controls.
bool HasBlankOrControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

int PortOf(const std::string& digits, const std::string& line) {
    // At most five digits reach std::stoi, so it cannot overflow; 99999 still converts and fails
    // the range check.
    if (digits.empty() || digits.size() > kLongestPortText ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        Refuse(line);
    }
    const int port = std::stoi(digits);
    if (port < 1 || port > kHighestPort) Refuse(line);
    return port;
}

}  // namespace

TServerAddress ParseServerLine(const std::string& text) {
    const std::string line = Trim(text);
    if (line.empty()) throw EServerLineError("W pliku konto.txt brak nazwy serwera (wiersz 10)");
    TServerAddress server;
    std::string portText;
    // Brackets separate an IPv6 address from its port: "[::1]:465" gives host "::1" and port text
    // "465".
    if (!line.empty() && line[0] == '[') {
        const size_t close = line.find(']');
        if (close == std::string::npos) Refuse(line);
        server.Host = line.substr(1, close - 1);
        const std::string rest = line.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') Refuse(line);
            portText = rest.substr(1);
            // Set even when nothing follows the colon, so "[::1]:" is refused by PortOf instead of
            // passing as a line without a port.
            server.PortGiven = true;
        }
    } else if (std::count(line.begin(), line.end(), ':') == 1) {
        const size_t colon = line.find(':');
        server.Host = line.substr(0, colon);
        portText = line.substr(colon + 1);
        server.PortGiven = true;
    } else {
        // A name, an IPv4 address, or an IPv6 address without a port.
        server.Host = line;
    }
    if (server.Host.empty() || HasBlankOrControl(server.Host)) Refuse(line);
    if (server.PortGiven) server.Port = PortOf(portText, line);
    // Without a port in the line, this compares the port that TServerAddress starts with.
    server.ImplicitTLS = server.Port == kImplicitTLSPort;
    return server;
}
