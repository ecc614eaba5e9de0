// The responsiveness service: when a turn is given, what a turn does with
// the window's messages, that only the main thread gets turns, and how a
// readability wait is sliced so that the window is served in between.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/MessageProcessor.h"
#include "tests/support/RecordingMessageProcessor.h"
#include "tests/transport/StackTestSupport.h"
#include "transport/IdAntiFreeze.h"
#include "transport/IdException.h"
#include "transport/IdSocketHandle.h"

using stacktest::SlotReplacement;
using testsupport::RecordingMessageProcessor;
namespace ws2 = platform::ws2;

namespace {

// The test program's main thread is the thread that runs main().
const bool mainThreadMarked = (platform::MarkMainThread(), true);

// A select that reports readiness only from its `readyFrom`-th call on and
// records the time-outs it was handed (in ms), without waiting.
std::vector<int> sliceLimits;
int readyFrom = 1000;
int SlicedSelect(int, ws2::fd_set* readfds, ws2::fd_set*, ws2::fd_set*, const ws2::timeval* timeout) {
    sliceLimits.push_back(timeout ? timeout->tv_sec * 1000 + timeout->tv_usec / 1000 : -2);
    const bool ready = static_cast<int>(sliceLimits.size()) >= readyFrom;
    if (!ready) readfds->fd_count = 0;
    return ready ? 1 : 0;
}

struct SlicedWait : ::testing::Test {
    SlicedWait() {
        sliceLimits.clear();
        readyFrom = 1000;
        handle.OpenSocket();
    }
    TIdComponent keeper;
    TIdSocketHandle handle;
    RecordingMessageProcessor window;
    SlotReplacement<IdWinSock2::LPFN_select> select{IdWinSock2::select, &SlicedSelect};
};

}  // namespace

TEST(AntiFreeze, GivesTurnsAsItsSettingsSay) {
    ASSERT_TRUE(mainThreadMarked);
    const struct {
        bool active, onlyWhenIdle, idle, overrideIdle;
        int turns;
    } cases[] = {
        {true, true, true, false, 1},   {true, true, false, false, 0}, {true, true, false, true, 1},
        {true, false, false, false, 1}, {false, true, true, false, 0}, {false, false, true, true, 0},
    };
    for (const auto& c : cases) {
        RecordingMessageProcessor window;
        TIdAntiFreeze antiFreeze;
        antiFreeze.SetActive(c.active);
        antiFreeze.SetOnlyWhenIdle(c.onlyWhenIdle);
        EXPECT_EQ(TIdAntiFreezeBase::AntiFreezeInUse(), c.active);
        TIdAntiFreezeBase::GiveTurn(c.idle, c.overrideIdle);
        EXPECT_EQ(window.Turns(), c.turns) << c.active << c.onlyWhenIdle << c.idle << c.overrideIdle;
    }
}

TEST(AntiFreeze, HasItsDefaults) {
    TIdAntiFreeze antiFreeze;
    EXPECT_TRUE(antiFreeze.Active());
    EXPECT_TRUE(antiFreeze.ApplicationHasPriority());
    EXPECT_EQ(antiFreeze.IdleTimeOut(), 250);
    EXPECT_TRUE(antiFreeze.OnlyWhenIdle());
}

TEST(AntiFreeze, WithoutPriorityHandlesOnlyAWaitingMessage) {
    RecordingMessageProcessor window;
    TIdAntiFreeze antiFreeze;
    antiFreeze.SetApplicationHasPriority(false);
    TIdAntiFreezeBase::GiveTurn(true);
    EXPECT_EQ(window.peeked, 1);
    EXPECT_EQ(window.handled, 0);
    window.waiting = 2;
    TIdAntiFreezeBase::GiveTurn(true);
    EXPECT_EQ(window.handled, 1);
    EXPECT_EQ(window.processed, 0);
}

TEST(AntiFreeze, NoTurnOffTheMainThread) {
    RecordingMessageProcessor window;
    TIdAntiFreeze antiFreeze;
    bool inUseThere = true;
    std::thread other([&] {
        inUseThere = TIdAntiFreezeBase::AntiFreezeInUse();
        TIdAntiFreezeBase::GiveTurn(true, true);
    });
    other.join();
    EXPECT_FALSE(inUseThere);
    EXPECT_EQ(window.Turns(), 0);
}

TEST(AntiFreeze, TheLastCreatedIsCurrentAndAnyDestructionClearsIt) {
    EXPECT_EQ(CurrentAntiFreeze, nullptr);
    auto first = std::make_unique<TIdAntiFreeze>();
    auto second = std::make_unique<TIdAntiFreeze>();
    EXPECT_EQ(CurrentAntiFreeze, second.get());
    first.reset();
    EXPECT_EQ(CurrentAntiFreeze, nullptr);
    RecordingMessageProcessor window;
    TIdAntiFreezeBase::GiveTurn(true);
    EXPECT_EQ(window.Turns(), 0);
}

TEST_F(SlicedWait, AFiniteWaitIsCutIntoIdleSlicesAsALimitlessOneIs) {
    TIdAntiFreeze antiFreeze;
    antiFreeze.SetIdleTimeOut(250);
    EXPECT_FALSE(handle.WaitReadable(900));
    EXPECT_EQ(sliceLimits, (std::vector<int>{250, 250, 250, 150}));
    EXPECT_EQ(window.Turns(), 4);
}

TEST_F(SlicedWait, ALimitlessWaitPollsInIdleSlicesUntilDataComes) {
    TIdAntiFreeze antiFreeze;
    antiFreeze.SetIdleTimeOut(50);
    readyFrom = 4;
    EXPECT_TRUE(handle.WaitReadable(IdTimeoutInfinite));
    EXPECT_EQ(sliceLimits, (std::vector<int>{50, 50, 50, 50}));
    EXPECT_EQ(window.Turns(), 3);  // the slice with data is no idle turn
}

TEST_F(SlicedWait, WithoutAntiFreezeOrOffTheMainThreadTheWaitIsWhole) {
    EXPECT_FALSE(handle.WaitReadable(1000));
    EXPECT_EQ(sliceLimits, std::vector<int>{1000});

    TIdAntiFreeze antiFreeze;
    sliceLimits.clear();
    std::thread other([&] { handle.WaitReadable(IdTimeoutInfinite); });
    other.join();
    EXPECT_EQ(sliceLimits, std::vector<int>{-2});
    EXPECT_EQ(window.Turns(), 0);
}

TEST_F(SlicedWait, AWindowCommandMayDestroyTheAntiFreezeDuringAWait) {
    auto* antiFreeze = new TIdAntiFreeze;
    antiFreeze->SetIdleTimeOut(50);
    window.onTurn = [&] {
        delete antiFreeze;
        antiFreeze = nullptr;
    };
    readyFrom = 2;
    EXPECT_TRUE(handle.WaitReadable(IdTimeoutInfinite));
    EXPECT_EQ(sliceLimits, (std::vector<int>{50, -2}));
    EXPECT_EQ(window.Turns(), 1);
}
