// The pace of a send: the limit lines of konto.txt, the spacing of the
// messages (no hour, however placed, holds one message too many) on a clock
// the test moves, and the label with the local time of the next message.
#include "app/mailing/SendPace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ScopedTimeZone.h"

using namespace std::chrono_literals;
using testsupport::ScopedTimeZone;

namespace {

const std::vector<std::string> kAccount = {"Imię i nazwisko nadawcy", "Jan", "Adres e-mail nadawcy", "jan@example.com",
                                           "Hasło", "x", "Użytkownik", "jan", "Serwer", "smtp.example.com"};

std::vector<std::string> AccountWith(const std::vector<std::string>& more) {
    std::vector<std::string> lines = kAccount;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// A clock that stands still until the test moves it.
struct TestClock {
    TSendPace::TClock::time_point now{};
    TSendPace::TNow Now() {
        return [this] { return now; };
    }
};

}  // namespace

TEST(SendPaceTest, TheLimitLinesOfTheAccountFile) {
    struct Case {
        std::vector<std::string> more;
        std::optional<int> limit;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{""}, std::nullopt},
        {{" ", ""}, std::nullopt},
        {{"Limit wiadomości na godzinę", "500"}, 500},
        {{"limit", " 0500 \t"}, 500},
        {{"", "1"}, 1},
        {{"Limit wiadomości na godzinę", "120", "ignored"}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more.size());
        EXPECT_EQ(ParseSendPace(AccountWith(c.more)), c.limit);
    }
    for (const std::string value : {"", "0", "-5", "+5", "abc", "1 000", "5.5", "1234567890"}) {
        SCOPED_TRACE(value);
        try {
            ParseSendPace(AccountWith({"Limit wiadomości na godzinę", value}));
            ADD_FAILURE() << "accepted";
        } catch (const ESendPaceError& e) {
            EXPECT_EQ(e.Message(), "Nieprawidłowy limit wiadomości na godzinę w pliku konto.txt (wiersz 12): „" + value +
                                       "”. Wpisz w wierszu 11 „Limit wiadomości na godzinę”, a w wierszu 12 liczbę "
                                       "całkowitą większą od zera, np. 500, albo usuń oba wiersze, aby wysyłać bez "
                                       "limitu.");
        }
    }
    EXPECT_THROW(ParseSendPace(AccountWith({"Limit wiadomości na godzinę"})), ESendPaceError);
}

TEST(SendPaceTest, NoHourHoldsMoreMessagesThanTheLimit) {
    for (const int limit : {1, 3, 7, 500}) {
        SCOPED_TRACE(limit);
        const auto hour = std::chrono::duration_cast<TSendPace::TClock::duration>(1h);
        TestClock clock;
        TSendPace pace(limit, hour, clock.Now());
        EXPECT_EQ(pace.NextSendTime(), clock.now);  // the first goes at once
        // A sender that starts every message as soon as it may, 3 * limit of them.
        std::vector<TSendPace::TClock::time_point> starts;
        for (int i = 0; i < 3 * limit; ++i) {
            clock.now = pace.NextSendTime();
            EXPECT_EQ(pace.WaitLeft(), 0ns);
            pace.Started();
            starts.push_back(clock.now);
            EXPECT_GT(pace.WaitLeft(), 0ns);
        }
        // Any hour holds at most `limit` starts, the hour's both ends included.
        for (size_t first = 0; first < starts.size(); ++first) {
            size_t inHour = 0;
            for (size_t k = first; k < starts.size() && starts[k] - starts[first] <= hour; ++k) ++inHour;
            EXPECT_LE(inHour, static_cast<size_t>(limit));
        }
        // ...and the limit is used: the hour after the first start holds that many.
        EXPECT_LT(starts[static_cast<size_t>(limit) - 1] - starts[0], hour);
    }
}

TEST(SendPaceTest, TheWaitCountsFromTheLastStartAndTheHourCanBeShortened) {
    TestClock clock;
    TSendPace pace(4, 400ms, clock.Now());  // a shortened hour: 100 ms apart
    pace.Started();
    clock.now += 30ms;
    EXPECT_GT(pace.WaitLeft(), 69ms);
    EXPECT_LT(pace.WaitLeft(), 71ms);
    clock.now += 500ms;  // the message took long: the next may go at once
    EXPECT_EQ(pace.WaitLeft(), 0ns);
    EXPECT_EQ(pace.NextSendTime(), clock.now);
    pace.Started();
    EXPECT_GT(pace.NextSendTime(), clock.now + 99ms);
}

TEST(SendPaceTest, TheLabelShowsTheLocalTimeOfTheNextMessage) {
    ScopedTimeZone zone("KRD-1");  // a fixed +0100
    TestClock clock;
    TSendPace pace(60, std::chrono::duration_cast<TSendPace::TClock::duration>(1h), clock.Now());
    const auto wallNow = std::chrono::system_clock::from_time_t(1796304720);  // 2026-12-03 13:32:00 UTC
    EXPECT_EQ(pace.LabelText(1, 500, wallNow), "Wpis 1 z 500: następna wiadomość o 14:32");
    pace.Started();
    clock.now += 59s;
    EXPECT_EQ(pace.LabelText(31, 500, wallNow + 59s), "Wpis 31 z 500: następna wiadomość o 14:33");
    EXPECT_EQ(pace.LabelText(31, 500, wallNow + 10h + 59s), "Wpis 31 z 500: następna wiadomość o 00:33");
}
