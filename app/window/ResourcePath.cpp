#include "app/window/ResourcePath.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The folder of the running program; empty when the system does not say,
// and then the source folder is the only place left to look.
fs::path ProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

}  // namespace

std::string ResourcePath(const std::string& name) {
    const fs::path folder = ProgramFolder();
    if (!folder.empty()) {
        const fs::path installed = (folder / KURENDO_INSTALLED_RES_DIR / name).lexically_normal();
        std::error_code error;
        if (fs::is_regular_file(installed, error)) return installed.string();
    }
    return (fs::path(KURENDO_RES_DIR) / name).string();
}
