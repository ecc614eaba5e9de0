// The binding layer: the table of entries, stubs that bind on first call,
// failures before the library is loaded or when it cannot be, and the
// release that puts every slot back on its stub.
#include <gtest/gtest.h>

#include <string>

#include "platform/LibraryLoader.h"
#include "transport/IdComponent.h"
#include "transport/IdException.h"
#include "transport/IdStackWindows.h"
#include "transport/IdWinSock2.h"

namespace {

// Gives -1 when no entry has the name. Callers pass the result on unchecked, so the name must be
// in the table in its EntryName form: "WSADuplicateSocket" is found, "WSADuplicateSocketA" is not.
int IndexOf(const std::string& name) {
    for (int i = 0; i < IdWinSock2::EntryCount(); ++i)
        if (name == IdWinSock2::EntryName(i)) return i;
    return -1;
}

// Leaves the library loaded and started as the rest of the process expects.
struct LoadedLibrary : ::testing::Test {
    // Counts as a network component, so SharedStack exists throughout each test. As a member it is
    // destroyed after the destructor's body, when the library is already back.
    TIdComponent keeper;
    ~LoadedLibrary() override {
        // Must come before the start-up: with the library still registered as failing, WSAStartup
        // would raise, and an exception leaving a destructor ends the process.
        platform::RestoreLibrary(IdWinSock2::WinSock2LibraryName);
        platform::ws2::WSADATA data;
        IdWinSock2::WSAStartup(platform::ws2::WINSOCK_VERSION, &data);
    }
};

}  // namespace

TEST(WinSock2Binding, TableHasItsEntriesInOrder) {
    // Asserted rather than expected, so a table of another size ends the test before fixed indexes
    // are used on it.
    ASSERT_EQ(IdWinSock2::EntryCount(), 112);
    const struct {
        int index;
        const char* name;
        const char* lookup;
    } cases[] = {
        {0, "WSACleanup", "WSACleanup"},
        {23, "socket", "socket"},
        {32, "WSAGetLastError", "WSAGetLastError"},
        {45, "__WSAFDIsSet", "__WSAFDIsSet"},
        {95, "WSAProviderConfigChange", "WSAProviderConfigChange"},
        {96, "WSADuplicateSocket", "WSADuplicateSocketA"},
        {107, "WSASetService", "WSASetServiceA"},
        {108, "TransmitFile", "TransmitFile"},
        {111, "WSARecvEx", "WSARecvEx"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(IdWinSock2::EntryName(c.index), c.name);
        EXPECT_STREQ(IdWinSock2::EntryLookupName(c.index), c.lookup);
    }
    // The twelve entries without a character-set suffix use the 8-bit names.
    for (int i = 96; i < 108; ++i)
        EXPECT_EQ(std::string(IdWinSock2::EntryLookupName(i)), std::string(IdWinSock2::EntryName(i)) + "A");
}

TEST_F(LoadedLibrary, StubBindsItsSlotOnTheFirstCall) {
    const int htons = IndexOf("htons");
    // An earlier call may have bound this slot already; putting it back on its stub makes the
    // result independent of test order.
    IdWinSock2::ResetSlot(htons);
    EXPECT_FALSE(IdWinSock2::EntryBound(htons));
    // The swapped bytes show that the first call also passes its argument to the library and
    // returns its result, besides binding the slot.
    EXPECT_EQ(IdWinSock2::htons(0x0102), 0x0201);
    EXPECT_TRUE(IdWinSock2::EntryBound(htons));
    // The slot now holds the library function's own address, so later calls no longer go through
    // the stub.
    EXPECT_EQ(IdWinSock2::htons.load(), &platform::ws2::htons);
}

TEST_F(LoadedLibrary, AFunctionTheLibraryLacksRaisesAndStaysUnbound) {
    try {
        IdWinSock2::WSARecvEx(0, nullptr, 0, nullptr);
        FAIL() << "no exception";
    } catch (const EIdWS2StubError& e) {
        EXPECT_EQ(e.Message(),
                  "Error on call Winsock2 library function WSARecvEx: The specified procedure could not be found.");
        // 127 is the Windows code ERROR_PROC_NOT_FOUND, whose system text ends the message above.
        EXPECT_EQ(e.Win32Error(), 127u);
    }
    EXPECT_FALSE(IdWinSock2::EntryBound(IndexOf("WSARecvEx")));
}

TEST_F(LoadedLibrary, StartingALoadedLibraryCallsNothing) {
    // Taken as a baseline because the process has already started the library; only the difference
    // counts.
    const int starts = platform::ws2::StartupCount();
    platform::ws2::WSADATA data;
    EXPECT_EQ(IdWinSock2::WSAStartup(platform::ws2::WINSOCK_VERSION, &data), 0);
    EXPECT_EQ(platform::ws2::StartupCount(), starts);
    // A second start must not add a load: the release test expects a single FreeWinSock to bring
    // this count to 0.
    EXPECT_EQ(platform::LibraryLoadCount(IdWinSock2::WinSock2LibraryName), 1);
}

TEST_F(LoadedLibrary, ReleaseUnbindsAndLaterCallsAndLoadsFail) {
    // Binds at least one slot, so the loop below proves that the release unbinds and does not
    // merely find untouched stubs.
    IdWinSock2::htons(1);
    IdWinSock2::FreeWinSock();
    EXPECT_FALSE(IdWinSock2::WinSockLoaded());
    EXPECT_EQ(platform::LibraryLoadCount(IdWinSock2::WinSock2LibraryName), 0);
    for (int i = 0; i < IdWinSock2::EntryCount(); ++i) EXPECT_FALSE(IdWinSock2::EntryBound(i)) << i;

    try {
        IdWinSock2::socket(2, 1, 0);
        FAIL() << "no exception";
    } catch (const EIdWS2StubError& e) {
        EXPECT_EQ(e.Title(), "Error on call Winsock2 library function socket");
        // 10093 is WSANOTINITIALISED: calling a stub after the release reports the missing start
        // and does not load the library again.
        EXPECT_EQ(e.Win32Error(), 10093u);
        EXPECT_EQ(e.Message(), e.Title() + ": " + platform::SysErrorMessage(10093));
    }

    // Registered only after the release, since a start with the library still loaded would not try
    // to load it. The fixture's destructor undoes this.
    platform::RegisterFailingLibrary("ws2_32.dll", platform::ERROR_MOD_NOT_FOUND);
    platform::ws2::WSADATA data;
    try {
        IdWinSock2::WSAStartup(platform::ws2::WINSOCK_VERSION, &data);
        FAIL() << "no exception";
    } catch (const EIdWS2StubError& e) {
        EXPECT_EQ(e.Message(),
                  "Error on loading Winsock2 library (WS2_32.DLL): The specified module could not be found.");
    }
}

TEST(WinSock2Binding, StubErrorWithoutCodeIsTheTitleAlone) {
    // Code 0 means there is no system error to describe, so both the separator and the third
    // argument are dropped.
    EXPECT_EQ(EIdWS2StubError("Title", 0, "ignored").Message(), "Title");
}
