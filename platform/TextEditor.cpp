#include "platform/TextEditor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

bool IsProgram(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = end > start ? folders.substr(start, end - start) : std::string(".");
        candidate += '/';
        candidate += name;
        if (IsProgram(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

// A path that begins with '-' would be read as an option by the editor.
std::string AsArgument(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Runs program with one argument in a grandchild process, so that the editor
// is never our child to be waited for and leaves no zombie behind. A pipe
// closed on exec tells whether the program really started.
bool SpawnDetached(const std::string& program, const std::string& argument) {
    std::string arg0 = program;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        const pid_t editor = ::fork();
        if (editor == 0) {
            ::setsid();
            // Sockets and files of the program stay with the program.
            ::close_range(3U, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execv(program.c_str(), argv);
            const int failure = errno;
            [[maybe_unused]] ssize_t written = ::write(report[1], &failure, sizeof failure);
            ::_exit(127);
        }
        ::_exit(editor < 0 ? 1 : 0);
    }
    ::close(report[1]);
    const int status = WaitFor(child);
    int failure = 0;
    ssize_t got;
    while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && got == 0;
}

}  // namespace

const std::vector<std::string>& TextEditorCandidates() {
    static const std::vector<std::string> candidates = {
        "xdg-open", "gnome-text-editor", "gedit",  "kwrite", "kate",  "mousepad",
        "xed",      "pluma",             "featherpad", "leafpad", "geany", "xedit",
    };
    return candidates;
}

std::string FindTextEditor() {
    for (const std::string& name : TextEditorCandidates()) {
        std::string found = FindOnPath(name);
        if (!found.empty()) return found;
    }
    return {};
}

bool StartTextEditor(const std::string& path) {
    const std::string editor = FindTextEditor();
    return !editor.empty() && SpawnDetached(editor, AsArgument(path));
}

}  // namespace platform
