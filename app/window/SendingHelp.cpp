/*
 * Builds the Polish help on sending as a flat list of lines, which HelpText in Unit1.cpp joins
 * with line breaks for the help panel. Each part is an AddTitle call followed by an insert of its
 * sentences, and the order of the calls is the order on the screen. The text is plain literals:
 * file names, button captions and line numbers are repeated by hand, so a change in the program's
 * behaviour has to be carried over here.
 */
#include "app/window/SendingHelp.h"

#include "message/IdUtf8.h"

namespace {

void AddTitle(std::vector<std::string>& lines, const std::string& title) {
    // The first title gets no empty line before it, because HelpText already puts one between the
    // designed help and these lines.
    if (!lines.empty()) lines.emplace_back();
    lines.push_back(title);
    // Counted in characters, not bytes: "Wysyłanie poczty." has 17 characters but 18 bytes in
    // UTF-8, and its underline gets 17 signs.
    lines.emplace_back(Utf8CharacterCount(title), '=');
}

// Each element between commas becomes one help line, which the memo wraps to its width.
// Neighbouring literals without a comma are joined into one line, so a forgotten comma silently
// merges two sentences, and a joined piece needs its own space at the seam.
std::vector<std::string> BuildLines() {
    std::vector<std::string> lines;
    AddTitle(lines, "Lista odbiorców i tabele.");
    // The braces in {Imię} are ordinary text here; HelpText fills in no fields, so the user sees
    // the example just as written.
    lines.insert(lines.end(), {
        "Lista może być zwykłym plikiem txt (jeden adres w wierszu) albo tabelą z arkusza zapisaną jako csv.",
        "Pierwszy wiersz tabeli nazywa kolumny, np. E-mail;Imię;Firma; każdy następny wiersz to jeden odbiorca.",
        "W temacie i treści pole w nawiasach klamrowych, np. {Imię}, zastępuje wartość z kolumny o tej nazwie: "
        "każdy dostaje własną wiadomość.",
        "Przed wysyłką z tabeli program pokazuje podgląd pierwszej wiadomości, tak jak zostanie wysłana, "
        "i pyta, czy wysłać.",
    });
    AddTitle(lines, "Wysyłanie poczty.");
    // Follows the order of SpeedButton3Click: the plan's questions are all answered before
    // RunMailing starts, and progress then appears in Label14 above the list.
    lines.insert(lines.end(), {
        "Przycisk Wyślij wysyła wiadomość osobno do każdego adresu z listy odbiorców.",
        "Najpierw program sprawdza adres nadawcy i listę. Wpisy, których nie da się użyć, pokazuje i pyta, czy "
        "wysłać do pozostałych.",
        "Gdy serwer podaje największy rozmiar wiadomości, a wiadomość jest większa, wysyłka się nie zaczyna, "
        "a okno podaje oba rozmiary.",
        "Nad listą odbiorców widać postęp wysyłki.",
    });
    AddTitle(lines, "Przerywanie.");
    // "Przerwij" has to match kStopCaption in Unit1.cpp, which TStopButtonMark puts on the button
    // for as long as the run lasts.
    lines.insert(lines.end(), {
        "Podczas wysyłki przycisk nazywa się Przerwij. Jego kliknięcie od razu zatrzymuje wysyłkę, także "
        "w czasie oczekiwania.",
        "Wiadomość, której serwer nie dostał jeszcze w całości, nie zostanie wysłana.",
        "Wiadomość, która wyszła już w całości, może jednak dotrzeć: dziennik zapisuje ją jako niepewne.",
    });
    AddTitle(lines, "Wypisani.");
    // The file name repeats TUnsubscribeList::FileName. The sentence on a line that holds up the
    // send describes EUnsubscribeListError, thrown for the first line that gives no address.
    lines.insert(lines.end(), {
        "Plik wypisani.txt, obok pliku konta, zawiera adresy osób, które nie chcą dostawać wiadomości: "
        "jeden adres w wierszu.",
        "Wpisy listy z takim adresem są pomijane. Wiersz pliku, z którego nie da się odczytać adresu, "
        "wstrzymuje wysyłkę, dopóki nie zostanie poprawiony.",
        "Każda wiadomość zawiera odnośnik, którym odbiorca może poprosić o wypisanie; taką prośbę dopisz do "
        "wypisani.txt.",
    });
    AddTitle(lines, "Limit wiadomości na godzinę.");
    // The sample limit of 500, spread evenly over an hour, means one message every 7.2 seconds.
    // The form takes the limit from the account file in FormCreate, so an edited limit counts from
    // the next start of the program.
    lines.insert(lines.end(), {
        "Wiersze 11 i 12 pliku konta mogą podać limit: podpis Limit wiadomości na godzinę i liczbę, np. 500.",
        "Program wysyła wtedy najwyżej tyle wiadomości w każdej godzinie, w równych odstępach, i pokazuje, "
        "kiedy wyjdzie następna.",
        "Bez tych wierszy limitu nie ma.",
    });
    AddTitle(lines, "Oczekiwanie.");
    // No number of seconds or attempts is given, so the text stays true when those settings
    // change, as long as each wait is longer than the last and the attempts end.
    lines.insert(lines.end(), {
        "Niektóre serwery ograniczają liczbę wiadomości w krótkim czasie i proszą o ponowienie później.",
        "Połączenie z serwerem może się też zerwać, zanim serwer przyjmie wiadomość.",
        "W obu przypadkach program odczekuje i próbuje ponownie; widać, ile sekund zostało.",
        "Każde kolejne oczekiwanie jest dłuższe.",
        "Po kilku nieudanych próbach program zapisuje adres jako „nie wysłano” i przechodzi do następnego.",
    });
    AddTitle(lines, "Dziennik wysyłki.");
    // The outcomes form one sentence spread over several lines: the line before them ends with a
    // colon, each outcome with a comma and the last with a full stop. A new outcome belongs before
    // "opóźniono" or has to take over its full stop. The words are what the user looks up in the
    // journal's wynik column, so they must be spelled as the journal writes them.
    lines.insert(lines.end(), {
        "Każda wysyłka ma swój dziennik w folderze wysylki, obok pliku konta.",
        "Dziennik otwiera się jako tabela w arkuszu kalkulacyjnym. Kolumna wynik mówi, co się stało:",
        "w toku — wiadomość właśnie wychodzi; wynik pojawia się w jednym z następnych wierszy,",
        "wysłano — serwer przyjął wiadomość (wiersz po wierszu w toku tego samego wpisu),",
        "odrzucono — serwer odrzucił adres odbiorcy,",
        "nie wysłano — wiadomość nie wyszła (błąd, przerwanie albo brak odpowiedzi serwera),",
        "pominięto — wpisu listy nie dało się użyć albo adres jest w wypisani.txt lub zwroty.txt,",
        "niepewne — wiadomość mogła dotrzeć: wyszła w całości, ale serwer nie potwierdził jej przyjęcia,",
        "zwrócono — wiadomość wróciła ze zgłoszeniem, że adresu nie da się doręczyć (dopisuje to przycisk Zwroty),",
        "opóźniono — serwer odbiorcy zgłosił opóźnienie; wiadomość może jeszcze dotrzeć.",
        "Wpis, który ma tylko wiersz w toku (program przerwano w tej chwili), liczy się jako niepewne.",
        "Obok wyniku dziennik podaje powód i odpowiedź serwera.",
    });
    AddTitle(lines, "Zwroty.");
    lines.insert(lines.end(), {
        "Serwer przyjmuje każdy adres, a o tych, których nie da się doręczyć, zawiadamia później listem do "
        "nadawcy (zwrotem).",
        "Przycisk Zwroty czyta skrzynkę nadawcy i szuka zwrotów wiadomości z wysyłek z ostatnich dwóch tygodni. "
        "Niczego w skrzynce nie zmienia ani nie usuwa.",
        "Nad listą odbiorców widać, ile wiadomości przejrzano. Drugie kliknięcie (przycisk nazywa się wtedy "
        "Przerwij) kończy sprawdzanie; to, co już znaleziono, zostaje zapisane.",
        "Na koniec okienko podaje dla każdej wysyłki, ile wiadomości wróciło, pierwsze adresy z powodami "
        "i gdzie je zapisano.",
        "Zwrot dopisuje do dziennika wysyłki wiersz zwrócono (albo opóźniono), a adres, którego nie ma lub "
        "który nie przyjmuje poczty, do pliku zwroty.txt obok pliku konta.",
        "Następne wysyłki pomijają adresy z zwroty.txt, a wznowienie wysyłki nie wysyła do nich. Usunięcie "
        "wiersza z tego pliku przywraca adres.",
        "Skrzynkę wskazują wiersze 13 i 14 pliku konta: podpis Serwer poczty przychodzącej i nazwa serwera, "
        "np. imap.example.com (port 993; serwer:143 to szyfrowanie po STARTTLS). Logowanie tym samym "
        "użytkownikiem i hasłem co wysyłka. Bez limitu wiadomości wiersze 11 i 12 zostają puste.",
    });
    AddTitle(lines, "Wznawianie wysyłki.");
    // SpeedButton3Click takes the message, the attachment and the list at the click and hands the
    // plan a fingerprint of them before the first question is asked.
    lines.insert(lines.end(), {
        "Jeśli wiadomość nie dotarła do wszystkich, następne kliknięcie Wyślij z tą samą wiadomością i listą "
        "pyta, co zrobić: wysłać tylko do tych, do których nie dotarła, wysłać do wszystkich jeszcze raz "
        "albo nie wysyłać.",
        "Klawisz Escape i zamknięcie okienka pytania znaczą: nie wysyłać.",
        "Wpisy niepewne program dołącza tylko wtedy, gdy osobno się na to zgodzisz: ktoś mógł już dostać wiadomość.",
        "Dziennik tej samej wiadomości, którego nie da się odczytać, program zgłasza przed wysyłką.",
    });
    AddTitle(lines, "Szyfrowanie i hasło.");
    // The question about the password comes from the OnLoginInClear handlers in Unit1.cpp, which
    // return true just for kYes. The bounce scan sets the same question on its own connection, so
    // a user can meet it after "Zwroty" too.
    lines.insert(lines.end(), {
        "Gdy serwer oferuje szyfrowanie, program szyfruje połączenie przed logowaniem i sprawdza certyfikat "
        "serwera.",
        "Port 465 (w pliku konta serwer:465) oznacza połączenie szyfrowane od początku.",
        "Gdy serwer nie oferuje szyfrowania, program pyta przed wysłaniem hasła otwartym tekstem; "
        "odpowiedź Nie zatrzymuje wysyłkę i niczego nie wysyła.",
    });
    return lines;
}

}  // namespace

const std::vector<std::string>& SendingHelpLines() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for the caller's loop.
    static const std::vector<std::string> lines = BuildLines();
    return lines;
}
