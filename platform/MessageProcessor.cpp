#include "platform/MessageProcessor.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::atomic<TMessageProcessor*> installed{nullptr};
std::once_flag mainThreadOnce;
std::thread::id mainThread;

void RecordMainThread() {
    std::call_once(mainThreadOnce, [] { mainThread = std::this_thread::get_id(); });
}

}  // namespace

TMessageProcessor* MessageProcessor() { return installed.load(); }

void SetMessageProcessor(TMessageProcessor* processor) { installed.store(processor); }

void MarkMainThread() { RecordMainThread(); }

bool IsMainThread() {
    RecordMainThread();
    return std::this_thread::get_id() == mainThread;
}

}  // namespace platform
