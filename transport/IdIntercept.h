// Connection intercepts: an intercept is told when a connection is
// established and dropped, and sees, and may rewrite, every chunk received
// from the socket before it is queued and every block before it is sent.
// Intercepts chain through NextIntercept: received data passes the chain
// from its far end towards the connection, outgoing data from the
// connection towards the far end (with A -> B, B then A see a received
// chunk; A then B see an outgoing block).
//
// The streams handed over are positioned at their start; an event handler
// may change their content and size, and the stream is rewound afterwards.
// Neither the attached connection nor the next intercept is owned; the
// reference to a destroyed next intercept is cleared.
#pragma once

#include <functional>

#include "platform/TStream.h"
#include "transport/IdBaseComponent.h"

class TIdConnectionIntercept;

using TIdInterceptNotifyEvent = std::function<void(TIdConnectionIntercept* ASender)>;
using TIdInterceptStreamEvent = std::function<void(TIdConnectionIntercept* ASender, platform::TStream& AStream)>;

class TIdConnectionIntercept : public TIdBaseComponent {
public:
    explicit TIdConnectionIntercept(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdConnectionIntercept"; }

    // Published events.
    TIdInterceptNotifyEvent OnConnect;
    TIdInterceptNotifyEvent OnDisconnect;
    TIdInterceptStreamEvent OnReceive;
    TIdInterceptStreamEvent OnSend;

    platform::TComponent* AttachedConnection() const { return attachedConnection_; }
    TIdConnectionIntercept* NextIntercept() const { return nextIntercept_; }
    void SetNextIntercept(TIdConnectionIntercept* next);

    virtual void ChainAttach(platform::TComponent* connection);
    virtual void ChainDetach();
    virtual void ChainReceived(platform::TStream& stream);
    virtual void ChainOutgoing(platform::TStream& stream);
    // Records the connection, fires OnConnect, then attaches the chain.
    virtual void AttachTo(platform::TComponent* connection);
    // Detaches the chain, fires OnDisconnect, then forgets the connection.
    virtual void Detach();
    // The chain first, then OnReceive.
    virtual void FilterReceived(platform::TStream& stream);
    // OnSend first, then the chain.
    virtual void FilterOutgoing(platform::TStream& stream);

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    platform::TComponent* attachedConnection_ = nullptr;
    TIdConnectionIntercept* nextIntercept_ = nullptr;
};
