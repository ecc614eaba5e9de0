// Port 587 of 127.0.0.1 for one test. The program always sends to that
// port, so its send tests listen there: a lock file makes tests of other
// processes (parallel test runs) wait their turn, and a trial bind tells
// whether this process may use the port at all, so that a test without it is
// skipped with the reason instead of passing.
#pragma once

#include <string>

namespace kurendo_test {

class SubmissionPortLease {
public:
    static constexpr int kPort = 587;

    // Waits for the lease, then tries the port.
    SubmissionPortLease();
    // Gives the lease back.
    ~SubmissionPortLease();
    SubmissionPortLease(const SubmissionPortLease&) = delete;
    SubmissionPortLease& operator=(const SubmissionPortLease&) = delete;

    // Empty when the port can be used; else why not.
    const std::string& Unavailable() const { return reason_; }

private:
    int lock_ = -1;
    std::string reason_;
};

}  // namespace kurendo_test
