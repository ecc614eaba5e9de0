// The responsiveness service: when a turn is given, what a turn does with
// the window's messages, that only the main thread gets turns, and how a
// readability wait and a waiting receive are sliced so that the window is
// served in between.
#include <gtest/gtest.h>

#include <cstring>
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
// Counted from 1. At 1000 no test here gets that far, so it stands for "no data".
int readyFrom = 1000;
int SlicedSelect(int, ws2::fd_set* readfds, ws2::fd_set*, ws2::fd_set*, const ws2::timeval* timeout) {
    // A null time-out, a wait without limit, is recorded as -2 to keep it apart from real limits.
    // 250000 microseconds become 250.
    sliceLimits.push_back(timeout ? timeout->tv_sec * 1000 + timeout->tv_usec / 1000 : -2);
    const bool ready = static_cast<int>(sliceLimits.size()) >= readyFrom;
    // A select that timed out leaves its sets empty, so the replacement does the same.
    if (!ready) readfds->fd_count = 0;
    return ready ? 1 : 0;
}

// The replaced select is a plain function and keeps its state in globals, so the constructor
// resets them for each test. Members are built before the constructor body runs, so the slot is
// already replaced when the socket is opened.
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

// A receive that finds nothing (as one ended by its time-out) before its
// `dataFrom`-th call, and the receive time-outs set on the socket (in ms).
std::vector<int> receiveLimits;
int receiveCalls = 0;
int dataFrom = 1000;
int ReceiveAfterSlices(ws2::SOCKET, char* buffer, int, int) {
    // The count goes up before the comparison: with dataFrom 4, three calls find nothing and the
    // fourth delivers.
    if (++receiveCalls < dataFrom) {
        IdWinSock2::WSASetLastError(ws2::WSAEWOULDBLOCK);
        return ws2::SOCKET_ERROR;
    }
    buffer[0] = 'x';
    return 1;
}
// Answers success for the options it does not record as well, so the handle carries on although
// nothing reaches the real socket.
int RecordReceiveLimit(ws2::SOCKET, int level, int name, const char* value, int length) {
    int ms = 0;
    if (level == ws2::SOL_SOCKET && name == ws2::SO_RCVTIMEO && length == sizeof ms) {
        std::memcpy(&ms, value, sizeof ms);
        receiveLimits.push_back(ms);
    }
    return 0;
}

// As in SlicedWait, the recorders are globals and have to start afresh for each test.
struct SlicedReceive : ::testing::Test {
    SlicedReceive() {
        receiveLimits.clear();
        receiveCalls = 0;
        dataFrom = 1000;
        handle.OpenSocket();
    }
    int Receive(int ms) { return handle.ReceiveWithin(byte, 1, ms); }
    TIdComponent keeper;
    TIdSocketHandle handle;
    char byte[1] = {};
    RecordingMessageProcessor window;
    SlotReplacement<IdWinSock2::LPFN_recv> recv{IdWinSock2::recv, &ReceiveAfterSlices};
    SlotReplacement<IdWinSock2::LPFN_setsockopt> setsockopt{IdWinSock2::setsockopt, &RecordReceiveLimit};
};

}  // namespace

TEST(AntiFreeze, GivesTurnsAsItsSettingsSay) {
    ASSERT_TRUE(mainThreadMarked);
    // Being active is required in every case. With onlyWhenIdle set, a busy call gets a turn only
    // through overrideIdle (third row); without it, a busy call gets one anyway (fourth row).
    const struct {
        bool active, onlyWhenIdle, idle, overrideIdle;
        int turns;
    } cases[] = {
        {true, true, true, false, 1},   {true, true, false, false, 0}, {true, true, false, true, 1},
        {true, false, false, false, 1}, {false, true, true, false, 0}, {false, false, true, true, 0},
    };
    for (const auto& c : cases) {
        // A new window for each case starts the turn count at 0 again.
        RecordingMessageProcessor window;
        TIdAntiFreeze antiFreeze;
        antiFreeze.SetActive(c.active);
        antiFreeze.SetOnlyWhenIdle(c.onlyWhenIdle);
        // Whether the service is in use follows the active flag alone, not the idle setting.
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
    // With two messages waiting, one turn handles one and leaves the other. The processed count
    // stays at 0, so this mode does not go through the window's general processing.
    window.waiting = 2;
    TIdAntiFreezeBase::GiveTurn(true);
    EXPECT_EQ(window.handled, 1);
    EXPECT_EQ(window.processed, 0);
}

TEST(AntiFreeze, NoTurnOffTheMainThread) {
    RecordingMessageProcessor window;
    TIdAntiFreeze antiFreeze;
    // Starts as true, so the false expected below must have come from the other thread.
    bool inUseThere = true;
    std::thread other([&] {
        inUseThere = TIdAntiFreezeBase::AntiFreezeInUse();
        // Asks with both flags set, so neither the idle setting nor a busy call can be the reason
        // for the missing turn.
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
    // Destroys the one that is not current. The pointer is cleared all the same, so second gets no
    // turns although it is alive and active.
    first.reset();
    EXPECT_EQ(CurrentAntiFreeze, nullptr);
    RecordingMessageProcessor window;
    TIdAntiFreezeBase::GiveTurn(true);
    EXPECT_EQ(window.Turns(), 0);
}

// The replaced select returns at once, so the limit has to be counted by the slices handed out,
// not by a clock: 900 is 250 three times and then the remaining 150. The window gets a turn after
// the last slice too, which makes four.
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

// Without the service, one select gets the full limit. On another thread the service exists but is
// not used, so the limitless wait passes a null time-out, recorded as -2; the replaced select
// still returns at once, so the thread ends.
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

// The turn after the first slice deletes the service, so the wait must look up the current one
// again and not keep a pointer across a turn. With none left, the second select waits without
// limit (-2) and finds data.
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

// The receive itself waits: its time-out is set to the slice (only when the
// slice changes), and the window gets a turn between slices.
TEST_F(SlicedReceive, AFiniteWaitIsCutIntoIdleSlicesAndEndsAtItsLimit) {
    TIdAntiFreeze antiFreeze;
    antiFreeze.SetIdleTimeOut(250);
    EXPECT_EQ(Receive(900), TIdSocketHandle::kReceiveTimedOut);
    // Four receives cover 250, 250, 250 and 150 ms, but the time-out is set only twice because the
    // first three share one value. After the last slice the limit is reached, so unlike
    // WaitReadable there is no fourth turn.
    EXPECT_EQ(receiveCalls, 4);
    EXPECT_EQ(receiveLimits, (std::vector<int>{250, 150}));
    EXPECT_EQ(window.Turns(), 3) << "an idle turn between the slices";
}

TEST_F(SlicedReceive, ALimitlessWaitReceivesWhenDataComes) {
    TIdAntiFreeze antiFreeze;
    antiFreeze.SetIdleTimeOut(50);
    // Three empty slices, each followed by a turn, then the fourth call brings the byte.
    dataFrom = 4;
    EXPECT_EQ(Receive(IdTimeoutInfinite), 1);
    EXPECT_EQ(byte[0], 'x');
    EXPECT_EQ(receiveLimits, std::vector<int>{50});
    EXPECT_EQ(window.Turns(), 3);
}

// With no service to set the slice, it is 1000 ms: 2500 is split into 1000, 1000 and 500, and the
// repeated 1000 is not set again.
TEST_F(SlicedReceive, WithoutAntiFreezeTheSlicesOnlyCountTheLimit) {
    EXPECT_EQ(Receive(2500), TIdSocketHandle::kReceiveTimedOut);
    EXPECT_EQ(receiveLimits, (std::vector<int>{1000, 500}));
    EXPECT_EQ(window.Turns(), 0);
    // Lets the very next call deliver. The socket still has the 500 of the last slice, so the new
    // wait has to set 1000 again, the third entry.
    dataFrom = receiveCalls + 1;
    EXPECT_EQ(Receive(2500), 1) << "the next wait starts from a whole slice";
    EXPECT_EQ(receiveLimits, (std::vector<int>{1000, 500, 1000}));
}

TEST_F(SlicedReceive, AWindowCommandThatClosesTheSocketEndsTheWait) {
    TIdAntiFreeze antiFreeze;
    antiFreeze.SetIdleTimeOut(50);
    // The socket is closed during the turn after the first empty slice. The wait must notice this
    // before it receives again, hence the exception and the single receive call.
    window.onTurn = [&] { handle.ShutAndClose(); };
    EXPECT_THROW(Receive(IdTimeoutInfinite), EIdConnClosedGracefully);
    EXPECT_EQ(receiveCalls, 1);
}
