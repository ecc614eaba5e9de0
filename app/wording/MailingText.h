// The Polish texts of a mailing that the window shows: the label's position,
// the questions before a send (resuming, entries whose message may have
// arrived, the preview of a personal message, a login in the clear, a sender
// address that cannot go out) and the box at the end. Every count agrees with
// its noun (PolishPlural.h). The mailing plan decides when each is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "Wysyłanie 3 z 10": the label while entry 3 of 10 goes out.
std::string SendingStatusText(int entry, int total);
// "Wysyłanie 1 z 3 — 2,1 z 7,0 MB": the label while a large message goes out.
std::string MessageBytesText(const std::string& status, int64_t sent, int64_t total);

// The resume question and its three answers, in their order on the box.
std::string ResumeQuestionText(int missed, int usable);
inline constexpr const char* kResumeOnlyMissed = "Tylko do nich";
inline constexpr const char* kResumeEveryone = "Do wszystkich";
inline constexpr const char* kResumeCancel = "Anuluj";

// The question about entries whose message may have arrived ("Tak" sends
// it to them again).
std::string UncertainQuestionText(int uncertain);

// The preview of a personal message: to whom, the subject, the recipient's
// own files with their total size (when there are any) and the first lines
// of the body, then "Wysłać?" and its three answers: send, do not send, or
// send this message to the sender's own address first.
std::string PreviewText(const std::string& to, const std::string& subject, const std::vector<std::string>& bodyLines,
                        const std::vector<std::string>& ownFiles = {}, int64_t ownBytes = 0);
inline constexpr const char* kPreviewSend = "Tak";
inline constexpr const char* kPreviewCancel = "Nie";
inline constexpr const char* kPreviewTest = "Próba do mnie";
// The subject of that test message begins with this.
inline constexpr const char* kTestSubjectPrefix = "[PRÓBA] ";
// The box after the test message went out.
std::string TestMessageSentText(const std::string& address);
// "820 B", "12,4 kB", "3,1 MB": a file's size, decimal units.
std::string FileSizeText(int64_t bytes);

// Asked before a password goes to the server over a connection that is not encrypted.
std::string LoginInClearText(const std::string& server);

// The box of a sender address that breaks the address rule: the address as
// written and the rule's own text.
std::string SenderAddressText(const std::string& address, const std::string& ruleText);

// What the box at the end names of an entry that did not get the message.
struct TMissedLine {
    std::string Entry;
    std::string Reason;
    bool Uncertain = false;
};

struct TMailingSummary {
    bool Stopped = false;
    int Total = 0;
    int Sent = 0;
    int Refused = 0;
    int NotSent = 0;
    int Uncertain = 0;
    std::vector<TMissedLine> Missed;  // in list order
    std::string JournalPath;
};

// "Poczta wysłana." when everyone got it; else who did not and why (at most
// ten named), and where the journal is.
std::string MailingEndText(const TMailingSummary& summary);
