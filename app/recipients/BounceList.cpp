/*
 * Keeps a tab-separated list of returned addresses and matches recipient entries against it.
 * FromText turns the text into a map keyed by AddressKey, and both Read and Add go through it, so
 * a broken line stops either one. Add works on the text as well as the map: the map tells which
 * addresses are new, and their lines are appended to the text, so what the user typed stays as it
 * was. BouncedEntries only looks addresses up and changes nothing.
 */
#include "app/recipients/BounceList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/recipients/TabSeparatedRow.h"
#include "app/recipients/TextFileDecoder.h"
#include "app/recipients/TextKey.h"
#include "app/recipients/TypedBlanks.h"

using namespace platform;

namespace {

std::string PathIn(const std::string& workingFolder) {
    return IncludeTrailingPathDelimiter(workingFolder) + TBounceList::FileName;
}

[[noreturn]] void RefuseLine(int line, const std::string& text, const std::string& reason) {
    throw EBounceListError("W pliku " + std::string(TBounceList::FileName) + " wiersz " + IntToStr(line) + " („" +
                           text + "”) nie zawiera jednego poprawnego adresu e-mail: " + reason +
                           ". Wpisz na początku wiersza adres, np. jan@example.com, albo usuń wiersz, i spróbuj "
                           "ponownie.");
}

// The fields of a line: the address part, then the day and the reason.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields = TabSeparatedFields(line);
    for (std::string& field : fields) field = TrimTypedBlanks(field);
    // A line with an address alone gets an empty day and reason here, so FromText can index all
    // three fields; fields after the third are dropped.
    fields.resize(3);
    return fields;
}

// A tab or line break inside a value would split its row when the list is read back, so each
// becomes a blank.
std::string Field(const std::string& text) {
    std::string field;
    for (const char c : text) field += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    return field;
}

[[noreturn]] void FailWrite(const std::string& path, int cause) {
    throw EWriteError("Cannot write file \"" + path + "\". " + std::strerror(cause));
}

// The whole text in a file beside the list, then put in its place: a failure
// leaves the old list whole.
void ReplaceFile(const std::string& path, const std::string& text) {
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // swaps the lists in one step.
    const std::string temporary = path + ".nowy";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) FailWrite(temporary, errno);
    size_t done = 0;
    while (done < text.size()) {
        // One write may take only part of the text, so the loop goes on from done; a call
        // interrupted by a signal is repeated.
        const ssize_t wrote = ::write(file, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk. The cause is
            // saved first because close and unlink may overwrite errno.
            const int cause = wrote < 0 ? errno : ENOSPC;
            ::close(file);
            ::unlink(temporary.c_str());
            FailWrite(temporary, cause);
        }
        done += static_cast<size_t>(wrote);
    }
    // The bytes must reach the disk before the rename gives them the list's name, or a crash could
    // leave a cut list in its place.
    if (::fsync(file) != 0 || ::close(file) != 0) {
        const int cause = errno;
        ::unlink(temporary.c_str());
        FailWrite(temporary, cause);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int cause = errno;
        ::unlink(temporary.c_str());
        FailWrite(path, cause);
    }
}

// The address is named only when the entry holds several, since the complaint already quotes the
// entry. A day without a reason gives "adres zwrócony 2026-12-17 (zwroty.txt)".
std::string ComplaintReason(const TBounceList::TBounce& bounce, const std::string& address, bool several) {
    std::string reason = several ? "adres " + address + " zwrócony" : "adres zwrócony";
    if (!bounce.Day.empty()) reason += " " + bounce.Day;
    if (!bounce.Reason.empty()) reason += ": " + bounce.Reason;
    return reason + " (" + TBounceList::FileName + ")";
}

}  // namespace

TBounceList TBounceList::Read(const std::string& workingFolder) {
    const std::string path = PathIn(workingFolder);
    if (!FileExists(path)) return {};
    return FromText(ReadTextFile(path));
}

TBounceList TBounceList::FromText(std::string_view text) {
    TBounceList list;
    const std::vector<std::string> lines = TextFileLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = TrimTypedBlanks(lines[i]);
        if (line.empty()) continue;
        const std::vector<std::string> fields = Fields(line);
        const TRecipientEntryParse parse = ParseRecipientEntry(fields[0]);
        // Blank lines are skipped but still counted, so the number matches the line an editor
        // shows.
        const int number = static_cast<int>(i) + 1;
        if (!parse.Reason.empty()) RefuseLine(number, line, parse.Reason);
        if (parse.Recipients.size() != 1) RefuseLine(number, line, parse.Recipients.empty() ? "brak adresu e-mail" : "kilka adresów");
        const std::string& address = parse.Recipients.front().Address;
        // When an address stands on several lines, the first one's day and reason are kept.
        list.bounces_.try_emplace(AddressKey(address), TBounce{address, fields[1], fields[2]});
    }
    return list;
}

const TBounceList::TBounce* TBounceList::Find(std::string_view address) const {
    const auto found = bounces_.find(AddressKey(address));
    return found == bounces_.end() ? nullptr : &found->second;
}

int TBounceList::Add(const std::string& workingFolder, const std::vector<TBounce>& bounces) {
    const std::string path = PathIn(workingFolder);
    std::string text = FileExists(path) ? ReadTextFile(path) : std::string();
    // Parsed before anything is written: a broken line raises here and leaves the file untouched.
    TBounceList list = FromText(text);
    int added = 0;
    for (const TBounce& bounce : bounces) {
        // Each new address enters the map at once, so one that occurs twice in bounces is written
        // and counted once.
        if (!list.bounces_.try_emplace(AddressKey(bounce.Address), bounce).second) continue;
        // A last line typed without a line break would otherwise run into the first added one.
        if (!text.empty() && text.back() != '\n') text += "\n";
        text += Field(bounce.Address) + "\t" + Field(bounce.Day) + "\t" + Field(bounce.Reason) + "\n";
        ++added;
    }
    if (added > 0) ReplaceFile(path, text);
    return added;
}

std::vector<TRecipientComplaint> BouncedEntries(const std::vector<std::string>& entries, const TBounceList& list) {
    std::vector<TRecipientComplaint> complaints;
    // With an empty list no entry needs parsing.
    if (list.Count() == 0) return complaints;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::vector<TRecipient> recipients = ParseRecipientEntry(entries[i]).Recipients;
        for (const TRecipient& recipient : recipients) {
            const TBounceList::TBounce* bounce = list.Find(recipient.Address);
            if (!bounce) continue;
            complaints.push_back({static_cast<int>(i) + 1, TrimTypedBlanks(entries[i]),
                                  ComplaintReason(*bounce, recipient.Address, recipients.size() > 1), true});
            // One hit is enough to skip the entry, so a second returned address in it is not
            // named.
            break;
        }
    }
    return complaints;
}
