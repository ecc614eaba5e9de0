// The window system's message processing as seen from below the window:
// the network library's responsiveness service runs pending window messages
// through the processor installed here, without knowing the window library.
// The window layer installs its processor when the application object is
// made; tests install recording ones. With none installed, nothing is run.
#pragma once

namespace platform {

class TMessageProcessor {
public:
    virtual ~TMessageProcessor() = default;
    // Handles every pending window message (the application's ProcessMessages).
    virtual void ProcessMessages() = 0;
    // True when a window message is waiting; nothing is removed (PeekMessage).
    virtual bool PeekMessage() = 0;
    // Handles exactly one pending window message (the application's HandleMessage).
    virtual void HandleMessage() = 0;
};

// The processor in use, or nullptr. Not owned.
TMessageProcessor* MessageProcessor();
void SetMessageProcessor(TMessageProcessor* processor);

// True on the program's main thread: the thread that first called this
// function or MarkMainThread (the start-up of the program calls MarkMainThread).
bool IsMainThread();
void MarkMainThread();

}  // namespace platform
