/*
 * Turns the result of a bounce scan into the Polish label and boxes. BounceSummaryText chooses
 * between three endings: there was nothing to search for, nothing was found, or there is a
 * paragraph per mailing from MailingText followed by where the bounces were written. The functions
 * only build strings from what they are given and keep no state. Counts in the boxes go through
 * CountText so that the noun agrees, while the progress label groups its digits instead.
 */
#include "app/wording/BounceText.h"

#include <filesystem>

#include "app/wording/PolishPlural.h"

namespace {

// Addresses named per mailing; the rest are counted.
constexpr size_t kNamedPerMailing = 5;

// The few and many forms coincide for this noun: 1 wiadomość, 2 wiadomości, 5 wiadomości.
constexpr TPluralForms kMessages{"wiadomość", "wiadomości", "wiadomości"};

// "3400" as "3 400": thousands set apart as Polish texts write them.
std::string Grouped(size_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so an inserted space never shifts a place still to come: "1200000"
    // becomes "1200 000" at 4, then "1 200 000" at 1. The index is signed because it drops to zero
    // or below for short numbers, which ends the loop.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), " ");
    return digits;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string MailingText(const TBounceSummary::TMailing& mailing) {
    std::string text = "Wysyłka " + FileName(mailing.JournalPath) + ": ";
    // A count of zero is left out, and the comma appears only between two parts: 3 bounced and 1
    // delayed read "zwrócono 3 wiadomości, opóźniono 1 wiadomość."
    if (mailing.Bounced > 0) text += "zwrócono " + CountText(mailing.Bounced, kMessages);
    if (mailing.Bounced > 0 && mailing.Delayed > 0) text += ", ";
    if (mailing.Delayed > 0) text += "opóźniono " + CountText(mailing.Delayed, kMessages);
    text += ".\n";
    for (size_t i = 0; i < mailing.Found.size() && i < kNamedPerMailing; ++i) {
        const TBounceSummary::TFound& found = mailing.Found[i];
        text += "  " + found.Address + " — " + found.Reason + (found.Permanent ? "" : " (opóźnienie)") + "\n";
    }
    // Strictly more than five, so the rest is at least 1: 7 found gives five names and "i 2 inne".
    if (mailing.Found.size() > kNamedPerMailing) {
        const auto rest = static_cast<int64_t>(mailing.Found.size() - kNamedPerMailing);
        text += "  i " + CountText(rest, kOthers) + "\n";
    }
    return text;
}

}  // namespace

std::string BounceProgressText(size_t done, size_t total) {
    return "Sprawdzanie skrzynki: " + Grouped(done) + " z " + Grouped(total);
}

std::string BounceSummaryText(const TBounceSummary& summary) {
    // Must come before the test for empty Mailings, which would otherwise tell the user that the
    // mailbox had been looked through.
    if (summary.NoMailings)
        return "Nie ma wysyłek z ostatnich dni (folder wysylki), więc nie ma czego szukać w skrzynce.";
    std::string text = summary.Stopped ? "Sprawdzanie skrzynki przerwano.\n\n" : "";
    if (summary.Mailings.empty()) {
        text += "W skrzynce nie ma nowych zwrotów wysłanych wiadomości (przejrzano " +
                CountText(static_cast<int64_t>(summary.MessagesRead), kMessages) + ").";
        return text;
    }
    // MailingText already ends its last line, so the extra line break leaves a blank line after
    // each mailing.
    for (const TBounceSummary::TMailing& mailing : summary.Mailings) text += MailingText(mailing) + "\n";
    text += "Zwroty zapisano w dziennikach wysyłek (folder wysylki)";
    // The bounce list is named only when this scan added to it. The sentence stays open either
    // way, and the return below supplies its full stop.
    if (summary.AddedToBounceList > 0)
        text += ", a adresy zwrócone na stałe w pliku " + summary.BounceListPath +
                " — następne wysyłki je pominą. Usuń wiersz z tego pliku, aby znów wysyłać na ten adres";
    return text + ".";
}

// The line numbers, the default port and the STARTTLS rule in this text must agree with how
// konto.txt is read; change them together.
std::string MissingIncomingServerText() {
    return "Aby sprawdzić zwroty, Kurendo musi czytać skrzynkę nadawcy. Dopisz w pliku konto.txt, w wierszach 13 "
           "i 14:\n\n"
           "Serwer poczty przychodzącej\n"
           "imap.example.com\n\n"
           "Po nazwie serwera może stać dwukropek i port (domyślnie 993, szyfrowanie od początku; 143 — szyfrowanie "
           "po STARTTLS). Jeśli plik nie ustala limitu wiadomości na godzinę, zostaw wiersze 11 i 12 puste. Zwroty "
           "są czytane z tym samym użytkownikiem i hasłem co wysyłka.";
}
