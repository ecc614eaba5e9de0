// Network components: status texts, nested work spans, and the shared
// socket stack that lives exactly as long as some component does.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinSock2.h"
#include "transport/IdComponent.h"
#include "platform/LibraryLoader.h"
#include "transport/IdException.h"
#include "transport/IdStackWindows.h"
#include "transport/IdWinSock2.h"

// Texts come in three sorts: resolving and connecting build "relay" into a sentence, connected,
// disconnecting and disconnected ignore it, and the status text and ftp kinds pass it through as
// it is. The loop gives nine entries and the call after it the tenth.
TEST(Status, EachKindHasItsText) {
    TIdComponent component;
    std::vector<std::string> texts;
    component.OnStatus = [&](platform::TComponent* sender, TIdStatus, const std::string& text) {
        EXPECT_EQ(sender, &component);
        texts.push_back(text);
    };
    for (TIdStatus status : {hsResolving, hsConnecting, hsConnected, hsDisconnecting, hsDisconnected, hsStatusText,
                             ftpTransfer, ftpReady, ftpAborted})
        component.FireStatus(status, "relay");
    // With the argument left out the handler still fires, with an empty text.
    component.FireStatus(hsStatusText);
    const std::vector<std::string> expected = {
        "Resolving hostname relay.", "Connecting to relay.", "Connected.", "Disconnecting.", "Disconnected.",
        "relay", "relay", "relay", "relay", ""};
    EXPECT_EQ(texts, expected);
}

TEST(Status, FiringWithoutHandlerDoesNothing) {
    TIdComponent component;
    int fired = 0;
    // The counter is first shown to reach 1, so that its staying at 1 later proves the handler was
    // really cleared and not that it had never been called.
    component.OnStatus = [&](platform::TComponent*, TIdStatus, const std::string&) { ++fired; };
    component.FireStatus(hsConnected);
    ASSERT_EQ(fired, 1);

    component.OnStatus = nullptr;
    EXPECT_NO_THROW(component.FireStatus(hsDisconnected));
    EXPECT_NO_THROW(component.FireStatus(hsStatusText, "100%"));  // a stray format character is harmless unformatted
    EXPECT_EQ(fired, 1);
}

// Spans of one mode nest by a level counter. The outermost open fires the begin event with its
// maximum, the matching last close fires the end event, and the work reported in between adds up
// across the levels.
TEST(Work, NestedSpansFireOnceAndAddUp) {
    TIdComponent component;
    std::vector<std::string> events;
    component.OnWorkBegin = [&](platform::TComponent*, TWorkMode mode, int max) {
        events.push_back("begin " + std::to_string(mode) + " " + std::to_string(max));
    };
    component.OnWork = [&](platform::TComponent*, TWorkMode, int count) {
        events.push_back("work " + std::to_string(count));
    };
    component.OnWorkEnd = [&](platform::TComponent*, TWorkMode) { events.push_back("end"); };

    // The 9 must not leak into the span opened next: the first count below is 3, not 12.
    component.ReportWork(wmWrite, 9);  // outside a span: dropped
    component.OpenWorkSpan(wmWrite, 100);
    // The level goes from 1 to 2 here, so no second begin event comes and the maximum stays 100
    // instead of becoming 7.
    component.OpenWorkSpan(wmWrite, 7);
    component.ReportWork(wmWrite, 3);
    // The handler gets the running total, 3 + 4 = 7, not the amount of this step.
    component.ReportWork(wmWrite, 4);
    component.CloseWorkSpan(wmWrite);
    EXPECT_EQ(component.WorkInfo(wmWrite).WorkLevel, 1);
    component.CloseWorkSpan(wmWrite);

    const std::vector<std::string> expected = {"begin 1 100", "work 3", "work 7", "end"};
    EXPECT_EQ(events, expected);
    // Count and maximum stay readable after the last close, and the read mode keeps its own
    // figures, untouched by the writing.
    EXPECT_EQ(component.WorkInfo(wmWrite).WorkCount, 7);
    EXPECT_EQ(component.WorkInfo(wmWrite).WorkMax, 100);
    EXPECT_EQ(component.WorkInfo(wmRead).WorkCount, 0);
}

TEST(Work, AFailingEndHandlerStillClosesTheSpan) {
    TIdComponent component;
    // The exception passes through CloseWorkSpan to the caller, yet the level must be back at 0.
    // Were it left at 1, the next span would count as nested and fire no begin event.
    component.OnWorkEnd = [](platform::TComponent*, TWorkMode) { throw std::runtime_error("handler"); };
    component.OpenWorkSpan(wmRead, 0);
    EXPECT_THROW(component.CloseWorkSpan(wmRead), std::runtime_error);
    EXPECT_EQ(component.WorkInfo(wmRead).WorkLevel, 0);
}

TEST(SharedStack, LivesWithTheComponentsAndStartsTheLibraryOnce) {
    // Both checks are preconditions: a component left alive elsewhere in the process would keep
    // the stack up, and the zero count after the delete could not be reached.
    ASSERT_EQ(NetComponentCount(), 0);
    ASSERT_EQ(SharedStack, nullptr);
    // Created on the heap so that its end can be placed in the middle of the test.
    auto* first = new TIdComponent;
    ASSERT_NE(SharedStack, nullptr);
    EXPECT_TRUE(TIdStackWindows::StackStarted());
    // The number is remembered rather than compared with 1, as an earlier test in the same process
    // may have started the library already.
    const int starts = platform::ws2::StartupCount();
    const TIdStack* firstStack = SharedStack;
    {
        TIdComponent second;
        EXPECT_EQ(SharedStack, firstStack);
        EXPECT_EQ(NetComponentCount(), 2);
    }
    delete first;
    EXPECT_EQ(SharedStack, nullptr);
    EXPECT_EQ(NetComponentCount(), 0);

    // The stack was torn down at count 0 and is built anew, but the library start is not repeated.
    // The new pointer is not compared with the old one, since the allocator may hand out the same
    // address again.
    TIdComponent again;
    EXPECT_NE(SharedStack, nullptr);
    EXPECT_EQ(platform::ws2::StartupCount(), starts);
    EXPECT_FALSE(again.LocalName().empty());
}

TEST(SharedStack, ComponentsMayComeAndGoOnAnyThread) {
    // The holder keeps the count at 1 or more, so the threads cannot bring the stack down. Their 4
    // * 200 = 800 creations and destructions must cancel out exactly, and an update lost between
    // threads would show in the final count.
    TIdComponent holder;
    const TIdStack* stack = SharedStack;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) TIdComponent passing;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(NetComponentCount(), 1);
    EXPECT_EQ(SharedStack, stack);
}

namespace {

// The function is registered through a cast to FARPROC, which hides its signature from the
// compiler. Parameters and return type therefore have to match by hand what the caller of
// WSAStartup expects.
int RefusingStartup(platform::ws2::WORD, platform::ws2::WSADATA*) { return platform::ws2::WSAVERNOTSUPPORTED; }

// Catches just the given class and its descendants. Another exception leaves the function and
// fails the test, so a call checks the class as well as the message.
template <typename Error>
std::string CreationFailure() {
    try {
        TIdComponent component;
    } catch (const Error& e) {
        return e.Message();
    }
    return "no exception";
}

}  // namespace

// Needs a process in which no stack was started yet (ctest runs every test
// in a process of its own).
TEST(SharedStack, AFailedStartLeavesThroughTheComponentAndCountsNothing) {
    // The started flag belongs to the process. Once it is set, a new component would not start the
    // library again and neither failure below could occur.
    if (TIdStackWindows::StackStarted()) GTEST_SKIP() << "the socket library was started earlier in this process";

    platform::RegisterFailingLibrary("WS2_32.DLL", platform::ERROR_MOD_NOT_FOUND);
    // The constructor throws, so no destructor runs for this component. What it had counted or
    // created by then has to be undone on the way out, which the next two checks confirm.
    EXPECT_EQ(CreationFailure<EIdWS2StubError>(),
              "Error on loading Winsock2 library (WS2_32.DLL): The specified module could not be found.");
    EXPECT_EQ(NetComponentCount(), 0);
    EXPECT_EQ(SharedStack, nullptr);

    // Now the library loads but its startup refuses, a later stage of the same construction with
    // an exception class of its own.
    platform::RegisterLibrary("WS2_32.DLL", {{"WSAStartup", reinterpret_cast<platform::FARPROC>(&RefusingStartup)}});
    EXPECT_EQ(CreationFailure<EIdStackInitializationFailed>(), "Winsock Initialization Error.");
    EXPECT_FALSE(TIdStackWindows::StackStarted());

    // The lock was released: another thread can take it.
    int seenElsewhere = -1;
    // A separate thread is needed, because a recursive lock would let this thread in again even if
    // it were still held. With the lock held, the join would not return.
    std::thread([&] { seenElsewhere = NetComponentCount(); }).join();
    EXPECT_EQ(seenElsewhere, 0);

    // Lets go of the library that was loaded with the refusing entry before the real one is
    // restored, so that the next component has to look it up afresh.
    IdWinSock2::FreeWinSock();
    platform::RestoreLibrary("WS2_32.DLL");
    TIdComponent working;
    EXPECT_TRUE(TIdStackWindows::StackStarted());
}
