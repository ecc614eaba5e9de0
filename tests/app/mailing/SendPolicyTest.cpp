// The fate of a failed attempt and the box that words it read one typed
// value: for every kind of failure at every step, with the final "." not
// sent, sent, and sent with the evidence that it never reached the server,
// the box advises what the mailing does.
#include "app/mailing/SendPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/wording/FailureKind.h"
#include "app/wording/SendErrorText.h"
#include "platform/SysUtils.h"
#include "smtp/IdSMTP.h"
#include "transport/IdException.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

namespace {

TFailureAdvice AdviceFor(TEntryFate fate) {
    switch (fate) {
        case TEntryFate::TryLater: return TFailureAdvice::TryLater;
        case TEntryFate::Uncertain: return TFailureAdvice::MayHaveArrived;
        case TEntryFate::Refused: return TFailureAdvice::MendTheEntry;
        case TEntryFate::StopsTheSend: break;
    }
    return TFailureAdvice::MendOrReport;
}

// What the system knew of the message's end when the attempt failed.
struct EndCase {
    const char* name;
    bool sent;
    std::optional<int64_t> unacknowledged;
    int systemError;
};
const EndCase kEnds[] = {
    {"not sent", false, std::nullopt, 0},
    {"sent, all taken", true, 0, 0},
    {"sent, not known", true, std::nullopt, 0},
    {"sent, 388 bytes unacknowledged", true, 388, 0},
    {"sent, reset by the server", true, 0, 10054},
};

std::string Described(const TIdSMTPFailure& f, const EndCase& end) {
    return "kind " + std::to_string(f.Kind) + " step " + std::to_string(f.Step) + " reply " +
           std::to_string(f.ReplyCode) + ", " + end.name;
}

}  // namespace

TEST(SendPolicyTest, TheBoxAdvisesWhatTheMailingDoesForEveryKindAtEveryStep) {
    for (int kind = fkHostNotFound; kind <= fkOther; ++kind) {
        const bool reply = kind == fkReply || kind == fkTLSRefused;
        const std::vector<int> codes = reply ? std::vector<int>{221, 354, 421, 451, 454, 535, 550, 554}
                                             : std::vector<int>{0};
        for (int step = ssNone; step <= ssDataEnd; ++step)
            for (const int code : codes)
                for (const EndCase& end : kEnds) {
                    // The "." goes out only once the message was written.
                    if (end.sent && step < ssMessage) continue;
                    TIdSMTPFailure failure;
                    failure.Kind = static_cast<TIdSMTPFailureKind>(kind);
                    failure.Step = static_cast<TIdSMTPStep>(step);
                    failure.ReplyCode = code;
                    failure.EndOfDataSent = end.sent;
                    failure.Unacknowledged = end.unacknowledged;
                    failure.SystemError = end.systemError;
                    EXPECT_EQ(AdviceOf(SendFailureKind(failure)), AdviceFor(FateOf(failure)))
                        << Described(failure, end) << ": "
                        << DescribeSendError(failure, {"smtp.example.com", 587, "jan", "anna@example.com"},
                                             EIdException("x"));
                }
    }
}

TEST(SendPolicyTest, AfterTheFinalDotTheSystemsEvidenceDecides) {
    const struct {
        TIdSMTPFailureKind kind;
        EndCase end;
        TEntryFate fate;
        TFailureKind box;
    } cases[] = {
        {fkConnectionLost, kEnds[1], TEntryFate::Uncertain, TFailureKind::ConnectionDroppedAfterMessage},
        {fkConnectionLost, kEnds[2], TEntryFate::Uncertain, TFailureKind::ConnectionDroppedAfterMessage},
        {fkConnectionLost, kEnds[3], TEntryFate::TryLater, TFailureKind::ConnectionDropped},
        {fkConnectionLost, kEnds[4], TEntryFate::TryLater, TFailureKind::ConnectionDropped},
        {fkNoAnswer, kEnds[1], TEntryFate::Uncertain, TFailureKind::NoAnswerDataEnd},
        {fkNoAnswer, kEnds[3], TEntryFate::StopsTheSend, TFailureKind::DataNotTaken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + ", " + c.end.name);
        TIdSMTPFailure failure;
        failure.Kind = c.kind;
        failure.Step = ssDataEnd;
        failure.EndOfDataSent = c.end.sent;
        failure.Unacknowledged = c.end.unacknowledged;
        failure.SystemError = c.end.systemError;
        EXPECT_EQ(FateOf(failure), c.fate);
        EXPECT_EQ(SendFailureKind(failure), c.box);
    }
}

// Failures that once were read two ways: the box said the connection dropped
// and to try later while the mailing stopped. A connection lost after it
// was made, however the system names it, is tried again later.
TEST(SendPolicyTest, AConnectionLostUnderTheDialogueIsTriedAgainLaterWhateverEndedIt) {
    const struct {
        const char* name;
        TIdSMTPStep step;
        std::function<void()> raise;
    } cases[] = {
        {"reset at RCPT", ssRcpt,
         [] { throw EIdSocketError(10054, Format(RSStackError, 10054, RSStackECONNRESET)); }},
        {"system's time-out at RCPT", ssRcpt,
         [] { throw EIdSocketError(10060, Format(RSStackError, 10060, RSStackETIMEDOUT)); }},
        {"host unreachable at DATA", ssData,
         [] { throw EIdSocketError(10065, Format(RSStackError, 10065, RSStackEHOSTUNREACH)); }},
        {"TLS record failure at MAIL", ssMail,
         [] { throw EIdTLSError(Format(RSTLSReceiveFailed, "decryption failed.")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
        } catch (const std::exception& error) {
            const TIdSMTPFailure failure = ReadSMTPFailure(error, c.step);
            EXPECT_EQ(failure.Kind, fkConnectionLost);
            EXPECT_EQ(FateOf(failure), TEntryFate::TryLater);
            EXPECT_EQ(SendFailureKind(failure), TFailureKind::ConnectionDropped);
            EXPECT_FALSE(ConcernsTheServer(failure)) << "the transaction had begun";
        }
    }
}
