// The pace of a send: at most a given number of messages in any hour, as
// many providers allow, the messages spaced evenly over the hour instead of
// sent in a burst that the provider then refuses.
//
// The limit is an optional pair of lines in konto.txt after the ten of the
// account, a caption and the number:
//
//     11  Limit wiadomości na godzinę
//     12  500
//
// Without them (or with both blank) there is no limit. The caption is free
// text, as the others are; the number is a whole number above zero, blanks
// around it ignored.
//
// TSendPace spaces the starts of messages by a little more than an hour
// divided by the limit, from the first message on, so that no hour, however
// it is placed, holds one message more than the limit. Every try of a message
// counts, since the provider counts what reaches it. The mailing asks
// NextSendTime (or WaitLeft) before each message, waits for it without
// blocking the window, and calls Started when the message begins:
//
//     while (pace.WaitLeft() > 0s) { ...handle the window, show pace.LabelText(n, total)... }
//     pace.Started();
//
// A mailing that starts soon after another (a resume after Przerwij) gives
// the last start its journals record to StartedAt, so the pace holds across
// the two.
//
// The clock is steady (a changed system clock does not shorten the wait) and
// can be given, as can the length of the hour, which tests shorten.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

// A limit line of konto.txt that gives no usable number; the text says what to write.
class ESendPaceError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

constexpr int kPaceCaptionLine = 11;
constexpr int kPaceValueLine = 12;
constexpr const char* kPaceCaption = "Limit wiadomości na godzinę";

// The limit of konto.txt's lines (as TextFileLines gives them), or nullopt
// when the file sets none; raises ESendPaceError for a value that is not a
// whole number above zero.
std::optional<int> ParseSendPace(const std::vector<std::string>& accountLines);

class TSendPace {
public:
    using TClock = std::chrono::steady_clock;
    using TNow = std::function<TClock::time_point()>;

    explicit TSendPace(int messagesPerHour, TClock::duration hour = std::chrono::hours(1), TNow now = TClock::now);

    // The least time from the start of one message to the start of the next.
    TClock::duration Interval() const { return interval_; }
    // When the next message may start: now, when it may start at once.
    TClock::time_point NextSendTime() const;
    TClock::duration WaitLeft() const;
    // Records that a message starts now.
    void Started();
    // Records a start at the given time (an earlier send's, read from its
    // journal), unless a later one is known.
    void StartedAt(TClock::time_point start);

    // "Wpis 31 z 500: następna wiadomość o 14:32": the local time at which
    // the next message may start, given the wall clock's now.
    std::string LabelText(int entry, int total,
                          std::chrono::system_clock::time_point wallNow = std::chrono::system_clock::now()) const;

private:
    TClock::duration interval_;
    TNow now_;
    std::optional<TClock::time_point> lastStart_;
};
