// Loading libraries by name and finding their functions by name, the way
// the system's loader does it. The libraries are our own: a registry of
// named export tables (the name compared without regard to letter case).
// "WS2_32.DLL" is our Winsock 2 library (platform/WinSock2.h).
//
// Tests may register further libraries, or register a library that fails
// to load with a chosen system error code.
//
// LoadLibraryA answers a handle or null, GetProcAddress an address or null;
// on failure GetLastError gives the system error code (126 module not
// found, 127 procedure not found, 6 invalid handle). The last error is kept
// per thread. A library stays loaded until FreeLibrary was called once for
// every successful LoadLibraryA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using FARPROC = void (*)();
struct TLoadedLibrary;
using HMODULE = TLoadedLibrary*;

inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr uint32_t ERROR_PROC_NOT_FOUND = 127;

struct TLibraryExport {
    const char* Name;
    FARPROC Address;
};

HMODULE LoadLibraryA(const char* fileName);
FARPROC GetProcAddress(HMODULE module, const char* procName);
bool FreeLibrary(HMODULE module);
uint32_t GetLastError();
void SetLastError(uint32_t code);

// The system's text for an error code ("The specified module could not be
// found." for 126, ...); a code without a known text gives "System error %d".
std::string SysErrorMessage(uint32_t code);

// Registers a library under a name (replacing an earlier registration of
// the name; handles already loaded keep the library they loaded).
void RegisterLibrary(const std::string& name, std::vector<TLibraryExport> exports);
// Registers a name whose loading fails with the given system error code.
void RegisterFailingLibrary(const std::string& name, uint32_t errorCode);
// Puts back the built-in registration of a name (for "WS2_32.DLL" the Winsock
// library); a name without one is removed.
void RestoreLibrary(const std::string& name);
// How many loads of the named library are not yet freed.
int LibraryLoadCount(const std::string& name);

}  // namespace platform
