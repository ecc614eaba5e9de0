// Matching delivery reports to journal entries: real reports of two mail
// servers (tests/data/reports) read against journal rows that name their
// Message-IDs or whose envelope id is put into the report, and the reports
// that must match nothing.
#include "app/mailing/BounceMatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/mailing/EnvelopeId.h"
#include "platform/TStream.h"

using namespace platform;

namespace {

// Every row that Row builds carries this fingerprint, so an envelope id made from it can lead back
// to these rows. It is lower case because ParseEnvelopeId refuses capital letters; a run of 64 'b'
// below stands for a mailing that no row belongs to.
const std::string kFingerprint(64, 'a');

// The file is read in binary so that the line ends reach the parser as they are stored. A file
// that cannot be opened gives an empty string and no error here; it shows later as a failed
// replacement or a report that matches nothing.
std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(KURENDO_TEST_DATA) + "/reports/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Changes the first occurrence and leaves later ones alone. A text that lacks the searched part
// fails the test, though the test goes on with the text unchanged: otherwise a reworded fixture
// could let a case pass without its change ever being made.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TIdDeliveryReport Report(const std::string& text) {
    TStringStream stream(text);
    return ReadDeliveryReport(stream);
}

// The row is filled by position, and the reply stands before the fingerprint while the Message-ID
// comes last, so the order differs from that of the parameters. File and time are the same for all
// rows, which makes them rows of one journal.
TSendJournal::TRow Row(int line, const std::string& entry, const std::string& outcome,
                       const std::string& messageId = {}, const std::string& reply = {}) {
    return {"wysylki/2026-12-18_05-00-00.tsv", "2026-12-18 05:00:00", line, entry, outcome, reply, kFingerprint,
            messageId};
}

// Every report's recipient is on a line of its own, sent with the Message-ID the fixture returns.
TSentEntries Sent(std::vector<TSendJournal::TRow> extra = {}) {
    std::vector<TSendJournal::TRow> rows = {
        Row(1, "nieznany@kurendo.test", "w toku", "<postfix-nieznany.dsn@kurendo.test>"),
        Row(1, "nieznany@kurendo.test", "wysłano", "<postfix-nieznany.dsn@kurendo.test>"),
        Row(2, "Pełny <PELNY@kurendo.test>", "wysłano", "<postfix-pelny.dsn@kurendo.test>"),
        Row(3, "opozniony@kurendo.test", "wysłano", "<postfix-opozniony.dsn@kurendo.test>"),
        Row(4, "ktos@example.com, nieznany@odbiorca.test", "wysłano", "<exim-nieznany.dsn@kurendo.test>"),
        Row(5, "pelny@odbiorca.test", "niepewne", "<exim-pelny.plain@kurendo.test>"),
        Row(6, "nieznany@kurendo.test", "wysłano", "<postfix-nieznany.plain@kurendo.test>"),
        Row(7, "opozniony@odbiorca.test", "wysłano", "<exim-opozniony.dsn@kurendo.test>"),
    };
    // Extra rows go last, as rows added to a journal later would, so a recorded bounce follows the
    // sent row that it belongs to.
    rows.insert(rows.end(), extra.begin(), extra.end());
    return TSentEntries::FromRows(rows);
}

}  // namespace

TEST(BounceMatch, RealReportsMatchTheirEntryByTheReturnedMessageId) {
    struct Case {
        const char* file;
        int line;
        const char* address;
        bool permanent;
        const char* status;
        const char* reason;
    };
    const Case cases[] = {
        {"postfix-nieznany-dsn.eml", 1, "nieznany@kurendo.test", true, "5.1.1", "nie ma takiego adresu"},
        {"postfix-pelny-dsn.eml", 2, "PELNY@kurendo.test", true, "5.2.2", "skrzynka odbiorcy pełna"},
        {"postfix-opozniony-dsn.eml", 3, "opozniony@kurendo.test", false, "4.2.2", "skrzynka odbiorcy pełna"},
        {"exim-nieznany-dsn.eml", 4, "nieznany@odbiorca.test", true, "5.1.1", "nie ma takiego adresu"},
        {"exim-pelny-plain.eml", 5, "pelny@odbiorca.test", true, "5.2.2", "skrzynka odbiorcy pełna"},
        {"postfix-nieznany-plain.eml", 6, "nieznany@kurendo.test", true, "5.1.1", "nie ma takiego adresu"},
        // Exim's delay warning gives only the class, and no diagnostic.
        {"exim-opozniony-dsn.eml", 7, "opozniony@odbiorca.test", false, "4.0.0", "serwer prosi o ponowienie później"},
    };
    const TSentEntries sent = Sent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<TBounceMatch> matches = MatchReport(Report(Fixture(c.file)), sent);
        // An ASSERT and not an EXPECT, because the checks after it read matches[0], which must
        // exist.
        ASSERT_EQ(matches.size(), 1u);
        EXPECT_EQ(matches[0].Entry->Line, c.line);
        EXPECT_EQ(matches[0].Address, c.address);
        EXPECT_EQ(matches[0].Permanent, c.permanent);
        EXPECT_EQ(matches[0].Status, c.status);
        EXPECT_EQ(matches[0].Reason, c.reason);
    }
}

TEST(BounceMatch, TheEnvelopeIdNamesTheEntryWhateverMessageIdCameBack) {
    std::string text = Replaced(Fixture("postfix-nieznany-dsn.eml"), "Original-Envelope-Id: kurendo-nieznany-dsn",
                                "Original-Envelope-Id: " + EnvelopeId(kFingerprint, 9));
    text = Replaced(text, "Message-ID: <postfix-nieznany.dsn@kurendo.test>", "Message-ID: <other@kurendo.test>");
    const TSentEntries sent = Sent({Row(9, "Jan <nieznany@kurendo.test>", "wysłano", "<jan.9@kurendo.test>")});
    const std::vector<TBounceMatch> matches = MatchReport(Report(text), sent);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].Entry->Line, 9);

    // An envelope id of a mailing not in the journals read falls back to the Message-ID.
    const std::string unknown = Replaced(Fixture("postfix-nieznany-dsn.eml"), "kurendo-nieznany-dsn",
                                         EnvelopeId(std::string(64, 'b'), 9));
    const std::vector<TBounceMatch> fallback = MatchReport(Report(unknown), sent);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].Entry->Line, 1);
}

TEST(BounceMatch, ReportsAboutNobodyOfOursMatchNothing) {
    const std::string ourId = "<postfix-nieznany.dsn@kurendo.test>";
    // Each case takes away one thing that a match needs. The recipient is changed in both of its
    // fields, as either one left alone would still name the entry's address. The automatic reply
    // has our Message-ID, the address and a 550 5.1.1, so its text would pass for a bounce and
    // only its headers tell it apart. The last two have the sender and subject of a bounce but
    // just one half of the pair of Message-ID and address.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"another message's report",
         Replaced(Fixture("postfix-nieznany-dsn.eml"), "Message-ID: " + ourId, "Message-ID: <x@elsewhere.test>")},
        {"a recipient that is not the entry's",
         Replaced(Replaced(Fixture("postfix-nieznany-dsn.eml"), "Final-Recipient: rfc822; nieznany@kurendo.test",
                           "Final-Recipient: rfc822; inny@kurendo.test"),
                  "Original-Recipient: rfc822;nieznany@kurendo.test", "Original-Recipient: rfc822;inny@kurendo.test")},
        {"an automatic reply quoting our message",
         "From: nieznany@kurendo.test\r\nTo: nadawca@kurendo.test\r\nSubject: Out of office\r\n"
         "Auto-Submitted: auto-replied\r\n\r\nIn-Reply-To " + ourId + " nieznany@kurendo.test 550 5.1.1\r\n"},
        {"prose with our Message-ID but not the address",
         "From: MAILER-DAEMON@old.test\r\nSubject: failure notice\r\n\r\nSorry. " + ourId + " 550 5.1.1\r\n"},
        {"prose naming the address without our Message-ID",
         "From: MAILER-DAEMON@old.test\r\nSubject: failure notice\r\n\r\n<nieznany@kurendo.test>: 550 5.1.1\r\n"},
    };
    const TSentEntries sent = Sent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(MatchReport(Report(c.text), sent).empty());
    }
}

TEST(BounceMatch, AnOlderServersProseCountsWithOurMessageIdAndTheAddress) {
    const TSentEntries sent = Sent();
    // The header has no report content type and the body no recipient fields, so the result has to
    // come from the sender, the subject and the prose.
    const std::string header = "From: MAILER-DAEMON@old.test\r\nSubject: failure notice\r\n\r\n";
    const std::vector<TBounceMatch> failed = MatchReport(
        Report(header + "Hi. I'm afraid I wasn't able to deliver your message <postfix-nieznany.dsn@kurendo.test>\r\n"
                        "to <Nieznany@Kurendo.test>:\r\n550 5.1.1 no mailbox here by that name\r\n"),
        sent);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Entry->Line, 1);
    EXPECT_TRUE(failed[0].Permanent);
    EXPECT_EQ(failed[0].Reason, "nie ma takiego adresu");

    // There is no three-digit reply in this text, so the bare 4.4.1 has to be enough to read it as
    // a delay and not as a failure.
    const std::vector<TBounceMatch> late = MatchReport(
        Report(header + "Still trying: <postfix-opozniony.dsn@kurendo.test> to opozniony@kurendo.test, 4.4.1\r\n"),
        sent);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_FALSE(late[0].Permanent);
}

TEST(BounceMatch, ABounceAlreadyInTheJournalIsNotGivenAgain) {
    // The reply column of a bounce row begins with the address, since an entry may hold several
    // recipients; the reason, the status and the server's words follow it.
    const std::string reply =
        TSentEntries::RowReason("nieznany@kurendo.test", "nie ma takiego adresu", "5.1.1", "smtp; 550 5.1.1");
    EXPECT_EQ(reply, "nieznany@kurendo.test: nie ma takiego adresu (5.1.1 smtp; 550 5.1.1)");
    // This row has no Message-ID, so it is tied to the sent row by what the two share, such as the
    // fingerprint and the line.
    const TSentEntries recorded = Sent({Row(1, "nieznany@kurendo.test", "zwrócono", {}, reply)});
    EXPECT_TRUE(MatchReport(Report(Fixture("postfix-nieznany-dsn.eml")), recorded).empty());
    // A delay recorded earlier does not hide the failure that follows it.
    const TSentEntries delayed = Sent({Row(1, "nieznany@kurendo.test", "opóźniono", {}, reply)});
    // The row differs from the one above in its outcome alone and even has the same reply text, so
    // it is the outcome that decides whether a report counts as already recorded.
    EXPECT_EQ(MatchReport(Report(Fixture("postfix-nieznany-dsn.eml")), delayed).size(), 1u);
}

TEST(EnvelopeId, NamesTheFingerprintAndTheLine) {
    // Writing and reading are checked against each other: a change of the format on one side only
    // would leave later reports unable to name their entry.
    const std::optional<TEnvelopeRef> ref = ParseEnvelopeId(EnvelopeId(kFingerprint, 1234));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Fingerprint, kFingerprint);
    EXPECT_EQ(ref->Line, 1234);
    // The SMTP extension for delivery reports allows an envelope id of at most 100 characters. The
    // fingerprint takes 64 of them, and a six-digit line number must still fit.
    EXPECT_LE(EnvelopeId(kFingerprint, 999999).size(), 100u);
    // In turn: no dot, as in the fixtures' own id, nothing at all, no fingerprint, no line, line
    // zero, a negative line, capital letters, and a letter after the number. Reports can return
    // ids that other programs made, so a near miss must give no reference instead of a wrong line.
    for (const char* other : {"kurendo-nieznany-dsn", "", ".5", "abc.", "abc.0", "abc.-1", "ABC.1", "abc.1x"})
        EXPECT_FALSE(ParseEnvelopeId(other)) << other;
}
