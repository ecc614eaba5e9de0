// The bounce scan against a real Dovecot on loopback: a journal of a
// mailing whose messages went out with the Message-IDs that real reports
// return, a mailbox of those reports among ordinary mail and an automatic
// reply; the scan journals each bounce once and keeps the dead addresses
// out of the next mailing.
#include "app/mailing/BounceScan.h"

#include <gtest/gtest.h>

#include <ctime>

#include "app/mailing/MailingCheck.h"
#include "app/mailing/SendJournal.h"
#include "tests/app/support/WindowTestSupport.h"
#include "tests/support/DovecotTestServer.h"
#include "tests/support/TestCertificates.h"

using kurendo_test::ReadFile;
using kurendo_test::ScratchFolder;
using testsupport::DovecotTestServer;

namespace {

std::string Fixture(const std::string& name) { return ReadFile(std::string(KURENDO_TEST_DATA) + "/reports/" + name); }

// All four limits are set, so a server that stops answering at any of these stages fails the test
// instead of holding it up.
TIdIMAPTimeouts ShortTimeouts() {
    TIdIMAPTimeouts limits;
    limits.Connect = limits.Greeting = limits.Command = limits.Fetch = 20000;
    return limits;
}

}  // namespace

TEST(BounceScan, ReportsInTheMailboxBecomeJournalRowsAndBouncedAddresses) {
    const testsupport::TestCertificates& certificates = testsupport::TrustedTestCertificates();
    const std::time_t now = std::time(nullptr);
    DovecotTestServer server(certificates.Server(),
                             {{"From: ola@example.com\r\nSubject: Re: Oferta\r\n\r\nDzięki!\r\n", now},
                              {Fixture("postfix-nieznany-dsn.eml"), now},
                              {"From: pelny@kurendo.test\r\nSubject: Out of Office: Oferta\r\nAuto-Submitted: "
                               "auto-replied\r\n\r\n<postfix-pelny.dsn@kurendo.test>\r\n", now},
                              {Fixture("postfix-pelny-dsn.eml"), now},
                              {Fixture("postfix-opozniony-dsn.eml"), now}});
    ScratchFolder home;
    const std::string fingerprint(64, 'c');
    std::string journalPath;
    {
        // The inner block ends the life of the journal object before the first scan, which reads
        // the same file and adds rows to it. The path is copied out because it is needed after
        // that.
        TSendJournal journal(home.Path(), fingerprint);
        journalPath = journal.Path();
        journal.Record(1, "ola@example.com", TSendOutcome::Sent, "250 ok", "<ola@kurendo.test>");
        journal.Record(2, "nieznany@kurendo.test", TSendOutcome::Sent, "250 ok", "<postfix-nieznany.dsn@kurendo.test>");
        journal.Record(3, "Pełny <pelny@kurendo.test>", TSendOutcome::Sent, "250 ok", "<postfix-pelny.dsn@kurendo.test>");
        journal.Record(4, "opozniony@kurendo.test", TSendOutcome::Sent, "250 ok", "<postfix-opozniony.dsn@kurendo.test>");
    }
    TAccount account;
    account.User = "tester";
    account.Password = "secret";

    // Each call starts with a new client and a new scan object, so what the second scan knows
    // about the first can only come from the files in the home folder.
    auto scan = [&] {
        TIdIMAP imap;
        imap.SetTimeouts(ShortTimeouts());
        TBounceScan bounces(home.Path(), imap);
        std::vector<std::string> progress;
        bounces.OnProgress = [&](size_t done, size_t total) { progress.push_back(BounceProgressText(done, total)); };
        const TBounceSummary summary = bounces.Run(account, "localhost:" + std::to_string(server.TlsPort()), 14);
        // Progress counts all five messages in the mailbox, not just the three that turn out to be
        // reports.
        EXPECT_EQ(progress.back(), "Sprawdzanie skrzynki: 5 z 5");
        return summary;
    };
    const TBounceSummary first = scan();
    ASSERT_EQ(first.Mailings.size(), 1u);
    EXPECT_EQ(first.Mailings[0].Bounced, 2);
    EXPECT_EQ(first.Mailings[0].Delayed, 1);
    // Two and not three: the delayed address has a journal row but stays off the bounce list, as
    // its message may still arrive.
    EXPECT_EQ(first.AddedToBounceList, 2);
    EXPECT_EQ(first.ReportsRead, 3u);  // the three reports, not the ordinary mail nor the auto-reply

    // The text is kept for the second scan too, which must leave the file exactly like this.
    const std::string journal = ReadFile(journalPath);
    // The number between the tabs is the line in the recipient list, so the row belongs to the
    // entry that was sent and not to the message in the mailbox.
    EXPECT_NE(journal.find("\t2\tnieznany@kurendo.test\tzwrócono\tnieznany@kurendo.test: nie ma takiego adresu (5.1.1"),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("\t3\tPełny <pelny@kurendo.test>\tzwrócono\tpelny@kurendo.test: skrzynka odbiorcy pełna"),
              std::string::npos);
    EXPECT_NE(journal.find("\t4\topozniony@kurendo.test\topóźniono\t"), std::string::npos);
    const std::string bounced = ReadFile(home / "zwroty.txt");
    EXPECT_NE(bounced.find("nieznany@kurendo.test\t"), std::string::npos);
    EXPECT_NE(bounced.find("pelny@kurendo.test\t"), std::string::npos);
    // Searching for the bare name, without a domain or tab, also finds the address if it was
    // written in some other form.
    EXPECT_EQ(bounced.find("opozniony"), std::string::npos);
    // The two counts need different Polish word forms, "2 wiadomości" but "1 wiadomość".
    EXPECT_NE(BounceSummaryText(first).find("zwrócono 2 wiadomości, opóźniono 1 wiadomość"), std::string::npos)
        << BounceSummaryText(first);

    // A second scan finds the same reports and records nothing twice.
    const TBounceSummary again = scan();
    EXPECT_TRUE(again.Mailings.empty());
    EXPECT_EQ(ReadFile(journalPath), journal);

    // The next mailing of the list leaves the bounced entries out.
    const TRecipientCheck check =
        CheckListMailing({"ola@example.com", "nieznany@kurendo.test", "Pełny <pelny@kurendo.test>"}, {},
                         TBounceList::Read(home.Path()));
    ASSERT_EQ(check.Usable.size(), 1u);
    EXPECT_EQ(check.Usable[0].Line, 1);
}

TEST(BounceScan, TheIncomingServerLine) {
    // Spaces around the name are dropped, and a line without a port gets 993, where TLS starts at
    // once.
    EXPECT_EQ(ParseIncomingServerLine(" imap.example.com ").Port, 993);
    EXPECT_TRUE(ParseIncomingServerLine("imap.example.com").ImplicitTLS);
    // Port 143 switches implicit TLS off, so the port decides how the connection begins.
    EXPECT_FALSE(ParseIncomingServerLine("imap.example.com:143").ImplicitTLS);
    // Brackets separate an IPv6 address from its port. Without them, as in the next line, the
    // colons belong to the address: the final 7 is not read as a port and 993 applies.
    EXPECT_EQ(ParseIncomingServerLine("[2001:db8::7]:1993").Port, 1993);
    EXPECT_EQ(ParseIncomingServerLine("2001:db8::7").Port, 993);
    EXPECT_THROW(ParseIncomingServerLine(""), EServerLineError);
}
