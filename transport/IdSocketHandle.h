// One operating-system socket with its local binding (IP, port, optional
// port range) and its remote peer. It creates, binds, connects, closes,
// waits for readability and moves bytes, all through SharedStack.
//
// Use: OpenSocket, set IP / Port (or ClientPortMin / ClientPortMax) and
// BindLocal, SetRemote and ConnectPeer, then ReceiveInto / SendFrom and
// WaitReadable; ShutAndClose (also done on destruction) ends it.
//
// Threads: ConnectPeer may run on a connect thread while the owner's thread
// waits; the owner may close the socket meanwhile (ShutAndClose wakes a
// blocked connect). The socket number and the socket flag are therefore
// atomic; the rest of the handle belongs to one thread at a time.
//
// Waits and the window: readability waits and sends that must wait for the
// peer give the window its turns (see IdAntiFreezeBase.h). A window command
// run in such a turn may close the socket or even destroy this handle; the
// wait then ends with EIdConnClosedGracefully and touches nothing of the
// handle after the turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/TCollection.h"
#include "transport/IdDeadline.h"
#include "transport/IdStack.h"

class TIdSocketHandle : public platform::TCollectionItem {
public:
    explicit TIdSocketHandle(platform::TCollection* collection = nullptr);
    ~TIdSocketHandle() override;
    std::string ClassName() const override { return "TIdSocketHandle"; }

    // Published: the local binding. After a connect it is asked of the
    // system when first read (while the socket is held), not on every connect.
    const std::string& IP() const;
    void SetIP(const std::string& ip);
    int Port() const;
    void SetPort(int port);
    int ClientPortMin() const { return clientPortMin_; }
    void SetClientPortMin(int port) { clientPortMin_ = port; }
    int ClientPortMax() const { return clientPortMax_; }
    void SetClientPortMax(int port) { clientPortMax_ = port; }

    TIdStackSocketHandle NativeSocket() const { return nativeSocket_.load(); }
    bool HasSocket() const { return hasSocket_.load(); }
    const std::string& RemoteIP() const { return remoteIP_; }
    int RemotePort() const { return remotePort_; }

    // Closes any socket held, then creates an AF_INET socket
    // (EIdInvalidSocket "Cannot allocate socket." when that fails).
    void OpenSocket(int type = Id_SOCK_STREAM, int protocol = 0);
    // When a socket is held: shuts its sending side down and closes it;
    // the results are ignored.
    virtual void ShutAndClose();
    // Connects NativeSocket to RemoteIP:RemotePort; on success the local
    // binding is read back when first asked for. Answers the stack's result (-1 = failed,
    // the caller checks it).
    virtual int ConnectPeer(int family = Id_PF_INET);
    // One datagram receive with the sender's address and port.
    virtual int ReceiveFrom(void* buffer, int length, int flags, std::string& ip, int& port);

    // Forgets the socket (without closing it) and the peer; the local
    // binding too when resetLocal is true.
    void ClearBinding(bool resetLocal);
    void SetRemote(const std::string& ip, int port);
    // Binds to IP and Port, or to the first free port of the range from
    // ClientPortMax down to ClientPortMin (see the raised errors there).
    // With neither an address, a port nor a range there is nothing to bind:
    // the connect picks the local end.
    void BindLocal();
    void RefreshLocal();
    void RefreshRemote();
    // A 4-byte integer option; a failure raises EIdSocketError.
    void SetOption(int level, int name, int value);
    int ReceiveInto(void* buffer, int length, int flags = 0);
    // An end no wait of the handle goes past, whatever the wait was given:
    // a readability wait or a receive cut by it answers that nothing came,
    // a send raises EIdWriteTimeout. The default never passes.
    const TIdDeadline& Deadline() const { return deadline_; }
    void SetDeadline(const TIdDeadline& value) { deadline_ = value; }

    // One receive that waits up to ms (IdTimeoutInfinite = no limit) for
    // bytes: the byte count, 0 when the peer has closed, -1 on a socket
    // error, or kReceiveTimedOut. The socket's receives end after a slice,
    // so the wait needs no readability call of its own; the window gets a
    // turn before every slice (see WaitReadable for how the limit counts).
    int ReceiveWithin(void* buffer, int length, int ms);
    static constexpr int kReceiveTimedOut = -2;
    // One send: the byte count the socket took, or -1 on a socket error. With
    // a WriteTimeout, a Deadline or under an active anti-freeze a send the
    // peer cannot take at once waits in slices, the window served between
    // them, and raises EIdWriteTimeout when the earlier of the two passes
    // with nothing taken.
    int SendFrom(const void* buffer, int length, int flags = 0);
    // The bytes sent on the socket that the peer's system has not yet
    // acknowledged (SIOCOUTQ); nothing when there is no socket or the system
    // cannot tell, which a caller takes as "not known".
    std::optional<int64_t> UnacknowledgedBytes() const;
    // Longest wait of one send (ms); IdTimeoutInfinite (the default) = none.
    int WriteTimeout() const { return writeTimeout_; }
    void SetWriteTimeout(int ms) { writeTimeout_ = ms; }

    // Waits up to ms (IdTimeoutInfinite = no limit) until data can be read;
    // under an active anti-freeze the wait is cut into IdleTimeOut slices so
    // the window is served in between.
    bool WaitReadable(int ms);
    // One readability wait, then a turn for the window (idle when nothing
    // arrived). A handle without socket, before or after the turn, raises
    // EIdConnClosedGracefully.
    bool SelectReadable(int ms);

private:
    using TAliveMark = std::shared_ptr<const bool>;
    // After a turn for the window: the handle must still exist and hold its socket.
    static void CheckStillOpen(const TAliveMark& alive, const TIdSocketHandle* handle);
    // Makes a blocked send return after slice ms (kept until it changes), so
    // the wait can be cut into turns.
    void SliceSends(int slice);
    // Makes a blocked receive return after slice ms (kept until it changes).
    void SliceReceives(int slice);
    void RefreshLocalWhenStale() const;
    bool TryBindOnce();
    bool BindInRange();

    std::atomic<TIdStackSocketHandle> nativeSocket_{Id_INVALID_SOCKET};
    std::atomic<bool> hasSocket_{false};
    // False once the handle is destroyed; waits keep a copy to look at after a turn.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int writeTimeout_ = IdTimeoutInfinite;
    TIdDeadline deadline_;
    int sendSlice_ = 0;         // the current socket's send time-out (0 = none set)
    int receiveSlice_ = 0;      // the current socket's receive time-out (0 = none set)
    mutable bool localStale_ = false;  // connected; the local binding not yet read back
    mutable std::string ip_;
    std::string remoteIP_;
    mutable int port_ = 0;
    int remotePort_ = 0;
    int clientPortMin_ = 0;
    int clientPortMax_ = 0;
};
