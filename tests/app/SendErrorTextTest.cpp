// The send command's error texts: what was being done, for which server or
// entry, then the error's own text unchanged.
#include "app/SendErrorText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "smtp/IdSMTP.h"
#include "transport/IdException.h"

using namespace platform;

// Runs DescribeSendError over a table of errors and stages and compares whole texts. The same
// class must read differently by stage: EIdConnClosedGracefully, EIdReadTimeout and
// EIdProtocolReplyError each stand once under ssConnect, where the text names server and port, and
// once under ssMail, where it names the recipients.
TEST(SendErrorTextTest, EachFailureSaysWhatWasBeingDone) {
    // Server, port, user and recipients are all distinct, so an expected text shows which of them
    // was put in.
    const TSendErrorContext context{"smtp.example.com", 587, "jan", "anna@example.com, ewa@example.com"};
    struct Case {
        const char* name;
        TIdSMTPStep stage;
        // A function rather than a stored exception, since the cases throw unrelated classes and
        // the description depends on the class actually thrown.
        std::function<void()> raise;
        // The full expected text, including the error's own "\r\n" where it has one, as nothing
        // may be trimmed from the error's part.
        std::string text;
    };
    // The login refusal is raised at ssMail, yet its text must speak of the login and the user and
    // not of the recipients: there the class decides, not the stage. The file error, also at
    // ssMail, must likewise be told as an unreadable attachment, and the last case shows the
    // general wording for an error with no text of its own.
    const std::vector<Case> cases = {
        {"unknown host", ssConnect, [] { throw EIdSocketError(11001, "Socket Error # 11001\r\nHost not found."); },
         "Nie można połączyć się z serwerem smtp.example.com, port 587: Socket Error # 11001\r\nHost not found."},
        {"refused", ssConnect, [] { throw EIdConnectException("Socket Error # 10061\r\nConnection refused."); },
         "Nie można połączyć się z serwerem smtp.example.com, port 587: Socket Error # 10061\r\nConnection refused."},
        {"connect time-out", ssConnect, [] { throw EIdConnectTimeout("Connect timed out."); },
         "Nie można połączyć się z serwerem smtp.example.com, port 587: Connect timed out."},
        {"greeting refused", ssConnect, [] { throw EIdProtocolReplyError(554, "No service\r\n"); },
         "Serwer smtp.example.com, port 587, odmówił połączenia: No service\r\n"},
        {"no greeting", ssConnect, [] { throw EIdReadTimeout("Read Timeout"); },
         "Serwer smtp.example.com, port 587, nie odpowiada: Read Timeout"},
        {"closed before the greeting", ssConnect, [] { throw EIdConnClosedGracefully("Connection Closed Gracefully."); },
         "Serwer smtp.example.com, port 587, przerwał połączenie: Connection Closed Gracefully."},
        {"certificate", ssConnect, [] { throw EIdTLSHostMismatch("The server's certificate was issued for another host"); },
         "Nie można nawiązać szyfrowanego połączenia z serwerem smtp.example.com, port 587: The server's certificate "
         "was issued for another host"},
        {"login refused", ssMail, [] { throw EIdSMTPLoginRefused(535, "Authentication failed\r\n"); },
         "Serwer smtp.example.com odrzucił logowanie użytkownika jan: Authentication failed\r\n"},
        {"recipient refused", ssMail, [] { throw EIdProtocolReplyError(550, "Mailbox unavailable\r\n"); },
         "Serwer odrzucił wysyłanie do anna@example.com, ewa@example.com: Mailbox unavailable\r\n"},
        {"dropped", ssMail, [] { throw EIdConnClosedGracefully("Connection Closed Gracefully."); },
         "Serwer przerwał połączenie podczas wysyłania do anna@example.com, ewa@example.com: Connection Closed "
         "Gracefully."},
        {"reset", ssMail, [] { throw EIdSocketError(10054, "Socket Error # 10054\r\nConnection reset by peer."); },
         "Serwer przerwał połączenie podczas wysyłania do anna@example.com, ewa@example.com: Socket Error # "
         "10054\r\nConnection reset by peer."},
        {"silent", ssMail, [] { throw EIdReadTimeout("Read Timeout"); },
         "Serwer przestał odpowiadać podczas wysyłania do anna@example.com, ewa@example.com: Read Timeout"},
        {"attachment gone", ssMail, [] { throw EFOpenError("Cannot open file \"/x/cennik.pdf\". No such file"); },
         "Nie można odczytać załącznika podczas wysyłania do anna@example.com, ewa@example.com: Cannot open file "
         "\"/x/cennik.pdf\". No such file"},
        {"anything else", ssMail, [] { throw EIdMessageException("Invalid Encoding."); },
         "Błąd podczas wysyłania do anna@example.com, ewa@example.com: Invalid Encoding."},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message; as EXPECT_EQ does not stop the test, the remaining
        // cases still run.
        SCOPED_TRACE(c.name);
        try {
            // Has to throw, because the comparison stands in the handler. Catching by reference
            // keeps the thrown class visible to DescribeSendError.
            c.raise();
        } catch (const std::exception& error) {
            EXPECT_EQ(DescribeSendError(c.stage, context, error), c.text);
        }
    }
}
