/*
 * Answers loader-style calls from an in-process registry of export tables. A name leads through
 * byName to a TLoadedLibrary; LoadLibraryA counts the load and enters the library in loaded, and
 * its raw pointer is the handle that GetProcAddress and FreeLibrary look up there. One mutex
 * guards both maps and the load counts, while lastError is per thread and needs no lock.
 * Registering or restoring a name changes byName alone, so handles already given out keep working
 * until their last FreeLibrary.
 */
#include "platform/LibraryLoader.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/SysUtils.h"
#include "platform/WinSock2.h"

namespace platform {

// A library as the registry holds it: its exports, or the error its loading
// fails with.
struct TLoadedLibrary {
    std::string name;
    std::vector<TLibraryExport> exports;
    // Zero means the library can be loaded; another value makes LoadLibraryA fail with that code.
    uint32_t loadError = 0;
    int loads = 0;
};

namespace {

const char* const WinSockLibraryName = "WS2_32.DLL";

thread_local uint32_t lastError = 0;

struct TRegistry {
    std::mutex mutex;
    // By upper-case name. A replaced registration stays alive while loaded.
    std::map<std::string, std::shared_ptr<TLoadedLibrary>> byName;
    // Keyed by the handle itself, so a handle can be checked without dereferencing it. The shared
    // pointer keeps a replaced library alive.
    std::map<TLoadedLibrary*, std::shared_ptr<TLoadedLibrary>> loaded;
};

// Makes a new object at each call, so a load after RestoreLibrary gets a different handle from one
// taken before it.
std::shared_ptr<TLoadedLibrary> BuiltIn(const std::string& upperName) {
    if (upperName != WinSockLibraryName) return nullptr;
    auto library = std::make_shared<TLoadedLibrary>();
    library->name = upperName;
    library->exports = ws2::Exports();
    return library;
}

// Never destroyed: libraries may still be released while the process ends.
TRegistry& Registry() {
    static TRegistry* registry = [] {
        auto* made = new TRegistry;
        made->byName[WinSockLibraryName] = BuiltIn(WinSockLibraryName);
        return made;
    }();
    return *registry;
}

}  // namespace

HMODULE LoadLibraryA(const char* fileName) {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Names are stored in upper case, so the lookup must convert too; a null name is looked up as
    // an empty one.
    auto found = registry.byName.find(UpperCase(fileName ? fileName : ""));
    if (found == registry.byName.end()) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    const std::shared_ptr<TLoadedLibrary>& library = found->second;
    if (library->loadError != 0) {
        lastError = library->loadError;
        return nullptr;
    }
    // Loading the same registration again returns the same handle with a higher count. Success
    // leaves lastError as it was.
    ++library->loads;
    registry.loaded[library.get()] = library;
    return library.get();
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (!module || registry.loaded.count(module) == 0) {
        lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    const std::string wanted = procName ? procName : "";
    // Unlike library names, function names are compared with regard to letter case.
    for (const TLibraryExport& entry : module->exports)
        if (wanted == entry.Name) return entry.Address;
    lastError = ERROR_PROC_NOT_FOUND;
    return nullptr;
}

bool FreeLibrary(HMODULE module) {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.loaded.find(module);
    if (!module || found == registry.loaded.end()) {
        lastError = ERROR_INVALID_HANDLE;
        return false;
    }
    // Erasing the entry destroys the library if its name has been registered anew or removed
    // meanwhile, so module must not be used after this line.
    if (--module->loads == 0) registry.loaded.erase(found);
    return true;
}

uint32_t GetLastError() { return lastError; }

void SetLastError(uint32_t code) { lastError = code; }

std::string SysErrorMessage(uint32_t code) {
    switch (code) {
        case 0: return "The operation completed successfully.";
        case ERROR_INVALID_HANDLE: return "The handle is invalid.";
        case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.";
        case ERROR_PROC_NOT_FOUND: return "The specified procedure could not be found.";
        case ws2::WSANOTINITIALISED:
            return "Either the application has not called WSAStartup, or WSAStartup failed.";
        default: return Format("System error %u", code);
    }
}

void RegisterLibrary(const std::string& name, std::vector<TLibraryExport> exports) {
    auto library = std::make_shared<TLoadedLibrary>();
    library->name = UpperCase(name);
    library->exports = std::move(exports);
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.byName[library->name] = library;
}

void RegisterFailingLibrary(const std::string& name, uint32_t errorCode) {
    auto library = std::make_shared<TLoadedLibrary>();
    library->name = UpperCase(name);
    // A code of 0 would read as loadable in LoadLibraryA, so it becomes the module-not-found
    // error.
    library->loadError = errorCode == 0 ? ERROR_MOD_NOT_FOUND : errorCode;
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.byName[library->name] = library;
}

void RestoreLibrary(const std::string& name) {
    const std::string upper = UpperCase(name);
    std::shared_ptr<TLoadedLibrary> builtIn = BuiltIn(upper);
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (builtIn)
        registry.byName[upper] = builtIn;
    else
        registry.byName.erase(upper);
}

int LibraryLoadCount(const std::string& name) {
    const std::string upper = UpperCase(name);
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Several libraries can be loaded under one name when it was registered again between loads,
    // so their counts are added up.
    int count = 0;
    for (const auto& [library, held] : registry.loaded)
        if (library->name == upper) count += library->loads;
    return count;
}

}  // namespace platform
