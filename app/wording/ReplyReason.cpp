/*
 * Translates a server's reply into a short Polish reason. The line overload of PolishReason splits
 * off the three-digit code and reads the enhanced code from the text, then hands both to the other
 * overload. That one prefers the enhanced table, which says more, and falls back to the basic
 * code. Both tables are constant, and a reply that cannot be read gives kGeneralReason, so callers
 * get a text for any input.
 */
#include "app/wording/ReplyReason.h"

#include <optional>
#include <string>

namespace {

// A wildcard for table rows only; it lies outside the digits a code can hold.
constexpr int kAny = -1;

struct TEnhancedRow {
    int Class;  // kAny: 4 and 5 alike
    int Subject;
    int Detail;
    const char* Reason;
};

// First match wins: exact codes, then subjects, then classes.
const TEnhancedRow kEnhancedReasons[] = {
    {4, 2, 1, "serwer ogranicza wysyłkę"},
    {kAny, 1, 1, "nie ma takiego adresu"},
    {kAny, 1, 2, "nie ma takiej domeny"},
    {kAny, 1, 3, "błędny zapis adresu"},
    {kAny, 1, 6, "odbiorca zmienił adres"},
    {kAny, 1, 7, "błędny adres nadawcy"},
    {kAny, 1, 8, "serwer nie przyjmuje adresów z domeny nadawcy"},
    {kAny, 1, 10, "domena odbiorcy nie przyjmuje poczty"},
    {kAny, 1, kAny, "błędny adres"},
    {kAny, 2, 2, "skrzynka odbiorcy pełna"},
    {kAny, 2, 1, "skrzynka odbiorcy jest wyłączona"},
    {kAny, 2, 3, "wiadomość za duża dla skrzynki odbiorcy"},
    {kAny, 2, kAny, "problem ze skrzynką odbiorcy"},
    {kAny, 3, 4, "wiadomość jest za duża"},
    {kAny, 3, 1, "serwer nie ma miejsca na wiadomości"},
    {kAny, 5, 3, "zbyt wielu odbiorców jednej wiadomości"},
    {5, 7, 8, "błędna nazwa użytkownika lub hasło"},
    {kAny, 7, kAny, "serwer odmówił (zasady serwera)"},
    {4, kAny, kAny, "serwer prosi o ponowienie później"},
    {5, 3, kAny, "serwer nie może przyjąć wiadomości"},
    {5, 4, kAny, "nie można doręczyć do serwera odbiorcy"},
    {5, 5, kAny, "serwer nie przyjął polecenia"},
    {5, 6, kAny, "serwer nie przyjmuje takiej treści"},
    {5, kAny, kAny, "serwer odmówił"},
    {2, kAny, kAny, "serwer przyjął"},
};

struct TBasicRow {
    int Code;  // a whole code, or a class (4, 5) for the rest of it
    const char* Reason;
};

// Unlike the table above, order does not matter here: BasicReason looks for whole codes first and
// for classes in a second pass.
const TBasicRow kBasicReasons[] = {
    {421, "serwer jest chwilowo niedostępny"},
    {452, "serwer ma chwilowo za mało miejsca"},
    {530, "serwer wymaga zalogowania"},
    {535, "błędna nazwa użytkownika lub hasło"},
    {550, "skrzynka odbiorcy niedostępna lub serwer odmówił"},
    {551, "serwer nie obsługuje tego odbiorcy"},
    {552, "wiadomość jest za duża"},
    {553, "błędny adres"},
    {554, "serwer odmówił"},
    {500, "serwer nie przyjął polecenia"},
    {501, "serwer nie przyjął polecenia"},
    {502, "serwer nie przyjął polecenia"},
    {503, "serwer nie przyjął polecenia"},
    {504, "serwer nie przyjął polecenia"},
    {4, "serwer prosi o ponowienie później"},
    {5, "serwer odmówił"},
    {2, "serwer przyjął"},
};

constexpr const char* kGeneralReason = "nieznana przyczyna";

// A plain comparison also works for negative char values, which std::isdigit must not be given.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Matches(int pattern, int value) { return pattern == kAny || pattern == value; }

// The first fitting row wins, so specific rows must stand above wider ones: 4.2.1 stops at the
// limit on sending, 5.2.1 goes on to the disabled mailbox, and 5.1.5 ends at the general address
// row. Null means no row fits, and the caller then uses the basic code.
const char* EnhancedReason(const TIdEnhancedCode& code) {
    for (const TEnhancedRow& row : kEnhancedReasons) {
        if (Matches(row.Class, code.Class) && Matches(row.Subject, code.Subject) && Matches(row.Detail, code.Detail))
            return row.Reason;
    }
    return nullptr;
}

const char* BasicReason(int code) {
    for (const TBasicRow& row : kBasicReasons)
        if (row.Code == code) return row.Reason;
    // 451 has no row of its own, so 451 / 100 = 4 finds the class row. Codes of 100 and more
    // cannot hit a class row in the first pass, which is why PolishReason checks the range
    // beforehand.
    for (const TBasicRow& row : kBasicReasons)
        if (row.Code == code / 100) return row.Reason;
    // Classes 1 and 3 have no row, so 354 ends here.
    return kGeneralReason;
}

}  // namespace

std::string PolishReason(int replyCode, const TIdEnhancedCode& enhanced) {
    if (replyCode < 100 || replyCode > 599) return kGeneralReason;
    // A server's enhanced code of another class than its reply is a slip;
    // the reply code is what the client acts on.
    if (enhanced.Present() && enhanced.Class == replyCode / 100) {
        // "550 5.1.1" gives "nie ma takiego adresu", but 550 with 4.2.2 skips this table and is
        // read as a plain 550.
        if (const char* reason = EnhancedReason(enhanced)) return reason;
    }
    return BasicReason(replyCode);
}

// BounceReason relies on this form too: it passes a status 5.1.1 as "550 5.1.1", so that the
// classes agree.
std::string PolishReason(const std::string& replyLine) {
    size_t start = 0;
    while (start < replyLine.size() && static_cast<unsigned char>(replyLine[start]) <= ' ') ++start;
    const std::string line = replyLine.substr(start);
    // The length is tested before any digit is read. After the code only the end, a space or the
    // "-" of a continued reply may follow, so "5501" is not taken for 550.
    const bool hasCode = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
                         (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!hasCode) return kGeneralReason;
    const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');

    size_t textStart = 4;
    while (textStart < line.size() && line[textStart] == ' ') ++textStart;
    // A bare "550" has size 3 while textStart is 4, and substr would throw for a start beyond the
    // end; the test gives an empty text instead.
    const std::string text = textStart < line.size() ? line.substr(textStart) : std::string();
    // If no enhanced code can be read, a default one is passed on in its place.
    return PolishReason(code, ReadEnhancedCode(text).value_or(TIdEnhancedCode{}));
}
