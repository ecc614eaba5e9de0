// The journal of one send: who got the message, who did not and why, written
// while the send runs, so that a stopped, failed or crashed send can be
// resumed without sending anyone the message twice.
//
// A journal is a text file in the folder "wysylki" of the working folder,
// named after the send's start time ("2026-12-15_08-20-01.tsv"). It is UTF-8
// and tab-separated, one row per event of an entry, under a header row, so a
// spreadsheet opens it as a table:
//
//     czas  wiersz  odbiorca  wynik  odpowiedź serwera  wiadomość  identyfikator wiadomości
//
// "wiersz" is the entry's line number in the recipient list, "wiadomość" the
// fingerprint of the message and list the send was for (see
// MessageFingerprint.h), "identyfikator wiadomości" the Message-ID the entry's
// message went out with (only on rows of a message that went out; journals
// written before it was kept have six columns and read the same), "wynik" one of
//
//     wysłano      the server accepted the message
//     odrzucono    the server refused the address for good
//     nie wysłano  no message went out (a failure, a stop, or never tried)
//     pominięto    the list check left the entry out
//     niepewne     the whole message went out but the server's answer never
//                  came: it may have arrived, so it is not sent again unasked
//     w toku       written and flushed right before the message's final "."
//                  goes out; the entry's outcome follows in a later row. A
//                  "w toku" row without one (a crash at that moment) counts
//                  as niepewne.
//     zwrócono     a delivery report found in the sender's mailbox says the
//                  message could not be delivered, for good (5.x.x); the
//                  row follows the entry's "wysłano" row, in the same journal
//     opóźniono    a report says delivery is late and still being tried
//                  (4.x.x); for information
//
// Each row reaches the file in one write as soon as it is known; ending the
// program (or a crash) loses no outcome already known. A row is exactly one
// line of valid UTF-8 whatever a field holds: tabs and line breaks become
// blanks, other control characters are written as visible escapes ("\x00"),
// bytes that are no UTF-8 become "�". A row that cannot be written whole is
// taken back, and the error (ESendJournalError) names the system's cause.
//
// Reading: a journal the user opened in a spreadsheet and saved again still
// counts. Its rows are read as the spreadsheet writes them back: CR LF line
// ends, fields in double quotes, UTF-16 ("Unicode text"), blanks around
// fields. A journal that cannot be read, or that names the message's
// fingerprint in a row that is no journal row of it, raises
// ESendJournalReadError before anything is sent: it is never taken as "no
// earlier send", which would send everyone the message again.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

enum class TSendOutcome { Sent, Refused, NotSent, Skipped, Uncertain, InFlight, Bounced, Delayed };

// The journal cannot be made or written; Cause() is the system's error
// number (ENOSPC, EROFS, EACCES, ...).
class ESendJournalError : public platform::EWriteError {
public:
    ESendJournalError(const std::string& message, int cause) : EWriteError(message), cause_(cause) {}
    int Cause() const { return cause_; }

private:
    int cause_;
};

// An earlier journal cannot be read; the Polish text names the file and says
// what to do.
class ESendJournalReadError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TSendJournal {
public:
    static constexpr const char* FolderName = "wysylki";

    // Creates the folder when needed and a new journal for a send that
    // starts now; raises ESendJournalError when either cannot be made.
    TSendJournal(const std::string& workingFolder, const std::string& fingerprint);
    // Opens an existing journal to add rows of the same send (the reports
    // that came back for it); raises ESendJournalError when it cannot.
    struct TContinue {};
    TSendJournal(TContinue, const std::string& journalPath, const std::string& fingerprint);
    ~TSendJournal();
    TSendJournal(const TSendJournal&) = delete;
    TSendJournal& operator=(const TSendJournal&) = delete;

    const std::string& Path() const { return path_; }
    // One row; line is the entry's 1-based line number in the list.
    // messageId, when given, is the Message-ID the entry's message went out with.
    void Record(int line, const std::string& entry, TSendOutcome outcome, const std::string& reply = {},
                const std::string& messageId = {});

    // A row of a journal as read back, for matching what comes back later.
    struct TRow {
        std::string JournalPath;
        std::string Time;  // "2026-12-15 08:20:01"
        int Line = 0;
        std::string Entry;
        std::string Outcome;
        std::string Reply;
        std::string Fingerprint;
        std::string MessageId;
    };
    // Every row of the journals whose send started on or after the day
    // ("2026-12-15", compared with the file names). Raises
    // ESendJournalReadError for a journal that cannot be read or a line that
    // is no journal row.
    static std::vector<TRow> RowsSince(const std::string& workingFolder, const std::string& day);

    // What earlier journals of this fingerprint record, by list line: the
    // lines that were sent, and those whose message may have arrived
    // (niepewne, or a "w toku" row with nothing after it) and were never
    // recorded as sent. found tells whether any earlier send was journaled.
    // Raises ESendJournalReadError for a journal that cannot be read.
    struct THistory {
        bool found = false;
        std::set<int> delivered;
        std::set<int> uncertain;
    };
    static THistory History(const std::string& workingFolder, const std::string& fingerprint);
    // The time of the latest row of any journal beside journalPath that
    // records a try or its end (every outcome but pominięto), to the second;
    // nothing when there is none. The pace of the next send counts from it.
    static std::optional<std::chrono::system_clock::time_point> LastAttempt(const std::string& journalPath);

    static const char* OutcomeText(TSendOutcome outcome);
    // A field as a row holds it: one line of valid UTF-8.
    static std::string Field(const std::string& text);

private:
    void Append(const std::string& row);

    std::string path_;
    std::string fingerprint_;
    int file_ = -1;
    long long written_ = 0;  // bytes of whole rows in the file
};
