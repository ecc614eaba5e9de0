/*
 * Keeps the one Winsock library handle of the process and fills the binding table lazily. A slot
 * starts on its stub, and the stub asks Resolve for the address, stores it in the slot and
 * forwards the call, so the lookup cost falls on the first call alone. WSAStartup has to load the
 * library before a stub can succeed, and FreeWinSock undoes both the handle and the stored
 * addresses. The stubs, the inspection entries and the slot definitions are all expanded from the
 * one list in the header, which keeps their order and signatures in step.
 */
#include "transport/IdWinSock2.h"

#include "platform/LibraryLoader.h"
#include "platform/SysUtils.h"
#include "transport/IdException.h"
#include "transport/IdResourceStrings.h"

namespace IdWinSock2 {

namespace {

// Null means that no library is loaded, and that is the only loaded flag there is. WSAStartup sets
// it by compare-and-exchange and FreeWinSock clears it by exchange, so competing callers agree on
// which of them owns the handle.
std::atomic<platform::HMODULE> winSockDll{nullptr};

// Finds a function of the loaded library for the stub of slot `name`.
platform::FARPROC Resolve(const char* name, const char* lookupName) {
    // Read once into a local, so the test for null and the lookup below work on the same handle
    // even when another thread changes the global in between.
    platform::HMODULE library = winSockDll.load();
    // Without a library there is no loader error to ask for, and WSAGetLastError is itself a slot
    // that would end up here again. The code is therefore set by hand to the one Winsock uses for
    // a missing startup.
    if (!library) {
        const uint32_t code = platform::ws2::WSANOTINITIALISED;
        // The message carries the slot's name, not the looked-up one: a failed call through
        // WSASocket is reported as WSASocket although the library is asked for WSASocketA.
        throw EIdWS2StubError(platform::Format(RSWS2CallError, name), code, platform::SysErrorMessage(code));
    }
    // The lookup uses the exported name, which differs from the slot's name for the entries
    // without a suffix that stand for an "A" function, such as WSASetService for "WSASetServiceA".
    platform::FARPROC found = platform::GetProcAddress(library, lookupName);
    // Throwing here leaves the stub before it stores anything, so the slot stays on its stub and a
    // later call tries the lookup again.
    if (!found) {
        // Not exported by the library: nothing callable to continue into.
        const uint32_t code = platform::GetLastError();
        // The loader's code was taken into a local first, because formatting the message may make
        // calls that replace the last error.
        throw EIdWS2StubError(platform::Format(RSWS2CallError, name), code, platform::SysErrorMessage(code));
    }
    // A returned address is never null: both ways of having none have thrown above, so the stubs
    // store and call the result without a test of their own.
    return found;
}

// One stub per slot: resolve, store, continue into the library.
#define ID_WINSOCK2_STUB(slot, lookup, result, params, args)                      \
    result Stub_##slot params {                                                   \
        LPFN_##slot found = reinterpret_cast<LPFN_##slot>(Resolve(#slot, lookup)); \
        slot.store(found);                                                        \
        return found args;                                                        \
    }
// Expands to one Stub_ function per entry, each with the exact signature of its slot, so a caller
// can't tell the first call from later ones. The args column is already in parentheses: for
// closesocket, "found args" becomes found(s). Returning the call's result also compiles for the
// void entries, such as WSASetLastError. The stubs must come before the slot definitions below,
// which take their addresses.
ID_WINSOCK2_ENTRIES(ID_WINSOCK2_STUB)
#undef ID_WINSOCK2_STUB

struct TEntry {
    // The slot's name as the program uses it, also the name in error messages.
    const char* name;
    // The name given to the library's lookup; several entries may share one.
    const char* lookupName;
    // Puts the slot back on its stub. A plain function pointer serves, since the lambda behind it
    // names a namespace-scope slot and captures nothing.
    void (*reset)();
    // Compares the slot with its stub, so a function placed there by a test counts as bound too,
    // not just an address from the library.
    bool (*bound)();
};

// Every slot has its own pointer type, so the slots can't sit in one array. Each entry wraps its
// slot in two lambdas of a common type instead, which lets FreeWinSock and the index functions
// treat all slots alike.
#define ID_WINSOCK2_ENTRY(slot, lookup, result, params, args) \
    {#slot, lookup, [] { slot.store(&Stub_##slot); }, [] { return slot.load() != &Stub_##slot; }},
// Built in the order of the list in the header, so an entry's index is its place there: 0 is
// WSACleanup and 111 is WSARecvEx. Moving an entry changes the index of those it passes.
const TEntry entries[] = {ID_WINSOCK2_ENTRIES(ID_WINSOCK2_ENTRY)};
#undef ID_WINSOCK2_ENTRY

// Taken from the array itself, so it can't drift from the list.
constexpr int entryCount = static_cast<int>(sizeof entries / sizeof entries[0]);
// Stops the build when an entry is added to or dropped from the list by accident. An intended
// change of the list has to change this number as well.
static_assert(entryCount == 112, "the binding table has 112 entries");

// The common gate of the four functions that take an index. Valid values run from 0 to 111; -1 and
// 112 raise EIdException before the array is touched.
const TEntry& Entry(int index) {
    if (index < 0 || index >= entryCount) throw EIdException(platform::Format("No binding entry %d", index));
    // A reference into the static array, so it stays valid for the whole run.
    return entries[index];
}

}  // namespace

// Stands outside the unnamed namespace because these are the definitions of the slots the header
// declares extern; inside it they would be different variables with internal linkage.
#define ID_WINSOCK2_DEFINE_SLOT(slot, lookup, result, params, args) TSlot<LPFN_##slot> slot{&Stub_##slot};
// Each slot begins with the address of its stub, not null, so a call made before WSAStartup ends
// in an exception from Resolve instead of a jump through a null pointer.
ID_WINSOCK2_ENTRIES(ID_WINSOCK2_DEFINE_SLOT)
#undef ID_WINSOCK2_DEFINE_SLOT

int WSAStartup(WORD versionRequested, WSADATA* data) {
    // The caller's data block is not written on this path, so its contents mean something only
    // after the call that really started the library.
    if (winSockDll.load()) return 0;
    platform::HMODULE library = platform::LoadLibraryA(WinSock2LibraryName);
    // Nothing has been stored yet at this point, so after a failed load the handle is still null
    // and a later WSAStartup tries again.
    if (!library) {
        // Read straight after the failed load, before formatting can disturb the last error.
        const uint32_t code = platform::GetLastError();
        throw EIdWS2StubError(platform::Format(RSWS2LoadError, WinSock2LibraryName), code,
                              platform::SysErrorMessage(code));
    }
    // The exchange below succeeds only while the global still equals this null; on failure it
    // overwrites this local with the other thread's handle, which isn't needed here.
    platform::HMODULE expected = nullptr;
    // Two threads can both pass the test at the top and both load the library. Only one of them
    // finds null here and stores its handle; the other gives its own load back.
    if (!winSockDll.compare_exchange_strong(expected, library)) {
        // Another thread loaded it first; keep one load only.
        platform::FreeLibrary(library);
        return 0;
    }
    using LPFN_WSAStartup = int (*)(WORD, WSADATA*);
    // WSAStartup has no slot in the table, because its name belongs to the function above, so it
    // is looked up directly. This must follow the exchange: Resolve reads the global handle and
    // would raise 10093 while it is still null.
    auto startup = reinterpret_cast<LPFN_WSAStartup>(Resolve("WSAStartup", "WSAStartup"));
    // A failure of the library's own startup comes back as the return value, not as an exception,
    // so the caller has to check for a result other than 0 as well as catch EIdWS2StubError.
    return startup(versionRequested, data);
}

void FreeWinSock() {
    // Taking the handle and clearing it in one step means that of two callers only one receives
    // it, so it is released once.
    platform::HMODULE library = winSockDll.exchange(nullptr);
    // With nothing loaded the slots are left as they are, including one that a test has pointed at
    // its own function.
    if (!library) return;
    platform::FreeLibrary(library);
    // The stored addresses belong to the released library and must not be called again. Once back
    // on its stub, a slot raises 10093 until the next WSAStartup, after which it is looked up
    // anew. This covers WSACleanup too, so a caller that wants it has to call it before
    // FreeWinSock.
    for (const TEntry& entry : entries) entry.reset();
}

// Looks at the handle alone and calls nothing in the library, so it can be asked at any time, also
// before the first WSAStartup.
bool WinSockLoaded() { return winSockDll.load() != nullptr; }

// The exclusive upper limit for the index functions below.
int EntryCount() { return entryCount; }

// Gives the slot's own name, as it appears in the text of a stub error.
const char* EntryName(int index) { return Entry(index).name; }

// Gives the exported name, to compare with what a library offers.
const char* EntryLookupName(int index) { return Entry(index).lookupName; }

// Reads the slot without calling it, so asking doesn't cause a lookup.
bool EntryBound(int index) { return Entry(index).bound(); }

// Changes this one slot and leaves the library loaded, so the next call through the slot simply
// looks the function up again.
void ResetSlot(int index) { Entry(index).reset(); }

}  // namespace IdWinSock2
