/*
 * Turns a failed delivery into the Polish text of an error box. A typed failure is reduced to its
 * kind, the kind picks a row of sentences from one table, and the fields of those sentences are
 * filled with the server, the people and the reason concerned. The error's own words follow after
 * a blank line. A caller that has only the step and the error goes through ReadFailureAt first and
 * then takes the same path. The advice is looked up in that table too, so the sentences and the
 * advice of a kind are changed together, in one row.
 */
#include "app/wording/SendErrorText.h"

#include <utility>

#include "app/wording/ByteProgress.h"
#include "app/wording/ReplyReason.h"
#include "platform/SysUtils.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

using K = TFailureKind;
using A = TFailureAdvice;

// The row for Other has to stay last, because both lookups fall back on the last element. The
// sentences and the advice of a row must say the same: the two MayHaveArrived rows concern a
// message already sent in full, so they ask the user to check first and do not say that it was not
// sent. A field may be used here only if DescribeSendError fills it under exactly the same name,
// braces and Polish letters included; an unknown one would reach the user as it is written.
const std::vector<TFailureText> kFailureTexts = {
    {K::UnknownHost, A::MendOrReport,
     "Nie można odnaleźć serwera {host}: taka nazwa nie istnieje albo komputer nie ma połączenia z internetem. "
     "Sprawdź nazwę serwera w pliku konta i połączenie z siecią."},
    {K::ConnectionRefused, A::MendOrReport,
     "Nie można połączyć się z serwerem {serwer}: serwer odmówił połączenia. "
     "Sprawdź w pliku konta nazwę serwera i numer portu."},
    {K::ConnectTimeout, A::MendOrReport,
     "Nie można połączyć się z serwerem {serwer}: serwer nie odpowiedział w wyznaczonym czasie. "
     "Sprawdź połączenie z internetem oraz nazwę serwera i numer portu; zapora sieciowa może blokować ten port."},
    {K::NetworkUnreachable, A::MendOrReport,
     "Nie można połączyć się z serwerem {serwer}: sieć albo serwer są nieosiągalne. "
     "Sprawdź połączenie z internetem."},
    {K::ConnectFailed, A::MendOrReport,
     "Nie można połączyć się z serwerem {serwer}. "
     "Sprawdź połączenie z internetem oraz nazwę serwera i numer portu w pliku konta."},
    {K::NoAnswerGreeting, A::MendOrReport,
     "Serwer {serwer} przyjął połączenie, ale nie przywitał się w wyznaczonym czasie. Może być przeciążony albo "
     "pod tym portem nie działa serwer poczty: sprawdź numer portu w pliku konta. "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerHello, A::MendOrReport,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na przywitanie (EHLO). "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerStartTLS, A::MendOrReport,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na prośbę o szyfrowanie (STARTTLS). "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerHandshake, A::MendOrReport,
     "Serwer {serwer} nie dokończył w wyznaczonym czasie nawiązywania szyfrowanego połączenia. "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerLogin, A::MendOrReport,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie podczas logowania (AUTH). "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerReset, A::MendOrReport,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na polecenie RSET. "
     "Wiadomość do {odbiorcy} nie została wysłana. "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerMail, A::MendOrReport,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na adres nadawcy (MAIL FROM). "
     "Wiadomość do {odbiorcy} nie została wysłana. "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerRcpt, A::MendOrReport,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na adres odbiorcy {odbiorcy} (RCPT TO). "
     "Wiadomość nie została wysłana. "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerData, A::MendOrReport,
     "Serwer {serwer} nie odpowiedział w wyznaczonym czasie na polecenie DATA, przed przesłaniem treści. "
     "Wiadomość do {odbiorcy} nie została wysłana. "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::DataNotTaken, A::MendOrReport,
     "Serwer {serwer} przestał odbierać treść wiadomości do {odbiorcy}: jej część nie została przyjęta "
     "w wyznaczonym czasie. Wiadomość nie została wysłana. "
     "Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij ponownie, gdy serwer znów będzie odpowiadał."},
    {K::NoAnswerDataEnd, A::MayHaveArrived,
     "Cała wiadomość do {odbiorcy} została przesłana, ale serwer {serwer} nie potwierdził w wyznaczonym czasie "
     "jej przyjęcia. Wiadomość mogła dotrzeć: sprawdź to, zanim wyślesz ją ponownie."},
    {K::TlsRefused, A::TryLater,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: serwer odmówił szyfrowania (STARTTLS). "
     "Bez szyfrowania program nie wysyła hasła ani wiadomości; spróbuj później albo powiadom administratora serwera."},
    {K::TlsRefusedForGood, A::MendOrReport,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: serwer odmówił szyfrowania (STARTTLS). "
     "Powód: {powód}. Bez szyfrowania program nie wysyła hasła ani wiadomości; powiadom administratora serwera "
     "albo sprawdź w pliku konta, czy serwer ma port z szyfrowaniem (zwykle 465)."},
    {K::TlsHandshakeFailed, A::MendOrReport,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: uzgadnianie szyfrowania nie powiodło się. "
     "Sprawdź numer portu w pliku konta albo powiadom administratora serwera."},
    {K::CertificateExpired, A::MendOrReport,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: certyfikat serwera wygasł. "
     "Sprawdź datę i godzinę w komputerze; jeśli są dobre, powiadom administratora serwera."},
    {K::CertificateNotYetValid, A::MendOrReport,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: certyfikat serwera nie jest jeszcze ważny. "
     "Sprawdź datę i godzinę w komputerze."},
    {K::CertificateUntrusted, A::MendOrReport,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: certyfikat serwera nie jest zaufany "
     "(na przykład serwer podpisał go sam). Takie połączenie mogłoby zostać podsłuchane; sprawdź nazwę serwera "
     "w pliku konta albo powiadom administratora serwera."},
    {K::CertificateForOtherHost, A::MendOrReport,
     "Nie można nawiązać szyfrowanego połączenia z serwerem {serwer}: certyfikat serwera wystawiono dla innej "
     "nazwy niż {host}. Wpisz w pliku konta nazwę serwera dokładnie taką, jaką podaje dostawca poczty."},
    {K::GreetingRefused, A::MendOrReport,
     "Serwer {serwer} nie przyjął połączenia: odmówił już na powitanie. Powód: {powód}. "
     "Sprawdź nazwę serwera w pliku konta albo powiadom administratora serwera."},
    {K::HelloRefused, A::MendOrReport,
     "Serwer {serwer} odrzucił przywitanie (EHLO i HELO). Powód: {powód}. Powiadom administratora serwera."},
    {K::LoginRefused, A::MendOrReport,
     "Serwer {serwer} odrzucił logowanie użytkownika {użytkownik}. Powód: {powód}. "
     "Sprawdź nazwę użytkownika i hasło w pliku konta."},
    {K::SenderRefused, A::MendOrReport,
     "Serwer {serwer} odrzucił adres nadawcy {nadawca}. Powód: {powód}. Sprawdź adres nadawcy w pliku konta: "
     "serwer zwykle przyjmuje tylko adres konta, na które program się loguje."},
    {K::RecipientRefused, A::MendTheEntry,
     "Serwer {serwer} odrzucił adres odbiorcy {odbiorcy}. Powód: {powód}. Sprawdź ten adres na liście odbiorców."},
    {K::MessageRefused, A::MendOrReport,
     "Serwer {serwer} nie przyjął wiadomości do {odbiorcy}. Powód: {powód}. "
     "Sprawdź wielkość załącznika i treść wiadomości."},
    {K::TemporaryRefusal, A::TryLater,
     "Serwer {serwer} chwilowo nie przyjmuje poczty. Powód: {powód}. Spróbuj wysłać później."},
    {K::CommandRefused, A::MendOrReport,
     "Serwer {serwer} odrzucił polecenie programu podczas wysyłania do {odbiorcy}. Powód: {powód}. "
     "Powiadom administratora serwera."},
    {K::ConnectionDropped, A::TryLater,
     "Serwer {serwer} przerwał połączenie, zanim przyjął wiadomość do {odbiorcy}. "
     "Wiadomość nie została wysłana; spróbuj później."},
    {K::ConnectionDroppedAfterMessage, A::MayHaveArrived,
     "Połączenie z serwerem {serwer} zostało przerwane po przesłaniu całej wiadomości do {odbiorcy}, zanim serwer "
     "potwierdził jej przyjęcie. Wiadomość mogła dotrzeć: sprawdź to, zanim wyślesz ją ponownie."},
    {K::ReplyTooLong, A::MendOrReport,
     "Serwer {serwer} przysłał zbyt długą odpowiedź (zbyt wiele wierszy lub znaków), więc program zakończył "
     "połączenie. Powiadom administratora serwera."},
    {K::LineTooLong, A::MendOrReport,
     "Serwer {serwer} przysłał zbyt długi wiersz odpowiedzi, więc program zakończył połączenie. "
     "Powiadom administratora serwera."},
    {K::SenderNotAscii, A::MendOrReport,
     "Adres nadawcy {nadawca} zawiera znaki spoza ASCII (na przykład polskie litery), a serwer {serwer} nie "
     "przyjmuje takich adresów. Wpisz w pliku konta adres nadawcy bez takich znaków."},
    {K::SenderAddressInvalid, A::MendOrReport,
     "Adres nadawcy {nadawca} nie jest poprawnym adresem e-mail (na przykład zawiera spację, „<”, „>”, koniec "
     "wiersza albo znak sterujący). Popraw adres nadawcy w pliku konta."},
    {K::RecipientNotSendable, A::MendTheEntry,
     "Adresu odbiorcy {odbiorcy} nie można przekazać serwerowi {serwer}: zawiera znaki, których serwer nie "
     "przyjmuje. Popraw ten adres na liście odbiorców."},
    {K::AttachmentUnreadable, A::MendOrReport,
     "Nie można odczytać załącznika podczas wysyłania do {odbiorcy}. "
     "Sprawdź, czy plik nadal istnieje i czy można go otworzyć, a potem wyślij ponownie."},
    {K::MessageTooLarge, A::MendOrReport,
     "Wiadomość ma {wielkość}, a serwer {serwer} przyjmuje wiadomości najwyżej do {limit}, więc wysyłkę "
     "zatrzymano, zanim cokolwiek wysłano. Zmniejsz załącznik (na przykład spakuj go albo wyślij odnośnik do "
     "pliku) i spróbuj ponownie."},
    {K::Other, A::MendOrReport,
     "Wysyłanie do {odbiorcy} przez serwer {serwer} nie powiodło się. Spróbuj ponownie; jeśli błąd się powtórzy, "
     "przekaż poniższe szczegóły administratorowi serwera."},
};

// Every kind has a row; the last one (Other) stands in for any that had none.
const char* SentencesOf(TFailureKind kind) {
    // The first row of a kind wins, so a second row for the same kind would never be shown. The
    // table is short and is read once for a box, so a plain scan is enough.
    for (const TFailureText& row : kFailureTexts)
        if (row.Kind == kind) return row.Sentences;
    // Reached only for a kind that has no row, such as one newly added to the enumeration. The
    // table must not be empty here, since back() of an empty vector is undefined.
    return kFailureTexts.back().Sentences;
}

// What stands for a value the context does not give.
constexpr const char* kFromAccountFile = "z pliku konta";

// The fallback must fit the sentence in place of the value: an unknown host gives "Nie można
// odnaleźć serwera z pliku konta", which still reads as Polish. It must not be null, as a string
// is made from it.
std::string OrElse(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

// A port of zero or less counts as unknown and is left out. Host smtp.example.com with port 587
// gives "smtp.example.com (port 587)", with port 0 just the host; an empty host with port 587
// gives "z pliku konta (port 587)".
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
    // Each turn moves the position forward, by a whole field name or by one byte, so the loop ends
    // for any text. Going byte by byte does not harm the Polish letters: in UTF-8 the byte of "{"
    // never occurs inside a longer character.
    while (at < sentences.size()) {
        bool replaced = false;
        if (sentences[at] == '{') {
            // The order of the fields does not matter: each name ends with its closing brace, so
            // none can be the beginning of another.
            for (const auto& [name, value] : fields) {
                // Near the end of the text compare() takes only the bytes that are left, so a
                // cut-off name such as "{host" simply does not match and nothing is read past the
                // end.
                if (sentences.compare(at, name.size(), name) != 0) continue;
                // The value goes to the output and is not searched again. With a recipient given
                // as "{host}", the box shows "{host}" and not the server's name.
                text += value;
                at += name.size();
                replaced = true;
                break;
            }
        }
        // An ordinary byte, or a brace that opens no known field, is copied unchanged.
        if (!replaced) text += sentences[at++];
    }
    return text;
}

// Works on its own copy and removes any mix of CR and LF at the end, however many there are; line
// ends inside stay, so a socket error of two lines keeps both. A text of line ends alone becomes
// empty.
std::string WithoutTrailingLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

// The sizes of a message too large for the server: the message's rounded
// up, the limit's down, so the first always reads larger.
std::string SizeOf(const TIdSMTPFailure& failure, bool limit) {
    // The sizes are read only for the kind they belong to. For other failures both fields are
    // empty, which does not show, because {wielkość} and {limit} occur only in the MessageTooLarge
    // row.
    if (failure.Kind != fkMessageTooLarge) return {};
    return limit ? ByteSizeText(failure.SizeLimit, TRounding::Down) : ByteSizeText(failure.MessageSize, TRounding::Up);
}

}  // namespace

// Hands out the table itself, not a copy. It is filled while the program starts, so it must not be
// asked for by the initializer of a global object in another source file, which may run earlier.
const std::vector<TFailureText>& FailureTexts() { return kFailureTexts; }

// A reply error keeps its code apart from its text, so the code is put back in front: code 550
// with the text "5.1.1 User unknown" gives "550 5.1.1 User unknown". Any other exception gives its
// what() alone.
std::string FailureDetails(const std::exception& error) {
    const std::string text = WithoutTrailingLineEnds(error.what());
    if (const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&error))
        return IntToStr(reply->ReplyCode()) + " " + text;
    return text;
}

// Uses the same table and the same fallback as SentencesOf, so a kind without a row gets both the
// sentences and the advice of Other, which is MendOrReport.
TFailureAdvice AdviceOf(TFailureKind kind) {
    for (const TFailureText& row : kFailureTexts)
        if (row.Kind == kind) return row.Advice;
    return kFailureTexts.back().Advice;
}

// For callers without a typed failure: the step is needed because the same error, a timeout for
// instance, has different sentences at the greeting and after the message's end.
std::string DescribeSendError(TIdSMTPStep step, const TSendErrorContext& context, const std::exception& error) {
    return DescribeSendError(ReadFailureAt(step, error), context, error);
}

// The sentences come from the failure and the details from the error, and nothing here checks that
// they belong together. The caller has to pass the error that this failure was read from, or the
// two halves of the box would tell different stories.
std::string DescribeSendError(const TIdSMTPFailure& failure, const TSendErrorContext& context,
                              const std::exception& error) {
    // All values are worked out for each failure, whether or not its row uses them; Filled takes
    // just the ones that the sentences name. A new field needs an entry here and a mention in the
    // table, and its value must read well when the context leaves it empty.
    const TFields fields = {
        {"{serwer}", ServerAndPort(context)},
        {"{host}", OrElse(context.Host, kFromAccountFile)},
        {"{odbiorcy}", OrElse(context.Recipients, "tego odbiorcy")},
        {"{użytkownik}", OrElse(context.User, kFromAccountFile)},
        {"{nadawca}", OrElse(context.Sender, kFromAccountFile)},
        {"{powód}", PolishReason(failure.ReplyCode, failure.EnhancedCode)},
        {"{wielkość}", SizeOf(failure, false)},
        {"{limit}", SizeOf(failure, true)},
    };
    // Only the sentences go through Filled. The details are added afterwards, so braces in a
    // server's reply stay untouched. The separator is the same text as kDetails in
    // SystemErrorText.cpp; changing one alone would make the two kinds of box look different.
    return Filled(SentencesOf(SendFailureKind(failure)), fields) + "\r\n\r\nSzczegóły: " + FailureDetails(error);
}
