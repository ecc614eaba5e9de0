/*
 * Carries a mailing from the user's click to the list of entries to send, as a small state
 * machine. The TMailingPlan constructor checks sender and list and sorts the usable entries by
 * what earlier journals say of them. NextQuestion and Answer then alternate: the question methods
 * ask or move step_ on, Answer moves it by the reply, and both fill entries_ through Settle or
 * ResumedEntries. Once the plan is settled, Merge and OpenJournal serve the actual send. The free
 * functions build fingerprints, personal messages and summaries from the same input.
 */
#include "app/mailing/MailingPlan.h"

#include <algorithm>

#include "app/mailing/MailingCheck.h"
#include "app/mailing/MessageFingerprint.h"
#include "app/mailing/TableFingerprint.h"
#include "app/recipients/MergeFields.h"
#include "app/recipients/RowAttachments.h"
#include "app/recipients/UnsubscribeList.h"
#include "message/IdAddressRule.h"
#include "platform/TStream.h"
#include "platform/TStrings.h"

using namespace platform;

namespace {

bool InListOrder(const TRecipientEntry& a, const TRecipientEntry& b) { return a.Line < b.Line; }

// Raises the box of a sender address that breaks the address rule.
void CheckSender(const std::string& address) {
    const TIdAddressFault fault = MailboxFault(address);
    if (fault != afNone) throw Exception(SenderAddressText(address, AddressFaultText(fault, address)));
}

TPlanQuestion YesNo(std::string text, TPlanQuestion::TLook look, bool defaultNo) {
    TPlanQuestion question;
    question.Text = std::move(text);
    question.Look = look;
    question.DefaultNo = defaultNo;
    return question;
}

// Each row's own files by their content, so that a changed invoice is a new
// message; a name that cannot be sent enters as its refusal.
void AddOwnAttachments(const TRecipientTable& table, std::vector<std::string>& entries,
                       const std::function<void()>& turn) {
    // Without an attachment column nothing is added, so the fingerprint rests on the table's own
    // entries.
    if (AttachmentColumnOf(table) == TRecipientTable::npos) return;
    for (const TTableRow& row : table.Rows()) {
        // Row 7 with two files gives "\nfiles7:" followed by the first hash, a colon and the
        // second hash; a row without files gives just "\nfiles7".
        std::string entry = "\nfiles" + IntToStr(row.Line);
        try {
            for (const TRowAttachment& file : RowAttachmentsOf(table, row))
                entry += ":" + FileFingerprint(file.Path, turn);
        } catch (const ERowAttachmentError& refused) {
            // Errors become part of the text instead of ending the fingerprint, so one bad row
            // does not stop it. Hashes added before the error stay in the entry.
            entry += ":refused:" + refused.Message();
        } catch (const EStreamError& unread) {
            entry += ":unread:" + unread.Message();
        }
        entries.push_back(entry);
    }
}

}  // namespace

std::string MailingFingerprint(const TMailingInput& input, const std::function<void()>& turn) {
    std::vector<std::string> entries = input.Personal() ? TableFingerprintEntries(input.Table) : input.Entries;
    if (input.Personal()) AddOwnAttachments(input.Table, entries, turn);
    try {
        // The body goes in as one text, not split by BodyLines. Changing that would change the
        // fingerprint of the same message, and its earlier journals would no longer be found.
        return MessageFingerprint(input.Message.Subject, {input.Message.Body}, input.Message.Attachment, entries, turn);
    } catch (const EStreamError& error) {
        throw Exception("Nie można odczytać załącznika " + input.Message.Attachment +
                        ": plik nie istnieje albo nie ma do niego dostępu. Wybierz załącznik jeszcze raz.\r\n\r\n"
                        "Szczegóły: " + error.Message());
    }
}

std::vector<std::string> BodyLines(const std::string& body) {
    TStringList lines;
    lines.SetText(body);
    std::vector<std::string> result;
    for (int i = 0; i < lines.Count(); ++i) result.push_back(lines.Get(i));
    return result;
}

TOutgoingMessage PersonalMessage(const TMailingInput& input, const TRecipientEntry& entry) {
    TOutgoingMessage message = input.Message;
    const TTableRow* row = input.Table.RowAtLine(entry.Line);
    // An entry without a row gets the message as typed, with its fields unfilled.
    if (!row) return message;
    message.Subject = FillSubject(input.Message.Subject, input.Table, *row);
    const std::vector<std::string> lines = FillBodyLines(BodyLines(input.Message.Body), input.Table, *row);
    message.Body.clear();
    // The break goes before every line but the first: "A" and "B" become "A\r\nB", with none at
    // the end.
    for (size_t i = 0; i < lines.size(); ++i) message.Body += (i ? "\r\n" : "") + lines[i];
    message.OwnAttachments = RowAttachmentPaths(input.Table, *row);
    return message;
}

std::vector<TRecipientEntry> ResumedEntries(const std::vector<TRecipientEntry>& usable,
                                            const TSendJournal::THistory& history, bool withUncertain) {
    std::vector<TRecipientEntry> entries;
    for (const TRecipientEntry& entry : usable) {
        // Delivered is tested first and regardless of withUncertain, so a resumed send does not
        // repeat a delivered entry.
        if (history.delivered.count(entry.Line)) continue;
        if (history.uncertain.count(entry.Line) && !withUncertain) continue;
        entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), InListOrder);
    return entries;
}

TMailingSummary SummaryOf(const TMailingTally& tally, const std::string& journalPath) {
    TMailingSummary summary;
    summary.Stopped = tally.Stopped;
    summary.Total = tally.Total;
    summary.Sent = tally.Sent;
    summary.Refused = tally.Refused;
    summary.Uncertain = tally.Uncertain;
    // What remains after the counted outcomes: of 10 entries with 6 sent, 1 refused and 1
    // uncertain, 2 were not sent.
    summary.NotSent = tally.Total - tally.Sent - tally.Refused - tally.Uncertain;
    for (const TMissedEntry& missed : tally.Missed)
        summary.Missed.push_back({missed.Entry, missed.Reason, missed.Outcome == TSendOutcome::Uncertain});
    summary.JournalPath = journalPath;
    return summary;
}

TPlanQuestion LoginInClearQuestion(const std::string& server) {
    return YesNo(LoginInClearText(server), TPlanQuestion::qlWarning, true);
}

TMailingPlan::TMailingPlan(TMailingInput input, std::string fingerprint, std::string home,
                           const std::string& senderAddress)
    : input_(std::move(input)), fingerprint_(std::move(fingerprint)), home_(std::move(home)),
      senderAddress_(senderAddress) {
    // Comes first, so a bad sender raises before any list or journal is read.
    CheckSender(senderAddress);
    const TUnsubscribeList unsubscribed = TUnsubscribeList::Read(home_);
    const TBounceList bounced = TBounceList::Read(home_);
    check_ = input_.Personal() ? CheckTableMailing(input_.Table, input_.Message.Subject,
                                                   BodyLines(input_.Message.Body), unsubscribed, bounced)
                               : CheckListMailing(input_.Entries, unsubscribed, bounced);
    // History knows entries by line number alone. That works because the fingerprint also covers
    // the list, so a journal found under it was written for the same entries on the same lines.
    history_ = TSendJournal::History(home_, fingerprint_);
    for (const TRecipientEntry& entry : check_.Usable) {
        // Delivered entries enter neither vector. If both vectors end up empty while usable
        // entries exist, everyone already has the message; ResumeQuestion relies on this.
        if (history_.delivered.count(entry.Line)) continue;
        (history_.uncertain.count(entry.Line) ? uncertain_ : missed_).push_back(entry);
    }
}

std::optional<TPlanQuestion> TMailingPlan::NextQuestion() {
    // Loops because a step with nothing to ask changes step_ and returns nothing. A question
    // leaves step_ alone, so calling again without Answer asks the same one.
    for (;;) {
        std::optional<TPlanQuestion> question;
        switch (step_) {
            case TStep::Check: question = CheckQuestion(); break;
            case TStep::Resume: question = ResumeQuestion(); break;
            case TStep::Uncertain: question = UncertainQuestion(); break;
            case TStep::Preview: question = PreviewQuestion(); break;
            case TStep::Ready:
            case TStep::Cancelled: return std::nullopt;
        }
        if (question) return question;
    }
}

// Each step either asks (and stays until answered) or settles and moves on.
std::optional<TPlanQuestion> TMailingPlan::CheckQuestion() {
    if (check_.Complaints.empty()) {
        step_ = TStep::Resume;
        return std::nullopt;
    }
    TPlanQuestion question = YesNo(RecipientCheckText(check_), TPlanQuestion::qlQuestion, false);
    // With nobody left the box only informs, and Answer cancels the plan whatever comes back.
    if (check_.Usable.empty()) {
        question.Form = TPlanQuestion::qfInform;
        question.Look = TPlanQuestion::qlWarning;
    }
    return question;
}

std::optional<TPlanQuestion> TMailingPlan::ResumeQuestion() {
    // No earlier send reached anyone, or everyone got it: a new send of the same message.
    const bool reachedNobody = history_.delivered.empty() && history_.uncertain.empty();
    if (reachedNobody || (missed_.empty() && uncertain_.empty())) {
        // Goes straight to the preview: in both cases all usable entries are sent to, so there are
        // no doubtful ones to ask about separately.
        Settle(check_.Usable, TStep::Preview);
        return std::nullopt;
    }
    if (missed_.empty()) {
        // Only doubtful entries are left. Starting from an empty selection means that "Nie" in the
        // next step leaves nobody, and the preview step then cancels.
        Settle({}, TStep::Uncertain);
        return std::nullopt;
    }
    TPlanQuestion question;
    question.Text =
        ResumeQuestionText(static_cast<int>(missed_.size()), static_cast<int>(check_.Usable.size()));
    question.Form = TPlanQuestion::qfAnswers;
    question.Answers = {kResumeOnlyMissed, kResumeEveryone, kResumeCancel};
    question.DefaultAnswer = 0;
    return question;
}

std::optional<TPlanQuestion> TMailingPlan::UncertainQuestion() {
    if (uncertain_.empty()) {
        step_ = TStep::Preview;
        return std::nullopt;
    }
    return YesNo(UncertainQuestionText(static_cast<int>(uncertain_.size())), TPlanQuestion::qlQuestion, true);
}

std::optional<TPlanQuestion> TMailingPlan::PreviewQuestion() {
    // Reached, for instance, when the only entries left were uncertain and the user declined them.
    if (entries_.empty()) {
        step_ = TStep::Cancelled;
        return std::nullopt;
    }
    if (!input_.Personal()) {
        step_ = TStep::Ready;
        return std::nullopt;
    }
    const TRecipientEntry& first = entries_.front();
    const TOutgoingMessage message = PersonalMessage(input_, first);
    std::vector<std::string> files;
    int64_t bytes = 0;
    // PersonalMessage gives only paths, so the files are looked up again for their names and total
    // size.
    if (const TTableRow* row = input_.Table.RowAtLine(first.Line)) {
        for (const TRowAttachment& file : RowAttachmentsOf(input_.Table, *row)) {
            files.push_back(file.Name);
            bytes += file.Size;
        }
    }
    TPlanQuestion question;
    question.Text = PreviewText(first.Text, message.Subject, BodyLines(message.Body), files, bytes);
    question.Form = TPlanQuestion::qfAnswers;
    question.Answers = {kPreviewSend, kPreviewCancel, kPreviewTest};
    question.DefaultAnswer = kPreviewAnswerSend;
    return question;
}

std::optional<TTestMessage> TMailingPlan::TakeTestMessage() {
    if (!testRequested_) return std::nullopt;
    // Cleared at once, so one answer yields one test message even if the window calls this
    // repeatedly.
    testRequested_ = false;
    TTestMessage test;
    // front() needs a non-empty entries_. The preview question is asked only when there is one,
    // and the flag is set only by its answer.
    test.Message = PersonalMessage(input_, entries_.front());
    test.Message.Subject = kTestSubjectPrefix + test.Message.Subject;
    test.To.Text = senderAddress_;
    test.To.Recipients = {{"", senderAddress_}};
    return test;
}

void TMailingPlan::Answer(TPlanAnswer answer) {
    // A box closed without an answer holds no value and so equals none of the numbered answers: it
    // counts as "no" here and as cancel in the resume and preview steps.
    const bool yes = answer == TPlanAnswer(kYes);
    switch (step_) {
        case TStep::Check:
            step_ = check_.Usable.empty() || !yes ? TStep::Cancelled : TStep::Resume;
            break;
        case TStep::Resume:
            if (answer == TPlanAnswer(0)) {
                // Takes the missed entries without the doubtful ones, which the next step asks
                // about. With 4 missed and 2 uncertain, entries_ holds 4 here and 6 after a "Tak"
                // there.
                Settle(ResumedEntries(check_.Usable, history_, false), TStep::Uncertain);
            } else if (answer == TPlanAnswer(1)) {
                Settle(check_.Usable, TStep::Preview);
            } else {
                step_ = TStep::Cancelled;
            }
            break;
        case TStep::Uncertain:
            // Rebuilt from the usable entries rather than appended to, so that the doubtful ones
            // fall into their places in list order. On "Nie" the earlier selection stands.
            if (yes) entries_ = ResumedEntries(check_.Usable, history_, true);
            step_ = TStep::Preview;
            break;
        case TStep::Preview:
            // The test message leaves the preview to be asked again.
            if (answer == TPlanAnswer(kPreviewAnswerTest)) testRequested_ = true;
            else step_ = answer == TPlanAnswer(kPreviewAnswerSend) ? TStep::Ready : TStep::Cancelled;
            break;
        case TStep::Ready:
        case TStep::Cancelled: break;
    }
    // EntriesToSend must be empty after a cancel, since the window tells a cancelled plan by that.
    if (step_ == TStep::Cancelled) entries_.clear();
}

void TMailingPlan::Settle(std::vector<TRecipientEntry> entries, TStep next) {
    entries_ = std::move(entries);
    step_ = next;
}

std::function<TOutgoingMessage(const TRecipientEntry&)> TMailingPlan::Merge() const {
    if (!input_.Personal()) return nullptr;
    // The function holds a pointer to this plan, so the plan must stay alive and in place as long
    // as the mailing uses it.
    return [this](const TRecipientEntry& entry) { return PersonalMessage(input_, entry); };
}

std::unique_ptr<TSendJournal> TMailingPlan::OpenJournal() const {
    try {
        // Creates a file on disk, so call it only once the plan is settled and a send really
        // follows. Both the constructor and Record can raise the error translated below.
        auto journal = std::make_unique<TSendJournal>(home_, fingerprint_);
        for (const TRecipientComplaint& complaint : check_.Complaints)
            if (complaint.EntrySkipped)
                journal->Record(complaint.Line, complaint.Entry, TSendOutcome::Skipped, complaint.Reason);
        return journal;
    } catch (const ESendJournalError& error) {
        throw Exception(JournalFailureText(error));
    }
}
