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
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

constexpr const char* kDovecot = "/usr/sbin/dovecot";
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(10);
constexpr uid_t kNobody = 65534;

// A port nothing listens on now (the system's next ephemeral one).
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port for the IMAP test server");
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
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
    char pattern[] = "/tmp/kurendo-dovecot-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the IMAP test server");
    folder_ = pattern;
    // Dovecot's processes of another user must reach the mailbox and the certificate.
    chmod(folder_.c_str(), 0755);
    maildir_ = folder_ + "/home/tester/Maildir";
    for (const char* part : {"cur", "new", "tmp"}) std::filesystem::create_directories(maildir_ + "/" + part);
    for (size_t i = 0; i < inbox.size(); ++i) {
        const std::string path = maildir_ + "/cur/" + std::to_string(inbox[i].arrived) + ".M" + std::to_string(i) +
                                 ".kurendo:2,";
        Write(path, inbox[i].text);
        const utimbuf times{inbox[i].arrived, inbox[i].arrived};
        utime(path.c_str(), &times);
    }
    if (geteuid() == 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ + "/home")) {
            if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
        }
        std::filesystem::permissions(folder_ + "/home", std::filesystem::perms(0755));
    }
    port_ = FreePort();
    tlsPort_ = FreePort();
    while (tlsPort_ == port_) tlsPort_ = FreePort();
    WriteConfiguration(tls);

    pid_ = fork();
    if (pid_ == 0) {
        const int log = open((folder_ + "/output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        const std::string conf = folder_ + "/dovecot.conf";
        execl(kDovecot, "dovecot", "-F", "-c", conf.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!(Accepts(port_) && Accepts(tlsPort_))) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            pid_ = waitpid(pid_, &status, WNOHANG) == 0 ? pid_ : -1;
            std::ifstream logFile(folder_ + "/dovecot.log");
            const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
            Stop();
            throw std::runtime_error("the IMAP test server did not start: " + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    const std::string internalUser = root ? "dovecot" : user;
    const std::string internalGroup = root ? "dovecot" : ownGroup->gr_name;
    const std::string loginUser = root ? "dovenull" : user;
    const std::string mailUid = root ? std::to_string(kNobody) : me;
    const std::string mailGid = root ? std::to_string(kNobody) : myGroup;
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
    if (pid_ > 0) {
        // The server's end is the event waited for (its process descriptor
        // becomes readable), bounded by the stop limit.
        const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        kill(pid_, SIGTERM);
        pollfd ended{process, POLLIN, 0};
        const int limit = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kStopLimit).count());
        if (process < 0 || poll(&ended, 1, limit) != 1) kill(pid_, SIGKILL);
        if (process >= 0) close(process);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    folder_.clear();
}

}  // namespace testsupport
