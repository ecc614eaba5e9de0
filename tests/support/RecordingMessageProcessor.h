// A window message processor for tests: installed for its lifetime, it
// counts what the anti-freeze asks of the window and can pretend that
// messages are waiting. An optional hook runs inside every handled turn (for
// example to check what a window command could see in the middle of a send).
#pragma once

#include <atomic>
#include <functional>

#include "platform/MessageProcessor.h"

namespace testsupport {

class RecordingMessageProcessor : public platform::TMessageProcessor {
public:
    RecordingMessageProcessor() : previous_(platform::MessageProcessor()) { platform::SetMessageProcessor(this); }
    ~RecordingMessageProcessor() override { platform::SetMessageProcessor(previous_); }
    RecordingMessageProcessor(const RecordingMessageProcessor&) = delete;
    RecordingMessageProcessor& operator=(const RecordingMessageProcessor&) = delete;

    void ProcessMessages() override {
        ++processed;
        if (onTurn) onTurn();
    }
    bool PeekMessage() override {
        ++peeked;
        return waiting > 0;
    }
    void HandleMessage() override {
        ++handled;
        if (waiting > 0) --waiting;
        if (onTurn) onTurn();
    }
    int Turns() const { return processed + handled; }

    std::atomic<int> processed{0};
    std::atomic<int> peeked{0};
    std::atomic<int> handled{0};
    std::atomic<int> waiting{0};  // messages PeekMessage reports as pending
    std::function<void()> onTurn;

private:
    platform::TMessageProcessor* previous_;
};

}  // namespace testsupport
