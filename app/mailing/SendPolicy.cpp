#include "app/mailing/SendPolicy.h"

#include "platform/WinSock2.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

bool IsTemporaryReply(int code) { return code >= 400 && code < 500; }
bool IsPermanentReply(int code) { return code >= 500 && code < 600; }

// A connection that the server ended or reset under a session in progress.
bool IsLostConnection(const Exception& error) {
    if (dynamic_cast<const EIdConnClosedGracefully*>(&error)) return true;
    if (dynamic_cast<const EIdClosedSocket*>(&error)) return true;
    if (dynamic_cast<const EIdNotConnected*>(&error)) return true;
    if (const auto* socket = dynamic_cast<const EIdSocketError*>(&error)) {
        switch (socket->LastError()) {
            case ws2::WSAECONNRESET:
            case ws2::WSAECONNABORTED:
            case ws2::WSAESHUTDOWN: return true;
            default: return false;
        }
    }
    return false;
}

bool Connected(TIdSMTPStep step) { return step != ssNone && step != ssConnect; }

}  // namespace

TAttemptFailure ReadAttemptFailure(const Exception& error, TIdSMTPStep step, bool endOfDataSent) {
    TAttemptFailure failure;
    failure.Step = step;
    failure.EndOfDataSent = endOfDataSent;
    if (dynamic_cast<const EIdRecipientNotSendable*>(&error)) {
        failure.Kind = TAttemptKind::NotSendable;
    } else if (const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&error)) {
        failure.Kind = TAttemptKind::Reply;
        failure.ReplyCode = reply->ReplyCode();
    } else if (const auto* refusal = dynamic_cast<const EIdTLSStartRefused*>(&error)) {
        failure.Kind = TAttemptKind::Reply;
        failure.ReplyCode = refusal->ReplyCode();
    } else if (Connected(step) && IsLostConnection(error)) {
        failure.Kind = TAttemptKind::LostConnection;
    } else if (Connected(step) && dynamic_cast<const EIdReadTimeout*>(&error)) {
        failure.Kind = TAttemptKind::NoAnswer;
    }
    return failure;
}

TEntryFate FateOf(const TAttemptFailure& failure) {
    switch (failure.Kind) {
        case TAttemptKind::NotSendable: return TEntryFate::Refused;
        case TAttemptKind::Reply:
            if (IsTemporaryReply(failure.ReplyCode)) return TEntryFate::TryLater;
            if (IsPermanentReply(failure.ReplyCode) && failure.Step == ssRcpt) return TEntryFate::Refused;
            return TEntryFate::StopsTheSend;
        case TAttemptKind::LostConnection:
            return failure.EndOfDataSent ? TEntryFate::Uncertain : TEntryFate::TryLater;
        case TAttemptKind::NoAnswer:
            return failure.EndOfDataSent ? TEntryFate::Uncertain : TEntryFate::StopsTheSend;
        case TAttemptKind::Other: break;
    }
    return failure.EndOfDataSent ? TEntryFate::Uncertain : TEntryFate::StopsTheSend;
}

bool ConcernsTheServer(const TAttemptFailure& failure) {
    return FateOf(failure) == TEntryFate::TryLater && failure.Step < ssMail;
}

int TRetrySchedule::WaitBefore(int next) const {
    const size_t index = static_cast<size_t>(next - 2);
    return next >= 2 && index < WaitsMs.size() ? WaitsMs[index] : 0;
}

std::string FailureText(const Exception& error) {
    std::string text = error.Message();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    if (const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&error))
        return IntToStr(reply->ReplyCode()) + " " + text;
    return text;
}
