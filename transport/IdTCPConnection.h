// The buffered, blocking byte-and-line channel every protocol of the library
// runs on, with the entry points of the command and reply layer of line
// protocols on top of it (the layer itself: IdCommandReply.h).
//
// Input: FillInputBuffer makes one receive from the I/O handler into the
// InputQueue; ReceiveLine, ReceiveBytes and friends consume the queue and
// refill it as needed, with time-outs and a line-length limit.
//
// Output: every send operation collects its bytes (after the intercept has
// seen them, send by send) in an output buffer of OutputBufferSize, which
// goes to the socket in large writes: when it is full, before every wait for
// readability and every receive, at an orderly close, and at the end of every
// send operation. A TIdSendGroup holds back the last of these until it is
// flushed, so that the sends it spans (a message's lines, a pipelined group
// of commands) leave together; a wait inside the group still flushes. A
// group left without its flush (by an exception) writes nothing and drops
// what it collected and not yet written: a unit cut short never goes out
// later behind other bytes. So no byte stays held once the library stops
// writing, and the bytes and their order on the wire are those of the sends.
// Work progress (wmWrite) counts bytes as they are collected. An abrupt close
// (DropSocket) drops what was not yet written, and so does a write that runs
// out of time (WriteTimeout or the Deadline), which also drops the
// connection: the bytes after it could only arrive out of order. A socket
// error met by a write is raised by the operation that flushed. A peer close
// is noticed by a receive or send of 0 bytes; the socket is then dropped and
// reported once (status "Disconnected." and OnDisconnected), while bytes
// already queued stay readable.
//
// Time: ReadTimeout bounds each wait of a read for the peer's next bytes,
// WriteTimeout each write of collected bytes as a whole. A Deadline bounds
// everything that follows, however the bytes dribble in: every read, write
// and TLS handshake then waits at most for the time left (the I/O handler is
// given it too, for the waits inside its own calls), and a read it ends
// raises EIdReadTimeout, a write EIdWriteTimeout. A protocol sets it when a
// step of its dialogue begins and puts the earlier one back when it ends.
//
// Close detection: a receive or send of 0 bytes marks the peer close;
// NoticeClose, the one place that acts on it, drops the socket and reports
// the close once. CheckDisconnected raises it when the caller asks to.
//
// Commands: ExecuteCommand sends one line and reads the numeric reply into
// LastReply (possibly several lines), and raises EIdProtocolReplyError when
// its code is not one of the accepted ones.
//
// One thread uses a connection at a time; while it waits, the anti-freeze may
// run window messages on that thread (see IdAntiFreezeBase.h), and nothing
// guards against a window command re-entering the connection.
// Known limit: a terminator of several bytes is found also when it arrives
// split over two receives (the search resumes that many bytes earlier).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "transport/IdBuffer.h"
#include "transport/IdCommandReply.h"
#include "transport/IdComponent.h"
#include "transport/IdDeadline.h"
#include "transport/IdException.h"
#include "transport/IdIOHandler.h"
#include "transport/IdRFCReply.h"
#include "transport/IdStack.h"

class TIdConnectionIntercept;

// What ReceiveLine does with a line longer than MaxLineLength.
enum TIdMaxLineAction { maException, maSplit };
// What a close check or a receive does when the connection is closed:
// raise, or give up quietly.
enum TIdClosedAction { caRaise, caIgnore };
// Whether bytes still queued keep a closed connection usable for a close
// check: qiReadable raises only once the queue is empty.
enum TIdQueuedInput { qiIgnored, qiReadable };
// What a receive does when its time-out passes.
enum TIdTimeoutAction { taRaise, taReturn };
// Where SendStream begins: at the stream's start or its current position.
enum TIdStreamStart { ssBeginning, ssPosition };
// Whether SendStream first sends the byte count as a 32-bit integer.
enum TIdLengthPrefix { lpNone, lpInt32 };
// The byte order SendInt32 sends in.
enum TIdByteOrder { boNetwork, boHost };
// Whether a line-leading ".." of dot-stuffed lines is read back as ".".
enum TIdDotStuffing { dsKept, dsUndone };

using TIdNotifyEvent = std::function<void(platform::TComponent* sender)>;

class TIdTCPConnection : public TIdComponent {
public:
    static constexpr int kDefaultMaxLineLength = 16384;
    static constexpr int kDefaultBufferSize = 32768;
    static constexpr int kMaxTries = 2147483647;
    // Bytes collected before they go to the socket in one write.
    static constexpr int kOutputBufferSize = 65536;
    // Bounds of one reply (see IdCommandReply.h).
    static constexpr int kMaxReplyLines = TIdCommandReply::kMaxReplyLines;
    static constexpr int kMaxReplyBytes = TIdCommandReply::kMaxReplyBytes;

    explicit TIdTCPConnection(platform::TComponent* owner = nullptr);
    ~TIdTCPConnection() override;

    // ---- properties
    bool ASCIIFilter() const { return asciiFilter_; }
    void SetASCIIFilter(bool value) { asciiFilter_ = value; }
    TIdConnectionIntercept* Intercept() const { return intercept_; }
    void SetIntercept(TIdConnectionIntercept* value);
    TIdIOHandler* IOHandler() const { return ioHandler_; }
    // Destroys the current handler when the connection created it itself.
    void SetIOHandler(TIdIOHandler* value);
    int MaxLineLength() const { return maxLineLength_; }
    void SetMaxLineLength(int value) { maxLineLength_ = value; }
    TIdMaxLineAction MaxLineAction() const { return maxLineAction_; }
    void SetMaxLineAction(TIdMaxLineAction value) { maxLineAction_ = value; }
    int ReadTimeout() const { return readTimeout_; }
    void SetReadTimeout(int value) { readTimeout_ = value; }
    // Longest time (ms) one write of collected bytes (up to
    // kOutputBufferSize, or a larger block sent at once) may take until the
    // peer has taken them all; 0 = no limit. A send that waits serves the
    // window in between (see IdSocketHandle.h).
    int WriteTimeout() const { return writeTimeout_; }
    void SetWriteTimeout(int value) { writeTimeout_ = value; }
    // The end every wait from now on stops at (see Time above); the default
    // never passes. Handed to the I/O handler, now and whenever it changes.
    const TIdDeadline& Deadline() const { return deadline_; }
    void SetDeadline(const TIdDeadline& value);
    int RecvBufferSize() const { return recvBufferSize_; }
    void SetRecvBufferSize(int value) { recvBufferSize_ = value; }
    int SendBufferSize() const { return sendBufferSize_; }
    void SetSendBufferSize(int value) { sendBufferSize_ = value; }
    TIdNotifyEvent OnDisconnected;

    // ---- state
    bool PeerClosed() const { return peerClosed_; }
    TIdRFCReply& Greeting() { return *greeting_; }
    TIdRFCReply& LastReply() { return *lastReply_; }
    bool OwnsIOHandler() const { return ownsIOHandler_; }
    TIdManagedBuffer& InputQueue() { return *inputQueue_; }
    bool LastLineSplit() const { return lastLineSplit_; }
    bool LastLineTimedOut() const { return lastLineTimedOut_; }
    // Bytes collected and not yet handed to the socket.
    int PendingOutput() const { return static_cast<int>(output_.size()); }
    // The bytes handed to the connection that the peer's system has not yet
    // acknowledged: those still collected or being written here, and those
    // in the socket's send queue. Read from the socket while it is open;
    // once it was dropped, the count at that moment (what a close, a reset
    // or an abandoned write left unacknowledged). Nothing when the system
    // cannot tell or no socket was opened since the last connect.
    std::optional<int64_t> UnacknowledgedBytes() const;

    // ---- connection and input
    virtual void FireDisconnected();
    // Empties the input queue and clears PeerClosed (before every connect).
    virtual void ResetInput();
    // Everything until the peer closes.
    virtual std::string ReceiveUntilClosed();
    // Notices a closed connection (NoticeClose); raises EIdConnClosedGracefully
    // when asked and nothing usable is queued.
    virtual void CheckDisconnected(TIdClosedAction whenClosed = caRaise, TIdQueuedInput queued = qiIgnored);
    // A 1 ms receive poll that queues what arrived and notices a peer close.
    virtual void PollForClose(TIdClosedAction whenClosed = caRaise);
    // The code when it is accepted (an empty list accepts all); else RaiseReplyError.
    virtual int16_t CheckReplyCode(int16_t code, const TIdReplyCodes& accepted);
    // A handler is set and open.
    virtual bool IsConnected();
    // Orderly close with the status events; releases a handler the connection created.
    virtual void CloseConnection();
    // Abrupt close: detaches the intercept and deactivates the handler.
    virtual void DropSocket();
    // ReadReply, then CheckReplyCode with LastReply's code.
    virtual int16_t AwaitReply(const TIdReplyCodes& accepted);
    // Raises EIdProtocolReplyError with LastReply's text and code.
    [[noreturn]] virtual void RaiseReplyError();
    // Raises the given class with LastReply's text as message, without a code.
    [[noreturn]] virtual void RaiseReplyError(const TIdExceptionClass& errorClass);
    // One receive step into the input queue: the byte count, 0, or -1 when
    // the time-out passed with taReturn.
    virtual int FillInputBuffer(TIdClosedAction whenClosed = caRaise, int timeout = IdTimeoutDefault,
                                TIdTimeoutAction whenTimedOut = taRaise);
    // One line without its terminator ("" = LF; with LF one CR before it is
    // removed too). An explicit time-out that passes answers "" and sets LastLineTimedOut.
    virtual std::string ReceiveLine(const std::string& terminator = "\n", int timeout = IdTimeoutDefault,
                                    int maxLength = -1);
    // Sends the line, then AwaitReply.
    virtual int16_t ExecuteCommand(const std::string& command, const TIdReplyCodes& accepted);
    virtual void SendText(const std::string& text);
    virtual void SendLine(const std::string& text);
    // The stream's content in chunks of SendBufferSize, within a write work span.
    // size 0 sends up to the stream's end.
    virtual void SendStream(platform::TStream& stream, TIdStreamStart start = ssBeginning,
                            TIdLengthPrefix prefix = lpNone, int64_t size = 0);
    // The whole file; answers its size. A missing file raises EIdFileNotFound.
    virtual int64_t SendFile(const std::string& path);

    // accepted -1 accepts any code.
    int16_t ExecuteCommand(const std::string& command, int16_t accepted = -1);
    // Reads one complete reply into LastReply. A reply past kMaxReplyLines
    // or kMaxReplyBytes drops the connection and raises EIdReplyTooLong.
    void ReadReply();
    void SendBytes(const void* buffer, int count);
    void ReceiveBytes(void* buffer, int count);
    // The first line that is not blank after trimming, within tries lines; "" when all were blank.
    std::string ReceiveNonBlankLine(int tries = kMaxTries);
    // Waits for one receive and answers everything queued.
    std::string ReceiveAvailable();
    // Lines up to the delimiter line, into the list, the stream (each with CR LF) or nowhere;
    // answers their number.
    int ReceiveLinesUntil(platform::TStrings* lines, const std::string& delimiter, TIdDotStuffing dots);
    int ReceiveLinesUntil(platform::TStream* stream, const std::string& delimiter, TIdDotStuffing dots);
    int ReceiveLinesUntil(std::nullptr_t, const std::string& delimiter, TIdDotStuffing dots);
    void SendLines(const platform::TStrings& lines);
    void SendInt32(int32_t value, TIdByteOrder order = boNetwork);
    // Hands everything collected to the socket now.
    void FlushOutput();

    std::string ClassName() const override { return "TIdTCPConnection"; }

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    void SetOwnsIOHandler(bool value) { ownsIOHandler_ = value; }

private:
    friend class TIdSendGroup;

    // The one place a peer close is acted on: a close seen by the last
    // receive or send drops the socket and is reported (status
    // "Disconnected." and OnDisconnected) exactly once.
    void NoticeClose();
    // A handler is set and open, without looking for a close.
    bool HandlerOpen() const;
    void CollectOutput(const char* bytes, int count);
    // All count bytes to the socket, in as many sends as it takes.
    void WriteToSocket(const char* bytes, int count);
    int ReceiveLinesInto(const std::function<void(const std::string&)>& keep, const std::string& delimiter,
                         TIdDotStuffing dots);

    bool asciiFilter_ = false;
    TIdConnectionIntercept* intercept_ = nullptr;
    TIdIOHandler* ioHandler_ = nullptr;
    int maxLineLength_ = kDefaultMaxLineLength;
    TIdMaxLineAction maxLineAction_ = maException;
    int readTimeout_ = 0;
    int writeTimeout_ = 0;
    TIdDeadline deadline_;
    int recvBufferSize_ = kDefaultBufferSize;
    int sendBufferSize_ = kDefaultBufferSize;

    bool peerClosed_ = false;
    std::unique_ptr<TIdRFCReply> greeting_;
    bool ownsIOHandler_ = false;
    std::unique_ptr<TIdManagedBuffer> inputQueue_;
    std::unique_ptr<TIdRFCReply> lastReply_;
    bool lastLineSplit_ = false;
    bool lastLineTimedOut_ = false;
    std::unique_ptr<TIdSimpleBuffer> chunkBuffer_;
    std::string output_;    // collected, not yet written
    std::string flushing_;  // being written (output_ collects meanwhile)
    int sendGroups_ = 0;    // TIdSendGroup guards alive
    int64_t flushes_ = 0;   // writes of output_ so far
    std::optional<int64_t> unacknowledgedAtDrop_;  // see UnacknowledgedBytes
};

// Holds back the flush at the end of each send operation on the connection
// until Flush: what is sent meanwhile leaves together, when the buffer is
// full, when a wait or receive comes, or when the outermost group flushes.
//
//     TIdSendGroup together(connection);
//     connection.SendLine("MAIL FROM:<a@b>");
//     connection.SendLine("RCPT TO:<c@d>");
//     together.Flush();
//
// The destructor never writes and never raises: a group left without Flush
// (an exception left it) drops what it collected and not yet written, so an
// unfinished unit (a message without its end, commands whose sender gave up)
// is never completed or sent by a later flush. What went out before (a full
// buffer, a wait inside the group) stays sent; a line protocol that cannot
// go on from there closes the connection.
class TIdSendGroup {
public:
    explicit TIdSendGroup(TIdTCPConnection& connection);
    ~TIdSendGroup();
    TIdSendGroup(const TIdSendGroup&) = delete;
    TIdSendGroup& operator=(const TIdSendGroup&) = delete;

    // Ends the group. The outermost group writes everything collected (its
    // errors are those of the write); an inner one leaves its bytes to the
    // outer. Called once, at the end of the group's happy path.
    void Flush();

private:
    TIdTCPConnection& connection_;
    size_t mark_;      // bytes collected before the group began
    int64_t flushes_;  // the connection's writes when the group began
    bool ended_ = false;
};
