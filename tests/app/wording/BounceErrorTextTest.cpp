// The bounce scan's failures as the box shows them: what went wrong with the
// incoming server and what to check, read from the failure's class, its
// error number and the step it came in; then the library's own words.
#include "app/wording/BounceErrorText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imap/IdIMAPResponseReader.h"
#include "platform/SysUtils.h"
#include "platform/WinSock2.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

// The texts name the server together with its port, as given here.
const std::string kServer = "imap.example.com:993";

// One failure and the start of the text expected for it. The failure is held as a function because
// each case throws it twice: once for the text and once for the details. The step matters as much
// as the class, since a lost connection reads differently while connecting and during a fetch.
struct Case {
    const char* label;
    std::function<std::exception_ptr()> failure;
    TIdIMAPStep step;
    std::string begins;
};

// Takes the constructor's arguments by value and copies them into the returned function, so it can
// run after this call has ended. Each run builds a new exception of exactly the class E, which the
// wording depends on. String arguments stay pointers, which is enough for the literals passed
// here.
template <class E, class... Args>
std::function<std::exception_ptr()> Raised(Args... args) {
    return [=] { return std::make_exception_ptr(E(args...)); };
}

std::string TextOf(const Case& c) {
    // Throwing and catching by reference keeps the real class behind std::exception, as in a real
    // failure. rethrow_exception does not return, so the function ends through the handler.
    try {
        std::rethrow_exception(c.failure());
    } catch (const std::exception& error) {
        return BounceScanErrorText(error, kServer, c.step);
    }
}

}  // namespace

TEST(BounceErrorText, EachFailureSaysWhatWentWrongWhatToCheckAndKeepsTheDetails) {
    // Three cases share EIdSocketError and differ by number: an unknown host, a refused connection
    // and a reset each get a sentence of their own. Two of the handshake cases concern the
    // certificate, and the third points to the port number, since "wrong version number" comes
    // from a server that does not speak TLS there.
    const std::vector<Case> cases = {
        {"login refused", Raised<EIdIMAPLoginRefused>("NO", "The server refused LOGIN: NO wrong"), imLogin,
         "Serwer poczty przychodzącej imap.example.com:993 nie przyjął użytkownika albo hasła z pliku konto.txt."},
        {"login in clear refused", Raised<EIdIMAPLoginInClearRefused>("The login would go in the clear."), imLogin,
         "Zwrotów nie sprawdzono: serwer poczty przychodzącej imap.example.com:993 nie oferuje szyfrowania"},
        {"EXAMINE refused", Raised<EIdIMAPRefused>("NO", "The server refused EXAMINE: NO no mailbox"), imExamine,
         "Serwer poczty przychodzącej imap.example.com:993 odmówił wykonania polecenia."},
        {"unknown host", Raised<EIdSocketError>(ws2::WSAHOST_NOT_FOUND, "Host not found"), imConnect,
         "Nie można odnaleźć serwera poczty przychodzącej imap.example.com:993"},
        {"connection refused", Raised<EIdSocketError>(ws2::WSAECONNREFUSED, "Connection refused"), imConnect,
         "Nie można połączyć się z serwerem poczty przychodzącej imap.example.com:993: serwer odmówił połączenia."},
        {"reset during a fetch", Raised<EIdSocketError>(ws2::WSAECONNRESET, "Connection reset"), imFetch,
         "Połączenie z serwerem poczty przychodzącej imap.example.com:993 zostało przerwane."},
        {"no connection in time", Raised<EIdConnectTimeout>("Connect timed out"), imConnect,
         "Nie można połączyć się z serwerem poczty przychodzącej imap.example.com:993: serwer nie odpowiedział"},
        {"silent during a fetch", Raised<EIdIMAPTimeout>("The server did not answer within 5 minutes"), imFetch,
         "Serwer poczty przychodzącej imap.example.com:993 przestał odpowiadać."},
        {"certificate for another host", Raised<EIdTLSHostMismatch>("host mismatch"), imHandshake,
         "Nie można nawiązać szyfrowanego połączenia z serwerem poczty przychodzącej imap.example.com:993: "
         "certyfikat serwera wystawiono dla innej nazwy."},
        {"untrusted certificate", Raised<EIdTLSCertificateUntrusted>(19L, "self-signed"), imHandshake,
         "Nie można nawiązać szyfrowanego połączenia z serwerem poczty przychodzącej imap.example.com:993: "
         "certyfikat serwera jest nieważny albo niezaufany."},
        {"plain server on the TLS port", Raised<EIdTLSHandshakeFailed>("wrong version number"), imHandshake,
         "Nie można nawiązać szyfrowanego połączenia z serwerem poczty przychodzącej imap.example.com:993: "
         "serwer nie dokończył jego nawiązywania. Sprawdź numer portu"},
        {"garbage", Raised<EIdIMAPProtocolError>("not an IMAP answer"), imFetch,
         "Serwer poczty przychodzącej imap.example.com:993 odpowiedział w sposób, którego Kurendo nie rozumie"},
        {"BYE mid-fetch", Raised<EIdIMAPError>("The server ended the session: shutting down"), imFetch,
         "Połączenie z serwerem poczty przychodzącej imap.example.com:993 zostało przerwane."},
        {"closed before the greeting", Raised<EIdConnClosedGracefully>("Connection Closed Gracefully."), imConnect,
         "Nie można połączyć się z serwerem poczty przychodzącej imap.example.com:993: serwer zamknął połączenie."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string text = TextOf(c);
        // Only the start is compared, so the advice that follows may be longer than the case
        // spells out.
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
        std::string details;
        try {
            std::rethrow_exception(c.failure());
        } catch (const std::exception& error) {
            // The expected end is built from the exception's own words, apart from the function
            // under test. For the refused connection it is a blank line and "Szczegóły: Connection
            // refused".
            details = std::string("\r\n\r\nSzczegóły: ") + error.what();
        }
        // Takes as many characters from the end as the details have, so nothing may follow the
        // library's words.
        EXPECT_EQ(text.substr(text.size() - details.size()), details) << text;
    }
}

TEST(BounceErrorText, FailuresOutsideTheDialogueGetTheSystemsText) {
    // A journal or zwroty.txt that cannot be written, and the program's own Polish texts, as elsewhere.
    const std::string written = [] {
        try {
            // The error number decides the sentence: EROFS gives the one about a read-only folder,
            // together with the path. No server is named, although the step belongs to the
            // dialogue with it.
            throw EFCreateError("/tmp/zwroty.txt", EROFS);
        } catch (const std::exception& error) {
            return BounceScanErrorText(error, kServer, imLogout);
        }
    }();
    EXPECT_EQ(written.rfind("Nie można zapisać pliku „/tmp/zwroty.txt”: folder jest tylko do odczytu.", 0), 0u)
        << written;
    const std::string own = [] {
        try {
            // A plain Exception already carries a finished Polish text. It comes back unchanged,
            // without the server's name and without a "Szczegóły" part, so the whole text is
            // compared below.
            throw Exception("W pliku konto.txt brak serwera poczty przychodzącej (wiersz 14)");
        } catch (const std::exception& error) {
            // imNone stands for a failure before any step with the server.
            return BounceScanErrorText(error, kServer, imNone);
        }
    }();
    EXPECT_EQ(own, "W pliku konto.txt brak serwera poczty przychodzącej (wiersz 14)");
}
