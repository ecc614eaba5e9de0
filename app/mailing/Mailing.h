// The mailing: one message to every entry of a checked list, one connection
// per entry, first to last. It decides each entry's fate (SendPolicy.h) and
// writes the journal rows of every entry it is given (SendJournal.h); the
// plan it runs (MailingPlan.h) writes the "pominięto" rows of the entries the
// check left out when it opens the journal. No other unit writes rows:
//
// - sent: the server accepted the message; a "w toku" row was written and
//   flushed right before the final "." went out, "wysłano" follows;
// - refused: the address was refused for good ("odrzucono"); the mailing
//   goes on;
// - try later: the entry is tried again after a wait (Retries), at most
//   Retries.MaxTries times, then "nie wysłano"; a try-later before MAIL FROM
//   concerns the server: such deferrals in a row, across entries, go through
//   one schedule (ServerRetries), and when it runs out the mailing stops;
// - uncertain: the final "." went out and no answer came (the connection was
//   lost, no answer in time, Przerwij at that moment): "niepewne", never
//   tried again by itself;
// - stops the send: the entry is journaled "nie wysłano", so is every entry
//   not tried, and the tally carries the box text.
//
// A journal that cannot be written stops the mailing at once: the box says
// why (a full disk, a read-only folder, no permission) and, when the server
// had just accepted a message, that its recipient got it. When the "w toku"
// row cannot be written the "." is not sent, so the server delivers nothing.
//
// Przerwij (Stop, from a turn of the window) drops the connection at once;
// the entry in progress is "nie wysłano", or "niepewne" when its "." had
// gone out, and every entry not tried gets a "nie wysłano" row ("wysyłkę
// przerwano").
//
// With a pace (at most N messages an hour, SendPace.h) every try waits for
// its turn, the label saying when it goes ("Wpis 31 z 500: następna
// wiadomość o 14:32"). The pace starts from the last try the journals of the
// folder record, so a resume right after Przerwij keeps it too.
//
// The label shows "Wysyłanie N z M", during a wait its reason and the time
// left ("Wpis 41 z 120: serwer ogranicza wysyłkę — ponowna próba za 57 s"),
// and at the end "Wysłano do N". A message of 1 MB or more also shows its
// bytes as they go (MailingProgress.h).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mailing/MailSession.h"
#include "app/mailing/MailingProgress.h"
#include "app/recipients/RecipientCheck.h"
#include "app/mailing/SendJournal.h"
#include "app/mailing/SendPace.h"
#include "app/mailing/SendPolicy.h"
#include "smtp/IdSMTPTimeouts.h"

// The mailing's numbers; tests shorten them.
struct TMailingSettings {
    TRetrySchedule Retries;        // of one entry the server asks to try later
    TRetrySchedule ServerRetries;  // of a server that defers every entry
    TIdSMTPTimeouts Timeouts = TIdSMTPTimeouts::Recommended();
    // At most this many messages in any hour (SendPace.h); none: no limit.
    std::optional<int> MessagesPerHour;
    std::chrono::steady_clock::duration PaceHour = std::chrono::hours(1);
};

struct TMissedEntry {
    std::string Entry;
    std::string Reason;  // a few Polish words: "nie ma takiego adresu"
    TSendOutcome Outcome = TSendOutcome::NotSent;
};

struct TMailingTally {
    int Total = 0;
    int Sent = 0;
    int Refused = 0;
    int Uncertain = 0;
    std::vector<TMissedEntry> Missed;  // in list order
    bool Stopped = false;              // by Przerwij
    std::string Failure;               // the box of a failure that stopped the mailing; "" when none
};

class TMailing {
public:
    TMailing(TMailSession& session, TMailingProgress& progress, TSendJournal& journal, TMailingSettings settings);
    ~TMailing();
    TMailing(const TMailing&) = delete;
    TMailing& operator=(const TMailing&) = delete;

    // The message for an entry; the same message for every entry unless set.
    std::function<TOutgoingMessage(const TRecipientEntry&)> MessageFor;

    TMailingTally Run(const TOutgoingMessage& message, const std::vector<TRecipientEntry>& entries);
    // Przerwij: ends the entry in progress at once and tries no other.
    void Stop();
    bool StopRequested() const { return stopRequested_; }

private:
    enum class TResult { Sent, Refused, NotSent, Uncertain, Stops };
    struct TEntryEnd {
        TResult Result;
        std::string Reason;
    };
    static TSendOutcome OutcomeOf(TResult result);
    TEntryEnd SendEntry(const TOutgoingMessage& message, const TRecipientEntry& entry);
    // Journals the entry's end: the short reason, or the journal's longer one.
    TEntryEnd Finish(const TRecipientEntry& entry, TResult result, const std::string& reason,
                     const std::string& journalReason = {});
    // Waits before the next try, the label counting down; false when stopped.
    bool Wait(int ms, const std::string& why);
    // Waits until the pace lets the next message start; false when stopped.
    bool AwaitPace();
    void RecordUntried(const std::vector<TRecipientEntry>& entries, size_t from, const std::string& reason,
                       TMailingTally& tally);
    static std::string LoginInClearRefusedText(const TSendErrorContext& context, const platform::Exception& error);
    static std::string ServerDefersText(const TSendErrorContext& context, int tries, const platform::Exception& error);

    TMailSession& session_;
    TMailingProgress& progress_;
    TSendJournal& journal_;
    TMailingSettings settings_;
    bool stopRequested_ = false;
    int serverDeferrals_ = 0;  // try-laters before MAIL FROM in a row
    std::unique_ptr<TSendPace> pace_;  // when the account sets a limit
    int entryNumber_ = 0;
    int entryCount_ = 0;
    std::string position_;     // "Wpis 41 z 120"
    std::string failure_;      // box text when the entry stopped the mailing
    std::string deliveredUnrecorded_;  // accepted by the server, its row not yet written
};

// The box of a journal that cannot be made or written: the cause in Polish,
// and, when given, that this recipient got the message all the same.
std::string JournalFailureText(const ESendJournalError& error, const std::string& deliveredTo = {});
