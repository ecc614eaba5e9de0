#include "platform/CurrentDir.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/SysUtils.h"

namespace platform {

std::string GetCurrentDir() {
    std::vector<char> buffer(256);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) EInOutError::RaiseLastError();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

void ChDir(const std::string& path) {
    // An empty path names no folder; the system would answer ENOENT too.
    if (path.empty() || ::chdir(path.c_str()) != 0) {
        if (path.empty()) errno = ENOENT;
        EInOutError::RaiseLastError();
    }
}

}  // namespace platform
