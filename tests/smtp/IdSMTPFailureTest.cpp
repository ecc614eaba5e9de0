// The session's typed failure: what failed, at which step, with which codes,
// and after the final "." what the system knows of it, with PIPELINING
// announced and without; and the enhanced codes read from reply text.
#include "smtp/IdSMTPFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "smtp/IdSMTP.h"
#include "tests/support/ScriptedServer.h"

using testsupport::ScriptedServer;
using testsupport::ServerScript;

namespace {

// A row pairs one scripted server with the failure record the session must hold afterwards. The
// expected values do not depend on pipelining, so one row serves both runs.
struct FailureCase {
    const char* name;
    // The server's part after the EHLO and RSET replies.
    std::function<void(ServerScript&, bool pipelining)> transaction;
    TIdSMTPFailureKind kind;
    TIdSMTPStep step;
    int replyCode;
    // Left as {} it means three zeros, which is what a failure without an enhanced code holds.
    TIdEnhancedCode enhanced;
    bool endSent;
    // Separate from endSent: in the last row the final dot was sent, yet the evidence on the
    // connection shows that it did not arrive.
    bool endMayHaveArrived;
};

// The first row's refusal carries 5.1.1 on its second line only, so the code must be looked for
// past the first line, and the later 554 5.5.1 must not replace it. Without PIPELINING that 554 is
// left to answer QUIT, as DATA is not sent after a refused recipient.
const FailureCase kCases[] = {
    {"recipient refused",
     [](ServerScript& s, bool) { s.Reply("250 ok").Reply("550-first line\r\n550 5.1.1 no such user").Reply("554 5.5.1 no valid recipients"); },
     fkReply, ssRcpt, 550, {5, 1, 1}, false, false},
    {"closed at MAIL", [](ServerScript& s, bool) { s.ReadLine().Close(); }, fkConnectionLost, ssMail, 0, {}, false,
     false},
    {"read everything, then closed", [](ServerScript& s, bool) {
         s.Reply("250 ok").Reply("250 ok").Reply("354 go").ReadUntil("\r\n.\r\n").Close();
     },
     fkConnectionLost, ssDataEnd, 0, {}, true, true},
    {"stopped reading and went away", [](ServerScript& s, bool) {
         s.Reply("250 ok").Reply("250 ok").Reply("354 go").CloseUnread("\r\n.\r\n");
     },
     fkConnectionLost, ssDataEnd, 0, {}, true, false},
};

}  // namespace

TEST(SMTPFailureTest, TheSessionKeepsWhatFailedWhereWithItsCodesAndTheEndsEvidence) {
    for (const bool pipelining : {false, true})
        for (const FailureCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (pipelining ? ", PIPELINING" : ""));
            ServerScript script;
            script.Line("220 ready").Reply(pipelining ? "250-mail.test\r\n250 PIPELINING" : "250 mail.test");
            // Answers RSET, so that the row's own script starts at MAIL FROM.
            script.Reply("250 reset");
            c.transaction(script, pipelining);
            ScriptedServer server(script);
            TIdMessage message;
            message.From().SetAddress("a@b.c");
            message.Recipients().SetAddressesText("d@e.f");
            message.Body().Add("Hi");
            TIdSMTP smtp;
            smtp.SetHeloName("client.test");
            smtp.SetHost("127.0.0.1");
            smtp.SetPort(server.Port());
            smtp.SetReadTimeout(10000);
            smtp.OpenConnection();
            EXPECT_ANY_THROW(smtp.DeliverMessage(message));
            // Read before CloseConnection, which may talk to the server again with QUIT.
            const TIdSMTPFailure& failure = smtp.LastFailure();
            EXPECT_EQ(failure.Kind, c.kind);
            EXPECT_EQ(failure.Step, c.step);
            EXPECT_EQ(failure.ReplyCode, c.replyCode);
            EXPECT_EQ(failure.EnhancedCode.Class, c.enhanced.Class);
            EXPECT_EQ(failure.EnhancedCode.Subject, c.enhanced.Subject);
            EXPECT_EQ(failure.EnhancedCode.Detail, c.enhanced.Detail);
            EXPECT_EQ(failure.EndOfDataSent, c.endSent);
            EXPECT_EQ(failure.EndMayHaveArrived(), c.endMayHaveArrived)
                << "system error " << failure.SystemError << ", unacknowledged "
                << failure.Unacknowledged.value_or(-1);
            try {
                smtp.CloseConnection();
            } catch (const EIdException&) {
                // The connection is gone either way; the failure was the point.
            }
        }
}

TEST(SMTPFailureTest, EnhancedCodesAreReadOnlyWhereTheyStandWhole) {
    const struct {
        const char* text;
        int cls, subject, detail;
    } cases[] = {
        {"5.1.1 User unknown", 5, 1, 1}, {"4.7.0", 4, 7, 0},      {"5.1.1.2 no", 0, 0, 0},
        {"5.1 no", 0, 0, 0},             {"5.1111.1 no", 0, 0, 0}, {"User 5.1.1", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A missing code becomes 0.0.0, so rows that expect none are compared field by field like
        // the others.
        const TIdEnhancedCode code = ReadEnhancedCode(c.text).value_or(TIdEnhancedCode{});
        EXPECT_EQ(code.Class, c.cls) << c.text;
        EXPECT_EQ(code.Subject, c.subject) << c.text;
        EXPECT_EQ(code.Detail, c.detail) << c.text;
    }
}
