// The server line of konto.txt: a name or address, with or without a port;
// port 465 means TLS from the first byte.
#include "app/mailing/ServerLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs ParseServerLine over lines it must accept and lines it must refuse. Accepted lines are
// compared field by field with the TServerAddress that comes back. Refused lines must throw
// EServerLineError, and its whole message is compared, quoted line included, so a change of
// wording in the parser has to be made here too.
TEST(ServerLineTest, NamesAddressesAndPorts) {
    struct Case {
        std::string line;
        std::string host;
        int port;
        bool implicitTLS;
    };
    // A line without a port gets 587 and no TLS from the first byte. An unbracketed IPv6 address
    // keeps all its colons as part of the host; a port after one needs the brackets. The port is
    // read as a number, so "00465" is 465 and still sets the flag.
    const std::vector<Case> cases = {
        {"smtp.example.com", "smtp.example.com", 587, false},
        {"  smtp.example.com \t", "smtp.example.com", 587, false},
        {"smtp.example.com:465", "smtp.example.com", 465, true},
        {"smtp.example.com:25", "smtp.example.com", 25, false},
        {"127.0.0.1:587", "127.0.0.1", 587, false},
        {"127.0.0.1", "127.0.0.1", 587, false},
        {"[2001:db8::7]:465", "2001:db8::7", 465, true},
        {"[::1]", "::1", 587, false},
        {"2001:db8::7", "2001:db8::7", 587, false},
        {"smtp.example.com:00465", "smtp.example.com", 465, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TServerAddress server = ParseServerLine(c.line);
        EXPECT_EQ(server.Host, c.host);
        EXPECT_EQ(server.Port, c.port);
        EXPECT_EQ(server.ImplicitTLS, c.implicitTLS);
    }
}

TEST(ServerLineTest, LinesThatNameNoServerAreRefusedWithTheLine) {
    // The numbers on both sides of the port range are here: 0 and 65536.
    for (const std::string line : {"smtp.example.com:", "smtp.example.com:abc", "smtp.example.com:0",
                                   "smtp.example.com:65536", "smtp.example.com:4650000", ":587", "smtp example.com",
                                   "[2001:db8::7", "[2001:db8::7]465", "[]:25"}) {
        SCOPED_TRACE(line);
        try {
            ParseServerLine(line);
            ADD_FAILURE() << "accepted";
        } catch (const EServerLineError& e) {
            EXPECT_EQ(e.Message(), "Nieprawidłowy serwer w pliku konto.txt: „" + line +
                                       "”. Wpisz nazwę lub adres serwera, po nim ewentualnie dwukropek i numer "
                                       "portu, np. smtp.example.com:465");
        }
    }
    // An empty or blank line gets its own message, as there is no text to quote.
    for (const std::string line : {"", "  "}) {
        try {
            ParseServerLine(line);
            ADD_FAILURE() << "accepted";
        } catch (const EServerLineError& e) {
            EXPECT_EQ(e.Message(), "W pliku konto.txt brak nazwy serwera (wiersz 10)");
        }
    }
}
