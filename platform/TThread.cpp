#include "platform/TThread.h"

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

namespace platform {

namespace {

// The system threads that run thread objects. A thread done with one object
// waits here for the next; a Start that finds none waiting makes a new one.
// Never destroyed: waiting threads end with the process.
class TSystemThreads {
public:
    static TSystemThreads& Instance() {
        static TSystemThreads* const threads = new TSystemThreads;
        return *threads;
    }

    void Run(std::function<void()> job) {
        bool claimed = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (waiting_ > 0) {
                --waiting_;  // claimed: that thread takes this job
                jobs_.push_back(std::move(job));
                claimed = true;
            }
        }
        // Woken after the lock is given back, the thread finds it free.
        if (claimed) {
            arrived_.notify_one();
            return;
        }
        std::thread([this, first = std::move(job)]() mutable { Serve(std::move(first)); }).detach();
    }

private:
    void Serve(std::function<void()> job) {
        for (;;) {
            job();
            job = nullptr;
            std::unique_lock<std::mutex> lock(mutex_);
            ++waiting_;
            arrived_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> jobs_;
    int waiting_ = 0;  // threads waiting and not yet claimed by a Start
};

}  // namespace

TThread::~TThread() {
    // A thread still running here would run a destroyed Execute; derived
    // classes wait in their own destructors, this is the last guard.
    bool running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running = started_ && !finished_;
    }
    if (running) {
        Terminate();
        WaitFor();
    }
}

void TThread::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return;
    started_ = true;
    TSystemThreads::Instance().Run([this] { Run(); });
}

// The last touch of this object: once finished_ is set and the lock given
// back, the owner may destroy it.
void TThread::Run() {
    std::exception_ptr fatal;
    try {
        Execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fatal_ = fatal;
    finished_ = true;
    changed_.notify_all();
}

void TThread::Terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    terminated_.store(true);
    changed_.notify_all();
}

bool TThread::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

int TThread::WaitFor() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!started_) return ReturnValue();
        changed_.wait(lock, [this] { return finished_; });
    }
    return ReturnValue();
}

bool TThread::WaitForFinish(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) return finished_;
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [this] { return finished_; });
}

bool TThread::WaitForTermination(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [this] { return finished_ || terminated_.load(); });
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fatal_;
}

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

uint64_t GetCurrentThreadId() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

}  // namespace platform
