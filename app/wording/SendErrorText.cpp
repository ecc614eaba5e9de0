#include "app/wording/SendErrorText.h"

#include <utility>

#include "app/wording/ByteProgress.h"
#include "app/wording/ReplyReason.h"
#include "platform/SysUtils.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

using K = TFailureKind;

const std::vector<TFailureText> kFailureTexts = {
    {K::UnknownHost,
     "Nie można odnaleźć serwera {host}: taka nazwa nie istnieje albo komputer nie ma połączenia z internetem. "
     "Sprawdź nazwę serwera w pliku konta i połączenie z siecią."},
    {K::ConnectionRefused,
     "Nie można połączyć się z serwerem {serwer}: serwer odmówił połączenia. "
     "Sprawdź w pliku konta nazwę serwera i numer portu."},
    {K::ConnectTimeout,
     "Nie można połączyć się z serwerem {serwer}: serwer nie odpowiedział w wyznaczonym czasie. "
     "Sprawdź połączenie z internetem oraz nazwę serwera i numer portu; zapora sieciowa może blokować ten port."},
    {K::NetworkUnreachable,
     "Nie można połączyć się z serwerem {serwer}: sieć albo serwer są nieosiągalne. "
     "Sprawdź połączenie z internetem."},
    {K::ConnectFailed,
     "Nie można połączyć się z serwerem {serwer}. "
     "Sprawdź połączenie z internetem oraz nazwę serwera i numer portu w pliku konta."},
    {K::NoAnswerGreeting,
     "Serwer {serwer} przyjął połączenie, ale nie przywitał się w wyznaczonym czasie. Może być przeciążony albo "
     "pod tym portem nie działa serwer poczty: sprawdź numer portu w pliku konta lub spróbuj później."},
    {K::NoAnswerHello,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na przywitanie (EHLO). Spróbuj później."},
    {K::NoAnswerStartTLS,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na prośbę o szyfrowanie (STARTTLS). Spróbuj później."},
    {K::NoAnswerHandshake,
     "Serwer {serwer} nie dokończył w wyznaczonym czasie nawiązywania szyfrowanego połączenia. Spróbuj później."},
    {K::NoAnswerLogin,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie podczas logowania (AUTH). Spróbuj później."},
    {K::NoAnswerReset,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na polecenie RSET. "
     "Wiadomość do {odbiorcy} nie została wysłana; spróbuj później."},
    {K::NoAnswerMail,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na adres nadawcy (MAIL FROM). "
     "Wiadomość do {odbiorcy} nie została wysłana; spróbuj później."},
    {K::NoAnswerRcpt,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na adres odbiorcy {odbiorcy} (RCPT TO). "
     "Wiadomość nie została wysłana; spróbuj później."},
    {K::NoAnswerData,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na polecenie DATA, przed przesłaniem treści. "
     "Wiadomość do {odbiorcy} nie została wysłana; spróbuj później."},
    {K::DataNotTaken,
     "Serwer {serwer} przestał odbierać treść wiadomości do {odbiorcy}: jej część nie została przyjęta "
     "w wyznaczonym czasie. Wiadomość nie została wysłana; sprawdź połączenie z internetem i spróbuj później."},
    {K::NoAnswerDataEnd,
     "Cała wiadomość do {odbiorcy} została przesłana, ale serwer {serwer} nie potwierdził w wyznaczonym czasie "
     "jej przyjęcia. Wiadomość mogła dotrzeć: sprawdź to, zanim wyślesz ją ponownie."},
    {K::TlsRefused,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: serwer odmówił szyfrowania (STARTTLS). "
     "Bez szyfrowania program nie wysyła hasła ani wiadomości; spróbuj później albo powiadom administratora serwera."},
    {K::TlsHandshakeFailed,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: uzgadnianie szyfrowania nie powiodło się. "
     "Sprawdź numer portu w pliku konta albo powiadom administratora serwera."},
    {K::CertificateExpired,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: certyfikat serwera wygasł. "
     "Sprawdź datę i godzinę w komputerze; jeśli są dobre, powiadom administratora serwera."},
    {K::CertificateNotYetValid,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: certyfikat serwera nie jest jeszcze ważny. "
     "Sprawdź datę i godzinę w komputerze."},
    {K::CertificateUntrusted,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: certyfikat serwera nie jest zaufany "
     "(na przykład serwer podpisał go sam). Takie połączenie mogłoby zostać podsłuchane; sprawdź nazwę serwera "
     "w pliku konta albo powiadom administratora serwera."},
    {K::CertificateForOtherHost,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: certyfikat serwera wystawiono dla innej "
     "nazwy niż {host}. Wpisz w pliku konta nazwę serwera dokładnie taką, jaką podaje dostawca poczty."},
    {K::GreetingRefused,
     "Serwer {serwer} nie przyjął połączenia: odmówił już na powitanie. Powód: {powód}. "
     "Spróbuj później albo sprawdź nazwę serwera w pliku konta."},
    {K::HelloRefused,
     "Serwer {serwer} odrzucił przywitanie (EHLO i HELO). Powód: {powód}. Powiadom administratora serwera."},
    {K::LoginRefused,
     "Serwer {serwer} odrzucił logowanie użytkownika {użytkownik}. Powód: {powód}. "
     "Sprawdź nazwę użytkownika i hasło w pliku konta."},
    {K::SenderRefused,
     "Serwer {serwer} odrzucił adres nadawcy {nadawca}. Powód: {powód}. Sprawdź adres nadawcy w pliku konta: "
     "serwer zwykle przyjmuje tylko adres konta, na które program się loguje."},
    {K::RecipientRefused,
     "Serwer {serwer} odrzucił adres odbiorcy {odbiorcy}. Powód: {powód}. Sprawdź ten adres na liście odbiorców."},
    {K::MessageRefused,
     "Serwer {serwer} nie przyjął wiadomości do {odbiorcy}. Powód: {powód}. "
     "Sprawdź wielkość załącznika i treść wiadomości."},
    {K::TemporaryRefusal,
     "Serwer {serwer} chwilowo nie przyjmuje poczty. Powód: {powód}. Spróbuj wysłać później."},
    {K::CommandRefused,
     "Serwer {serwer} odrzucił polecenie programu podczas wysyłania do {odbiorcy}. Powód: {powód}. "
     "Spróbuj później albo powiadom administratora serwera."},
    {K::ConnectionDropped,
     "Serwer {serwer} przerwał połączenie, zanim przyjął wiadomość do {odbiorcy}. "
     "Wiadomość nie została wysłana; spróbuj później."},
    {K::ConnectionDroppedAfterMessage,
     "Połączenie z serwerem {serwer} zostało przerwane po przesłaniu całej wiadomości do {odbiorcy}, zanim serwer "
     "potwierdził jej przyjęcie. Wiadomość mogła dotrzeć: sprawdź to, zanim wyślesz ją ponownie."},
    {K::ReplyTooLong,
     "Serwer {serwer} przysłał zbyt długą odpowiedź (zbyt wiele wierszy lub znaków), więc program zakończył "
     "połączenie. Powiadom administratora serwera."},
    {K::LineTooLong,
     "Serwer {serwer} przysłał zbyt długi wiersz odpowiedzi, więc program zakończył połączenie. "
     "Powiadom administratora serwera."},
    {K::SenderNotAscii,
     "Adres nadawcy {nadawca} zawiera znaki spoza ASCII (na przykład polskie litery), a serwer {serwer} nie "
     "przyjmuje takich adresów. Wpisz w pliku konta adres nadawcy bez takich znaków."},
    {K::SenderAddressInvalid,
     "Adres nadawcy {nadawca} zawiera niedozwolony znak (spację, „<”, „>”, koniec wiersza albo znak sterujący). "
     "Popraw adres nadawcy w pliku konta."},
    {K::RecipientNotSendable,
     "Adresu odbiorcy {odbiorcy} nie można przekazać serwerowi {serwer}: zawiera znaki, których serwer nie "
     "przyjmuje. Popraw ten adres na liście odbiorców."},
    {K::AttachmentUnreadable,
     "Nie można odczytać załącznika podczas wysyłania do {odbiorcy}. "
     "Sprawdź, czy plik nadal istnieje i czy można go otworzyć, a potem wyślij ponownie."},
    {K::MessageTooLarge,
     "Wiadomość ma {wielkość}, a serwer {serwer} przyjmuje wiadomości najwyżej do {limit}, więc wysyłkę "
     "zatrzymano, zanim cokolwiek wysłano. Zmniejsz załącznik (na przykład spakuj go albo wyślij odnośnik do "
     "pliku) i spróbuj ponownie."},
    {K::Other,
     "Wysyłanie do {odbiorcy} przez serwer {serwer} nie powiodło się. Spróbuj ponownie; jeśli błąd się powtórzy, "
     "przekaż poniższe szczegóły administratorowi serwera."},
};

// Every kind has a row; the last one (Other) stands in for any that had none.
const char* SentencesOf(TFailureKind kind) {
    for (const TFailureText& row : kFailureTexts)
        if (row.Kind == kind) return row.Sentences;
    return kFailureTexts.back().Sentences;
}

// What stands for a value the context does not give.
constexpr const char* kFromAccountFile = "z pliku konta";

std::string OrElse(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

std::string ServerAndPort(const TSendErrorContext& context) {
    const std::string host = OrElse(context.Host, kFromAccountFile);
    return context.Port > 0 ? host + " (port " + IntToStr(context.Port) + ")" : host;
}

using TFields = std::vector<std::pair<std::string, std::string>>;

// The sentences with each {field} replaced by its value, in one pass, so a
// value that happens to hold a field's name stays as it is.
std::string Filled(const std::string& sentences, const TFields& fields) {
    std::string text;
    size_t at = 0;
    while (at < sentences.size()) {
        bool replaced = false;
        if (sentences[at] == '{') {
            for (const auto& [name, value] : fields) {
                if (sentences.compare(at, name.size(), name) != 0) continue;
                text += value;
                at += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) text += sentences[at++];
    }
    return text;
}

std::string WithoutTrailingLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

std::string LastLine(const std::string& text) {
    const size_t at = text.find_last_of("\r\n");
    return at == std::string::npos ? text : text.substr(at + 1);
}

// The Polish reason of a refusal by reply, from its code and its last line
// (the one that carries the code of a reply of several lines).
std::string ReasonOf(const std::exception& error) {
    const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&error);
    if (!reply) return PolishReason(std::string());
    return PolishReason(IntToStr(reply->ReplyCode()) + " " + LastLine(WithoutTrailingLineEnds(reply->Message())));
}

// The sizes of a message too large for the server: the message's rounded
// up, the limit's down, so the first always reads larger.
std::string SizeOf(const std::exception& error, bool limit) {
    const auto* tooLarge = dynamic_cast<const EIdSMTPMessageTooLarge*>(&error);
    if (!tooLarge) return {};
    return limit ? ByteSizeText(tooLarge->SizeLimit(), TRounding::Down)
                 : ByteSizeText(tooLarge->MessageSize(), TRounding::Up);
}

}  // namespace

const std::vector<TFailureText>& FailureTexts() { return kFailureTexts; }

std::string FailureDetails(const std::exception& error) {
    const std::string text = WithoutTrailingLineEnds(error.what());
    if (const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&error))
        return IntToStr(reply->ReplyCode()) + " " + text;
    return text;
}

std::string DescribeSendError(TIdSMTPStep step, const TSendErrorContext& context, const std::exception& error) {
    const TFields fields = {
        {"{serwer}", ServerAndPort(context)},
        {"{host}", OrElse(context.Host, kFromAccountFile)},
        {"{odbiorcy}", OrElse(context.Recipients, "tego odbiorcy")},
        {"{użytkownik}", OrElse(context.User, kFromAccountFile)},
        {"{nadawca}", OrElse(context.Sender, kFromAccountFile)},
        {"{powód}", ReasonOf(error)},
        {"{wielkość}", SizeOf(error, false)},
        {"{limit}", SizeOf(error, true)},
    };
    return Filled(SentencesOf(SendFailureKind(step, error)), fields) + "\r\n\r\nSzczegóły: " + FailureDetails(error);
}
