/*
 * Passes connection events and data along a chain of intercepts, each calling the same method on
 * its successor through a virtual Chain method that a derived class may override. Attaching and
 * sending handle the own event before the successor; detaching and receiving do the reverse. The
 * chain ends where the next intercept is null.
 */
#include "transport/IdIntercept.h"

using namespace platform;

TIdConnectionIntercept::TIdConnectionIntercept(TComponent* owner) : TIdBaseComponent(owner) {}

void TIdConnectionIntercept::SetNextIntercept(TIdConnectionIntercept* next) {
    // An earlier next intercept stays registered: dropping the registration
    // would also drop one that it holds on this intercept.
    nextIntercept_ = next;
    if (next) FreeNotification(next);
}

void TIdConnectionIntercept::Notification(TComponent* component, TOperation operation) {
    TIdBaseComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == nextIntercept_) nextIntercept_ = nullptr;
    // Tested separately from the next intercept, as each reference is cleared on its own.
    if (component == attachedConnection_) attachedConnection_ = nullptr;
}

void TIdConnectionIntercept::ChainAttach(TComponent* connection) {
    if (nextIntercept_) nextIntercept_->AttachTo(connection);
}

void TIdConnectionIntercept::ChainDetach() {
    if (nextIntercept_) nextIntercept_->Detach();
}

void TIdConnectionIntercept::ChainReceived(TStream& stream) {
    if (nextIntercept_) nextIntercept_->FilterReceived(stream);
}

void TIdConnectionIntercept::ChainOutgoing(TStream& stream) {
    if (nextIntercept_) nextIntercept_->FilterOutgoing(stream);
}

void TIdConnectionIntercept::AttachTo(TComponent* connection) {
    // Set before OnConnect fires, so the handler can already read AttachedConnection.
    attachedConnection_ = connection;
    // Not owned: the reference is cleared if the connection goes first.
    if (connection) FreeNotification(connection);
    if (OnConnect) OnConnect(this);
    ChainAttach(connection);
}

void TIdConnectionIntercept::Detach() {
    ChainDetach();
    if (OnDisconnect) OnDisconnect(this);
    // Cleared last, so an OnDisconnect handler can still reach the connection.
    attachedConnection_ = nullptr;
}

void TIdConnectionIntercept::FilterReceived(TStream& stream) {
    ChainReceived(stream);
    if (!OnReceive) return;
    OnReceive(this, stream);
    // A handler may leave the position anywhere; the next reader expects the start.
    stream.SetPosition(0);
}

void TIdConnectionIntercept::FilterOutgoing(TStream& stream) {
    if (OnSend) {
        OnSend(this, stream);
        stream.SetPosition(0);
    }
    ChainOutgoing(stream);
}
