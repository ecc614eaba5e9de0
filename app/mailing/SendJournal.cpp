/*
 * Keeps a tab-separated journal file for each send and reads earlier ones back. A TSendJournal
 * creates or reopens one file, and Record turns each outcome into a row that Append writes whole.
 * The static readers scan the journals' folder: History sorts list lines into delivered and
 * uncertain for one fingerprint, LastAttempt finds the newest try, and RowsSince returns the rows
 * of recent journals. Writers and readers share the column order and the outcome words. History
 * and RowsSince raise an error on a journal they cannot understand, while LastAttempt passes over
 * what it cannot use.
 */
#include "app/mailing/SendJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "app/recipients/TabSeparatedRow.h"
#include "app/recipients/TextFileDecoder.h"
#include "message/IdUtf8.h"

using namespace platform;

namespace {

constexpr char kSeparator = '\t';
constexpr const char* kHeader = "czas\twiersz\todbiorca\twynik\todpowiedź serwera\twiadomość\tidentyfikator wiadomości";
constexpr const char* kExtension = ".tsv";
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// Columns of a row, counted from 0.
constexpr size_t kTimeColumn = 0;
constexpr size_t kLineColumn = 1;
constexpr size_t kEntryColumn = 2;
constexpr size_t kOutcomeColumn = 3;
constexpr size_t kReplyColumn = 4;
constexpr size_t kFingerprintColumn = 5;
constexpr size_t kMessageIdColumn = 6;

std::string LocalTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// A new outcome has to be added to this list too, or the readers refuse every journal that
// contains it.
bool IsOutcome(const std::string& text) {
    for (const TSendOutcome outcome : {TSendOutcome::Sent, TSendOutcome::Refused, TSendOutcome::NotSent,
                                       TSendOutcome::Skipped, TSendOutcome::Uncertain, TSendOutcome::InFlight,
                                       TSendOutcome::Bounced, TSendOutcome::Delayed}) {
        if (text == TSendJournal::OutcomeText(outcome)) return true;
    }
    return false;
}

[[noreturn]] void RefuseJournal(const std::string& path, const std::string& why) {
    throw ESendJournalReadError(
        "Nie można odczytać dziennika wysyłki „" + path + "”: " + why +
        ". Dziennik dotyczy tej samej wiadomości i listy, więc bez niego nie wiadomo, kto już ją dostał. Przywróć "
        "plik w postaci zapisanej przez Kurendo (kolumny rozdzielone tabulatorem: czas, wiersz, odbiorca, wynik, "
        "odpowiedź serwera, wiadomość) albo usuń go z folderu wysylki, jeśli wysyłka ma zacząć się od nowa.");
}

// A journal or the journals' folder that the system does not let us read:
// whether it is of this message cannot be known, so nothing is sent.
[[noreturn]] void RefuseUnreadable(const std::string& path, const std::string& cause) {
    throw ESendJournalReadError("Nie można odczytać dziennika wysyłki „" + path + "”: " + cause +
                                ". Bez niego nie wiadomo, kto już dostał tę wiadomość. Przywróć dostęp do pliku "
                                "albo usuń go z folderu wysylki.");
}

// The rows of one journal that belong to a fingerprint, with their fields;
// rows of other sends are passed over. A journal re-saved by a spreadsheet
// (CR LF, quoted fields, UTF-16) reads the same. A row that names the
// fingerprint but cannot be read as a row of it makes the whole journal an
// error: taking it as "no earlier send" would send everyone the message
// again.
std::vector<std::vector<std::string>> JournalRows(const std::string& path, const std::string& fingerprint) {
    std::string text;
    try {
        text = ReadTextFile(path);
    } catch (const EInOutError& error) {
        RefuseUnreadable(path, error.Message());
    }
    std::vector<std::vector<std::string>> rows;
    // A quick way out for journals of other messages: they are neither split into lines nor
    // checked, so damage in them does not block this send.
    if (text.find(fingerprint) == std::string::npos) return rows;
    const std::vector<std::string> lines = TextFileLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(fingerprint) == std::string::npos) continue;
        std::vector<std::string> fields = TabSeparatedFields(lines[i]);
        const std::string where = "wiersz " + IntToStr(static_cast<int64_t>(i + 1)) + " pliku ";
        // The fingerprint must stand in its own column, the sixth. Finding it elsewhere in the row
        // means the columns have shifted, and the line and outcome could not be relied on.
        if (fields.size() <= kFingerprintColumn || fields[kFingerprintColumn] != fingerprint) {
            RefuseJournal(path, where + "nie ma kolumn dziennika");
        }
        // Text that is no number becomes 0 and is refused together with zero and negative lines,
        // since list lines count from 1.
        if (StrToIntDef(fields[kLineColumn], 0) <= 0) RefuseJournal(path, where + "nie podaje wiersza listy");
        if (!IsOutcome(fields[kOutcomeColumn])) RefuseJournal(path, where + "nie podaje wyniku");
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::string Escape(unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    return std::string("\\x") + digits[c >> 4] + digits[c & 15];
}

// A file name of its own for a send that starts now, even when another
// started in the same second.
std::string NewJournalPath(const std::string& folder) {
    // The name starts with the local date and time, as in "2026-12-15_08-20-01"; RowsSince picks
    // journals by this beginning.
    const std::string stem = folder + "/" + LocalTime("%Y-%m-%d_%H-%M-%S");
    std::string path = stem + kExtension;
    // A second send in the same second gets "-2" before the extension, a third "-3".
    for (int n = 2; std::filesystem::exists(path); ++n) path = stem + "-" + IntToStr(n) + kExtension;
    return path;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int cause) {
    throw ESendJournalError(what + " \"" + path + "\". " + std::strerror(cause), cause);
}

// A row's time ("2026-12-15 08:20:01", local), or nothing when it holds none.
std::optional<std::chrono::system_clock::time_point> RowTime(const std::string& text) {
    std::tm local{};
    char end = 0;
    // The last %c catches text after the seconds: a clean time fills 6 values, while "2026-12-15
    // 08:20:01x" fills 7 and is turned down.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &local.tm_year, &local.tm_mon, &local.tm_mday,
                    &local.tm_hour, &local.tm_min, &local.tm_sec, &end) != 6) {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. The -1
    // below lets mktime work out whether summer time applied.
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
}

// Each list line's events in one journal, in order.
struct TLineEvents {
    bool sent = false;
    bool uncertain = false;
    bool inFlight = false;  // a "w toku" row not yet followed by an outcome
};

// A row that records a try or its end: what the pace of the next send counts
// from. A left-out entry and what a report said later are none.
bool IsAttempt(const std::string& outcome) {
    return outcome != TSendJournal::OutcomeText(TSendOutcome::Skipped) &&
           outcome != TSendJournal::OutcomeText(TSendOutcome::Bounced) &&
           outcome != TSendJournal::OutcomeText(TSendOutcome::Delayed);
}

}  // namespace

// These words are the file format, not just display text: History and IsOutcome compare against
// them, so changing one makes rows already written unreadable.
const char* TSendJournal::OutcomeText(TSendOutcome outcome) {
    switch (outcome) {
        case TSendOutcome::Sent: return "wysłano";
        case TSendOutcome::Refused: return "odrzucono";
        case TSendOutcome::NotSent: return "nie wysłano";
        case TSendOutcome::Skipped: return "pominięto";
        case TSendOutcome::Uncertain: return "niepewne";
        case TSendOutcome::InFlight: return "w toku";
        case TSendOutcome::Bounced: return "zwrócono";
        case TSendOutcome::Delayed: return "opóźniono";
    }
    return "";
}

// Makes any text fit one cell of one row. Tabs and line breaks become spaces, other control bytes
// a visible escape (0x1B gives "\x1b"), and bytes that are not valid UTF-8 the replacement
// character. A server reply "250 OK\r\n" ends up as "250 OK", since the final Trim drops the
// spaces its line break left.
std::string TSendJournal::Field(const std::string& text) {
    std::string field;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == kSeparator || c == '\r' || c == '\n') {
            field += ' ';
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            field += Escape(c);
            ++i;
        } else if (const size_t length = Utf8SequenceLength(std::string_view(text).substr(i))) {
            // A valid sequence is copied whole and skipped by its length, so the bytes inside a
            // multi-byte letter are not judged one by one.
            field.append(text, i, length);
            i += length;
        } else {
            field += kReplacement;
            ++i;
        }
    }
    return Trim(field);
}

TSendJournal::TSendJournal(const std::string& workingFolder, const std::string& fingerprint)
    : fingerprint_(fingerprint) {
    const std::string folder = workingFolder + "/" + FolderName;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) Fail("Cannot create the journal folder", folder, error.value());
    path_ = NewJournalPath(folder);
    // O_EXCL makes the open fail if another send took the name after NewJournalPath looked,
    // instead of mixing two sends in one file. O_APPEND puts each write at the current end, also
    // after Append has shortened the file.
    file_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (file_ < 0) Fail("Cannot create file", path_, errno);
    Append(std::string(kHeader) + "\n");
}

TSendJournal::TSendJournal(TContinue, const std::string& journalPath, const std::string& fingerprint)
    : path_(journalPath), fingerprint_(fingerprint) {
    // Without O_CREAT a journal that has vanished is an error rather than a new file without a
    // header.
    file_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file_ < 0) Fail("Cannot open file", path_, errno);
    const off_t end = ::lseek(file_, 0, SEEK_END);
    if (end < 0) Fail("Cannot open file", path_, errno);
    // Append cuts back to this length when a row fails, so it must start at the existing size;
    // otherwise a failed write would cut off earlier rows.
    written_ = end;
}

TSendJournal::~TSendJournal() {
    if (file_ >= 0) ::close(file_);
}

void TSendJournal::Record(int line, const std::string& entry, TSendOutcome outcome, const std::string& reply,
                          const std::string& messageId) {
    // The order must match the column constants at the top. Entry and reply pass through Field
    // because a tab or line break in them would shift the columns and make the row unreadable to
    // History.
    std::string row = LocalTime("%Y-%m-%d %H:%M:%S") + kSeparator + IntToStr(line) + kSeparator + Field(entry) +
                      kSeparator + OutcomeText(outcome) + kSeparator + Field(reply) + kSeparator + fingerprint_;
    // The identifier is an optional seventh column; without it the row ends at the fingerprint,
    // which is why readers ask for six fields only.
    if (!messageId.empty()) row += kSeparator + Field(messageId);
    Append(row + "\n");
}

// The whole row or nothing: a row cut short (a full disk) is taken back, so
// the next row never runs into it.
void TSendJournal::Append(const std::string& row) {
    size_t done = 0;
    while (done < row.size()) {
        // write may take only part of the row, so the loop goes on from what is done and simply
        // retries after a signal.
        const ssize_t wrote = ::write(file_, row.data() + done, row.size() - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        // Saved before ftruncate, which may overwrite errno. A write that takes nothing without an
        // error is reported as a full disk.
        const int cause = wrote < 0 ? errno : ENOSPC;
        // written_ is the length after the last whole row, counted by this object alone, so a
        // journal must have just one writer at a time.
        if (done > 0 && ::ftruncate(file_, written_) != 0) {
            // The cut row stays; it lacks its fingerprint, so no history reads it.
        }
        Fail("Cannot write the send journal", path_, cause);
    }
    written_ += static_cast<long long>(row.size());
}

TSendJournal::THistory TSendJournal::History(const std::string& workingFolder, const std::string& fingerprint) {
    THistory history;
    const std::filesystem::path folder = std::filesystem::path(workingFolder) / FolderName;
    std::error_code error;
    std::set<int> maybe;
    // No folder means that nothing was sent from here before; a folder that exists but cannot be
    // listed raises an error instead.
    if (!std::filesystem::exists(folder, error)) return history;
    std::filesystem::directory_iterator files(folder, error);
    if (error) RefuseUnreadable(folder.string(), error.message());
    for (const auto& file : files) {
        if (file.path().extension() != kExtension) continue;
        // Started afresh for each journal: directory order is unspecified, so a row in one file
        // cannot be taken to close an attempt left open in another.
        std::map<int, TLineEvents> lines;
        for (const std::vector<std::string>& fields : JournalRows(file.path().string(), fingerprint)) {
            history.found = true;
            TLineEvents& events = lines[StrToIntDef(fields[kLineColumn], 0)];
            const std::string& outcome = fields[kOutcomeColumn];
            // Set anew by each row, so only the line's last row decides, whereas sent and
            // uncertain stick once set. "w toku" followed by "odrzucono" leaves the line open to a
            // resend; a journal that breaks off at "w toku" makes it uncertain.
            events.inFlight = outcome == OutcomeText(TSendOutcome::InFlight);
            if (outcome == OutcomeText(TSendOutcome::Sent)) events.sent = true;
            if (outcome == OutcomeText(TSendOutcome::Uncertain)) events.uncertain = true;
        }
        for (const auto& [line, events] : lines) {
            if (events.sent) history.delivered.insert(line);
            if (events.uncertain || events.inFlight) maybe.insert(line);
        }
    }
    // Done after all journals are read, because a delivery in any of them outweighs doubt in
    // another. A line uncertain in one send and sent in the next counts as delivered only.
    for (int line : maybe)
        if (!history.delivered.count(line)) history.uncertain.insert(line);
    return history;
}

std::optional<std::chrono::system_clock::time_point> TSendJournal::LastAttempt(const std::string& journalPath) {
    std::optional<std::chrono::system_clock::time_point> last;
    std::error_code error;
    // Looks at all journals beside the given one, whatever their fingerprint, so tries of other
    // messages count too. If the folder cannot be opened, the loop does not run and the result is
    // empty.
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(journalPath).parent_path(), error)) {
        if (file.path().extension() != kExtension) continue;
        std::ifstream journal(file.path(), std::ios::binary);
        std::string row;
        std::getline(journal, row);  // the header
        while (std::getline(journal, row)) {
            const std::vector<std::string> fields = TabSeparatedFields(row);
            // A row too short to hold an outcome is passed over here rather than refused.
            if (fields.size() <= kOutcomeColumn || !IsAttempt(fields[kOutcomeColumn])) continue;
            const std::optional<std::chrono::system_clock::time_point> time = RowTime(fields[kTimeColumn]);
            // Keeps the greatest time, as neither the files nor their rows are assumed to come in
            // time order.
            if (time && (!last || *last < *time)) last = time;
        }
    }
    return last;
}

std::vector<TSendJournal::TRow> TSendJournal::RowsSince(const std::string& workingFolder, const std::string& day) {
    std::vector<TRow> rows;
    const std::filesystem::path folder = std::filesystem::path(workingFolder) / FolderName;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) return rows;
    std::filesystem::directory_iterator files(folder, error);
    if (error) RefuseUnreadable(folder.string(), error.message());
    std::vector<std::string> paths;
    for (const auto& file : files) {
        // Compares as many characters as day has; zero-padded dates sort as text. For
        // "2026-12-15", a journal named "2026-12-15_08-20-01" is kept and one of the 14th is not.
        // The start of the journal decides, not the time of its rows.
        if (file.path().extension() == kExtension && file.path().stem().string().substr(0, day.size()) >= day)
            paths.push_back(file.path().string());
    }
    // Directory order is unspecified; sorting by name puts the journals in order of the second
    // they started.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        std::string text;
        try {
            text = ReadTextFile(path);
        } catch (const EInOutError& failure) {
            RefuseUnreadable(path, failure.Message());
        }
        const std::vector<std::string> lines = TextFileLines(text);
        // Starts at 1 to pass over the header; the error texts below still count it, so lines[1]
        // is reported as row 2.
        for (size_t i = 1; i < lines.size(); ++i) {
            if (Trim(lines[i]).empty()) continue;
            const std::vector<std::string> fields = TabSeparatedFields(lines[i]);
            const std::string where = "wiersz " + IntToStr(static_cast<int64_t>(i + 1)) + " pliku ";
            // Every non-blank row must hold up here, whichever message it belongs to; one bad row
            // raises an error and no rows are returned.
            if (fields.size() <= kFingerprintColumn) RefuseJournal(path, where + "nie ma kolumn dziennika");
            TRow row{path, fields[kTimeColumn], StrToIntDef(fields[kLineColumn], 0), fields[kEntryColumn],
                     fields[kOutcomeColumn], fields[kReplyColumn], fields[kFingerprintColumn],
                     fields.size() > kMessageIdColumn ? fields[kMessageIdColumn] : std::string()};
            if (row.Line <= 0) RefuseJournal(path, where + "nie podaje wiersza listy");
            if (!IsOutcome(row.Outcome)) RefuseJournal(path, where + "nie podaje wyniku");
            rows.push_back(std::move(row));
        }
    }
    return rows;
}
