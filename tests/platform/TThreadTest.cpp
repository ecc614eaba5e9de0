#include <gtest/gtest.h>

#include <atomic>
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
