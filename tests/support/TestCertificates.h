// Certificates for TLS tests, made at test time with the openssl command in
// a fresh temporary folder (removed again by the destructor): a test
// certificate authority and, signed by it, a server certificate for
// "localhost" and 127.0.0.1, one for another host name, and an expired one;
// besides them a self-signed certificate for "localhost".
//
//     TestCertificates certificates;
//     certificates.TrustOnlyTestAuthority();   // this test program trusts the test CA alone
//     ServerScript().StartTls(certificates.Server().certificate, certificates.Server().key) ...
//
// TrustOnlyTestAuthority points the TLS library's own variables SSL_CERT_FILE
// and SSL_CERT_DIR at the test authority, for this process and the processes
// it starts; the program has no setting for it. The TLS library reads the
// trusted certificates once per process, so the tests of one program use one
// authority: TrustedTestCertificates() makes it on first use and trusts it.
#pragma once

#include <string>

namespace testsupport {

class TestCertificates {
public:
    struct Pair {
        std::string certificate;  // PEM file
        std::string key;          // PEM file
    };

    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    const std::string& Folder() const { return folder_; }
    const std::string& AuthorityFile() const { return authority_; }
    // Signed by the test authority, for "localhost" and 127.0.0.1.
    const Pair& Server() const { return server_; }
    // Signed by the test authority, for "other.example" only.
    const Pair& OtherHost() const { return otherHost_; }
    // Signed by the test authority, for "localhost" and 127.0.0.1, expired.
    const Pair& Expired() const { return expired_; }
    // For "localhost" and 127.0.0.1, signed by its own key.
    const Pair& SelfSigned() const { return selfSigned_; }

    void TrustOnlyTestAuthority() const;

private:
    Pair SignedPair(const std::string& name, const std::string& altNames, int days);

    std::string folder_;
    std::string authority_;
    std::string authorityKey_;
    Pair server_, otherHost_, expired_, selfSigned_;
};

// The one set of this test program, its authority trusted alone.
const TestCertificates& TrustedTestCertificates();

}  // namespace testsupport
