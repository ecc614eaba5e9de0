/*
 * Decides whether a failed attempt is retried, costs one entry or ends the send, and renders the
 * error as a single line. SendEntry calls ClassifySendFailure with the session's current step, and
 * uses FailureText for the reason it journals and returns.
 */
#include "app/SendFailure.h"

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
        // The code decides here: a socket error outside these three is not a lost connection, so
        // it stops the send.
        switch (socket->LastError()) {
            case ws2::WSAECONNRESET:
            case ws2::WSAECONNABORTED:
            case ws2::WSAESHUTDOWN: return true;
            default: return false;
        }
    }
    return false;
}

}  // namespace

TSendFailure ClassifySendFailure(const Exception& error, TIdSMTPStep step) {
    if (dynamic_cast<const EIdRecipientNotSendable*>(&error)) return TSendFailure::RefusedEntry;
    // A server reply is settled entirely inside this block, so its code outranks the
    // lost-connection test: 451 is retried at whatever step, while 550 refuses the entry at ssRcpt
    // and stops the send elsewhere.
    if (const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&error)) {
        if (IsTemporaryReply(reply->ReplyCode())) return TSendFailure::TryLater;
        if (IsPermanentReply(reply->ReplyCode()) && step == ssRcpt) return TSendFailure::RefusedEntry;
        return TSendFailure::StopsTheSend;
    }
    // Lost after the connection was made, before the message was accepted.
    if (step != ssConnect && step != ssNone && IsLostConnection(error)) return TSendFailure::TryLater;
    // A connection lost at ssConnect or ssNone also ends here and is not retried.
    return TSendFailure::StopsTheSend;
}

std::string FailureText(const Exception& error) {
    std::string text = error.Message();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Trailing line ends are already gone; each inner character is replaced singly, so a CR LF
    // pair leaves two blanks.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    if (const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&error))
        return IntToStr(reply->ReplyCode()) + " " + text;
    return text;
}
