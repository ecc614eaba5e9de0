// The base of every network component: status events with a fixed text per
// status kind, nested work spans reported through the work events, and the
// reference count that creates the process-wide socket stack (SharedStack)
// with the first network component and frees it with the last.
//
// Use: derive from TIdComponent; report with FireStatus, and with
// OpenWorkSpan / ReportWork / CloseWorkSpan around a transfer. An exception
// thrown by an event handler leaves through the operation that fired it.
// Components may be created and destroyed from any thread: only the count
// and the stack's creation and destruction are guarded (StackLock).
#pragma once

#include <functional>
#include <string>

#include "platform/TCriticalSection.h"
#include "transport/IdBaseComponent.h"

enum TIdStatus {
    hsResolving,
    hsConnecting,
    hsConnected,
    hsDisconnecting,
    hsDisconnected,
    hsStatusText,
    ftpTransfer,
    ftpReady,
    ftpAborted
};

enum TWorkMode { wmRead, wmWrite };

// The fixed texts of the statuses, printf-like (one %s at most).
extern const char* const StatusTexts[ftpAborted + 1];

using TIdStatusEvent =
    std::function<void(platform::TComponent* ASender, TIdStatus AStatus, const std::string& AStatusText)>;
using TWorkBeginEvent = std::function<void(platform::TComponent* Sender, TWorkMode AWorkMode, int AWorkCountMax)>;
using TWorkEvent = std::function<void(platform::TComponent* Sender, TWorkMode AWorkMode, int AWorkCount)>;
using TWorkEndEvent = std::function<void(platform::TComponent* Sender, TWorkMode AWorkMode)>;

// Progress of one direction: the count inside the outermost span, that
// span's maximum and how deeply spans are nested.
struct TIdWorkInfo {
    int WorkCount = 0;
    int WorkMax = 0;
    int WorkLevel = 0;
};

class TIdComponent : public TIdBaseComponent {
public:
    // Creating the first network component of the process creates SharedStack;
    // a failure to create it leaves through this constructor.
    explicit TIdComponent(platform::TComponent* owner = nullptr);
    ~TIdComponent() override;
    std::string ClassName() const override { return "TIdComponent"; }

    TIdStatusEvent OnStatus;
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;

    // Opens a span of the mode; only the outermost one fires OnWorkBegin.
    virtual void OpenWorkSpan(TWorkMode mode, int maximum);
    // Adds count inside an open span and fires OnWork; dropped outside a span.
    virtual void ReportWork(TWorkMode mode, int count);
    // Closes a span; only the outermost one fires OnWorkEnd.
    virtual void CloseWorkSpan(TWorkMode mode);

    // Formats the status's text with the argument and fires OnStatus; with
    // no handler assigned nothing is formatted.
    void FireStatus(TIdStatus status, const std::string& argument = std::string());

    // The local host name, from the socket stack.
    std::string LocalName();

    const TIdWorkInfo& WorkInfo(TWorkMode mode) const { return work_[mode]; }

private:
    TIdWorkInfo work_[2];
};

// The number of network components alive, and the lock that guards it and
// the creation and destruction of SharedStack.
int NetComponentCount();
platform::TCriticalSection& StackLock();
