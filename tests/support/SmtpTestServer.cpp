/*
 * Runs a Python SMTP server as a child process and hands what it received to the tests through
 * files in a temporary folder. The constructor turns the options into a command line, spawns the
 * child on two pipes and blocks until the child reports its port. From then on the two sides share
 * only the folder, which the message methods poll, and the write end of the child's standard
 * input, whose closing tells the child to end. RunPython uses the same spawning helper for one-off
 * scripts, but collects their output and waits for their exit.
 */
#include "tests/support/SmtpTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);

// Close-on-exec keeps both ends out of the child except for the copies Spawn puts on 0, 1 and 2.
// Otherwise the child would inherit the write end of its own standard input and not see it end
// when the parent closes its copy. The struct closes nothing itself.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read = fds[0];
        write = fds[1];
    }
};

// Starts argv[0] with the given descriptors as its standard input, output and error.
pid_t Spawn(const std::vector<std::string>& args, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so they stay open in the
    // started program.
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    // A negative err leaves the child on this process's standard error, so its complaints appear
    // in the test output.
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be a path. It returns the error number
    // directly instead of setting errno.
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Reads one line from fd within the limit ("" when none came).
std::string ReadLineWithin(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        // Waiting in slices of 50 ms lets the loop check the deadline again; the limit can be
        // overrun by about one slice.
        if (poll(&entry, 1, 50) <= 0) continue;
        char byte;
        // A read of 0 bytes means the writer has gone, so a child that died ends the wait at once
        // rather than after the whole limit. The part of a line read until then is dropped.
        if (read(fd, &byte, 1) != 1) break;
        if (byte == '\n') return line;
        line += byte;
    }
    return {};
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

std::string MakeTempFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the unique name over the X's in place, so
    // pattern itself becomes the result.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kurendo-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void RemoveFolder(const std::string& path) {
    // The error_code overload reports file system errors without throwing, which matters because
    // destructors call this.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

SmtpTestServer::SmtpTestServer() : SmtpTestServer(Options{}) {}

SmtpTestServer::SmtpTestServer(Options options) : options_(std::move(options)) {
    folder_ = MakeTempFolder();
    Pipe in, out;
    std::vector<std::string> args = {kPython, std::string(KURENDO_TEST_SUPPORT) + "/smtp_server.py",
                                     "--folder", folder_, "--user", options_.user,
                                     "--password", options_.password, "--port", std::to_string(options_.port)};
    for (const std::string& address : options_.refuse) args.insert(args.end(), {"--refuse", address});
    // Negative counts mean "never" and are left off the command line, so 0 is a real value: busy
    // from the first message on.
    if (options_.busyAfter >= 0)
        args.insert(args.end(), {"--busy-after", std::to_string(options_.busyAfter), "--busy-times",
                                 std::to_string(options_.busyTimes)});
    if (options_.slowAfter >= 0)
        args.insert(args.end(), {"--slow-after", std::to_string(options_.slowAfter), "--slow-ms",
                                 std::to_string(options_.slowMs)});
    if (options_.dropAtRcpt > 0) args.insert(args.end(), {"--drop-at-rcpt", std::to_string(options_.dropAtRcpt)});
    if (!options_.authRequired) args.push_back("--no-auth");
    if (options_.smtpUtf8) args.push_back("--smtputf8");
    if (options_.pipelining) args.push_back("--pipelining");
    if (!options_.tlsCertificate.empty()) {
        args.insert(args.end(), {"--tls-cert", options_.tlsCertificate, "--tls-key", options_.tlsKey});
    }
    pid_ = Spawn(args, in.read, out.write, -1);
    // The parent must give up its copy of the child's output end, or ReadLineWithin would not see
    // the end of the stream when the child dies early.
    close(in.read);
    close(out.write);
    toChild_ = in.write;
    const std::string ready = ReadLineWithin(out.read, kStartLimit);
    close(out.read);
    if (ready.rfind("PORT ", 0) != 0) {
        // The destructor does not run when this constructor throws, so the child and the folder
        // have to be cleared away here.
        Stop();
        throw std::runtime_error("the SMTP test server did not start" +
                                 (ready.empty() ? std::string() : " (" + ready + ")"));
    }
    // "PORT 2525" gives 2525: the prefix is five characters long.
    port_ = std::stoi(ready.substr(5));
}

SmtpTestServer::~SmtpTestServer() { Stop(); }

// Can run twice, since each part resets its field once done. The folder goes last, when the child
// can no longer write into it.
void SmtpTestServer::Stop() {
    if (toChild_ >= 0) close(toChild_);  // the server ends when its input closes
    toChild_ = -1;
    if (pid_ > 0) {
        int status = 0;
        // Gives the child about two seconds (100 times 20 ms) to end by itself. If this loop reaps
        // it, the next waitpid answers -1 rather than 0, so no signal goes to a process number
        // that is no longer ours.
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!folder_.empty()) RemoveFolder(folder_);
    folder_.clear();
}

std::string SmtpTestServer::MessagePath(int index) const {
    // Indexes count from 0 but file names from 1: index 0 is message-1.eml.
    return folder_ + "/message-" + std::to_string(index + 1) + ".eml";
}

std::string SmtpTestServer::EnvelopePath(int index) const {
    return folder_ + "/message-" + std::to_string(index + 1) + ".json";
}

int SmtpTestServer::MessageCount() const {
    // Counts up to the first missing number, so it relies on the files being numbered without
    // gaps.
    int count = 0;
    while (std::filesystem::exists(MessagePath(count))) ++count;
    return count;
}

std::string SmtpTestServer::WaitForMessage(int index, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(MessagePath(index))) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "message " << index << " did not reach the SMTP test server";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(MessagePath(index));
}

std::string RunPython(const std::string& script, const std::vector<std::string>& args) {
    Pipe in, out, err;
    std::vector<std::string> argv = {kPython, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = Spawn(argv, in.read, out.write, err.write);
    close(in.read);
    // Closed unused, so a script that reads its standard input finds the end at once.
    close(in.write);
    close(out.write);
    close(err.write);
    std::string output, errors;
    // Both streams are polled together: reading one to its end first could block forever while the
    // child waits on the other, full pipe.
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? output : errors).append(chunk, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream no longer wakes the loop
                // while the other goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A script killed by a signal counts as failed too, not only one with a non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("python failed: " + errors);
    return output;
}

}  // namespace testsupport
