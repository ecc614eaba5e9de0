// The report reader over real delivery reports made by two mail servers
// (tests/data/reports, with a note of how each was made), and over the
// messages that look like reports and are none: automatic replies, older
// servers' prose.
#include "message/IdDeliveryReport.h"

#include <gtest/gtest.h>

#include <string>

#include "message/IdStoredMessage.h"

using namespace platform;

namespace {

// KURENDO_TEST_DATA is a macro that must be set when the tests are built. The folder ends in a
// slash because ReadFile appends the file name directly.
const std::string ReportFolder = std::string(KURENDO_TEST_DATA) + "/reports/";

// The stream is closed when this returns, so the report has to carry its own copy of everything
// the tests look at afterwards.
TIdDeliveryReport ReadFile(const std::string& name) {
    TFileStream file(ReportFolder + name, fmOpenRead);
    return ReadDeliveryReport(file);
}

// Feeds a message written in the test through the same reader as the files; the text brings its
// own CR LF line ends.
TIdDeliveryReport ReadText(const std::string& text) {
    TStringStream stream(text);
    return ReadDeliveryReport(stream);
}

// Each situation comes as a pair: the -dsn message was sent with an envelope id and the -plain one
// without, so the plain rows expect an empty EnvelopeId. The Exim plain rows expect an empty
// OriginalRecipient too, while the Postfix ones still have it.
TEST(DeliveryReport, RealReports) {
    struct Case {
        std::string file;
        std::string envelopeId;
        std::string finalRecipient;
        std::string originalRecipient;
        TIdReportAction action;
        // Status is the report's own code. DetailedStatus is the more exact one: where Status
        // gives just the class, it comes from the diagnostic, so 5.0.0 with "smtp; 550 5.1.1"
        // gives 5.1.1. With nothing better to be found it equals Status.
        std::string status;
        std::string detailedStatus;
        // Only the beginning is compared, since the rest is the server's own wording. An empty
        // start matches any diagnostic.
        std::string diagnosticStart;
    };
    const Case cases[] = {
        {"postfix-nieznany-dsn", "kurendo-nieznany-dsn", "nieznany@kurendo.test", "nieznany@kurendo.test", raFailed,
         "5.1.1", "5.1.1", "X-Postfix; unknown user"},
        {"postfix-nieznany-plain", "", "nieznany@kurendo.test", "nieznany@kurendo.test", raFailed, "5.1.1", "5.1.1",
         "X-Postfix; unknown user"},
        {"postfix-pelny-dsn", "kurendo-pelny-dsn", "pelny@kurendo.test", "pelny@kurendo.test", raFailed, "5.2.2",
         "5.2.2", "smtp; 552 5.2.2"},
        {"postfix-pelny-plain", "", "pelny@kurendo.test", "pelny@kurendo.test", raFailed, "5.2.2", "5.2.2",
         "smtp; 552 5.2.2"},
        {"postfix-opozniony-dsn", "kurendo-opozniony-dsn", "opozniony@kurendo.test", "opozniony@kurendo.test",
         raDelayed, "4.2.2", "4.2.2", "smtp; 452 4.2.2"},
        {"postfix-opozniony-plain", "", "opozniony@kurendo.test", "opozniony@kurendo.test", raDelayed, "4.2.2",
         "4.2.2", "smtp; 452 4.2.2"},
        // This server reports only the class; the receiving server's code is in the diagnostic.
        {"exim-nieznany-dsn", "kurendo-nieznany-dsn", "nieznany@odbiorca.test", "nieznany@odbiorca.test", raFailed,
         "5.0.0", "5.1.1", "smtp; 550 5.1.1"},
        {"exim-nieznany-plain", "", "nieznany@odbiorca.test", "", raFailed, "5.0.0", "5.1.1", "smtp; 550 5.1.1"},
        {"exim-pelny-dsn", "kurendo-pelny-dsn", "pelny@odbiorca.test", "pelny@odbiorca.test", raFailed, "5.0.0",
         "5.2.2", "smtp; 552 5.2.2"},
        {"exim-pelny-plain", "", "pelny@odbiorca.test", "", raFailed, "5.0.0", "5.2.2", "smtp; 552 5.2.2"},
        // This warning came without a diagnostic: the class is all there is.
        {"exim-opozniony-dsn", "kurendo-opozniony-dsn", "opozniony@odbiorca.test", "opozniony@odbiorca.test",
         raDelayed, "4.0.0", "4.0.0", ""},
        {"exim-opozniony-plain", "", "opozniony@odbiorca.test", "", raDelayed, "4.0.0", "4.2.2", "smtp; 452 4.2.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TIdDeliveryReport report = ReadFile(c.file + ".eml");
        EXPECT_EQ(report.Kind, rkDeliveryStatus);
        EXPECT_EQ(report.EnvelopeId, c.envelopeId);
        // The returned message's or header's Message-ID names the message we sent.
        const std::string mta = c.file.substr(0, c.file.find('-'));
        std::string sent = c.file.substr(mta.size() + 1);
        sent[sent.rfind('-')] = '.';
        EXPECT_EQ(report.ReturnedMessageId, "<" + mta + "-" + sent + "@kurendo.test>");
        // An ASSERT, because Recipients[0] is read next. If it fails it ends the whole test, so
        // later files are not tried.
        ASSERT_EQ(report.Recipients.size(), 1u);
        const TIdReportRecipient& recipient = report.Recipients[0];
        EXPECT_EQ(recipient.FinalRecipient, c.finalRecipient);
        EXPECT_EQ(recipient.OriginalRecipient, c.originalRecipient);
        EXPECT_EQ(recipient.Action, c.action);
        EXPECT_EQ(recipient.Status, c.status);
        EXPECT_EQ(recipient.DetailedStatus, c.detailedStatus);
        EXPECT_EQ(recipient.DiagnosticCode.substr(0, c.diagnosticStart.size()), c.diagnosticStart);
    }
}

// Hand-made: several recipients, folded fields, xtext, a status part in
// base64, the type parameter in another letter case and quoted.
TEST(DeliveryReport, SeveralRecipientsAndEncodedFields) {
    // The status part can be read only after its base64 is undone, so every expected recipient
    // below also proves the decoding. The std::string around the encoded lines is needed for the +
    // signs: two plain literals cannot be added.
    const TIdDeliveryReport report = ReadText(
        "From: MAILER-DAEMON@mx.example\r\n"
        "Content-Type: Multipart/Report; Report-Type=\"Delivery-Status\"; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nSorry.\r\n"
        "--b\r\nContent-Type: message/delivery-status\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        std::string("UmVwb3J0aW5nLU1UQTogZG5zOyBteC5leGFtcGxlDQpPcmlnaW5hbC1FbnZlbG9wZS1JZDoga3Vy\r\n"
                    "ZW5kbysyMS03DQoNCkZpbmFsLVJlY2lwaWVudDogcmZjODIyOyBhQGV4YW1wbGUuY29tDQpPcmln\r\n"
                    "aW5hbC1SZWNpcGllbnQ6IHJmYzgyMjthKzJCYkBleGFtcGxlLmNvbQ0KQWN0aW9uOiBmYWlsZWQN\r\n"
                    "ClN0YXR1czogNS4xLjEgKG5vIHN1Y2ggdXNlcikNCkRpYWdub3N0aWMtQ29kZTogc210cDsgNTUw\r\n"
                    "IDUuMS4xDQogdXNlciB1bmtub3duDQoNCkZpbmFsLVJlY2lwaWVudDogcmZjODIyOyA8Y0BleGFt\r\n"
                    "cGxlLmNvbT4NCkFjdGlvbjogZGVsaXZlcmVkDQpTdGF0dXM6IDIuMC4wDQo=\r\n") +
        "--b\r\nContent-Type: text/rfc822-headers\r\n\r\nSubject: x\r\nMessage-ID:\r\n <42@kurendo.test>\r\n\r\n"
        "--b--\r\n");
    EXPECT_EQ(report.Kind, rkDeliveryStatus);
    // In xtext a character may be written as a plus sign and two hex digits, and a plus itself has
    // to be, as +2B. The envelope id and the original recipient are expected in decoded form.
    EXPECT_EQ(report.EnvelopeId, "kurendo!-7");
    EXPECT_EQ(report.ReportingMta, "mx.example");
    // The Message-ID field has nothing after its colon; the id stands on the continuation line and
    // must come back without the fold.
    EXPECT_EQ(report.ReturnedMessageId, "<42@kurendo.test>");
    ASSERT_EQ(report.Recipients.size(), 2u);
    EXPECT_EQ(report.Recipients[0].FinalRecipient, "a@example.com");
    EXPECT_EQ(report.Recipients[0].OriginalRecipient, "a+b@example.com");
    EXPECT_EQ(report.Recipients[0].Status, "5.1.1");
    // The diagnostic keeps its type, "smtp;", unlike the addresses and the MTA name, which are
    // expected bare. Its folded text comes back as one line.
    EXPECT_EQ(report.Recipients[0].DiagnosticCode, "smtp; 550 5.1.1 user unknown");
    EXPECT_EQ(report.Recipients[1].FinalRecipient, "c@example.com");
    // One report may mix outcomes: the first recipient has a failure status and this one was
    // delivered, so a caller has to look at each recipient's Action.
    EXPECT_EQ(report.Recipients[1].Action, raDelivered);
}

// Messages that are not delivery status notifications.
TEST(DeliveryReport, AutoRepliesAndPlainText) {
    // This follows each case's header lines, so it starts with two more header fields before the
    // empty line and the body. The out-of-office row thus has two Subject fields, its own first,
    // and that one must still decide the kind.
    const std::string quoting =
        "Subject: Re: Oferta\r\nIn-Reply-To: <7@kurendo.test>\r\n\r\nI am away. You wrote to jan@example.com:\r\n"
        "> Message-ID: <7@kurendo.test>\r\n";
    struct Case {
        const char* label;
        std::string header;
        TIdReportKind kind;
    };
    // The first and last rows have the same Auto-Submitted value and differ in the sender: from a
    // mailer daemon the message must stay rkNone, so that the caller goes on to search its text.
    // "Auto-Submitted: no" states that the message is not automatic, so it gives rkNone as well.
    const Case cases[] = {
        {"Auto-Submitted from a person", "From: jan@example.com\r\nAuto-Submitted: auto-replied\r\n", rkAutoReply},
        {"X-Autoreply", "From: jan@example.com\r\nX-Autoreply: yes\r\n", rkAutoReply},
        {"Precedence", "From: jan@example.com\r\nPrecedence: auto_reply\r\n", rkAutoReply},
        {"out-of-office subject", "From: jan@example.com\r\nSubject: Out of Office: Oferta\r\n", rkAutoReply},
        {"Auto-Submitted: no", "From: jan@example.com\r\nAuto-Submitted: no\r\n", rkNone},
        {"an older server's report", "From: MAILER-DAEMON@mx.example\r\nAuto-Submitted: auto-replied\r\n", rkNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TIdDeliveryReport report = ReadText(c.header + quoting);
        EXPECT_EQ(report.Kind, c.kind);
        EXPECT_TRUE(report.Recipients.empty());
        // The prose holds both; a caller tests it only when the kind is rkNone.
        EXPECT_TRUE(report.Mentions("<7@kurendo.test>", "JAN@example.com"));
        // Mentions needs both the id and the address. Each of these two calls has one right and
        // one wrong, so a match on either alone would fail here. The call above also shows that
        // the address is compared in any letter case.
        EXPECT_FALSE(report.Mentions("<8@kurendo.test>", "jan@example.com"));
        EXPECT_FALSE(report.Mentions("<7@kurendo.test>", "ola@example.com"));
    }
}

TEST(DeliveryReport, StatusCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"5.1.1", "5.1.1"}, {"4.2.2 (mailbox full)", "4.2.2"}, {" 2.0.0", "2.0.0"}, {"5.1", ""},
        {"550", ""}, {"6.1.1", ""}, {"5.x.1", ""}, {"", ""}, {"5..12", ""}, {"5.11.", ""}, {"5.1.1.1", ""},
        {"55.1.1", ""}, {"5.1234.1", ""}, {"4.123.456", "4.123.456"},
    };
    for (const auto& [value, code] : cases) EXPECT_EQ(StatusCodeOf(value), code) << value;
}

// A stored message is read as it is: a line-leading dot stays, a message
// without a last line end or without a body reads whole.
TEST(StoredMessage, ReadAsStored) {
    TIdMessage message;
    // In a mail transfer a line with a single dot ends the message and "..two" would lose its
    // first dot. A stored message has no such rules, so the lines after the dot must be read too.
    TStringStream text("Subject: dots\r\n\r\n.\r\n..two\r\nlast");
    ReadStoredMessage(text, message);
    EXPECT_EQ(message.Subject(), "dots");
    // The body text ends every line with CR LF, so "last" gains one that the stream did not have.
    EXPECT_EQ(message.Body().Text(), ".\r\n..two\r\nlast\r\n");
    TIdMessage headerOnly;
    // No empty line closes this header; the end of the stream has to do it.
    TStringStream header("Subject: only\r\n");
    ReadStoredMessage(header, headerOnly);
    EXPECT_EQ(headerOnly.Subject(), "only");
}

}  // namespace
