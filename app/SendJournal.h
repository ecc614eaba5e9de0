// The journal of one send: who got the message, who did not and why, written
// while the send runs, so that a stopped, failed or crashed send can be
// resumed without sending anyone the message twice.
//
// A journal is a text file in the folder "wysylki" of the working folder,
// named after the send's start time ("2026-12-15_08-20-01.tsv"). It is UTF-8
// and tab-separated, one row per entry whose outcome is known, under a header
// row, so a spreadsheet opens it as a table:
//
//     czas  wiersz  odbiorca  wynik  odpowiedź serwera  wiadomość
//
// "wiersz" is the entry's line number in the recipient list, "wynik" one of
// "wysłano", "odrzucono", "nie wysłano", "pominięto", and "wiadomość" the
// fingerprint of the message and list the send was for (see
// MessageFingerprint.h). Every row is flushed to the file as soon as it is
// written: ending the program (or a crash) loses no outcome already known.
// Tabs and line breaks inside a field become blanks.
#pragma once

#include <cstdio>
#include <set>
#include <string>

enum class TSendOutcome { Sent, Refused, NotSent, Skipped };

class TSendJournal {
public:
    static constexpr const char* FolderName = "wysylki";

    // Creates the folder when needed and a new journal for a send that
    // starts now; raises EFCreateError when the file cannot be made.
    TSendJournal(const std::string& workingFolder, const std::string& fingerprint);
    ~TSendJournal();
    TSendJournal(const TSendJournal&) = delete;
    TSendJournal& operator=(const TSendJournal&) = delete;

    const std::string& Path() const { return path_; }
    // One row; line is the entry's 1-based line number in the list.
    void Record(int line, const std::string& entry, TSendOutcome outcome, const std::string& reply = {});

    // The lines of the list that earlier journals of this fingerprint record
    // as sent; found tells whether any earlier send of it was journaled.
    struct THistory {
        bool found = false;
        std::set<int> delivered;
    };
    static THistory History(const std::string& workingFolder, const std::string& fingerprint);

    static const char* OutcomeText(TSendOutcome outcome);

private:
    std::string path_;
    std::string fingerprint_;
    std::FILE* file_ = nullptr;
};
