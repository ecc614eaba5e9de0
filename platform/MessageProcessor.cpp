#include "platform/MessageProcessor.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::atomic<TMessageProcessor*> installed{nullptr};
std::once_flag mainThreadOnce;

// Made on first use: a thread id has no constant initialisation, so a
// namespace-scope one could be reset by its own initialisation after a
// static initialiser elsewhere had already recorded the main thread.
std::thread::id& MainThread() {
    static std::thread::id mainThread;
    return mainThread;
}

void RecordMainThread() {
    std::call_once(mainThreadOnce, [] { MainThread() = std::this_thread::get_id(); });
}

}  // namespace

TMessageProcessor* MessageProcessor() { return installed.load(); }

void SetMessageProcessor(TMessageProcessor* processor) { installed.store(processor); }

void MarkMainThread() { RecordMainThread(); }

bool IsMainThread() {
    RecordMainThread();
    return std::this_thread::get_id() == MainThread();
}

}  // namespace platform
