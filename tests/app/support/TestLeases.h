// Things that test processes running at the same time must not share: port
// 587 of 127.0.0.1 and the mouse pointer of the X display. A lease is a lock
// file held for a test's lifetime; a test of another process that asks for
// the same lease waits its turn.
//
// The program always sends to port 587, so the send tests listen there;
// SubmissionPortLease also tries the port, so that a test that cannot use it
// is skipped with the reason instead of passing. Tests that move the real
// pointer (xdotool) hold PointerLease: a click is delivered where the pointer
// is, and a pointer moved by another test in between would land the click
// on another button (on "Koniec", it would end the test program itself).
#pragma once

#include <string>

namespace kurendo_test {

class FileLease {
public:
    // Waits (a few minutes at most) for the lock file /tmp/kurendo-<name>.lock.
    explicit FileLease(const std::string& name);
    ~FileLease();
    FileLease(const FileLease&) = delete;
    FileLease& operator=(const FileLease&) = delete;

    // Empty when the lease is held; else why not.
    const std::string& Unavailable() const { return reason_; }

protected:
    std::string reason_;

private:
    int lock_ = -1;
};

class SubmissionPortLease : public FileLease {
public:
    static constexpr int kPort = 587;
    // Takes the lease, then tries the port.
    SubmissionPortLease();
};

// The pointer of the display in use.
class PointerLease : public FileLease {
public:
    PointerLease();
};

// A port of 127.0.0.1 that nothing listens on now (0 when none was found).
int FreeLoopbackPort();

}  // namespace kurendo_test
