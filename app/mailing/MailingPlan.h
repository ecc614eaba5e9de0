// The mailing plan: everything decided between the click of "Wyślij" and the
// first connection, without window code. From the message and the list (or
// table) as they were at the click, the sender's address, the removed
// addresses of wypisani.txt and the journals of earlier sends in the home
// folder it yields the check's complaints and the questions to ask, as data;
// given the answers, the entries to send, each entry's message and the
// journal with the rows of the entries the check left out.
//
// The window asks the questions in turn and passes each answer back:
//
//     TMailingPlan plan(input, fingerprint, home, senderAddress);  // raises for an unusable sender
//     while (const std::optional<TPlanQuestion> question = plan.NextQuestion()) {
//         plan.Answer(ask(*question));
//         if (const auto test = plan.TakeTestMessage()) session.Deliver(test->Message, test->To, {});
//     }
//     if (plan.EntriesToSend().empty()) return;   // cancelled, or nobody to send to
//     std::unique_ptr<TSendJournal> journal = plan.OpenJournal();
//     ... TMailing over plan.EntriesToSend(), MessageFor = plan.Merge() ...
//
// The questions, in their order, each asked only when it applies:
// 1. the check's complaints: "Tak" sends to the rest; when nobody is left
//    the box only informs and nothing is sent;
// 2. resuming, when earlier sends of the same message and list missed some
//    usable entries: only those ("Tylko do nich", the default), everyone
//    again, or cancel (also Escape and closing the box: nothing is sent);
// 3. entries whose message may have arrived (the journal's niepewne),
//    when earlier sends left some: "Tak" sends to them again, "Nie" (the
//    default, also Escape) leaves them out;
// 4. the preview of a personal message (a table): the first message as it
//    goes out, with the recipient's own files; "Tak" sends; "Próba do mnie"
//    asks the window to send that message to the sender's own address
//    (TakeTestMessage), not journaled and not counted, and the preview is
//    asked again.
// Entries always go out in list order.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mailing/Mailing.h"
#include "app/mailing/MailSession.h"
#include "app/mailing/SendJournal.h"
#include "app/recipients/RecipientCheck.h"
#include "app/recipients/RecipientTable.h"
#include "app/wording/MailingText.h"

// The message and the list as they were at the click: the list's entries
// (entry i is line i + 1) and, for a personal mailing, the table.
struct TMailingInput {
    TOutgoingMessage Message;
    std::vector<std::string> Entries;
    TRecipientTable Table;

    bool Personal() const { return !Table.Empty(); }
};

// A box for the window to show and its answers. qfInform: one OK button, no
// answer asked. qfYesNo: "Tak" is answer 0, "Nie" answer 1. qfAnswers: the
// captions of Answers, in order.
struct TPlanQuestion {
    enum TForm { qfInform, qfYesNo, qfAnswers };
    enum TLook { qlQuestion, qlWarning };
    std::string Text;
    TForm Form = qfYesNo;
    TLook Look = qlQuestion;
    bool DefaultNo = false;            // YesNo: Enter answers "Nie"
    std::vector<std::string> Answers;  // Answers
    size_t DefaultAnswer = 0;          // Answers: the one Enter picks
};
// The answer given; nothing when the box was closed without one.
using TPlanAnswer = std::optional<size_t>;
constexpr size_t kYes = 0;
// The preview's answers.
constexpr size_t kPreviewAnswerSend = 0;
constexpr size_t kPreviewAnswerTest = 2;

// The message a preview asked to see first: the first recipient's, its
// subject marked, to the sender's own address.
struct TTestMessage {
    TOutgoingMessage Message;
    TRecipientEntry To;
};

// The fingerprint of the input (MessageFingerprint.h): a plain list's
// entries, a table's rows and columns. turn serves the window while the
// attachment is read; an attachment that cannot be read raises an error
// that says so in Polish.
std::string MailingFingerprint(const TMailingInput& input, const std::function<void()>& turn);

// The body's lines as typed, split as the message's body splits them
// (CR LF, LF or a lone CR; a break at the very end starts no line).
std::vector<std::string> BodyLines(const std::string& body);

// The message of one entry: a table row's fields filled in; the message
// itself for a plain list or an entry without a row.
TOutgoingMessage PersonalMessage(const TMailingInput& input, const TRecipientEntry& entry);

// The entries of a resumed send: the usable ones that no earlier send
// delivered, and, when withUncertain, those whose message may have arrived;
// in list order.
std::vector<TRecipientEntry> ResumedEntries(const std::vector<TRecipientEntry>& usable,
                                            const TSendJournal::THistory& history, bool withUncertain);

// The box at the end of a mailing, from its tally.
TMailingSummary SummaryOf(const TMailingTally& tally, const std::string& journalPath);

// Asked before a password goes in the clear ("Nie" by default).
TPlanQuestion LoginInClearQuestion(const std::string& server);

class TMailingPlan {
public:
    // Checks the sender's address with the address rule first (an address
    // that breaks it raises an error naming "Adres nadawcy": nothing goes
    // out), then the list with wypisani.txt of home, and reads the history
    // of earlier sends of fingerprint in home.
    TMailingPlan(TMailingInput input, std::string fingerprint, std::string home, const std::string& senderAddress);

    const TRecipientCheck& Check() const { return check_; }
    // The next question, or nothing when the plan is settled.
    std::optional<TPlanQuestion> NextQuestion();
    void Answer(TPlanAnswer answer);
    // The test message the last answer asked for, once; nothing otherwise.
    std::optional<TTestMessage> TakeTestMessage();

    // The entries to send once settled; empty when cancelled or nobody is left.
    const std::vector<TRecipientEntry>& EntriesToSend() const { return entries_; }
    // Each entry's message for the mailing; unset for a plain list (one message for all).
    std::function<TOutgoingMessage(const TRecipientEntry&)> Merge() const;
    const TOutgoingMessage& Message() const { return input_.Message; }

    // A new journal of this send in home with a "pominięto" row for every
    // entry the check left out; a folder that cannot take it raises the
    // Polish explanation.
    std::unique_ptr<TSendJournal> OpenJournal() const;

private:
    enum class TStep { Check, Resume, Uncertain, Preview, Ready, Cancelled };
    std::optional<TPlanQuestion> CheckQuestion();
    std::optional<TPlanQuestion> ResumeQuestion();
    std::optional<TPlanQuestion> UncertainQuestion();
    std::optional<TPlanQuestion> PreviewQuestion();
    void Settle(std::vector<TRecipientEntry> entries, TStep next);

    TMailingInput input_;
    std::string fingerprint_;
    std::string home_;
    std::string senderAddress_;
    bool testRequested_ = false;
    TRecipientCheck check_;
    TSendJournal::THistory history_;
    TStep step_ = TStep::Check;
    std::vector<TRecipientEntry> missed_;     // usable, never delivered nor uncertain
    std::vector<TRecipientEntry> uncertain_;  // usable, may have arrived
    std::vector<TRecipientEntry> entries_;
};
