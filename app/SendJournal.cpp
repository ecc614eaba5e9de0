/*
 * Writes one table file per send and reads earlier ones back to learn which list lines were
 * delivered. A TSendJournal holds its file open from construction to destruction, and Record
 * appends to it. History needs no object: it scans the whole folder and picks rows by fingerprint,
 * so what Record writes must stay readable to Split and the column constants.
 */
#include "app/SendJournal.h"


#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/SysUtils.h"

using namespace platform;

namespace {

constexpr char kSeparator = '\t';
// These names, the column constants and the fields joined in Record must keep one order; journals
// already on disk keep the order they were written in.
constexpr const char* kHeader = "czas\twiersz\todbiorca\twynik\todpowiedź serwera\twiadomość";
constexpr const char* kExtension = ".tsv";
// Columns of a row, counted from 0.
constexpr size_t kLineColumn = 1;
constexpr size_t kOutcomeColumn = 3;
constexpr size_t kFingerprintColumn = 5;

// The expanded format must fit 63 characters; both formats in use give 19.
std::string LocalTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// A field of one row: its tabs and line breaks become blanks.
std::string Field(const std::string& text) {
    std::string field = text;
    for (char& c : field)
        if (c == kSeparator || c == '\r' || c == '\n') c = ' ';
    return Trim(field);
}

std::vector<std::string> Split(const std::string& row) {
    // Starting with one empty field keeps empty columns: five tabs always give six fields, so an
    // empty reply does not shift the fingerprint.
    std::vector<std::string> fields(1);
    for (char c : row) {
        if (c == kSeparator)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// A file name of its own for a send that starts now, even when another
// started in the same second.
std::string NewJournalPath(const std::string& folder) {
    const std::string stem = folder + "/" + LocalTime("%Y-%m-%d_%H-%M-%S");
    std::string path = stem + kExtension;
    // A second send in the same second gets "-2" before the extension, a third "-3".
    for (int n = 2; std::filesystem::exists(path); ++n) path = stem + "-" + IntToStr(n) + kExtension;
    return path;
}

}  // namespace

// History compares these texts with rows on disk, so changing the one for Sent would hide earlier
// deliveries.
const char* TSendJournal::OutcomeText(TSendOutcome outcome) {
    switch (outcome) {
        case TSendOutcome::Sent: return "wysłano";
        case TSendOutcome::Refused: return "odrzucono";
        case TSendOutcome::NotSent: return "nie wysłano";
        case TSendOutcome::Skipped: return "pominięto";
    }
    return "";
}

TSendJournal::TSendJournal(const std::string& workingFolder, const std::string& fingerprint)
    : fingerprint_(fingerprint) {
    const std::string folder = workingFolder + "/" + FolderName;
    std::error_code error;
    // The error code is not read: if the folder cannot be made, opening the file below fails and
    // raises.
    std::filesystem::create_directories(folder, error);
    path_ = NewJournalPath(folder);
    // The "x" makes fopen fail on an existing file, so one that appeared since the name was chosen
    // is not overwritten.
    file_ = std::fopen(path_.c_str(), "wx");
    if (!file_) throw EFCreateError("Cannot create file \"" + path_ + "\". " + std::strerror(errno));
    std::fprintf(file_, "%s\n", kHeader);
    std::fflush(file_);
}

TSendJournal::~TSendJournal() {
    if (file_) std::fclose(file_);
}

void TSendJournal::Record(int line, const std::string& entry, TSendOutcome outcome, const std::string& reply) {
    // The fingerprint skips Field, so it must hold no tab or line break.
    const std::string row = LocalTime("%Y-%m-%d %H:%M:%S") + kSeparator + IntToStr(line) + kSeparator +
                            Field(entry) + kSeparator + OutcomeText(outcome) + kSeparator + Field(reply) +
                            kSeparator + fingerprint_ + "\n";
    // fputs may only fill the buffer, so a full disk can first show at the flush.
    if (std::fputs(row.c_str(), file_) < 0 || std::fflush(file_) != 0)
        throw EWriteError("Cannot write the send journal \"" + path_ + "\". " + std::strerror(errno));
}

TSendJournal::THistory TSendJournal::History(const std::string& workingFolder, const std::string& fingerprint) {
    THistory history;
    const std::filesystem::path folder = std::filesystem::path(workingFolder) / FolderName;
    std::error_code error;
    // With the error code passed, a missing folder gives an empty loop and an empty history.
    for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
        if (file.path().extension() != kExtension) continue;
        std::ifstream journal(file.path());
        std::string row;
        while (std::getline(journal, row)) {
            const std::vector<std::string> fields = Split(row);
            // The size test guards the indexing below against a row cut short; the header row
            // drops out because its last field is no fingerprint.
            if (fields.size() <= kFingerprintColumn || fields[kFingerprintColumn] != fingerprint) continue;
            history.found = true;
            // One Sent row in one journal is enough, whatever other rows say of that line. An
            // unreadable number becomes 0, which matches no 1-based line.
            if (fields[kOutcomeColumn] == OutcomeText(TSendOutcome::Sent))
                history.delivered.insert(StrToIntDef(fields[kLineColumn], 0));
        }
    }
    return history;
}
