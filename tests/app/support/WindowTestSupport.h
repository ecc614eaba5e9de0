// Helpers for the window tests: a scratch folder that is removed afterwards,
// small file helpers, and running the window system's pending work. The
// window tests run in a real X server (Xvfb).
#pragma once

#include <FL/Fl.H>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "message/IdGlobal.h"
#include "message/IdMessageCoder.h"
#include "platform/vcl/TApplication.h"
#include "transport/IdComponent.h"

namespace kurendo_test {

// Starts the window system once per test program the way the program does:
// the network library's tables first, then the application.
inline void EnsureWindowSystem() {
    static const bool ready = [] {
        InitializeIdCoderMIME();
        InitializeIdCoderUUE();
        InitializeIdCoderXXE();
        InitializeIdGlobal();
        StackLock();
        platform::Application->Initialize();
        platform::Application->SetTitle("Poczta");
        return true;
    }();
    (void)ready;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kurendo-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs the window system's pending work until done() holds or the wait is
// over; answers done().
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Fl::wait(0.01);
    }
    return true;
}

inline void Pump() {
    for (int i = 0; i < 5; ++i) Fl::check();
}

}  // namespace kurendo_test
