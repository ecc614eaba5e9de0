/*
 * Builds the Polish texts of a mailing: the sending label, the questions asked before a send and
 * the box at the end. The functions hold no state and decide nothing about the mailing; they word
 * the numbers and strings they receive. Button names come from the header's constants, so that a
 * question quotes the same words its buttons show. Box texts break lines with "\r\n", and long
 * lists are cut at the limits below.
 */
#include "app/wording/MailingText.h"

#include "app/wording/ByteProgress.h"
#include "app/wording/PolishPlural.h"
#include "platform/SysUtils.h"

using platform::IntToStr;

namespace {

// At most this many missed entries are named in the box at the end.
constexpr size_t kMissedNamed = 10;
// The preview of a personal message shows this many lines of its body.
constexpr size_t kPreviewLines = 6;

}  // namespace

std::string SendingStatusText(int entry, int total) { return "Wysyłanie " + IntToStr(entry) + " z " + IntToStr(total); }

// The bytes are added to a label already made, so the position "1 z 3" stays in view.
// ByteProgressText rounds the sent part down until all is sent, so the label does not show the
// full total early.
std::string MessageBytesText(const std::string& status, int64_t sent, int64_t total) {
    return status + " — " + ByteProgressText(sent, total);
}

// missed is the number the first button sends to, usable the number the second sends to. Only the
// pronoun needs its own test for 1 ("tego odbiorcy" or "nich"); CountText sees to the nouns.
std::string ResumeQuestionText(int missed, int usable) {
    return "Poprzednia wysyłka tej wiadomości nie dotarła do " + CountText(missed, kRecipientsGenitive) +
           ".\r\n\r\n„" + kResumeOnlyMissed + "” wysyła ją tylko do " + (missed == 1 ? "tego odbiorcy" : "nich") +
           ".\r\n„" + kResumeEveryone + "” wysyła ją ponownie do wszystkich (" +
           CountText(usable, kRecipientsGenitive) + " z listy): kto już ją dostał, dostanie ją drugi raz.\r\n„" +
           kResumeCancel + "” nie wysyła nic.";
}

std::string UncertainQuestionText(int uncertain) {
    return "Do " + CountText(uncertain, kRecipientsGenitive) +
           " wiadomość mogła już dotrzeć: poprzednia wysyłka przekazała ją w całości, ale serwer nie potwierdził "
           "jej przyjęcia. Wysłać im ją ponownie (mogą dostać ją dwa razy)?";
}

std::string PreviewText(const std::string& to, const std::string& subject, const std::vector<std::string>& bodyLines,
                        const std::vector<std::string>& ownFiles, int64_t ownBytes) {
    std::string text = "Pierwsza wiadomość, tak jak zostanie wysłana:\r\n\r\nDo: " + to + "\r\nTemat: " + subject + "\r\n";
    // Without own files the whole line is dropped, and ownBytes is then not used.
    if (!ownFiles.empty()) {
        text += "Załączniki odbiorcy: ";
        for (size_t i = 0; i < ownFiles.size(); ++i) text += (i ? ", " : "") + ownFiles[i];
        text += " (razem " + FileSizeText(ownBytes) + ")\r\n";
    }
    // Six body lines are shown whole; with eight, the first six appear and the "…" below marks the
    // cut.
    for (size_t i = 0; i < bodyLines.size() && i < kPreviewLines; ++i) text += "\r\n" + bodyLines[i];
    if (bodyLines.size() > kPreviewLines) text += "\r\n…";
    return text + "\r\n\r\nWysłać? „" + kPreviewTest + "” wysyła najpierw tę wiadomość na Twój adres, z tematem " +
           "zaczętym od „" + kTestSubjectPrefix + "”.";
}

std::string TestMessageSentText(const std::string& address) {
    return "Wiadomość próbna wysłana na adres " + address + ". Sprawdź ją w swojej skrzynce.";
}

std::string FileSizeText(int64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " B";
    const bool mega = bytes >= 1000000;
    // Adds half of a tenth before dividing, so the size is rounded to the nearest tenth: 12350
    // bytes give 12400 / 100 = 124, shown as "12,4 kB". Integers keep the decimal comma
    // independent of the locale. ByteSizeText differs in rounding strictly up or down.
    const int64_t tenths = (bytes + (mega ? 50000 : 50)) / (mega ? 100000 : 100);
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + (mega ? " MB" : " kB");
}

std::string LoginInClearText(const std::string& server) {
    return "Serwer " + server + " nie oferuje szyfrowania. Hasło zostanie wysłane otwartym tekstem. Kontynuować?";
}

// The rule's text is appended unchanged after "Szczegóły: ", so it appears in whatever language
// the rule wrote it.
std::string SenderAddressText(const std::string& address, const std::string& ruleText) {
    return "Adres nadawcy „" + address +
           "” w pliku konto.txt (wiersz 4) nie jest poprawnym adresem e-mail. Nic nie wysłano. Popraw adres "
           "nadawcy w pliku konta i uruchom program ponownie.\r\n\r\nSzczegóły: " + ruleText;
}

std::string MailingEndText(const TMailingSummary& summary) {
    // Only the counts decide here: if everyone got the message, the short text is returned even
    // when Stopped is set, and the journal is not mentioned.
    if (summary.Sent == summary.Total) return "Poczta wysłana.";
    // The explicit std::string is needed because two C string literals cannot be joined with +.
    std::string text = std::string(summary.Stopped ? "Wysyłkę przerwano. " : "") + "Wiadomość dotarła do " +
                       IntToStr(summary.Sent) + " z " + CountText(summary.Total, kRecipientsGenitive) +
                       ".\r\nOdrzucone adresy: " + IntToStr(summary.Refused) +
                       ", nie wysłano: " + IntToStr(summary.NotSent) + ".\r\n";
    if (summary.Uncertain > 0) {
        text += "Niepewne: " + IntToStr(summary.Uncertain) +
                " — wiadomość wysłano w całości, ale serwer nie potwierdził jej przyjęcia; mogła dotrzeć.\r\n";
    }
    // The names come from Missed while the numbers above come from the counters. Nothing here
    // compares them, so the caller must fill both consistently.
    for (size_t i = 0; i < summary.Missed.size() && i < kMissedNamed; ++i) {
        const TMissedLine& missed = summary.Missed[i];
        text += "\r\n" + missed.Entry + " — " + (missed.Uncertain ? "niepewne: " : "") + missed.Reason;
    }
    // With 12 missed, ten are named and the last line reads "… i 2 inne"; with exactly ten there
    // is no such line.
    if (summary.Missed.size() > kMissedNamed) {
        const auto others = static_cast<int64_t>(summary.Missed.size() - kMissedNamed);
        text += "\r\n… i " + CountText(others, kOthers);
    }
    return text + "\r\n\r\nDziennik wysyłki: " + summary.JournalPath;
}
