// Short Polish reasons read from a server's reply: the enhanced status code
// first, from the exact code to its class, then the basic reply code.
#include "app/wording/ReplyReason.h"

#include <gtest/gtest.h>

#include <string>

TEST(ReplyReasonTest, ReadsTheEnhancedCodeThenTheReplyCode) {
    const struct {
        const char* reply;
        const char* reason;
    } cases[] = {
        // Exact enhanced codes.
        {"550 5.1.1 <x@y>: Recipient address rejected: User unknown", "nie ma takiego adresu"},
        {"452 4.2.2 Mailbox full", "skrzynka odbiorcy pełna"},
        {"552 5.2.2 Over quota", "skrzynka odbiorcy pełna"},
        {"450 4.2.1 Rate limited, try again", "serwer ogranicza wysyłkę"},
        {"550 5.2.1 Mailbox disabled", "skrzynka odbiorcy jest wyłączona"},
        {"552 5.3.4 Message size exceeds fixed limit", "wiadomość jest za duża"},
        {"535 5.7.8 Authentication credentials invalid", "błędna nazwa użytkownika lub hasło"},
        {"550-5.1.1 The email account that you tried to reach does not exist", "nie ma takiego adresu"},
        // A subject's other details, then the class.
        {"553 5.1.3 Bad address syntax", "błędny zapis adresu"},
        {"550 5.1.9 Something about the address", "błędny adres"},
        {"550 5.2.9 Something about the mailbox", "problem ze skrzynką odbiorcy"},
        {"550 5.7.1 Message rejected as spam", "serwer odmówił (zasady serwera)"},
        {"421 4.7.0 Try again later, closing connection", "serwer odmówił (zasady serwera)"},
        {"451 4.3.0 Temporary local problem", "serwer prosi o ponowienie później"},
        {"451 4.4.2 Timeout reading", "serwer prosi o ponowienie później"},
        {"554 5.0.0 Transaction failed", "serwer odmówił"},
        // No enhanced code: the reply code, then its class.
        {"550 Mailbox unavailable", "skrzynka odbiorcy niedostępna lub serwer odmówił"},
        {"552 Too much mail data", "wiadomość jest za duża"},
        {"535 Authentication failed", "błędna nazwa użytkownika lub hasło"},
        {"421 Service not available", "serwer jest chwilowo niedostępny"},
        {"451 Local error", "serwer prosi o ponowienie później"},
        {"599 Odd", "serwer odmówił"},
        {"550", "skrzynka odbiorcy niedostępna lub serwer odmówił"},
        // An enhanced code of another class than the reply, or a number that is no code.
        {"550 4.2.1 Confused server", "skrzynka odbiorcy niedostępna lub serwer odmówił"},
        {"550 5.1.1.2 Not a code", "skrzynka odbiorcy niedostępna lub serwer odmówił"},
        {"550 5.1 Not a code", "skrzynka odbiorcy niedostępna lub serwer odmówił"},
        {"550 5.1111.1 Not a code", "skrzynka odbiorcy niedostępna lub serwer odmówił"},
        // Nothing to read.
        {"", "nieznana przyczyna"},
        {"Connection Closed Gracefully.", "nieznana przyczyna"},
        {"55 Too short", "nieznana przyczyna"},
        {"5500 No separator", "nieznana przyczyna"},
        {"354 Start mail input", "nieznana przyczyna"},
    };
    for (const auto& c : cases) EXPECT_EQ(PolishReason(c.reply), c.reason) << "reply: " << c.reply;
}
