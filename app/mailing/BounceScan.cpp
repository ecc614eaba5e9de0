/*
 * Searches the account's INBOX for delivery reports on recent mailings and records what it finds.
 * Run first builds the index of sent entries from the journals and does not connect when it is
 * empty. ReadMailbox then passes over the headers, fetches the likely reports whole and matches
 * them, and Record writes the results once the reading is over. Stop sets a flag and drops the
 * socket; matches made before a stop are still recorded, while a connection failure without one
 * leaves Run before anything is written.
 */
#include "app/mailing/BounceScan.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include "app/recipients/BounceList.h"
#include "message/IdDeliveryReport.h"
#include "message/IdHeaderList.h"

using namespace platform;

namespace {

// Year first and zero-padded: the form DayOf reads back, in which earlier days also sort first as
// text.
std::string LocalDay(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::chrono::year_month_day DayOf(const std::string& text) {
    int year = 0;
    unsigned month = 0, day = 0;
    // Text that does not hold all three numbers gives a zero date, whose ok() is false.
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u", &year, &month, &day) != 3) return {};
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

// A file of its own for one fetched message, deleted with it: a report may
// return the whole message with its attachment, which is never held in memory.
class TFetchedMessage {
public:
    TFetchedMessage() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kurendo-zwrot-XXXXXX").string();
        // mkstemp creates the file and writes its unique name into pattern in place. Its
        // descriptor is not needed, because the stream opens the file again by path.
        const int file = ::mkstemp(pattern.data());
        if (file < 0) throw EInOutError(errno);
        ::close(file);
        path_ = pattern;
        stream_ = std::make_unique<TFileStream>(path_, fmOpenReadWrite);
    }
    ~TFetchedMessage() {
        // The stream is closed before the file's name is removed.
        stream_.reset();
        ::unlink(path_.c_str());
    }
    // A copy would share the path, and the first of the two to go would delete the other's file.
    TFetchedMessage(const TFetchedMessage&) = delete;
    TFetchedMessage& operator=(const TFetchedMessage&) = delete;
    TStream& Stream() { return *stream_; }

private:
    std::string path_;
    std::unique_ptr<TFileStream> stream_;
};

// Thrown from the header event to leave the fetch when the user stops.
struct TScanStopped {};

}  // namespace

TServerAddress ParseIncomingServerLine(const std::string& text) {
    const std::string line = Trim(text);
    if (line.empty()) throw EServerLineError("W pliku konto.txt brak serwera poczty przychodzącej (wiersz 14)");
    TServerAddress server = ParseServerLine(line);
    // The port must be settled before the next line, which derives TLS from it. A host without a
    // port gets the TLS port and so implicit TLS; only the plain default port turns it off, and
    // any other given port keeps it on.
    if (!server.PortGiven) server.Port = TIdIMAP::DefaultTLSPort;
    server.ImplicitTLS = server.Port != TIdIMAP::DefaultPort;
    return server;
}

// A first sieve on the header alone. A message wrongly let through costs one fetch, since
// MatchReport still asks for a sent entry; one refused here is never read further.
bool TBounceScan::LooksLikeReport(const std::string& header) {
    TIdHeaderList fields;
    fields.SetText(header);
    // Checked first, because an automatic reply could also pass one of the tests below.
    if (IsAutoReply(fields)) return false;
    const std::string type = LowerCase(fields.HeaderValue("Content-Type"));
    if (type.find("multipart/report") != std::string::npos) return true;
    const std::string from = LowerCase(fields.HeaderValue("From"));
    for (const char* sender : {"mailer-daemon", "postmaster", "mail delivery"})
        if (from.find(sender) != std::string::npos) return true;
    if (LowerCase(fields.HeaderValue("Auto-Submitted")).starts_with("auto-generated")) return true;
    const std::string subject = LowerCase(fields.HeaderValue("Subject"));
    // Parts of words are enough: "undeliver" also finds "undeliverable", and the Polish stems fit
    // any ending.
    for (const char* words : {"undeliver", "undelivered", "delivery status", "delivery failure", "failure notice",
                              "returned mail", "delivery notification", "niedostarcz", "niedoręcz"})
        if (subject.find(words) != std::string::npos) return true;
    return false;
}

TBounceScan::TBounceScan(std::string workingFolder, TIdIMAP& imap) : home_(std::move(workingFolder)), imap_(imap) {}

void TBounceScan::Stop() {
    // The flag is set before the socket drops, so that Run, catching the failure this causes,
    // already sees a stop.
    stopRequested_ = true;
    imap_.DropSocket();  // a wait for the server ends now, not at its next answer
}

TBounceSummary TBounceScan::Run(const TAccount& account, const std::string& incomingServerLine, int days) {
    TBounceSummary summary;
    summary.BounceListPath = IncludeTrailingPathDelimiter(home_) + TBounceList::FileName;
    const TServerAddress server = ParseIncomingServerLine(incomingServerLine);
    const std::string firstDay = LocalDay(std::chrono::system_clock::now() - std::chrono::days(days));
    const std::vector<TSendJournal::TRow> rows = TSendJournal::RowsSince(home_, firstDay);
    const TSentEntries sent = TSentEntries::FromRows(rows);
    if (sent.Empty()) {
        summary.NoMailings = true;
        return summary;
    }
    // The mailbox is searched from the day of the earliest row, as a report cannot come before its
    // mailing. With days at 30 and the earliest row five days old, five days of mail are searched.
    // There is at least one row here, since sent was built from them.
    std::string since = rows.front().Time.substr(0, 10);
    for (const TSendJournal::TRow& row : rows) since = std::min(since, row.Time.substr(0, 10));

    std::vector<TBounceMatch> matches;
    try {
        ReadMailbox(account, server, since, sent, summary, matches);
    } catch (const EIdException&) {
        // A stop drops the connection: the failure it causes is the stop.
        if (!stopRequested_) throw;
        imap_.DropSocket();
    }
    summary.Stopped = stopRequested_;
    Record(matches, summary);
    return summary;
}

// The dialogue with the server: every header, then the whole text of the
// messages that look like reports, each matched as it is read.
void TBounceScan::ReadMailbox(const TAccount& account, const TServerAddress& server, const std::string& since,
                              const TSentEntries& sent, TBounceSummary& summary, std::vector<TBounceMatch>& matches) {
    imap_.SetHost(server.Host);
    imap_.SetPort(server.Port);
    imap_.SetImplicitTLS(server.ImplicitTLS);
    imap_.SetUsername(account.User);
    imap_.SetPassword(account.Password);
    imap_.OpenConnection();
    imap_.LogIn();
    imap_.Examine("INBOX");
    const std::vector<uint64_t> uids = imap_.SearchSince(DayOf(since));

    // The header pass only notes the UIDs. The handler runs inside a fetch on the same connection,
    // so the whole messages are asked for after it has ended.
    std::vector<uint64_t> candidates;
    try {
        imap_.FetchHeaders(uids, [&](uint64_t uid, const std::string& header) {
            // Throwing is the way out of the fetch from inside its handler; the catch below turns
            // it into a plain return.
            if (stopRequested_) throw TScanStopped();
            ++summary.MessagesRead;
            if (LooksLikeReport(header)) candidates.push_back(uid);
            if (OnProgress) OnProgress(summary.MessagesRead, uids.size());
        });
    } catch (const TScanStopped&) {
        imap_.DropSocket();  // the fetch was left half read
        return;
    }
    for (const uint64_t uid : candidates) {
        if (stopRequested_) break;
        // Made anew in each round, so one message's file is deleted before the next is fetched.
        TFetchedMessage message;
        imap_.FetchMessage(uid, message.Stream());
        // Fetching wrote the stream forward, so it is rewound for the report to be read from its
        // start.
        message.Stream().SetPosition(0);
        ++summary.ReportsRead;
        for (TBounceMatch& match : MatchReport(ReadDeliveryReport(message.Stream()), sent)) matches.push_back(match);
    }
    // Logging out needs a live connection, which a stop has dropped.
    if (stopRequested_) {
        imap_.DropSocket();
    } else {
        imap_.Logout();
    }
}

// Each match as a row of the journal its entry was sent from, counted per
// mailing; the permanent ones join zwroty.txt in one write.
void TBounceScan::Record(const std::vector<TBounceMatch>& matches, TBounceSummary& summary) const {
    std::map<std::string, std::unique_ptr<TSendJournal>> journals;
    std::map<std::string, size_t> mailingOf;
    std::vector<TBounceList::TBounce> bounced;
    const std::string today = LocalDay(std::chrono::system_clock::now());
    for (const TBounceMatch& match : matches) {
        const TSentEntry& entry = *match.Entry;
        // The slot is empty at an entry's first match; the journal is then opened to continue and
        // serves all later matches of that mailing.
        std::unique_ptr<TSendJournal>& journal = journals[entry.JournalPath];
        if (!journal) journal = std::make_unique<TSendJournal>(TSendJournal::TContinue{}, entry.JournalPath, entry.Fingerprint);
        journal->Record(entry.Line, entry.Entry, match.Permanent ? TSendOutcome::Bounced : TSendOutcome::Delayed,
                        TSentEntries::RowReason(match.Address, match.Reason, match.Status, match.Diagnostic));
        // Holds an index, not a pointer, because push_back may move the mailings. The first
        // mailing met gets 0, the second 1.
        if (!mailingOf.contains(entry.JournalPath)) {
            mailingOf[entry.JournalPath] = summary.Mailings.size();
            summary.Mailings.push_back({entry.JournalPath, entry.Fingerprint, 0, 0, {}});
        }
        TBounceSummary::TMailing& mailing = summary.Mailings[mailingOf[entry.JournalPath]];
        (match.Permanent ? mailing.Bounced : mailing.Delayed)++;
        mailing.Found.push_back({match.Address, match.Reason, match.Permanent});
        // Delays stay out of the bounce list, as those messages may still arrive.
        if (match.Permanent) bounced.push_back({match.Address, today, match.Reason});
    }
    if (!bounced.empty()) summary.AddedToBounceList = TBounceList::Add(home_, bounced);
}
