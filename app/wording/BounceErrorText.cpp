/*
 * Turns an exception that ended a mailbox scan into the Polish text shown to the user. The
 * exception's class picks the message, and the step the scan had reached separates a server that
 * could not be reached from a connection that broke later. Socket errors are sorted further by
 * their code and TLS errors by their class, each in a helper of its own. Recognised errors end
 * with the exception's own text as details; the rest go to SystemErrorText. Nothing is kept
 * between calls.
 */
#include "app/wording/BounceErrorText.h"

#include "app/wording/SystemErrorText.h"
#include "platform/WinSock2.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

constexpr const char* kDetails = "\r\n\r\nSzczegóły: ";
// Closes the messages about a server that was not reached, where the user's own settings or
// network may be the cause; kTryAgain serves failures on the server's side.
constexpr const char* kCheckLine =
    "Sprawdź nazwę serwera i numer portu w pliku konto.txt (wiersz 14) oraz połączenie z internetem.";
constexpr const char* kTryAgain =
    "Spróbuj ponownie później; jeśli błąd się powtarza, przekaż szczegóły administratorowi serwera.";

// Gives null when the error is not a T. Classes derived from T match too, so a test for a narrower
// class has to stand before one for its base.
template <class T>
const T* As(const std::exception& error) {
    return dynamic_cast<const T*>(&error);
}

// The phrase is in the instrumental case and fits only after "z"; messages needing another case
// spell the words out themselves.
std::string ServerName(const std::string& server) { return "serwerem poczty przychodzącej " + server; }

// The cause is a clause without a closing full stop, since the stop is added here.
std::string NoConnection(const std::string& server, const std::string& cause) {
    return "Nie można połączyć się z " + ServerName(server) + ": " + cause + ". " + kCheckLine;
}

std::string ConnectionLost(const std::string& server) {
    return "Połączenie z " + ServerName(server) + " zostało przerwane. Nic nie zmieniono w skrzynce. " + kTryAgain;
}

std::string OfSocket(const std::string& server, int code, bool connected) {
    // The name lookup codes are consecutive, 11001 to 11004, so a range test covers them.
    if (code >= ws2::WSAHOST_NOT_FOUND && code <= ws2::WSANO_DATA)
        return "Nie można odnaleźć serwera poczty przychodzącej " + server +
               ": taka nazwa nie istnieje albo komputer nie ma połączenia z internetem. " + kCheckLine;
    if (code == ws2::WSAECONNREFUSED) return NoConnection(server, "serwer odmówił połączenia");
    // Must precede the timeout test: code 10060 reads as a lost connection once connected, and as
    // no answer in time before that. A refusal, 10061, is reported as such either way.
    if (connected) return ConnectionLost(server);
    if (code == ws2::WSAETIMEDOUT) return NoConnection(server, "serwer nie odpowiedział w wyznaczonym czasie");
    return NoConnection(server, "sieć albo serwer są nieosiągalne");
}

std::string OfTLS(const std::string& server, const EIdTLSError& error) {
    const std::string what = "Nie można nawiązać szyfrowanego połączenia z " + ServerName(server) + ": ";
    if (As<EIdTLSHostMismatch>(error))
        return what + "certyfikat serwera wystawiono dla innej nazwy. Wpisz w wierszu 14 pliku konto.txt nazwę, "
                      "którą podaje dostawca poczty.";
    if (As<EIdTLSCertificateUntrusted>(error))
        return what + "certyfikat serwera jest nieważny albo niezaufany. Sprawdź nazwę serwera w wierszu 14 pliku "
                      "konto.txt; jeśli jest dobra, przekaż szczegóły administratorowi serwera.";
    if (As<EIdTLSStartRefused>(error)) return what + "serwer odmówił szyfrowania (STARTTLS). " + kTryAgain;
    // Reached by TLS errors of no class tested above.
    return what + "serwer nie dokończył jego nawiązywania. Sprawdź numer portu w wierszu 14 pliku konto.txt: 993 to "
                  "połączenie szyfrowane od początku, 143 — szyfrowane po STARTTLS.";
}

}  // namespace

std::string BounceScanErrorText(const std::exception& error, const std::string& server, TIdIMAPStep step) {
    // Relies on the order of TIdIMAPStep: the steps declared after imConnect count as connected.
    const bool connected = step > imConnect;
    std::string text;
    if (As<EIdIMAPLoginInClearRefused>(error)) {
        text = "Zwrotów nie sprawdzono: serwer poczty przychodzącej " + server +
               " nie oferuje szyfrowania, a hasło nie zostało wysłane otwartym tekstem.";
    } else if (As<EIdIMAPLoginRefused>(error)) {
        text = "Serwer poczty przychodzącej " + server +
               " nie przyjął użytkownika albo hasła z pliku konto.txt. Zwroty są czytane z tym samym kontem co "
               "wysyłka: sprawdź użytkownika i hasło (wiersze 6 i 8).";
    } else if (As<EIdIMAPRefused>(error)) {
        text = "Serwer poczty przychodzącej " + server + " odmówił wykonania polecenia. " + kTryAgain;
    } else if (const auto* tls = As<EIdTLSError>(error)) {
        text = OfTLS(server, *tls);
    } else if (As<EIdConnectTimeout>(error) || (!connected && As<EIdReadTimeout>(error))) {
        // A read timeout during imConnect lands here as a failed connection; at a later step it
        // falls to the next branch, as a server that stopped answering.
        text = NoConnection(server, "serwer nie odpowiedział w wyznaczonym czasie");
    } else if (As<EIdReadTimeout>(error) || As<EIdWriteTimeout>(error)) {
        text = "Serwer poczty przychodzącej " + server + " przestał odpowiadać. " + kTryAgain;
    } else if (const auto* socket = As<EIdSocketError>(error)) {
        text = OfSocket(server, socket->LastError(), connected);
    } else if (As<EIdIMAPProtocolError>(error) || As<EIdReadLnMaxLineLengthExceeded>(error)) {
        text = "Serwer poczty przychodzącej " + server +
               " odpowiedział w sposób, którego Kurendo nie rozumie, więc połączenie przerwano. Nic nie zmieniono w "
               "skrzynce. " + kTryAgain;
    } else if (As<EIdIMAPError>(error) || As<EIdConnClosedGracefully>(error) || As<EIdClosedSocket>(error) ||
               As<EIdNotConnected>(error)) {
        text = connected ? ConnectionLost(server) : NoConnection(server, "serwer zamknął połączenie");
    } else if (As<EIdConnectException>(error)) {
        text = NoConnection(server, "połączenie nie powiodło się");
    } else {
        // Returns at once, so neither the server's name nor the details are added to this text.
        return SystemErrorText(error);
    }
    return text + kDetails + error.what();
}
