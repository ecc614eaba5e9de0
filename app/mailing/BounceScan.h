// Reads the sender's mailbox for the delivery reports of recent mailings
// and records what they say.
//
// Use: a TBounceScan over an IMAP client, run with the account and the
// incoming server line of konto.txt (lines 13–14):
//
//     TBounceScan scan(home, imap);
//     scan.OnProgress = [&](size_t done, size_t total) { ... };
//     const TBounceSummary summary = scan.Run(account, incomingLine, TBounceScan::RecentDays);
//
// The scan reads the journals of the mailings of the last days (SendJournal.h),
// searches the mailbox (read only) for the messages since the first of them,
// fetches every header, and the whole text only of those that look like
// reports (a multipart/report, a mail system's sender, a report's subject).
// Each report is matched to its entry (BounceMatch.h); a match adds a row
// zwrócono or opóźniono to the entry's journal, and a permanent one the
// address to zwroty.txt (BounceList.h). Stop, from the progress event or a
// turn of the window while the scan waits for the server, ends the scan at
// once: the connection is dropped, and what was found until then is
// recorded.
//
// Errors: the library's, the journals' and the files' exceptions pass as
// they are raised; the caller shows them.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/mailing/AccountFile.h"
#include "app/mailing/BounceMatch.h"
#include "app/mailing/ServerLine.h"
#include "app/wording/BounceText.h"
#include "imap/IdIMAP.h"

// The incoming server line: host[:port], 993 (TLS from the first byte) by
// default, 143 with STARTTLS. Raises EServerLineError for a line the
// server line's rule refuses.
TServerAddress ParseIncomingServerLine(const std::string& text);


class TBounceScan {
public:
    // The mailings whose reports the window's scan looks for: those of the
    // last two weeks (reports of a full mailbox may come days late).
    static constexpr int RecentDays = 14;

    TBounceScan(std::string workingFolder, TIdIMAP& imap);

    // Told the messages looked at and the messages to look at.
    std::function<void(size_t done, size_t total)> OnProgress;
    void Stop();

    TBounceSummary Run(const TAccount& account, const std::string& incomingServerLine, int days);
    bool StopRequested() const { return stopRequested_; }

    // The header says the message may be a report worth fetching whole.
    static bool LooksLikeReport(const std::string& header);

private:
    void ReadMailbox(const TAccount& account, const TServerAddress& server, const std::string& since,
                     const TSentEntries& sent, TBounceSummary& summary, std::vector<TBounceMatch>& matches);
    void Record(const std::vector<TBounceMatch>& matches, TBounceSummary& summary) const;

    std::string home_;
    TIdIMAP& imap_;
    std::atomic<bool> stopRequested_{false};
};
