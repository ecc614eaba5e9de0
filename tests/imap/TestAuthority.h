// The certificates of this test program: one test authority, trusted alone
// (the TLS library reads the trusted certificates once per process, so
// every test of the program must use the same authority).
#pragma once

#include "tests/support/TestCertificates.h"

inline const testsupport::TestCertificates& Certificates() {
    static const testsupport::TestCertificates certificates;
    static const bool trusted = (certificates.TrustOnlyTestAuthority(), true);
    (void)trusted;
    return certificates;
}
