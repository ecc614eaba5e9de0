/*
 * Runs a real Dovecot process in a temporary folder, so that tests can talk to it over a plain and
 * a TLS port on loopback. The constructor fills a Maildir, opens the sockets, writes the
 * configuration, forks and then blocks until the server reports that it is ready. The sockets come
 * before the configuration because the ports in it are known only once they are bound. Stop is
 * shared by the destructor and the failed starts, and it resets the descriptors, process id and
 * folder it releases, so a second call does nothing.
 */
#include "tests/support/DovecotTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

constexpr const char* kDovecot = "/usr/sbin/dovecot";
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(10);
// Used as both user and group id for the mailbox when the tests run as root; the chown in the
// constructor and the ids in WriteConfiguration must agree on it.
constexpr uid_t kNobody = 65534;

// A socket listening on a port of 127.0.0.1 that the system picks; its
// port is the one named in the server's configuration.
int ListeningSocket(int& port) {
    // Close-on-exec keeps this descriptor out of the server, which gets only the copies made at 3
    // and 4.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero at bind, which makes the system choose a free one; getsockname then
    // reads the choice back, so it has to come last.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no listening socket for the IMAP test server");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The socket the server announces its readiness on ("READY=1").
int NotifySocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than the array, since copy adds no terminator and the zero left by
    // the initialisation serves as one.
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no readiness socket for the IMAP test server");
    }
    path.copy(address.sun_path, path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("no readiness socket for the IMAP test server");
    }
    return fd;
}

// Writes "NAME=<number>" into text, which has room for it; safe between
// fork and exec.
void SetNumber(char* text, long number) {
    // Digits come out lowest first, so 407 is stored as 7, 0, 4 and written back in reverse. The
    // do loop gives zero its one digit. The number must not be negative.
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (*text != '=') ++text;
    ++text;
    while (count > 0) *text++ = digits[--count];
    *text = '\0';
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

DovecotTestServer::DovecotTestServer(const TestCertificates::Pair& tls, const std::vector<Message>& inbox) {
    if (access(kDovecot, X_OK) != 0) {
        throw std::runtime_error("Dovecot is not installed (scripts/install-deps.sh installs dovecot-imapd)");
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kurendo-dovecot-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the IMAP test server");
    folder_ = pattern;
    // Dovecot's processes of another user must reach the mailbox and the certificate.
    chmod(folder_.c_str(), 0755);
    maildir_ = folder_ + "/home/tester/Maildir";
    for (const char* part : {"cur", "new", "tmp"}) std::filesystem::create_directories(maildir_ + "/" + part);
    for (size_t i = 0; i < inbox.size(); ++i) {
        // An arrival of 1700000000 at index 0 gives "1700000000.M0.kurendo:2,". The index keeps
        // names apart when arrival times are equal, and nothing after "2," means no flags, so the
        // message starts unread.
        const std::string path = maildir_ + "/cur/" + std::to_string(inbox[i].arrived) + ".M" + std::to_string(i) +
                                 ".kurendo:2,";
        Write(path, inbox[i].text);
        // Dovecot takes a Maildir message's received date from the file's modification time, so
        // this must follow the write, which would set it to now.
        const utimbuf times{inbox[i].arrived, inbox[i].arrived};
        utime(path.c_str(), &times);
    }
    // Running as root, the server opens the mail as kNobody, which must therefore own it. The
    // iterator does not yield "home" itself, which stays with root and is only made passable.
    if (geteuid() == 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ + "/home")) {
            if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
        }
        std::filesystem::permissions(folder_ + "/home", std::filesystem::perms(0755));
    }
    // The test opens the listening sockets and hands them to the server at
    // its start, as a service manager does (LISTEN_FDS and LISTEN_PID, the
    // sockets from descriptor 3 on; Dovecot takes each for the listener of
    // its address and port): a client may connect the moment the server is
    // started, and no other process can take the ports in between.
    listeners_[0] = ListeningSocket(port_);
    listeners_[1] = ListeningSocket(tlsPort_);
    notify_ = NotifySocket(folder_ + "/notify");
    // Needs both ports already filled in, as they are written into the listener sections.
    WriteConfiguration(tls);

    // The child's environment, made before the fork; its LISTEN_PID is
    // filled in by the child.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        // Values inherited from a service manager running the tests would otherwise stand beside
        // the ones added below.
        if (text.rfind("LISTEN_", 0) != 0 && text.rfind("NOTIFY_SOCKET=", 0) != 0) variables.push_back(text);
    }
    variables.push_back("LISTEN_FDS=2");
    variables.push_back("NOTIFY_SOCKET=" + folder_ + "/notify");
    // The spaces reserve room for SetNumber to write in place, as the child should not allocate
    // between fork and exec. A process id of 4321 turns the entry into "LISTEN_PID=4321".
    variables.push_back("LISTEN_PID=" + std::string(20, ' '));
    std::vector<char*> environment;
    // Pointers are taken only after the last push_back, because growing the vector could move the
    // strings.
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    // Relies on LISTEN_PID being the last variable added.
    char* listenPid = variables.back().data();
    const std::string log = folder_ + "/output.log";
    const std::string conf = folder_ + "/dovecot.conf";

    pid_ = fork();
    if (pid_ == 0) {
        const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Catches what the server prints outside its own log file; WaitUntilReady adds it to the
        // error of a failed start.
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // Out of the way first, as either may already sit at 3 or 4; dup2
        // then leaves the copies open across exec.
        const int plain = fcntl(listeners_[0], F_DUPFD_CLOEXEC, 10);
        const int secure = fcntl(listeners_[1], F_DUPFD_CLOEXEC, 10);
        if (plain < 0 || secure < 0 || dup2(plain, 3) != 3 || dup2(secure, 4) != 4) _exit(126);
        // The id is known only in the child, and exec keeps it, so it matches the server's own.
        SetNumber(listenPid, static_cast<long>(getpid()));
        // With -F Dovecot stays in the foreground, so pid_ remains the id of the master process
        // that Stop signals.
        execle(kDovecot, "dovecot", "-F", "-c", conf.c_str(), static_cast<char*>(nullptr), environment.data());
        // Reached only when exec fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, and WaitUntilReady sees the child end.
        _exit(127);
    }
    if (pid_ < 0) {
        // The destructor does not run for an object whose constructor throws, so the cleanup is
        // called by hand.
        Stop();
        throw std::runtime_error("the IMAP test server could not be started");
    }
    WaitUntilReady();
}

// The server says READY=1 once it has started; its end before that, or the
// start limit passing, is a failed start, reported with its log.
void DovecotTestServer::WaitUntilReady() {
    // A process descriptor becomes readable when the process ends, so one poll can watch for both
    // readiness and an early exit. If it cannot be opened, only the notify socket is polled.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    std::string failure;
    for (;;) {
        // Recomputed on each round, so that interrupted polls and other notifications do not
        // extend the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd events[2] = {{notify_, POLLIN, 0}, {process, POLLIN, 0}};
        const int ready = left.count() > 0 ? poll(events, process >= 0 ? 2 : 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            failure = "no readiness within " + std::to_string(kStartLimit.count()) + " s";
            break;
        }
        // Looked at before the process's end, so a message already queued is still read when both
        // events arrive together.
        if (events[0].revents & POLLIN) {
            char message[4096];
            const ssize_t size = recv(notify_, message, sizeof message - 1, 0);
            // A notification may carry several lines, hence the search; one without READY=1 sends
            // the loop back to waiting.
            if (size > 0 && std::string(message, static_cast<size_t>(size)).find("READY=1") != std::string::npos) break;
            continue;
        }
        failure = "it ended";
        break;
    }
    if (process >= 0) close(process);
    if (failure.empty()) return;
    int status = 0;
    // Reaps a child that has already ended and forgets its id, so Stop will not signal an id the
    // system may have reused. For a child still running waitpid returns 0, and Stop ends it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    // Both logs must be read before Stop, which deletes the folder. A file that was never created
    // reads as empty text.
    std::ifstream logFile(folder_ + "/dovecot.log");
    const std::string text((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    std::ifstream outputFile(folder_ + "/output.log");
    const std::string output((std::istreambuf_iterator<char>(outputFile)), std::istreambuf_iterator<char>());
    Stop();
    throw std::runtime_error("the IMAP test server did not start (" + failure + "): " + text + output);
}

DovecotTestServer::~DovecotTestServer() { Stop(); }

void DovecotTestServer::WriteConfiguration(const TestCertificates::Pair& tls) {
    const bool root = geteuid() == 0;
    const std::string me = std::to_string(geteuid());
    const std::string myGroup = std::to_string(getegid());
    const passwd* account = getpwuid(geteuid());
    if (!account) throw std::runtime_error("the current user has no name");
    const std::string user = account->pw_name;
    const group* ownGroup = getgrgid(getegid());
    if (!ownGroup) throw std::runtime_error("the current group has no name");
    std::filesystem::copy_file(tls.certificate, folder_ + "/cert.pem");
    std::filesystem::copy_file(tls.key, folder_ + "/key.pem");
    chmod((folder_ + "/key.pem").c_str(), 0644);
    std::filesystem::create_directories(folder_ + "/run");
    // Root can switch users, so the separate Dovecot accounts are used; otherwise every role runs
    // as the current user and group.
    const std::string internalUser = root ? "dovecot" : user;
    const std::string internalGroup = root ? "dovecot" : ownGroup->gr_name;
    const std::string loginUser = root ? "dovenull" : user;
    const std::string mailUid = root ? std::to_string(kNobody) : me;
    const std::string mailGid = root ? std::to_string(kNobody) : myGroup;
    // The static password database accepts any user name with the password "secret". %u becomes
    // that name, so only "tester" lands in the folder prepared as maildir_. The chroot settings
    // are emptied because chroot needs root, and the tests may run without it.
    Write(folder_ + "/dovecot.conf",
          "base_dir = " + folder_ + "/run\n"
          "state_dir = " + folder_ + "/run\n"
          "log_path = " + folder_ + "/dovecot.log\n"
          "protocols = imap\n"
          "listen = 127.0.0.1\n"
          "ssl = yes\n"
          "ssl_cert = <" + folder_ + "/cert.pem\n"
          "ssl_key = <" + folder_ + "/key.pem\n"
          "disable_plaintext_auth = yes\n"
          "auth_mechanisms = plain login\n"
          "default_internal_user = " + internalUser + "\n"
          "default_internal_group = " + internalGroup + "\n"
          "default_login_user = " + loginUser + "\n"
          "mail_location = maildir:~/Maildir\n"
          "passdb {\n  driver = static\n  args = password=secret\n}\n"
          "userdb {\n  driver = static\n  args = uid=" + mailUid + " gid=" + mailGid + " home=" + folder_ +
          "/home/%u\n}\n"
          "service imap-login {\n  chroot =\n"
          "  inet_listener imap {\n    port = " + std::to_string(port_) + "\n  }\n"
          "  inet_listener imaps {\n    port = " + std::to_string(tlsPort_) + "\n    ssl = yes\n  }\n}\n"
          "service anvil {\n  chroot =\n}\n"
          "service stats {\n  chroot =\n}\n");
}

// Returns names such as "cur/1700000000.M0.kurendo:2,S". Maildir keeps flags in the file name, so
// a test can see here what the server changed. Sorting is needed because directory order is
// unspecified.
std::vector<std::string> DovecotTestServer::MessageFiles() const {
    std::vector<std::string> names;
    for (const char* part : {"cur", "new"}) {
        for (const auto& entry : std::filesystem::directory_iterator(maildir_ + "/" + part)) {
            names.push_back(std::string(part) + "/" + entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void DovecotTestServer::Stop() {
    for (int* fd : {&listeners_[0], &listeners_[1], &notify_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (pid_ > 0) {
        // The server's end is the event waited for (its process descriptor
        // becomes readable), bounded by the stop limit.
        const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        kill(pid_, SIGTERM);
        pollfd ended{process, POLLIN, 0};
        const int limit = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kStopLimit).count());
        // Anything but one ready descriptor means the limit passed or the wait failed, and the
        // process is killed. Without a process descriptor the kill follows SIGTERM at once.
        if (process < 0 || poll(&ended, 1, limit) != 1) kill(pid_, SIGKILL);
        if (process >= 0) close(process);
        int status = 0;
        // Blocks until the child is reaped, so the folder is removed only after the master process
        // has ended.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        // The overload with an error code does not report failures by throwing, which matters
        // because the destructor comes through here.
        std::filesystem::remove_all(folder_, ignored);
    }
    folder_.clear();
}

}  // namespace testsupport
