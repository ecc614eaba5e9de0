#include "transport/IdSocketHandle.h"

#include <algorithm>

#include "platform/SysUtils.h"
#include "transport/IdAntiFreezeBase.h"
#include "transport/IdDeadline.h"
#include "transport/IdException.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

TIdSocketHandle::TIdSocketHandle(TCollection* collection) : TCollectionItem(collection) {}

namespace {

// The longest a blocked send waits before the window gets a turn when no
// anti-freeze gives its own idle time.
constexpr int kSendSliceMs = 250;
// The same for a receive: without an anti-freeze a slice only bounds one
// receive call; the limit is counted over the slices.
constexpr int kReceiveSliceMs = 1000;

}  // namespace

TIdSocketHandle::~TIdSocketHandle() {
    *alive_ = false;
    ShutAndClose();
}

void TIdSocketHandle::OpenSocket(int type, int protocol) {
    ShutAndClose();
    nativeSocket_.store(SharedStack->NewSocket(type, protocol));
    hasSocket_.store(true);
    sendSlice_ = 0;
    receiveSlice_ = 0;
}

void TIdSocketHandle::ShutAndClose() {
    if (!hasSocket_.exchange(false)) return;
    if (!SharedStack) return;
    const TIdStackSocketHandle socket = nativeSocket_.load();
    // Shutting down first also wakes a connect blocked on another thread.
    SharedStack->SockShutdown(socket, Id_SD_Send);
    SharedStack->SockClose(socket);
}

int TIdSocketHandle::ConnectPeer(int family) {
    const int result = SharedStack->SockConnect(nativeSocket_.load(), family, remotePort_, remoteIP_);
    if (result != Id_SOCKET_ERROR) {
        localStale_ = true;
        // The peer is the address connected to; asking the system is needed
        // only to write an unusual dotted form ("127.1") the usual way.
        if (SharedStack->AddressToText(SharedStack->TextToAddress(remoteIP_)) != remoteIP_) RefreshRemote();
    }
    return result;
}

int TIdSocketHandle::ReceiveFrom(void* buffer, int length, int flags, std::string& ip, int& port) {
    return SharedStack->SockReceiveFrom(nativeSocket_.load(), buffer, length, flags, ip, port);
}

void TIdSocketHandle::ClearBinding(bool resetLocal) {
    if (!resetLocal) RefreshLocalWhenStale();
    hasSocket_.store(false);
    sendSlice_ = 0;
    receiveSlice_ = 0;
    localStale_ = false;
    nativeSocket_.store(Id_INVALID_SOCKET);
    if (resetLocal) {
        ip_.clear();
        port_ = 0;
    }
    remoteIP_.clear();
    remotePort_ = 0;
}

void TIdSocketHandle::SetRemote(const std::string& ip, int port) {
    remoteIP_ = ip;
    remotePort_ = port;
}

void TIdSocketHandle::BindLocal() {
    // Any address and any port: the connect chooses them, and it can reuse
    // a port whose last connection still waits out its close, which a bind
    // of its own cannot.
    if (ip_.empty() && port_ == 0 && (clientPortMin_ == 0 || clientPortMax_ == 0)) return;
    if (port_ != 0 || clientPortMin_ == 0 || clientPortMax_ == 0) {
        if (!TryBindOnce()) throw EIdCouldNotBindSocket(RSCouldNotBindSocket);
        return;
    }
    if (clientPortMin_ > clientPortMax_)
        throw EIdInvalidPortRange(Format(RSInvalidPortRange, clientPortMin_, clientPortMax_));
    if (!BindInRange()) throw EIdCanNotBindPortInRange(Format(RSCannotBindRange, clientPortMin_, clientPortMax_));
}

bool TIdSocketHandle::TryBindOnce() {
    const int result = SharedStack->SockBind(nativeSocket_.load(), Id_PF_INET, port_, ip_);
    if (SharedStack->CheckSocketResult(result, {platform::ws2::WSAEADDRINUSE})) return false;
    RefreshLocal();
    return true;
}

bool TIdSocketHandle::BindInRange() {
    for (int port = clientPortMax_; port >= clientPortMin_; --port) {
        port_ = port;
        if (TryBindOnce()) return true;
    }
    return false;
}

void TIdSocketHandle::RefreshLocal() {
    int family = 0;
    SharedStack->SockLocalName(nativeSocket_.load(), family, ip_, port_);
    localStale_ = false;
}

void TIdSocketHandle::RefreshLocalWhenStale() const {
    if (localStale_ && HasSocket()) const_cast<TIdSocketHandle*>(this)->RefreshLocal();
}

const std::string& TIdSocketHandle::IP() const {
    RefreshLocalWhenStale();
    return ip_;
}

void TIdSocketHandle::SetIP(const std::string& ip) {
    RefreshLocalWhenStale();  // the port read back stays with the address given
    ip_ = ip;
}

int TIdSocketHandle::Port() const {
    RefreshLocalWhenStale();
    return port_;
}

void TIdSocketHandle::SetPort(int port) {
    RefreshLocalWhenStale();
    port_ = port;
}

void TIdSocketHandle::RefreshRemote() {
    int family = 0;
    SharedStack->SockPeerName(nativeSocket_.load(), family, remoteIP_, remotePort_);
}

void TIdSocketHandle::SetOption(int level, int name, int value) {
    const int32_t option = value;
    SharedStack->CheckSocketResult(
        SharedStack->SockSetOption(nativeSocket_.load(), level, name, &option, sizeof option));
}

std::optional<int64_t> TIdSocketHandle::UnacknowledgedBytes() const {
    if (!HasSocket()) return std::nullopt;
    uint32_t queued = 0;
    if (SharedStack->SockIoctl(nativeSocket_.load(), platform::ws2::SIOCOUTQ, queued) == Id_SOCKET_ERROR)
        return std::nullopt;
    return static_cast<int64_t>(queued);
}

int TIdSocketHandle::ReceiveInto(void* buffer, int length, int flags) {
    return SharedStack->SockReceive(nativeSocket_.load(), buffer, length, flags);
}

// A send that cannot go out at once waits in slices, the window served in
// between, until the peer takes bytes or the earlier of WriteTimeout and the
// Deadline passes. No slice reaches past it.
int TIdSocketHandle::SendFrom(const void* buffer, int length, int flags) {
    const TIdDeadline deadline = TIdDeadline::Earlier(TIdDeadline(writeTimeout_), deadline_);
    if (deadline.Limitless() && sendSlice_ == 0 && !TIdAntiFreezeBase::AntiFreezeInUse())
        return SharedStack->SockSend(nativeSocket_.load(), buffer, length, flags);
    const TAliveMark alive = alive_;
    for (;;) {
        const int idle = TIdAntiFreezeBase::AntiFreezeInUse() ? CurrentAntiFreeze->IdleTimeOut() : kSendSliceMs;
        SliceSends(deadline.Cap(idle));
        const int n = SharedStack->SockSend(nativeSocket_.load(), buffer, length, flags);
        if (n != Id_SOCKET_ERROR || SharedStack->OsLastError() != platform::ws2::WSAEWOULDBLOCK) return n;
        if (deadline.Passed()) throw EIdWriteTimeout(RSWriteTimeout);
        TIdAntiFreezeBase::GiveTurn(true, false);
        CheckStillOpen(alive, this);
    }
}

void TIdSocketHandle::SliceSends(int slice) {
    slice = std::max(slice, 1);
    if (sendSlice_ == slice) return;
    SetOption(Id_SOL_SOCKET, platform::ws2::SO_SNDTIMEO, slice);
    sendSlice_ = slice;
}

int TIdSocketHandle::ReceiveWithin(void* buffer, int length, int ms) {
    if (!HasSocket()) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
    // A look without waiting stays a readability check: a receive can only
    // be told not to wait through its slice.
    if (deadline_.Cap(ms) == 0) return SelectReadable(0) ? ReceiveInto(buffer, length) : kReceiveTimedOut;
    const TAliveMark alive = alive_;
    int remaining = ms;
    bool idle = false;
    for (;;) {
        TIdAntiFreezeBase::GiveTurn(idle, false);
        CheckStillOpen(alive, this);
        const int wait = deadline_.Cap(remaining);
        if (wait == 0) return kReceiveTimedOut;
        const int idleTime = TIdAntiFreezeBase::AntiFreezeInUse() ? CurrentAntiFreeze->IdleTimeOut() : kReceiveSliceMs;
        const int slice = wait == IdTimeoutInfinite ? idleTime : std::min(idleTime, wait);
        SliceReceives(std::max(slice, 1));
        const int n = SharedStack->SockReceive(nativeSocket_.load(), buffer, length, 0);
        if (n != Id_SOCKET_ERROR || SharedStack->OsLastError() != platform::ws2::WSAEWOULDBLOCK) return n;
        idle = true;
        if (remaining == IdTimeoutInfinite) continue;
        remaining -= slice;
        if (remaining <= 0) return kReceiveTimedOut;
    }
}

void TIdSocketHandle::SliceReceives(int slice) {
    if (receiveSlice_ == slice) return;
    SetOption(Id_SOL_SOCKET, platform::ws2::SO_RCVTIMEO, slice);
    receiveSlice_ = slice;
}

// Under the anti-freeze the wait is cut so that the window gets a turn after
// every IdleTimeOut of silence; the limit ms is counted in whole slices, so
// the time the window takes in its turns does not eat into it (the Deadline
// is a time of day: it does). The anti-freeze is looked up afresh for every
// slice: a window command run in a turn may have destroyed it.
bool TIdSocketHandle::WaitReadable(int ms) {
    int remaining = ms;
    for (;;) {
        const int wait = deadline_.Cap(remaining);
        if (!TIdAntiFreezeBase::AntiFreezeInUse()) return SelectReadable(wait);
        const int idle = CurrentAntiFreeze->IdleTimeOut();
        const int slice = wait == IdTimeoutInfinite ? idle : std::min(idle, wait);
        // A turn that closed or freed this handle has raised in SelectReadable.
        if (SelectReadable(slice)) return true;
        if (wait == 0) return false;
        if (remaining == IdTimeoutInfinite) continue;
        remaining -= slice;
        if (remaining <= 0) return false;
    }
}

bool TIdSocketHandle::SelectReadable(int ms) {
    if (!HasSocket()) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
    const TAliveMark alive = alive_;
    TIdSocketList sockets{nativeSocket_.load()};
    const bool readable = SharedStack->SockSelect(&sockets, nullptr, nullptr, deadline_.Cap(ms)) == 1;
    TIdAntiFreezeBase::GiveTurn(!readable, false);
    CheckStillOpen(alive, this);
    return readable;
}

void TIdSocketHandle::CheckStillOpen(const TAliveMark& alive, const TIdSocketHandle* handle) {
    if (!*alive || !handle->HasSocket()) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
}
