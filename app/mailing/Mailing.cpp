/*
 * Sends a mailing entry by entry, retrying what the server defers, and writes the outcomes to the
 * journal as they become known. Run walks the list, and SendEntry loops over the tries of one
 * entry: it waits for the pace, calls the session's Deliver and, after a failure, lets FateOf
 * choose between ending the entry, stopping the mailing and trying again. A stop can arrive in the
 * middle of any of this, so the loops and the failure handler look at stopRequested_ and wind down
 * by themselves. A journal exception cuts through all of it and is turned into the box text in
 * Run.
 */
#include "app/mailing/Mailing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include "app/wording/MailingText.h"
#include "app/wording/ReplyReason.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

constexpr const char* kStoppedReason = "wysyłkę przerwano";
constexpr const char* kLostReason = "połączenie przerwane";
constexpr const char* kUncertainReason = "serwer nie potwierdził przyjęcia — wiadomość mogła dotrzeć";
constexpr const char* kHaltedReason = "wysyłkę zatrzymano po błędzie";
constexpr int kLongestTurnMs = 200;

// Messages from this size on show their bytes while they go out.
constexpr int64_t kLargeMessage = 1000000;

// The last start an earlier journal of the folder records, on the pace's
// steady clock. A row carries its time to the second, written after the try
// it ends had started; a second is added so the start is never placed early.
std::optional<std::chrono::steady_clock::time_point> EarlierStart(const std::string& journalPath) {
    const std::optional<std::chrono::system_clock::time_point> last = TSendJournal::LastAttempt(journalPath);
    if (!last) return std::nullopt;
    // The two clocks share no origin, so only the row's age is carried over: a row of 12:00:00
    // read at 12:10:00 gives 9 min 59 s, which is then taken from the steady clock's now.
    const auto sinceRow = std::chrono::system_clock::now() - (*last + std::chrono::seconds(1));
    return std::chrono::steady_clock::now() -
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(sinceRow);
}

// Why the mailing waits, as the label says it.
std::string WaitReason(const TIdSMTPFailure& failure) {
    if (failure.Kind == fkConnectionLost) return "połączenie przerwane";
    return "serwer ogranicza wysyłkę";
}

// What the end box says of a failed entry, in a few Polish words; the
// journal keeps them with the library's own text after them.
std::string ShortReason(const TIdSMTPFailure& failure) {
    // Asked before the kind: a connection lost after the final "." is also fkConnectionLost, but
    // its text must say that the message may have arrived.
    if (FateOf(failure) == TEntryFate::Uncertain) return kUncertainReason;
    switch (failure.Kind) {
        case fkReply:
        case fkTLSRefused: return PolishReason(failure.ReplyCode, failure.EnhancedCode);
        case fkRecipientNotSendable: return "adresu nie można wysłać do tego serwera";
        case fkConnectionLost: return kLostReason;
        case fkNoAnswer: return "serwer nie odpowiedział w czasie";
        default: break;
    }
    return "błąd wysyłania";
}

std::string JournalReason(const std::string& reason, const Exception& error) {
    return reason + " — " + FailureText(error);
}

// The cause is an errno value. A used-up quota reads as a full disk, and a code not listed gets
// the general text.
std::string JournalCause(int cause) {
    switch (cause) {
        case ENOSPC:
        case EDQUOT: return "brak miejsca na dysku";
        case EROFS: return "folder jest tylko do odczytu";
        case EACCES:
        case EPERM: return "brak uprawnień do zapisu w folderze";
        default: return "błąd zapisu";
    }
}

}  // namespace

std::string JournalFailureText(const ESendJournalError& error, const std::string& deliveredTo) {
    std::string text = "Nie można zapisać dziennika wysyłki: " + JournalCause(error.Cause()) + ". Wysyłkę zatrzymano.";
    if (!deliveredTo.empty())
        text += " Serwer przyjął wiadomość do " + deliveredTo + " — ten odbiorca ją otrzymał, choć dziennik tego nie zapisał.";
    text += " Zwolnij miejsce lub wybierz folder z prawem zapisu i wyślij ponownie.\r\nSzczegóły: " + error.Message();
    return text;
}

// The journal's outcome of an entry that got no confirmed message.
TSendOutcome TMailing::OutcomeOf(TResult result) {
    switch (result) {
        case TResult::Refused: return TSendOutcome::Refused;
        case TResult::Uncertain: return TSendOutcome::Uncertain;
        case TResult::Sent: return TSendOutcome::Sent;
        case TResult::NotSent:
        case TResult::Stops: break;
    }
    return TSendOutcome::NotSent;
}

TMailing::TMailing(TMailSession& session, TMailingProgress& progress, TSendJournal& journal,
                   TMailingSettings settings)
    : session_(session), progress_(progress), journal_(journal), settings_(std::move(settings)) {
    session_.OnMessageBytes = [this](int64_t sent, int64_t total) {
        if (total >= kLargeMessage) progress_.ShowMessageBytes(sent, total);
    };
    if (settings_.MessagesPerHour) {
        pace_ = std::make_unique<TSendPace>(*settings_.MessagesPerHour, settings_.PaceHour);
        // The provider counts what reached it before a stop or a crash too.
        if (const auto start = EarlierStart(journal_.Path())) pace_->StartedAt(*start);
    }
}

// The callback set in the constructor captures this, and the session is only borrowed, so it must
// not keep the callback once the mailing is gone.
TMailing::~TMailing() { session_.OnMessageBytes = nullptr; }

void TMailing::Stop() {
    // Set before Abort: when the dropped connection makes Deliver throw, SendEntry reads the flag
    // to tell a stop from a failure it might retry.
    stopRequested_ = true;
    session_.Abort();
}

TMailingTally TMailing::Run(const TOutgoingMessage& message, const std::vector<TRecipientEntry>& entries) {
    TMailingTally tally;
    tally.Total = static_cast<int>(entries.size());
    // Declared outside the loop because RecordUntried goes on from it. The increment also runs
    // after the entry that ends the mailing: if the second of five entries stops it, next is 2 and
    // the rows of the last three follow. After a full run next equals the size and nothing is
    // added.
    size_t next = 0;
    try {
        for (; next < entries.size() && !stopRequested_ && tally.Failure.empty(); ++next) {
            const TRecipientEntry& entry = entries[next];
            entryNumber_ = static_cast<int>(next + 1);
            entryCount_ = static_cast<int>(entries.size());
            position_ = "Wpis " + IntToStr(entryNumber_) + " z " + IntToStr(entryCount_);
            progress_.ShowStatus(SendingStatusText(entryNumber_, entryCount_));
            // The message is made once per entry, so every retry inside SendEntry sends the same
            // one.
            const TEntryEnd end = SendEntry(MessageFor ? MessageFor(entry) : message, entry);
            switch (end.Result) {
                // Here continue goes on with the for loop and so passes over the Missed list; the
                // break of the other cases leaves only the switch.
                case TResult::Sent: ++tally.Sent; continue;
                case TResult::Refused: ++tally.Refused; break;
                case TResult::Uncertain: ++tally.Uncertain; break;
                case TResult::Stops: tally.Failure = failure_; break;
                case TResult::NotSent: break;
            }
            tally.Missed.push_back({entry.Text, end.Reason, OutcomeOf(end.Result)});
        }
        RecordUntried(entries, next, stopRequested_ ? kStoppedReason : kHaltedReason, tally);
    } catch (const ESendJournalError& error) {
        // Nothing more can be recorded: the mailing ends where it stands.
        tally.Failure = JournalFailureText(error, deliveredUnrecorded_);
    }
    tally.Stopped = stopRequested_;
    progress_.ShowStatus("Wysłano do " + IntToStr(tally.Sent));
    return tally;
}

void TMailing::RecordUntried(const std::vector<TRecipientEntry>& entries, size_t from, const std::string& reason,
                             TMailingTally& tally) {
    for (size_t i = from; i < entries.size(); ++i) {
        journal_.Record(entries[i].Line, entries[i].Text, TSendOutcome::NotSent, reason);
        tally.Missed.push_back({entries[i].Text, reason, TSendOutcome::NotSent});
    }
}

// The "wysłano" row names the recipient's own files that went with the
// message: "250 OK; załączniki: /faktury/12.pdf, /faktury/13.pdf".
static std::string WithOwnAttachments(const std::string& reply, const TOutgoingMessage& message) {
    if (message.OwnAttachments.empty()) return reply;
    std::string text = reply + "; załączniki: ";
    for (size_t i = 0; i < message.OwnAttachments.size(); ++i) text += (i ? ", " : "") + message.OwnAttachments[i];
    return text;
}

// One entry, tried again after a wait as long as the server asks to try
// later. What each failure means is the policy's (SendPolicy.h).
TMailing::TEntryEnd TMailing::SendEntry(const TOutgoingMessage& message, const TRecipientEntry& entry) {
    auto markInFlight = [&] {
        // Runs inside Deliver, just before the final ".". If Record throws, the exception leaves
        // Deliver, so the "." is not sent.
        journal_.Record(entry.Line, entry.Text, TSendOutcome::InFlight, {}, session_.MessageId());
    };
    // entryTries starts again with each entry, while serverDeferrals_ is a member so that a run of
    // deferrals is counted across entries.
    for (int entryTries = 0;;) {
        if (!AwaitPace()) return Finish(entry, TResult::NotSent, kStoppedReason);
        try {
            const std::string reply = session_.Deliver(message, entry, markInFlight);
            serverDeferrals_ = 0;
            // Set before the row is written and cleared after it: if Record throws in between, Run
            // still finds the addresses here.
            deliveredUnrecorded_ = entry.AddressesText();
            journal_.Record(entry.Line, entry.Text, TSendOutcome::Sent, WithOwnAttachments(reply, message),
                            session_.MessageId());
            deliveredUnrecorded_.clear();
            return {TResult::Sent, reply};
        } catch (const ESendJournalError&) {
            // Passed on to Run untouched; the handler below would judge it by LastFailure, as a
            // failed send, and try to write to the journal again.
            throw;
        } catch (const Exception& error) {
            const TIdSMTPFailure& failure = session_.LastFailure();
            // Comes before the policy, because the failure may be just the connection that Stop
            // dropped, which could otherwise lead to a retry or a wrong reason. Only whether the
            // "." may have arrived still matters.
            if (stopRequested_)
                return Finish(entry, failure.EndMayHaveArrived() ? TResult::Uncertain : TResult::NotSent, kStoppedReason);
            // The server let this try get as far as MAIL FROM, so the run of deferrals before that
            // step is broken.
            if (failure.Step >= ssMail) serverDeferrals_ = 0;
            const std::string reason = ShortReason(failure);
            switch (FateOf(failure)) {
                case TEntryFate::Refused: return Finish(entry, TResult::Refused, reason, JournalReason(reason, error));
                case TEntryFate::Uncertain:
                    return Finish(entry, TResult::Uncertain, reason, JournalReason(reason, error));
                case TEntryFate::StopsTheSend:
                    failure_ = failure.Kind == fkLoginInClearRefused
                                   ? LoginInClearRefusedText(session_.ErrorContext(entry), error)
                                   : DescribeSendError(failure, session_.ErrorContext(entry), error);
                    return Finish(entry, TResult::Stops, reason, JournalReason(reason, error));
                case TEntryFate::TryLater: break;
            }
            const bool server = ConcernsTheServer(failure);
            const TRetrySchedule& schedule = server ? settings_.ServerRetries : settings_.Retries;
            // Only one of the two counters grows per failure, so a server-wide deferral does not
            // use up the entry's own tries.
            const int tries = server ? ++serverDeferrals_ : ++entryTries;
            // The count includes the try that has just failed: with MaxTries 3 the first two
            // failures lead to a wait and the third ends the entry or, for the server, the
            // mailing.
            if (tries >= schedule.MaxTries) {
                if (!server) return Finish(entry, TResult::NotSent, reason, JournalReason(reason, error));
                failure_ = ServerDefersText(session_.ErrorContext(entry), tries, error);
                return Finish(entry, TResult::Stops, reason, JournalReason(reason, error));
            }
            if (!Wait(schedule.WaitBefore(tries + 1), WaitReason(failure)))
                return Finish(entry, TResult::NotSent, kStoppedReason);
        }
    }
}

TMailing::TEntryEnd TMailing::Finish(const TRecipientEntry& entry, TResult result, const std::string& reason,
                                     const std::string& journalReason) {
    // The row is written before the result is returned, so a journal failure reaches Run before
    // the entry is counted. The caller gets the short reason even when the journal keeps the
    // longer one.
    journal_.Record(entry.Line, entry.Text, OutcomeOf(result), journalReason.empty() ? reason : journalReason);
    return {result, reason};
}

bool TMailing::Wait(int ms, const std::string& why) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (!stopRequested_) {
        // Rounded up, so a remainder under a millisecond still counts as time left and the wait
        // does not end early. The seconds are rounded up too: 1001 ms shows as 2 s, 1000 ms as 1
        // s.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return true;
        const auto seconds = (left + 999) / 1000;
        progress_.ShowStatus(position_ + ": " + why + " — ponowna próba za " + IntToStr(static_cast<int>(seconds)) +
                             " s");
        // Short turns let a stop be noticed and the countdown refreshed; 450 ms left is asked for
        // as 200, 200 and 50 if each turn takes its full time.
        progress_.TakeTurn(static_cast<int>(std::min<decltype(left)>(left, kLongestTurnMs)));
    }
    return false;
}

// Called before every try, retries included, so each of them takes a place in the pace.
bool TMailing::AwaitPace() {
    if (!pace_) return true;
    for (auto left = pace_->WaitLeft(); left > std::chrono::steady_clock::duration::zero(); left = pace_->WaitLeft()) {
        if (stopRequested_) return false;
        progress_.ShowStatus(pace_->LabelText(entryNumber_, entryCount_));
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        progress_.TakeTurn(static_cast<int>(std::min<decltype(ms)>(ms, kLongestTurnMs)));
    }
    // A stop during the last turn can find no wait left, and the loop then ends without seeing it.
    // Checking before Started keeps a try that never begins from being counted.
    if (stopRequested_) return false;
    // Puts back the sending label, which a pace or retry countdown may have replaced.
    progress_.ShowStatus(SendingStatusText(entryNumber_, entryCount_));
    pace_->Started();
    return true;
}

std::string TMailing::LoginInClearRefusedText(const TSendErrorContext& context, const Exception& error) {
    return "Wysyłkę zatrzymano przed logowaniem: serwer " + context.Host + ", port " + IntToStr(context.Port) +
           ", nie oferuje szyfrowania, a hasło nie zostało wysłane otwartym tekstem. Nic nie wysłano. Jeśli serwer "
           "ma port z szyfrowaniem (zwykle 465), wpisz go w wierszu serwera w pliku konto.txt.\r\nSzczegóły: " +
           error.Message();
}

// The number of tries is the run of deferrals in a row, which may span several entries, not the
// tries of the last one alone.
std::string TMailing::ServerDefersText(const TSendErrorContext& context, int tries, const Exception& error) {
    return "Serwer " + context.Host + ", port " + IntToStr(context.Port) + ", przy kolejnych " + IntToStr(tries) +
           " próbach prosił o ponowienie później. Wysyłkę zatrzymano; wiadomość nie dotarła do pozostałych "
           "odbiorców. Spróbuj później — „Wyślij” zaproponuje wysłanie tylko do nich.\r\nSzczegóły: " +
           FailureText(error);
}
