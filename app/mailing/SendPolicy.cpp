/*
 * Maps a typed send failure to what the mailing does next, and supplies the retry waits and a
 * one-line text for it. The functions keep no state.
 */
#include "app/mailing/SendPolicy.h"

#include "transport/IdException.h"

using namespace platform;

TEntryFate FateOf(const TIdSMTPFailure& failure) {
    // The server answered: its reply code decides.
    if (failure.Kind == fkReply || failure.Kind == fkTLSRefused) {
        if (failure.TemporaryReply()) return TEntryFate::TryLater;
        // A permanent reply condemns just the one entry when it answers the recipient's address;
        // at another step it stops the send.
        const bool recipientRefused = failure.Kind == fkReply && failure.Step == ssRcpt;
        if (failure.PermanentReply() && recipientRefused) return TEntryFate::Refused;
        return TEntryFate::StopsTheSend;
    }
    // No answer came to a "." that may have reached the server.
    if (failure.EndMayHaveArrived()) return TEntryFate::Uncertain;
    switch (failure.Kind) {
        case fkRecipientNotSendable: return TEntryFate::Refused;
        case fkConnectionLost: return TEntryFate::TryLater;
        default: break;
    }
    return TEntryFate::StopsTheSend;
}

bool ConcernsTheServer(const TIdSMTPFailure& failure) {
    // Relies on the step values being ordered as the dialogue runs, with those before MAIL FROM
    // comparing lower.
    return FateOf(failure) == TEntryFate::TryLater && failure.Step < ssMail;
}

int TRetrySchedule::WaitBefore(int next) const {
    // Try 2 uses index 0 (60000 ms by default); try 6 gives index 4, past the four default waits,
    // hence 0.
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
