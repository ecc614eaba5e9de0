/*
 * Keeps the open flag and builds a timed receive from two virtual calls; an expired wait returns
 * before the receive, so 0 still means a closed peer.
 */
#include "transport/IdIOHandler.h"

TIdIOHandler::TIdIOHandler(platform::TComponent* owner) : TIdComponent(owner) {}

TIdIOHandler::~TIdIOHandler() { active_ = false; }

void TIdIOHandler::Deactivate() { active_ = false; }

void TIdIOHandler::ConnectTo(const std::string&, int, const std::string&, int, int, int, int) {}

bool TIdIOHandler::IsOpen() { return active_; }

void TIdIOHandler::Activate() { active_ = true; }

int TIdIOHandler::ReceiveWithin(void* buffer, int length, int ms) {
    if (!WaitReadable(ms)) return kReceiveTimedOut;
    return ReceiveInto(buffer, length);
}
