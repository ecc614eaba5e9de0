// A thread object in the style of the class library: a class derives from
// TThread and puts its work in Execute.
//
// A thread is always created suspended (a base constructor cannot start a
// virtual Execute of a class not yet constructed). Use: construct, Start,
// then poll Finished / Terminated,
// or wait with WaitFor (no limit) or WaitForFinish (with a limit). Terminate
// only sets the flag that Execute is expected to watch; nothing is killed.
// An exception that leaves Execute is kept and can be read with
// FatalException; it never reaches the process.
//
// Known limit: a derived class must wait for its thread (WaitFor) in its own
// destructor when Execute may still run, because the base destructor runs
// after the derived part is gone. The base destructor waits as a last guard.
//
// The system threads that run Execute are kept for reuse: a thread whose
// Execute has returned waits for the next Start instead of ending, so a
// short-lived thread object (one per connect) costs a hand-over, not the
// creation and end of a system thread. Threads started together still run
// at the same time (a new system thread is made when none is free). Values
// that a system thread keeps for itself (thread-local) may therefore
// outlive one thread object and be seen by the next.
//
// Sleep and GetCurrentThreadId are the system's thread calls, here too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {

class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread that was created suspended; does nothing otherwise.
    void Start();
    // Asks Execute to end: sets Terminated and wakes WaitForTermination.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Execute has returned (or the thread was never started and never will run).
    bool Finished() const;
    // Waits without limit until Execute has returned. Answers ReturnValue.
    int WaitFor();
    // Waits at most timeoutMs milliseconds for Execute to return; true when it has.
    bool WaitForFinish(int timeoutMs);
    // Waits at most timeoutMs milliseconds until Terminated is set or Execute
    // has returned; true when either happened.
    bool WaitForTermination(int timeoutMs);

    int ReturnValue() const { return returnValue_.load(); }
    // The exception that left Execute, or null.
    std::exception_ptr FatalException() const;

protected:
    virtual void Execute() = 0;
    void SetReturnValue(int value) { returnValue_.store(value); }

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> terminated_{false};
    std::atomic<int> returnValue_{0};
    bool started_ = false;
    bool finished_ = false;
    std::exception_ptr fatal_;
};

// Suspends the calling thread for the given number of milliseconds.
void Sleep(uint32_t milliseconds);
// A number that identifies the calling thread while it runs.
uint64_t GetCurrentThreadId();

}  // namespace platform
