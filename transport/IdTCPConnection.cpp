/*
 * Carries a buffered byte stream over a replaceable I/O handler, with close detection and command
 * replies on top. Input passes from the handler through the intercept and the ASCII mask into
 * inputQueue_, where the Receive methods take lines or bytes. Output passes through the intercept
 * into output_ and is written when the buffer fills, the outermost send group ends, or a read is
 * about to wait. A receive or send of 0 bytes sets peerClosed_, which NoticeClose turns into a
 * dropped socket and its events, while queued input stays readable.
 */
#include "transport/IdTCPConnection.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <string_view>

#include "transport/IdAntiFreezeBase.h"
#include "transport/IdIntercept.h"
#include "transport/IdResourceStrings.h"
#include "transport/IdStack.h"
#include "transport/IdWorkSpan.h"

using namespace platform;

namespace {

constexpr char kLF = '\n';
constexpr char kCR = '\r';
constexpr char kASCIIMask = 0x7f;
constexpr int kPollMs = 1;
const std::string kCRLF = "\r\n";

}  // namespace

// ---- TIdTCPConnection: life and properties ---------------------------------

TIdTCPConnection::TIdTCPConnection(TComponent* owner)
    : TIdComponent(owner),
      greeting_(std::make_unique<TIdRFCReply>()),
      lastReply_(std::make_unique<TIdRFCReply>()),
      chunkBuffer_(std::make_unique<TIdSimpleBuffer>()) {
    // Every byte consumed from the queue is read progress.
    inputQueue_ = std::make_unique<TIdManagedBuffer>(
        [this](TIdSimpleBuffer&, int64_t count) { ReportWork(wmRead, static_cast<int>(count)); });
}

// Uses DropSocket, not CloseConnection, so output still collected is discarded and not written.
// SetIOHandler(nullptr) then deletes an owned handler or merely unsubscribes from one that is not
// owned.
TIdTCPConnection::~TIdTCPConnection() {
    DropSocket();
    SetIOHandler(nullptr);
    if (intercept_) RemoveFreeNotification(intercept_);
}

// Replacing an owned handler deletes it and clears ownsIOHandler_, so a caller that hands over
// ownership must call SetOwnsIOHandler afterwards, as OpenConnection does.
void TIdTCPConnection::SetIOHandler(TIdIOHandler* value) {
    if (ioHandler_ && ownsIOHandler_) {
        TIdIOHandler* owned = ioHandler_;
        ioHandler_ = nullptr;
        ownsIOHandler_ = false;
        delete owned;
    } else if (ioHandler_ && ioHandler_ != value) {
        RemoveFreeNotification(ioHandler_);
    }
    ioHandler_ = value;
    if (value) {
        FreeNotification(value);
        value->SetDeadline(deadline_);
    }
}

void TIdTCPConnection::SetDeadline(const TIdDeadline& value) {
    deadline_ = value;
    if (ioHandler_) ioHandler_->SetDeadline(value);
}

void TIdTCPConnection::SetIntercept(TIdConnectionIntercept* value) {
    if (intercept_ && intercept_ != value) RemoveFreeNotification(intercept_);
    intercept_ = value;
    if (value) FreeNotification(value);
}

void TIdTCPConnection::Notification(TComponent* component, TOperation operation) {
    TIdComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == intercept_) intercept_ = nullptr;
    if (component == ioHandler_) {
        ioHandler_ = nullptr;
        ownsIOHandler_ = false;
    }
}

// ---- closing and close detection -------------------------------------------

void TIdTCPConnection::FireDisconnected() {
    if (OnDisconnected) OnDisconnected(this);
}

// Needed before a new connection is used: peerClosed_ stays true after a noticed close, and
// NoticeClose would otherwise drop the fresh socket at its first check.
void TIdTCPConnection::ResetInput() {
    inputQueue_->Clear();
    peerClosed_ = false;
    unacknowledgedAtDrop_.reset();
}

void TIdTCPConnection::NoticeClose() {
    if (!peerClosed_ || !HandlerOpen()) return;
    // The socket goes at once, so the close is reported exactly once.
    DropSocket();
    FireStatus(hsDisconnected);
    FireDisconnected();
}

bool TIdTCPConnection::HandlerOpen() const { return ioHandler_ && ioHandler_->IsOpen(); }

// Raises only under caRaise. With qiReadable, bytes still queued hold the exception back so that
// the caller can consume them; with qiIgnored they do not. Without a handler it returns quietly,
// so callers test HandlerOpen for that case.
void TIdTCPConnection::CheckDisconnected(TIdClosedAction whenClosed, TIdQueuedInput queued) {
    if (!ioHandler_) return;
    // Read before NoticeClose, because an OnDisconnected handler that reconnects resets
    // peerClosed_ through ResetInput.
    const bool closedByPeer = peerClosed_;
    NoticeClose();
    const bool disconnected = closedByPeer || !ioHandler_->IsOpen();
    if (disconnected && (inputQueue_->Size() == 0 || queued == qiIgnored) && whenClosed == caRaise)
        throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
}

// Not a plain query: a close that a read or write has already met is turned into the dropped
// socket and its events here, so handlers may run during the call.
bool TIdTCPConnection::IsConnected() {
    NoticeClose();
    return HandlerOpen();
}

// Adds the handler's figure to what waits in output_ and flushing_: 500 from the handler and 120
// collected give 620. Once the socket is closed, the answer is the figure DropSocket saved.
std::optional<int64_t> TIdTCPConnection::UnacknowledgedBytes() const {
    if (!HandlerOpen()) return unacknowledgedAtDrop_;
    const std::optional<int64_t> queued = ioHandler_->UnacknowledgedBytes();
    if (!queued) return std::nullopt;
    return *queued + static_cast<int64_t>(output_.size() + flushing_.size());
}

// The figure is taken first, since clearing output_ would falsify it; a second call finds the
// handler closed and keeps the saved value. The handler object stays, ready for another connect.
void TIdTCPConnection::DropSocket() {
    // Kept for the caller that asks afterwards whether the peer had everything.
    if (HandlerOpen()) unacknowledgedAtDrop_ = UnacknowledgedBytes();
    output_.clear();  // what was not written goes with the socket
    if (!ioHandler_) return;
    if (intercept_) intercept_->Detach();
    ioHandler_->Deactivate();
}

void TIdTCPConnection::CloseConnection() {
    // What was collected goes out before the orderly close; the close
    // happens also when that write fails, and its error follows.
    std::exception_ptr flushError;
    if (IsConnected()) {
        try {
            FlushOutput();
        } catch (...) {
            flushError = std::current_exception();
        }
    }
    // Asked again because the flush may have dropped the socket; the events below belong only to a
    // connection that this call closes itself.
    const bool wasConnected = IsConnected();
    if (wasConnected) {
        FireStatus(hsDisconnecting);
        DropSocket();
    }
    // Freed before the events, so that an OnDisconnected handler that connects again gets a new
    // handler which this call does not delete.
    if (ownsIOHandler_) SetIOHandler(nullptr);
    if (wasConnected) {
        FireDisconnected();
        FireStatus(hsDisconnected);
    }
    if (flushError) std::rethrow_exception(flushError);
}

void TIdTCPConnection::PollForClose(TIdClosedAction whenClosed) { FillInputBuffer(whenClosed, kPollMs, taReturn); }

// ---- input -------------------------------------------------------------------

int TIdTCPConnection::FillInputBuffer(TIdClosedAction whenClosed, int timeout, TIdTimeoutAction whenTimedOut) {
    // A ReadTimeout of 0 waits without limit, though the deadline still applies. The result is the
    // number of bytes queued, 0 after a close, or -1 for a timeout under taReturn.
    if (timeout == IdTimeoutDefault) timeout = readTimeout_ == 0 ? IdTimeoutInfinite : readTimeout_;
    timeout = deadline_.Cap(timeout);
    CheckDisconnected(whenClosed, qiReadable);
    if (!HandlerOpen()) {
        if (whenClosed == caRaise) throw EIdNotConnected(RSNotConnected);
        return 0;
    }
    // The answer awaited may depend on what was collected.
    FlushOutput();
    int n;
    do {
        chunkBuffer_->SetSize(recvBufferSize_);
        n = ioHandler_->ReceiveWithin(chunkBuffer_->Memory(), recvBufferSize_, timeout);
        if (n == TIdIOHandler::kReceiveTimedOut) {
            if (whenTimedOut == taRaise) throw EIdReadTimeout(RSReadTimeout);
            return -1;
        }
        // Judged on the raw count, before the intercept runs. An intercept that holds everything
        // back also leaves n at 0, but the socket is then still open and the loop simply reads
        // again.
        peerClosed_ = n == 0;
        if (n == Id_SOCKET_ERROR) {
            // A shut-down or aborted socket is a close: what is queued stays readable.
            SharedStack->CheckSocketResult(n, {platform::ws2::WSAESHUTDOWN, platform::ws2::WSAECONNABORTED});
            n = 0;
            DropSocket();
            if (inputQueue_->Size() == 0) SharedStack->RaiseSocketFailure(SharedStack->LastSocketError());
        } else if (n > 0) {
            chunkBuffer_->SetSize(n);
            if (intercept_) {
                chunkBuffer_->SetPosition(0);
                intercept_->FilterReceived(*chunkBuffer_);
                n = static_cast<int>(chunkBuffer_->Size());
            }
            // Applied after the intercept, which therefore sees all eight bits; 0xE9 is queued as
            // 0x69.
            if (asciiFilter_)
                for (int i = 0; i < n; ++i) chunkBuffer_->Memory()[i] &= kASCIIMask;
            inputQueue_->Append(chunkBuffer_->Memory(), n);
        }
        CheckDisconnected(whenClosed, qiReadable);
    } while (n == 0 && HandlerOpen());
    return n;
}

// Searches the queue and refills it until the terminator appears; an empty terminator means LF. A
// maxLength of -1 takes the connection's limit and 0 means none. The terminator is consumed but
// not returned, and with LF a CR before it goes too, so "OK\r\n" yields "OK".
std::string TIdTCPConnection::ReceiveLine(const std::string& terminatorText, int timeout, int maxLength) {
    if (maxLength == -1) maxLength = maxLineLength_;
    const std::string terminator = terminatorText.empty() ? std::string(1, kLF) : terminatorText;
    lastLineSplit_ = false;
    lastLineTimedOut_ = false;
    int64_t found = 0;    // 1-based position of the terminator in the queue, 0 = not yet
    int64_t scanned = 0;  // queued bytes already searched
    // A terminator may arrive in two parts. For "\r\n" overlap is 1: with "abc\r" searched,
    // scanned is 4, so once "\n" arrives the search resumes at offset 3 and found becomes 4.
    const int64_t overlap = static_cast<int64_t>(terminator.size()) - 1;

    // An over-long line either raises with the queue untouched, or comes back cut to maxLength
    // bytes with the rest left queued for the next call.
    auto overLong = [&]() -> std::string {
        if (maxLineAction_ == maException) throw EIdReadLnMaxLineLengthExceeded(RSReadLnMaxLineLengthExceeded);
        lastLineSplit_ = true;
        return inputQueue_->TakeFront(maxLength);
    };

    for (;;) {
        const int64_t size = inputQueue_->Size();
        if (size > 0) {
            // Only the bytes not searched before (and the few a split terminator may straddle).
            const int64_t from = std::max<int64_t>(0, scanned - overlap);
            const std::string_view queued(inputQueue_->Memory(), static_cast<size_t>(size));
            const size_t at = queued.find(terminator, static_cast<size_t>(from));
            if (at != std::string_view::npos) found = static_cast<int64_t>(at) + 1;
            scanned = size;
        }
        if (found > 0) {
            if (maxLength != 0 && found - 1 > maxLength) return overLong();
            break;
        }
        if (maxLength != 0 && scanned > maxLength) return overLong();
        CheckDisconnected(caRaise, qiIgnored);
        // On expiry the default timeout raises, while an explicit one returns an empty string with
        // lastLineTimedOut_ set, which tells it from a blank line. The part received so far stays
        // queued. The limit applies to each refill, not to the whole line.
        const int r = FillInputBuffer(caRaise, timeout, timeout == IdTimeoutDefault ? taRaise : taReturn);
        lastLineTimedOut_ = r == -1;
        if (lastLineTimedOut_) return {};
    }

    std::string line = inputQueue_->TakeFront(found - 1 + static_cast<int64_t>(terminator.size()));
    line.resize(static_cast<size_t>(found - 1));
    if (terminator.size() == 1 && terminator[0] == kLF && !line.empty() && line.back() == kCR) line.pop_back();
    return line;
}

std::string TIdTCPConnection::ReceiveNonBlankLine(int tries) {
    std::string result;
    for (int read = 0; result.empty() && read < tries; ++read)
        result = Trim(ReceiveLine(std::string(1, kLF), IdTimeoutDefault, -1));
    return result;
}

void TIdTCPConnection::ReceiveBytes(void* buffer, int count) {
    if (count <= 0 || !buffer) return;
    while (inputQueue_->Size() < count) {
        FillInputBuffer(caRaise, IdTimeoutDefault, taRaise);
        // Ends a read that a close left short with the graceful-close error; the next
        // FillInputBuffer would report EIdNotConnected instead.
        CheckDisconnected(caRaise, qiIgnored);
    }
    std::memcpy(buffer, inputQueue_->Memory(), static_cast<size_t>(count));
    inputQueue_->DropFront(count);
}

// While connected, it waits for one more arrival even when bytes are already queued, then hands
// out the whole queue. caIgnore lets a close by the peer end the loop in ReceiveUntilClosed
// without an exception.
std::string TIdTCPConnection::ReceiveAvailable() {
    if (IsConnected()) FillInputBuffer(caIgnore, IdTimeoutDefault, taRaise);
    return inputQueue_->TakeFront(inputQueue_->Size());
}

std::string TIdTCPConnection::ReceiveUntilClosed() {
    std::string result;
    TIdWorkSpan span(*this, wmRead, 0);
    while (IsConnected()) result += ReceiveAvailable();
    return result;
}

// The delimiter is compared before dots are undone: with "." as delimiter, a line sent as ".."
// does not end the text and is kept as ".". The delimiter line is consumed but neither counted nor
// kept.
int TIdTCPConnection::ReceiveLinesInto(const std::function<void(const std::string&)>& keep,
                                       const std::string& delimiter, TIdDotStuffing dots) {
    int count = 0;
    TIdWorkSpan span(*this, wmRead, 0);
    for (;;) {
        std::string line = ReceiveLine(std::string(1, kLF));
        if (line == delimiter) break;
        if (dots == dsUndone && line.compare(0, 2, "..") == 0) line.erase(0, 1);
        ++count;
        keep(line);
    }
    return count;
}

int TIdTCPConnection::ReceiveLinesUntil(TStrings* lines, const std::string& delimiter, TIdDotStuffing dots) {
    return ReceiveLinesInto([lines](const std::string& line) { if (lines) lines->Add(line); }, delimiter,
                            dots);
}

int TIdTCPConnection::ReceiveLinesUntil(TStream* stream, const std::string& delimiter, TIdDotStuffing dots) {
    return ReceiveLinesInto([stream](const std::string& line) { if (stream) stream->WriteString(line + kCRLF); },
                            delimiter, dots);
}

int TIdTCPConnection::ReceiveLinesUntil(std::nullptr_t, const std::string& delimiter, TIdDotStuffing dots) {
    return ReceiveLinesInto([](const std::string&) {}, delimiter, dots);
}

// ---- output --------------------------------------------------------------------

void TIdTCPConnection::SendBytes(const void* buffer, int count) {
    if (count <= 0 || !buffer) return;
    CheckDisconnected(caRaise, qiIgnored);
    if (!HandlerOpen()) throw EIdNotConnected(RSNotConnected);

    // On its own, this group's Flush writes at once; inside a caller's group, as in SendLines, the
    // bytes wait for the outermost one. If the intercept raises, the destructor ends the group.
    TIdSendGroup send(*this);
    if (!intercept_) {
        CollectOutput(static_cast<const char*>(buffer), count);
    } else {
        // The intercept sees every send as it is made, before any buffering.
        TIdSimpleBuffer block;
        block.Write(buffer, count);
        block.SetPosition(0);
        intercept_->FilterOutgoing(block);
        CollectOutput(block.Memory(), static_cast<int>(block.Size()));
    }
    send.Flush();
}

// Progress is reported on collecting, before the bytes reach the socket. A large block skips the
// buffer only while output_ is empty, as it would otherwise overtake earlier bytes.
void TIdTCPConnection::CollectOutput(const char* bytes, int count) {
    ReportWork(wmWrite, count);
    while (count > 0) {
        if (output_.empty() && count >= kOutputBufferSize) {
            // A block as large as the buffer goes out as it stands.
            WriteToSocket(bytes, count);
            return;
        }
        // Were the buffer size 100 with 90 bytes waiting, a block of 250 would add 10 and flush,
        // and the other 240 would then be written directly.
        const int taken = std::min(count, kOutputBufferSize - static_cast<int>(output_.size()));
        output_.append(bytes, static_cast<size_t>(taken));
        bytes += taken;
        count -= taken;
        if (static_cast<int>(output_.size()) >= kOutputBufferSize) FlushOutput();
    }
}

void TIdTCPConnection::FlushOutput() {
    if (output_.empty()) return;
    // Written from a buffer of its own: a send made from a window turn in
    // the middle of the write collects behind it.
    flushing_.swap(output_);
    // Counted before the write, so that a send group learns even from a failed flush that its mark
    // in output_ no longer applies.
    ++flushes_;
    try {
        if (!IsConnected()) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
        WriteToSocket(flushing_.data(), static_cast<int>(flushing_.size()));
    } catch (...) {
        // Not put back for another try: part of it may have gone out already and would reach the
        // peer twice.
        flushing_.clear();
        throw;
    }
    flushing_.clear();
}

void TIdTCPConnection::WriteToSocket(const char* bytes, int count) {
    if (!ioHandler_) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
    // The whole write, however the peer takes it, within WriteTimeout and the deadline.
    const TIdDeadline write =
        TIdDeadline::Earlier(deadline_, TIdDeadline(writeTimeout_ == 0 ? IdTimeoutInfinite : writeTimeout_));
    int offset = 0;
    while (offset < count) {
        // A window command run in the last turn may have closed the connection.
        if (!ioHandler_) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
        // The handler's own waits end with the write; afterwards it has the
        // connection's deadline again (a window turn may have freed it).
        auto restore = [this] {
            if (ioHandler_) ioHandler_->SetDeadline(deadline_);
        };
        int n;
        try {
            ioHandler_->SetDeadline(write);
            // The handler may take only part of the block; offset then moves on by n, so 1000
            // bytes taken as 600 and 400 need two rounds.
            n = ioHandler_->SendFrom(bytes + offset, count - offset);
            restore();
        } catch (const EIdWriteTimeout&) {
            restore();
            // Part of the collected bytes never went out: whatever followed
            // would reach the peer out of order, so the connection goes.
            DropSocket();
            throw;
        } catch (...) {
            restore();
            throw;
        }
        peerClosed_ = n == 0;
        CheckDisconnected(caRaise, qiReadable);
        if (n == Id_SOCKET_ERROR) {
            // A socket the peer shut or reset is dropped before the error leaves.
            SharedStack->CheckSocketResult(
                n, {platform::ws2::WSAESHUTDOWN, platform::ws2::WSAECONNABORTED, platform::ws2::WSAECONNRESET});
            DropSocket();
            SharedStack->RaiseSocketFailure(SharedStack->LastSocketError());
        }
        TIdAntiFreezeBase::GiveTurn(false, false);
        offset += n;
    }
}

void TIdTCPConnection::SendText(const std::string& text) {
    if (!text.empty()) SendBytes(text.data(), static_cast<int>(text.size()));
}

void TIdTCPConnection::SendLine(const std::string& text) { SendText(text + kCRLF); }

void TIdTCPConnection::SendLines(const TStrings& lines) {
    TIdSendGroup together(*this);
    for (int i = 0; i < lines.Count(); ++i) SendLine(lines[i]);
    together.Flush();
}

void TIdTCPConnection::SendInt32(int32_t value, TIdByteOrder order) {
    uint32_t bits = static_cast<uint32_t>(value);
    if (order == boNetwork) bits = SharedStack->HostToNet32(bits);
    SendBytes(&bits, sizeof bits);
}

void TIdTCPConnection::SendStream(TStream& stream, TIdStreamStart start, TIdLengthPrefix prefix, int64_t size) {
    if (start == ssBeginning) stream.SetPosition(0);
    // A size of 0 means up to the end of the stream: from position 10 of 100 bytes, count is 90,
    // and that is the length an lpInt32 prefix announces.
    const int64_t end = size != 0 ? stream.Position() + size : stream.Size();
    const int64_t count = end - stream.Position();
    if (prefix == lpInt32) SendInt32(static_cast<int32_t>(count), boNetwork);

    TIdWorkSpan span(*this, wmWrite, static_cast<int>(count));
    TIdSendGroup together(*this);
    std::vector<char> chunk(static_cast<size_t>(std::max(sendBufferSize_, 1)));
    for (;;) {
        const int64_t want = std::min<int64_t>(end - stream.Position(), sendBufferSize_);
        if (want <= 0) break;
        const int64_t got = stream.Read(chunk.data(), want);
        // The stream ended before the computed end; stopping quietly would leave a peer that was
        // told the length waiting for the rest.
        if (got <= 0) throw EIdNoDataToRead(RSNoDataToRead);
        SendBytes(chunk.data(), static_cast<int>(got));
    }
    together.Flush();
}

int64_t TIdTCPConnection::SendFile(const std::string& path) {
    if (!FileExists(path)) throw EIdFileNotFound(Format(RSFileNotFound, path.c_str()));
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    SendStream(file, ssBeginning, lpNone, 0);
    return file.Size();
}

// ---- commands and replies ------------------------------------------------------

int16_t TIdTCPConnection::ExecuteCommand(const std::string& command, const TIdReplyCodes& accepted) {
    SendLine(command);
    return AwaitReply(accepted);
}

int16_t TIdTCPConnection::ExecuteCommand(const std::string& command, int16_t accepted) {
    return ExecuteCommand(command, accepted == -1 ? TIdReplyCodes{} : TIdReplyCodes{accepted});
}

int16_t TIdTCPConnection::AwaitReply(const TIdReplyCodes& accepted) {
    ReadReply();
    return CheckReplyCode(static_cast<int16_t>(lastReply_->NumericCode()), accepted);
}

void TIdTCPConnection::ReadReply() {
    try {
        TIdCommandReply::ReadReply([this] { return ReceiveLine(std::string(1, kLF), IdTimeoutDefault, -1); },
                                   *lastReply_);
    } catch (const EIdReplyTooLong&) {
        // Where the endless reply stops is unknown: the connection goes.
        DropSocket();
        throw;
    }
}

// The exception is built from lastReply_, not from code, so code has to come from that same reply.
int16_t TIdTCPConnection::CheckReplyCode(int16_t code, const TIdReplyCodes& accepted) {
    if (!TIdCommandReply::Accepts(accepted, code)) RaiseReplyError();
    return code;
}

void TIdTCPConnection::RaiseReplyError() {
    throw EIdProtocolReplyError(lastReply_->NumericCode(), TIdCommandReply::ErrorText(*lastReply_));
}

void TIdTCPConnection::RaiseReplyError(const TIdExceptionClass& errorClass) {
    const std::string message = TIdCommandReply::ErrorText(*lastReply_);
    if (errorClass) errorClass(message);
    // A class value that did not raise still ends the operation.
    throw EIdException(message);
}

// ---- send groups -----------------------------------------------------------------

TIdSendGroup::TIdSendGroup(TIdTCPConnection& connection)
    : connection_(connection), mark_(connection.output_.size()), flushes_(connection.flushes_) {
    ++connection_.sendGroups_;
}

// Without a Flush, the group is being unwound by an exception. With a mark of 100 and 130 bytes
// waiting, an unchanged flush count cuts output_ back to 100, sparing what an outer group
// collected; a changed count means those 100 have already left output_.
TIdSendGroup::~TIdSendGroup() {
    if (ended_) return;
    assert(std::uncaught_exceptions() > 0 && "a send group must end with Flush");
    --connection_.sendGroups_;
    // What the group collected and did not write: all that waits when the
    // connection wrote since the group began, else what came after the mark.
    std::string& output = connection_.output_;
    if (connection_.flushes_ != flushes_)
        output.clear();
    else if (output.size() > mark_)
        output.resize(mark_);
}

void TIdSendGroup::Flush() {
    if (ended_) return;
    // Set before the write: if FlushOutput raises, the destructor finds the group ended and does
    // not lower the count a second time.
    ended_ = true;
    if (--connection_.sendGroups_ > 0) return;
    connection_.FlushOutput();
}
