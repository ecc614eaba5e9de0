// The IMAP client and the report reader against a real Dovecot on loopback,
// with TLS from the test authority and a mailbox of real delivery reports,
// an automatic reply and ordinary mail: the scan a mailing's bounces need,
// from the connect to the reports read, leaves the mailbox as it was.
#include "imap/IdIMAP.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "message/IdDeliveryReport.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/DovecotTestServer.h"

using namespace platform;
using namespace std::chrono;
using testsupport::DovecotTestServer;

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(KURENDO_TEST_DATA) + "/reports/" + name, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read the fixture " + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// 2026-12-10 and 2026-12-17, noon UTC.
constexpr std::time_t kOld = 1796904000;
constexpr std::time_t kRecent = 1797508800;

std::vector<DovecotTestServer::Message> Inbox() {
    return {
        {"From: jan@example.com\r\nSubject: old news\r\nMessage-ID: <old@example.com>\r\n\r\nhello\r\n", kOld},
        {Fixture("postfix-nieznany-dsn.eml"), kRecent},
        {"From: ola@example.com\r\nSubject: Re: Oferta\r\nMessage-ID: <r@example.com>\r\n\r\nThanks!\r\n", kRecent},
        {"From: jan@example.com\r\nSubject: Out of Office: Oferta\r\nAuto-Submitted: auto-replied\r\n"
         "Content-Type: text/plain\r\n\r\nAway.\r\n", kRecent},
        {Fixture("exim-pelny-dsn.eml"), kRecent},
        {Fixture("postfix-opozniony-plain.eml"), kRecent},
    };
}

class IMAPDovecotTest : public ::testing::Test {
protected:
    void SetUp() override {
        imap.SetHost("localhost");
        imap.SetUsername("tester");
        imap.SetPassword("secret");
        TIdIMAPTimeouts limits;
        limits.Connect = limits.Greeting = limits.Command = limits.Fetch = 20000;
        imap.SetTimeouts(limits);
    }

    DovecotTestServer server{testsupport::TrustedTestCertificates().Server(), Inbox()};
    TIdIMAP imap;
};

// What a scan of the mailbox does: headers of the mail since the day, the
// whole text of the reports only.
TEST_F(IMAPDovecotTest, ScanOverStartTLSFindsTheReports) {
    const std::vector<std::string> before = server.MessageFiles();
    imap.SetPort(server.Port());
    bool askedInClear = false;
    imap.OnLoginInClear = [&](TIdIMAP&) { return askedInClear = true, false; };
    imap.OpenConnection();
    EXPECT_TRUE(imap.TLSActive());
    imap.LogIn();
    EXPECT_FALSE(askedInClear);
    const TIdIMAPMailbox mailbox = imap.Examine();
    EXPECT_TRUE(mailbox.ReadOnly);
    EXPECT_EQ(mailbox.Exists, 6u);
    const std::vector<uint64_t> uids = imap.SearchSince(year{2026} / December / 15);
    ASSERT_EQ(uids.size(), 5u);
    std::vector<uint64_t> reports;
    imap.FetchHeaders(uids, [&](uint64_t uid, const std::string& header) {
        if (header.find("multipart/report") != std::string::npos) reports.push_back(uid);
    });
    ASSERT_EQ(reports.size(), 3u);
    std::vector<std::string> found;
    for (uint64_t uid : reports) {
        TMemoryStream text;
        imap.FetchMessage(uid, text);
        text.Seek(0, soBeginning);
        const TIdDeliveryReport report = ReadDeliveryReport(text);
        ASSERT_EQ(report.Kind, rkDeliveryStatus);
        ASSERT_EQ(report.Recipients.size(), 1u);
        found.push_back(report.Recipients[0].FinalRecipient + " " + report.Recipients[0].DetailedStatus + " " +
                        report.EnvelopeId + " " + report.ReturnedMessageId);
    }
    EXPECT_EQ(found, (std::vector<std::string>{
                         "nieznany@kurendo.test 5.1.1 kurendo-nieznany-dsn <postfix-nieznany.dsn@kurendo.test>",
                         "pelny@odbiorca.test 5.2.2 kurendo-pelny-dsn <exim-pelny.dsn@kurendo.test>",
                         "opozniony@kurendo.test 4.2.2  <postfix-opozniony.plain@kurendo.test>"}));
    imap.Logout();
    EXPECT_FALSE(imap.IsConnected());
    // Nothing was marked read, moved or removed.
    EXPECT_EQ(server.MessageFiles(), before);
}

TEST_F(IMAPDovecotTest, ImplicitTLSAndAWrongPassword) {
    imap.SetPort(server.TlsPort());
    imap.SetImplicitTLS(true);
    imap.SetPassword("wrong");
    imap.OpenConnection();
    EXPECT_TRUE(imap.TLSActive());
    try {
        imap.LogIn();
        FAIL() << "no error";
    } catch (const EIdIMAPLoginRefused& e) {
        EXPECT_NE(e.Message().find("The server refused AUTHENTICATE: NO"), std::string::npos) << e.Message();
    }
    imap.Logout();
}

}  // namespace
