#include "platform/TThread.h"

#include <chrono>
#include <functional>

namespace platform {

TThread::~TThread() {
    // A thread still running here would run a destroyed Execute; derived
    // classes wait in their own destructors, this is the last guard.
    if (thread_.joinable()) {
        Terminate();
        thread_.join();
    }
}

void TThread::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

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
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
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
