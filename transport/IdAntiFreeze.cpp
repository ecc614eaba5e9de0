#include "transport/IdAntiFreeze.h"

#include "platform/MessageProcessor.h"

void TIdAntiFreeze::ServiceWindow() {
    platform::TMessageProcessor* processor = platform::MessageProcessor();
    if (!processor) return;
    if (ApplicationHasPriority()) {
        processor->ProcessMessages();
        return;
    }
    // Only a message already waiting is handled, so the turn never blocks.
    if (processor->PeekMessage()) processor->HandleMessage();
}
