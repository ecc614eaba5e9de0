// The bounce scan beside Python's imaplib, against a real Dovecot on loopback.
//
// For each mailbox size: the mailbox and the mailing's journal are made once
// (BounceMailbox.h; not timed), Dovecot is started on them as the tests start
// it (tests/support/DovecotTestServer.h), and two scanners do the same work,
// each as a process of its own:
//
//   - bounce_scan: the program's scan (TBounceScan over TIdIMAP), as the
//     window's "Zwroty" runs it;
//   - imaplib_scan.py: the same scan written by a competent user of imaplib
//     (/usr/bin/python3, standard library only).
//
// Each run starts from a fresh copy of the working folder (the journal as
// the mailing left it), so every run records the same rows. First each
// scanner runs once through a counting relay (CountingRelay.h): the bytes
// to and from the server, with TLS and IMAP's own framing, set beside the
// sum of the header blocks and the reports whole, and beside the mailbox's
// size. That run is also the warm-up (Dovecot builds its index, the files
// come into the page cache). Then in rounds each scanner runs once directly
// against the server, one after the other; the time is the scanner's own
// (from its connect to its last file written), the ratio is taken round by
// round and its median shown, beside the processor time the scanner's
// process used (user and system: the client's own work, without the
// server's); the peak resident memory is the one the process tells (VmHWM).
// Every run's result is checked: every message looked at, every report
// fetched and matched, as many rows and zwroty.txt lines as the mailbox was
// made with. A wrong result ends the comparison with exit code 1.
//
// Use: compare_bounce_scan [--sizes 2000,20000] [--rounds 3] [--python /usr/bin/python3]
// from the project's folder or anywhere: bounce_scan is looked for beside this
// program, imaplib_scan.py in the source's bench folder. Run as root, Dovecot's
// processes take its own unprivileged users (see DovecotTestServer.h).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BounceMailbox.h"
#include "bench/CountingRelay.h"
#include "tests/support/DovecotTestServer.h"
#include "tests/support/TestCertificates.h"

namespace {

constexpr size_t kMessagesPerReport = 100;
constexpr const char* kUser = "tester";
constexpr const char* kPassword = "secret";

struct TSettings {
    std::vector<size_t> sizes = {2000, 20000};
    int rounds = 3;
    std::string python = "/usr/bin/python3";
};

TSettings ReadSettings(int argc, char** argv) {
    TSettings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--sizes") {
            settings.sizes.clear();
            for (size_t start = 0; start < value.size();) {
                const size_t comma = std::min(value.find(',', start), value.size());
                settings.sizes.push_back(std::stoul(value.substr(start, comma - start)));
                start = comma + 1;
            }
        } else if (name == "--rounds") {
            settings.rounds = std::stoi(value);
        } else if (name == "--python") {
            settings.python = value;
        } else {
            throw std::invalid_argument("use: compare_bounce_scan [--sizes 2000,20000] [--rounds 3] [--python PATH]");
        }
    }
    return settings;
}

// What one scanner's process told and cost.
struct TRun {
    std::map<std::string, double> told;  // its line of JSON
    double processSeconds = 0;  // from the start of the process to its end
    double cpuSeconds = 0;      // user and system time of the process
};

double Field(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) throw std::runtime_error("no " + name + " in: " + json);
    return std::strtod(json.c_str() + at + name.size() + 3, nullptr);
}

TRun RunScanner(const std::vector<std::string>& command) {
    int output[2];
    if (pipe(output) != 0) throw std::runtime_error("no pipe");
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        std::vector<char*> arguments;
        for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    close(output[1]);
    std::string json;
    char buffer[4096];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) json.append(buffer, static_cast<size_t>(got));
    close(output[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    TRun run;
    run.processSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command[0] + " failed");
    for (const char* name : {"messages", "reports", "bounced", "delayed", "listed", "seconds", "peak_kib"})
        run.told[name] = Field(json, name);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string MiB(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MiB", bytes / (1024.0 * 1024.0));
    return text;
}

std::string KiB(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    return text;
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

class TComparison {
public:
    TComparison(const TSettings& settings, std::string scanner, std::string peer)
        : settings_(settings), scanner_(std::move(scanner)), peer_(std::move(peer)) {}

    // False when a scanner's result was not the mailbox's.
    bool Run(size_t messages);

private:
    std::vector<std::string> Command(bool library, const std::string& home, int port) const {
        const std::string server = "localhost:" + std::to_string(port);
        std::vector<std::string> command;
        if (library) command = {scanner_};
        else command = {settings_.python, peer_};
        for (const std::string& word :
             {std::string("--home"), home, std::string("--server"), server, std::string("--user"), std::string(kUser),
              std::string("--password"), std::string(kPassword)})
            command.push_back(word);
        return command;
    }

    // One scan from a fresh copy of the mailing's working folder.
    TRun Scan(bool library, int port) {
        const std::string home = work_ + "/run";
        std::filesystem::remove_all(home);
        std::filesystem::copy(work_ + "/mailing", home, std::filesystem::copy_options::recursive);
        TRun run = RunScanner(Command(library, home, port));
        std::filesystem::remove_all(home);
        return run;
    }

    bool Check(const char* who, const TRun& run) const {
        const bool right = run.told.at("messages") == static_cast<double>(messages_) &&
                           run.told.at("reports") == static_cast<double>(expected_.Reports) &&
                           run.told.at("delayed") == static_cast<double>(expected_.Delays) &&
                           run.told.at("bounced") == static_cast<double>(expected_.Reports - expected_.Delays) &&
                           run.told.at("listed") == static_cast<double>(expected_.Reports - expected_.Delays);
        if (!right) {
            std::printf("  %s got a wrong result: %.0f messages, %.0f reports, %.0f bounced, %.0f delayed, "
                        "%.0f listed (expected %zu, %zu, %zu, %zu, %zu)\n",
                        who, run.told.at("messages"), run.told.at("reports"), run.told.at("bounced"),
                        run.told.at("delayed"), run.told.at("listed"), messages_,
                        expected_.Reports, expected_.Reports - expected_.Delays, expected_.Delays,
                        expected_.Reports - expected_.Delays);
        }
        return right;
    }

    const TSettings& settings_;
    std::string scanner_;
    std::string peer_;
    std::string work_;
    TBounceMailbox expected_;  // the figures; its messages are handed to the server
    size_t messages_ = 0;
};

// The comparison's working folder goes with it, also when a step fails.
struct TFolderGuard {
    std::string path;
    ~TFolderGuard() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

bool TComparison::Run(size_t messages) {
    char pattern[] = "/tmp/kurendo-bounce-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a working folder");
    work_ = pattern;
    const TFolderGuard removal{work_};
    messages_ = messages;
    const size_t reports = std::max<size_t>(1, messages / kMessagesPerReport);
    TBounceMailbox mailbox = MakeBounceMailbox(messages, reports, std::time(nullptr));
    std::printf("\n%zu messages, %zu of them delivery reports (%zu of those say delivery is late)\n", messages,
                reports, mailbox.Delays);
    std::filesystem::create_directories(work_ + "/mailing");
    mailbox.WriteJournal(work_ + "/mailing");

    testsupport::TestCertificates certificates;
    certificates.TrustOnlyTestAuthority();
    testsupport::DovecotTestServer server(certificates.Server(), mailbox.Messages);
    mailbox.Messages = {};  // the server has them; the figures stay
    expected_ = std::move(mailbox);

    std::printf("  mailbox %s; header blocks %s; reports whole %s; headers + reports %s\n",
                MiB(static_cast<double>(expected_.MailboxBytes)).c_str(),
                MiB(static_cast<double>(expected_.HeaderBytes)).c_str(),
                MiB(static_cast<double>(expected_.ReportBytes)).c_str(),
                MiB(static_cast<double>(expected_.HeaderBytes + expected_.ReportBytes)).c_str());

    bool right = true;
    TCountingRelay relay(server.TlsPort());
    const double needed = static_cast<double>(expected_.HeaderBytes + expected_.ReportBytes);
    for (const bool library : {true, false}) {
        const TRun run = Scan(library, relay.Port());
        const TCountingRelay::TCount count = relay.TakeCount();
        const char* who = library ? "Kurendo" : "imaplib";
        right = Check(who, run) && right;
        std::printf("  %s, through the counting relay (%d connection): from the server %s (%.3f× headers + "
                    "reports, %.1f%% of the mailbox), to the server %s\n",
                    who, count.Connections, MiB(static_cast<double>(count.FromServer)).c_str(),
                    static_cast<double>(count.FromServer) / needed,
                    100.0 * static_cast<double>(count.FromServer) / static_cast<double>(expected_.MailboxBytes),
                    KiB(static_cast<double>(count.ToServer)).c_str());
    }

    std::vector<double> ours, theirs, oursProcess, theirsProcess, oursCpu, theirsCpu, ratios;
    double oursPeak = 0, theirsPeak = 0;
    for (int round = 0; round < settings_.rounds; ++round) {
        const TRun library = Scan(true, server.TlsPort());
        const TRun peer = Scan(false, server.TlsPort());
        right = Check("Kurendo", library) && right;
        right = Check("imaplib", peer) && right;
        ours.push_back(library.told.at("seconds"));
        theirs.push_back(peer.told.at("seconds"));
        oursProcess.push_back(library.processSeconds);
        theirsProcess.push_back(peer.processSeconds);
        oursCpu.push_back(library.cpuSeconds);
        theirsCpu.push_back(peer.cpuSeconds);
        ratios.push_back(peer.told.at("seconds") / library.told.at("seconds"));
        oursPeak = std::max(oursPeak, library.told.at("peak_kib"));
        theirsPeak = std::max(theirsPeak, peer.told.at("peak_kib"));
        std::printf("  round %d: Kurendo %.3f s (processor %.3f s), imaplib %.3f s (processor %.3f s): %.2f×; "
                    "load %s\n", round + 1, ours.back(), oursCpu.back(), theirs.back(), theirsCpu.back(),
                    ratios.back(), LoadAverage().c_str());
    }
    const double count = static_cast<double>(messages);
    std::printf("  median of %d: Kurendo %.3f s, %.0f messages/s (whole process %.3f s, processor %.3f s, "
                "peak memory %.1f MiB)\n",
                settings_.rounds, Median(ours), count / Median(ours), Median(oursProcess), Median(oursCpu),
                oursPeak / 1024.0);
    std::printf("  median of %d: imaplib %.3f s, %.0f messages/s (whole process %.3f s, processor %.3f s, "
                "peak memory %.1f MiB)\n",
                settings_.rounds, Median(theirs), count / Median(theirs), Median(theirsProcess), Median(theirsCpu),
                theirsPeak / 1024.0);
    std::printf("  Kurendo's speed: %.2f× imaplib's (median of the rounds' ratios); processor time: %.2f× less\n",
                Median(ratios), Median(theirsCpu) / Median(oursCpu));
    return right;
}

std::string Beside(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const TSettings settings = ReadSettings(argc, argv);
        std::printf("load average at the start: %s\n", LoadAverage().c_str());
        bool right = true;
        for (const size_t messages : settings.sizes) {
            TComparison comparison(settings, Beside("bounce_scan"), std::string(KURENDO_BENCH_DIR) + "/imaplib_scan.py");
            right = comparison.Run(messages) && right;
        }
        std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
        return right ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compare_bounce_scan: %s\n", error.what());
        return 1;
    }
}
