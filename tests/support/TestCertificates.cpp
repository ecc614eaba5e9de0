/*
 * Makes its certificates by running the openssl command step by step. The authority has to come
 * first, because SignedPair signs with its certificate and key files. A failed command throws, so
 * a finished object has had all its commands succeed. TrustedTestCertificates wraps one such
 * object for the whole process and points the environment at its authority.
 */
#include "tests/support/TestCertificates.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/support/SmtpTestServer.h"

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* kOpenSSL = "openssl";
constexpr int kValidDays = 3650;
// With -nodes the key files are not encrypted, so neither openssl nor a server loading them asks
// for a pass phrase.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// Runs the openssl command with the arguments; its output goes to /dev/null.
void OpenSSL(std::vector<std::string> args) {
    // Inserted before the pointers are taken, since the insertion moves the strings.
    args.insert(args.begin(), kOpenSSL);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Unlike posix_spawn, this looks the program up on PATH.
    const int started = posix_spawnp(&pid, kOpenSSL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: waitpid runs only if the start succeeded, and status is read only if the
    // wait did.
    if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& arg : args) command += arg + " ";
        throw std::runtime_error("failed: " + command);
    }
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TestCertificates::TestCertificates() : folder_(MakeTempFolder()) {
    try {
        authority_ = folder_ + "/ca.pem";
        authorityKey_ = folder_ + "/ca.key";
        // The added extensions mark this certificate as an authority that may sign others, which
        // verifiers demand of an issuer.
        OpenSSL(Joined({"req", "-x509"}, Joined(kNewKey, {"-keyout", authorityKey_, "-out", authority_, "-days",
                                                          std::to_string(kValidDays), "-subj", "/CN=Kurendo Test CA",
                                                          "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                                          "keyUsage=critical,keyCertSign,cRLSign"})));
        // An address is checked against the IP entries and a host name against the DNS entries, so
        // both are needed for clients using either form.
        const std::string local = "DNS:localhost,IP:127.0.0.1";
        server_ = SignedPair("server", local, kValidDays);
        otherHost_ = SignedPair("other", "DNS:other.example", kValidDays);
        expired_ = SignedPair("expired", local, -1);  // its end lies before its start: expired

        selfSigned_ = {folder_ + "/self.pem", folder_ + "/self.key"};
        // No -CA here: the certificate is signed with its own key, so trusting the test authority
        // does not make it valid.
        OpenSSL(Joined({"req", "-x509"},
                       Joined(kNewKey, {"-keyout", selfSigned_.key, "-out", selfSigned_.certificate, "-days",
                                        std::to_string(kValidDays), "-subj", "/CN=localhost", "-addext",
                                        "subjectAltName=" + local})));
    } catch (...) {
        // A constructor that throws does not get its destructor run, so the folder is removed here
        // before the error goes on.
        RemoveFolder(folder_);
        throw;
    }
}

TestCertificates::~TestCertificates() { RemoveFolder(folder_); }

TestCertificates::Pair TestCertificates::SignedPair(const std::string& name, const std::string& altNames, int days) {
    const std::string base = folder_ + "/" + name;
    const Pair pair{base + ".pem", base + ".key"};
    OpenSSL(Joined({"req", "-new"}, Joined(kNewKey, {"-keyout", pair.key, "-out", base + ".csr", "-subj",
                                                     "/CN=" + name})));
    // By default x509 -req does not take extensions over from the request, so the names are passed
    // in a file of their own.
    WriteFile(base + ".ext", "subjectAltName=" + altNames + "\n");
    // -CAcreateserial makes the authority's serial file when it is missing; later calls go on from
    // it, so the certificates get different serial numbers.
    OpenSSL({"x509", "-req", "-in", base + ".csr", "-CA", authority_, "-CAkey", authorityKey_, "-CAcreateserial",
             "-out", pair.certificate, "-days", std::to_string(days), "-extfile", base + ".ext"});
    return pair;
}

void TestCertificates::TrustOnlyTestAuthority() const {
    // The 1 replaces a value already set. Call this before the first TLS use, and while no other
    // thread reads the environment.
    setenv("SSL_CERT_FILE", authority_.c_str(), 1);
    setenv("SSL_CERT_DIR", folder_.c_str(), 1);  // holds no hashed certificates: nothing else is trusted
}

const TestCertificates& TrustedTestCertificates() {
    static const TestCertificates certificates;
    // Local statics are initialised once and in order, so the authority exists before it is
    // trusted, and later calls change nothing.
    static const bool trusted = (certificates.TrustOnlyTestAuthority(), true);
    (void)trusted;
    return certificates;
}

}  // namespace testsupport
