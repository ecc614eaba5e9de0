/*
 * Turns the hourly limit from the account lines into a minimum gap between message starts, and
 * works out how long the next message must wait. The gap is fixed at construction; what changes
 * afterwards is the last start, which Started and StartedAt write and the waiting time and label
 * are computed from. Until a start is recorded no wait is due, so the caller has to record each
 * one.
 */
#include "app/mailing/SendPace.h"

#include <algorithm>
#include <ctime>

using namespace platform;

namespace {

// Nine digits still fit an int; a larger limit is no limit anyone meant.
constexpr size_t kLongestLimit = 9;

[[noreturn]] void Refuse(const std::string& value) {
    throw ESendPaceError("Nieprawidłowy limit wiadomości na godzinę w pliku konto.txt (wiersz 12): „" + value +
                         "”. Wpisz w wierszu 11 „" + kPaceCaption +
                         "”, a w wierszu 12 liczbę całkowitą większą od zera, np. 500, albo usuń oba wiersze, aby "
                         "wysyłać bez limitu.");
}

// Takes a 1-based line number; a line past the end reads as empty, so a file that ends after the
// account's ten lines means no limit.
std::string LineOf(const std::vector<std::string>& lines, int number) {
    const auto index = static_cast<size_t>(number - 1);
    return index < lines.size() ? lines[index] : std::string();
}

std::string TwoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<int> ParseSendPace(const std::vector<std::string>& accountLines) {
    const std::string caption = Trim(LineOf(accountLines, kPaceCaptionLine));
    const std::string value = Trim(LineOf(accountLines, kPaceValueLine));
    if (caption.empty() && value.empty()) return std::nullopt;
    // Length and digits are checked first so that std::stoi below can neither throw nor overflow:
    // "+5", "2.5" and ten digits are refused here, while "0" passes and is caught after
    // conversion. A caption without a value is refused too, but a value without a caption counts.
    if (value.empty() || value.size() > kLongestLimit ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        Refuse(value);
    }
    const int limit = std::stoi(value);
    if (limit <= 0) Refuse(value);
    return limit;
}

TSendPace::TSendPace(int messagesPerHour, TClock::duration hour, TNow now) : now_(std::move(now)) {
    // Checked before the division below, which zero would break. With 500 messages and a full hour
    // the gap is 7.2 seconds plus one tick.
    if (messagesPerHour <= 0) throw Exception("The send pace needs a positive number of messages per hour.");
    // One tick more than an even share: N intervals then exceed the hour, so
    // no hour can hold N + 1 starts, even one whose ends both fall on a start.
    interval_ = hour / messagesPerHour + TClock::duration(1);
}

TSendPace::TClock::time_point TSendPace::NextSendTime() const {
    const TClock::time_point now = now_();
    if (!lastStart_) return now;
    // Idle time earns no credit: after a long pause one message may start at once, and the next
    // again waits a full gap from that start.
    return std::max(now, *lastStart_ + interval_);
}

TSendPace::TClock::duration TSendPace::WaitLeft() const {
    if (!lastStart_) return TClock::duration::zero();
    return std::max(TClock::duration::zero(), *lastStart_ + interval_ - now_());
}

void TSendPace::Started() { lastStart_ = now_(); }

void TSendPace::StartedAt(TClock::time_point start) {
    // The last start only moves forward, so starts may be given in any order.
    if (!lastStart_ || *lastStart_ < start) lastStart_ = start;
}

std::string TSendPace::LabelText(int entry, int total, std::chrono::system_clock::time_point wallNow) const {
    // A steady time point has no calendar meaning, so the remaining wait is added to the wall
    // clock instead.
    const auto next = wallNow + std::chrono::duration_cast<std::chrono::system_clock::duration>(WaitLeft());
    const std::time_t seconds = std::chrono::system_clock::to_time_t(next);
    std::tm local{};
    localtime_r(&seconds, &local);
    return "Wpis " + IntToStr(entry) + " z " + IntToStr(total) + ": następna wiadomość o " + TwoDigits(local.tm_hour) +
           ":" + TwoDigits(local.tm_min);
}
