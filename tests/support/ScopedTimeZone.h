// The process's time-zone setting for a test: set for a scope and given back
// afterwards, or set outright.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace testsupport {

inline void SetTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// Sets the process's time zone for the test and restores it afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, hadOld_ = true;
        SetTimeZone(zone);
    }
    ~ScopedTimeZone() {
        if (hadOld_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string saved_;
    bool hadOld_ = false;
};

}  // namespace testsupport
