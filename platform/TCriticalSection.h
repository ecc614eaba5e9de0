// A critical section: a lock that the thread holding it may enter again.
// Use Enter / Leave in pairs, or the scoped TCriticalSectionLock.
#pragma once

#include <mutex>

namespace platform {

class TCriticalSection {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a critical section for the lifetime of the object, so that it is
// left on every way out of a block, also by an exception.
class TCriticalSectionLock {
public:
    explicit TCriticalSectionLock(TCriticalSection& section) : section_(section) { section_.Enter(); }
    ~TCriticalSectionLock() { section_.Leave(); }
    TCriticalSectionLock(const TCriticalSectionLock&) = delete;
    TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

private:
    TCriticalSection& section_;
};

}  // namespace platform
