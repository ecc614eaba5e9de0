// The program as a user starts it: from a folder of their choice, which is
// where konto.txt is looked for.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/app/support/TestLeases.h"
#include "tests/app/support/WindowTestSupport.h"

using namespace kurendo_test;

namespace {

pid_t StartProgram(const std::string& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) == 0) ::execl(KURENDO_PROGRAM, KURENDO_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The exit status, or -1 when the program is still running after the wait
// (it is then killed, unless asked otherwise).
int WaitForExit(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(30), bool kill = true) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            if (!kill) return -1;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        // This process keeps serving its own windows meanwhile: a client
        // that stops answering the display can hold up input for the others.
        Fl::wait(0.02);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string OutputOf(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

}  // namespace

TEST(Program, WithoutAccountFileEndsWithCodeZero) {
    ScratchFolder folder;
    EXPECT_EQ(WaitForExit(StartProgram(folder.Path())), 0);
}

TEST(Program, OpensItsWindowFromAnyFolderAndKoniecEndsIt) {
    ScratchFolder folder;
    WriteFile(folder / "konto.txt", "n\nJan\na\njan@example.com\np\nx\nu\njan\ns\nlocalhost\n");
    PointerLease pointer;
    ASSERT_EQ(pointer.Unavailable(), "");
    const pid_t pid = StartProgram(folder.Path());

    // The program's own window: other test programs show windows named
    // "Kurendo" too, so both conditions must hold.
    const std::string window = OutputOf("timeout 30 xdotool search --sync --all --onlyvisible --pid " +
                                        std::to_string(pid) + " --name '^Kurendo$' | head -1");
    ASSERT_FALSE(window.empty()) << "no window appeared";
    const std::string id = window.substr(0, window.find('\n'));
    const std::string geometry = OutputOf("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("Position: 321,147"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 718x469"), std::string::npos) << geometry;

    // "Koniec" lies at 616,168 in the window, 81 x 22. The click is sent to
    // this window alone (other tests may show windows over it), once: the
    // search above returned only when the window was viewable.
    OutputOf("xdotool mousemove --window " + id + " 656 179 click --window " + id + " 1");
    const int status = WaitForExit(pid);
    EXPECT_EQ(status, 0);
}
