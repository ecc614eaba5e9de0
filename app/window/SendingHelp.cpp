#include "app/window/SendingHelp.h"

#include "message/IdUtf8.h"

namespace {

void AddTitle(std::vector<std::string>& lines, const std::string& title) {
    if (!lines.empty()) lines.emplace_back();
    lines.push_back(title);
    lines.emplace_back(Utf8CharacterCount(title), '=');
}

std::vector<std::string> BuildLines() {
    std::vector<std::string> lines;
    AddTitle(lines, "Wysyłanie poczty.");
    lines.insert(lines.end(), {
        "Przycisk Wyślij wysyła wiadomość osobno do każdego adresu z listy odbiorców.",
        "Najpierw program sprawdza listę. Wpisy, których nie da się użyć, pokazuje i pyta, czy wysłać do pozostałych.",
        "Podczas wysyłki przycisk nazywa się Przerwij. Jego kliknięcie od razu zatrzymuje wysyłkę.",
        "Wiadomość, której serwer jeszcze nie przyjął, nie zostanie wtedy wysłana.",
        "Nad listą odbiorców widać postęp wysyłki.",
    });
    AddTitle(lines, "Oczekiwanie.");
    lines.insert(lines.end(), {
        "Niektóre serwery ograniczają liczbę wiadomości w krótkim czasie i proszą o ponowienie później.",
        "Połączenie z serwerem może się też zerwać, zanim serwer przyjmie wiadomość.",
        "W obu przypadkach program odczekuje i próbuje ponownie; widać, ile sekund zostało.",
        "Każde kolejne oczekiwanie jest dłuższe. Przerwij kończy także oczekiwanie.",
        "Po kilku nieudanych próbach program zapisuje adres jako „nie wysłano” i przechodzi do następnego.",
    });
    AddTitle(lines, "Dziennik wysyłki.");
    lines.insert(lines.end(), {
        "Każda wysyłka ma swój dziennik w folderze wysylki, obok pliku konta.",
        "Dziennik otwiera się jako tabela w arkuszu kalkulacyjnym: jeden wiersz na każdy wpis listy.",
        "Kolumna wynik mówi, co się stało:",
        "wysłano — serwer przyjął wiadomość,",
        "odrzucono — serwer odrzucił adres odbiorcy,",
        "nie wysłano — wiadomość nie wyszła (błąd, przerwanie albo brak odpowiedzi serwera),",
        "pominięto — wpisu listy nie dało się użyć,",
        "niepewne — wiadomość mogła dotrzeć: połączenie skończyło się po wysłaniu całej wiadomości, "
        "a przed potwierdzeniem serwera.",
        "Obok wyniku dziennik podaje powód i odpowiedź serwera.",
    });
    AddTitle(lines, "Wznawianie wysyłki.");
    lines.insert(lines.end(), {
        "Jeśli wiadomość nie dotarła do wszystkich, następne kliknięcie Wyślij z tą samą wiadomością i listą "
        "zaproponuje wysłanie tylko do tych, do których nie dotarła.",
        "Wpisy niepewne program dołącza tylko wtedy, gdy osobno się na to zgodzisz: ktoś mógł już dostać wiadomość.",
    });
    return lines;
}

}  // namespace

const std::vector<std::string>& SendingHelpLines() {
    static const std::vector<std::string> lines = BuildLines();
    return lines;
}
