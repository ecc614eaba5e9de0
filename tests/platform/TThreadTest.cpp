#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/TCriticalSection.h"
#include "platform/TThread.h"

using namespace platform;

namespace {

// Runs until told to stop (or at once when `free`), then sets its own flag.
class Worker : public TThread {
public:
    ~Worker() override { WaitFor(); }
    std::atomic<bool> release{false};
    bool fail = false;

protected:
    void Execute() override {
        while (!release.load() && !Terminated()) Sleep(1);
        if (fail) throw std::runtime_error("boom");
        SetReturnValue(7);
        Terminate();
    }
};

}  // namespace

TEST(TThread, StartsSuspendedAndWaitsWithOrWithoutALimit) {
    Worker worker;
    EXPECT_FALSE(worker.Finished());
    EXPECT_TRUE(worker.WaitForFinish(10) == false);  // never started: not finished
    worker.Start();
    EXPECT_FALSE(worker.WaitForFinish(20));
    worker.release = true;
    EXPECT_TRUE(worker.WaitForFinish(10000));
    EXPECT_TRUE(worker.Terminated());
    EXPECT_EQ(worker.WaitFor(), 7);
    EXPECT_EQ(worker.FatalException(), nullptr);
}

TEST(TThread, KeepsTheExceptionThatLeftExecute) {
    Worker worker;
    worker.fail = true;
    worker.release = true;
    worker.Start();
    worker.WaitFor();
    ASSERT_NE(worker.FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), std::runtime_error);
}

TEST(TThread, TerminateWakesAWaitForTermination) {
    Worker worker;
    worker.Start();
    EXPECT_FALSE(worker.WaitForTermination(10));
    worker.Terminate();
    EXPECT_TRUE(worker.WaitForTermination(10000));
    EXPECT_TRUE(worker.WaitForFinish(10000));
}

TEST(TCriticalSection, MayBeEnteredAgainByItsHolder) {
    TCriticalSection section;
    TCriticalSectionLock outer(section);
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
}

// System threads are reused from one thread object to the next, but threads
// started together must still run together: each of these waits for the
// other to have started before it ends.
TEST(TThread, ThreadsStartedTogetherRunTogetherAlsoAfterEarlierOnesEnded) {
    // Where the threads meet: each counts itself in and waits, within a
    // bound, until both are there.
    struct Place {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
    };
    class Meeting : public TThread {
    public:
        explicit Meeting(Place& place) : place_(place) {}
        ~Meeting() override { WaitFor(); }
        bool met = false;

    protected:
        void Execute() override {
            std::unique_lock<std::mutex> lock(place_.mutex);
            ++place_.arrived;
            place_.changed.notify_all();
            met = place_.changed.wait_for(lock, std::chrono::seconds(10), [this] { return place_.arrived >= 2; });
        }

    private:
        Place& place_;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Place place;
        Meeting first(place), second(place);
        first.Start();
        second.Start();
        first.WaitFor();
        second.WaitFor();
        EXPECT_TRUE(first.met);
        EXPECT_TRUE(second.met);
    }
}
