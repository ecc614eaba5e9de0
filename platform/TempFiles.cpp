/*
 * Finds the temporary folder and creates empty files under unique names.
 */
#include "platform/TempFiles.h"

#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

constexpr size_t kPrefixLetters = 3;
constexpr const char* kUniquePart = "XXXXXX";
constexpr const char* kExtension = ".tmp";

}  // namespace

std::string GetTempPath() {
    const char* fromEnvironment = ::getenv("TMPDIR");
    std::string path = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp/";
    if (path.back() != '/') path += '/';
    return path;
}

bool GetTempFileName(const std::string& directory, const std::string& prefix, std::string& name) {
    // Folder "/tmp/" and prefix "report" give "/tmp/repXXXXXX.tmp".
    const std::string pattern =
        directory + prefix.substr(0, kPrefixLetters) + kUniquePart + kExtension;
    // mkstemps writes the chosen characters over the X's in place, so it needs a writable,
    // terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // The suffix length, 4 here, tells it where the X's end.
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(std::char_traits<char>::length(kExtension)));
    if (fd < 0) return false;
    ::close(fd);
    name.assign(buffer.data());
    return true;
}

}  // namespace platform
