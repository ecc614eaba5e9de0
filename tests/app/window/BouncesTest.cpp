// "Zwroty": the sender's mailbox read for the delivery reports of the
// mailings sent. End to end: a mailing to a real SMTP server, reports of two
// of its addresses in a real Dovecot's mailbox, the scan through the window,
// and the next mailing of the same list; against the scripted server, the
// stop and a refused login.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "app/mailing/SendJournal.h"
#include "tests/app/support/SendTestSupport.h"
#include "tests/support/DovecotTestServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"

using namespace platform;
using namespace kurendo_test;
using testsupport::DovecotTestServer;
using testsupport::ScriptedServer;
using testsupport::ServerScript;
using testsupport::SmtpTestServer;
using Texts = std::vector<std::string>;

namespace {

std::string Report(const std::string& name) { return ReadFile(std::string(KURENDO_TEST_DATA) + "/reports/" + name); }

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The journal's rows as "line entry outcome", the w toku marks left out.
Texts JournalRows(const std::string& path) {
    Texts rows;
    for (const TSendJournal::TRow& row : TSendJournal::RowsSince(std::filesystem::path(path).parent_path().parent_path(),
                                                                 "2000-01-01")) {
        if (row.JournalPath == path && row.Outcome != "w toku")
            rows.push_back(std::to_string(row.Line) + " " + row.Entry + " " + row.Outcome);
    }
    return rows;
}

std::string MessageIdOf(const std::string& journal, int line) {
    for (const TSendJournal::TRow& row :
         TSendJournal::RowsSince(std::filesystem::path(journal).parent_path().parent_path(), "2000-01-01"))
        if (row.JournalPath == journal && row.Line == line && !row.MessageId.empty()) return row.MessageId;
    ADD_FAILURE() << "no Message-ID journaled for line " << line;
    return {};
}

const std::string kGreeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready";

std::string Literal(const std::string& bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes; }

class BouncesTest : public SendTest {
protected:
    // The test authority is trusted before any connection is made.
    void SetUp() override {
        SendTest::SetUp();
        testsupport::TrustedTestCertificates();
    }

    // The send tests' account, its server this SMTP server, with the
    // incoming server's lines when a port is given (no limit: lines 11–12 empty).
    static std::string Account(int smtpPort, int incomingPort = 0) {
        std::string account = AccountWithServer(LocalServer(smtpPort));
        if (incomingPort) account += "\r\n\r\nSerwer poczty przychodzącej\r\n" + LocalServer(incomingPort) + "\r\n";
        return account;
    }

    // Loads the list through its command, types the message and waits for "Wyślij".
    void Prepare(TForm1* form, const std::string& list, const std::string& subject) {
        WriteFile(elsewhere_ / "lista.txt", list);
        dialogs_.Choose(elsewhere_ / "lista.txt");
        form->SpeedButton4->Click();
        form->temat->SetText(subject);
        form->tresc->SetText("Dzień dobry");
        ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));
    }

    // A journal of a mailing sent today, for the scan to look for.
    void JournalOfToday() {
        TSendJournal journal(homePath_, std::string(64, 'a'));
        journal.Record(1, "ola@example.com", TSendOutcome::Sent, "250 OK", "<1@kurendo.test>");
    }
};

}  // namespace

TEST_F(BouncesTest, TwoBouncedAddressesAreJournaledListedAndLeftOutOfTheNextMailing) {
    SmtpTestServer smtp;
    TForm1* form = Start(Account(smtp.Port()));
    const std::string list = "ola@example.com\r\nnieznany@kurendo.test\r\nPełny <pelny@kurendo.test>\r\n";
    Prepare(form, list, "Oferta");
    form->SpeedButton3->Click();
    ASSERT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    smtp.WaitForMessage(2);
    const std::string journal = form->JournalPath;

    // The mail systems return the messages of lines 2 and 3; an ordinary
    // reply arrives too.
    const std::time_t now = std::time(nullptr);
    DovecotTestServer mailbox(
        testsupport::TrustedTestCertificates().Server(),
        {{"From: ola@example.com\r\nSubject: Re: Oferta\r\n\r\nDziękuję!\r\n", now},
         {Replaced(Report("postfix-nieznany-dsn.eml"), "<postfix-nieznany.dsn@kurendo.test>", MessageIdOf(journal, 2)), now},
         {Replaced(Report("postfix-pelny-dsn.eml"), "<postfix-pelny.dsn@kurendo.test>", MessageIdOf(journal, 3)), now}});
    // The incoming server's lines are added while the program runs.
    WriteFile(home_ / "konto.txt", Account(smtp.Port(), mailbox.TlsPort()));

    dialogs_.ClearRecords();
    ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton11->Enabled(); })) << "Zwroty waits while a send runs";
    form->SpeedButton11->Click();
    ASSERT_EQ(BoxTexts().size(), 1u);
    const std::string box = BoxTexts()[0];
    EXPECT_TRUE(Holds(box, "zwrócono 2 wiadomości.\n  nieznany@kurendo.test — nie ma takiego adresu")) << box;
    EXPECT_TRUE(Holds(box, "pelny@kurendo.test — skrzynka odbiorcy pełna")) << box;
    EXPECT_TRUE(Holds(box, homePath_ + "/zwroty.txt — następne wysyłki je pominą")) << box;
    EXPECT_EQ(StatusLabel()->Caption(), "Sprawdzanie skrzynki: 3 z 3");
    EXPECT_EQ(form->SpeedButton11->Caption(), "Zwroty");
    EXPECT_EQ(JournalRows(journal),
              (Texts{"1 ola@example.com wysłano", "2 nieznany@kurendo.test wysłano", "3 Pełny <pelny@kurendo.test> wysłano",
                     "2 nieznany@kurendo.test zwrócono", "3 Pełny <pelny@kurendo.test> zwrócono"}));
    const std::string bounced = ReadFile(home_ / "zwroty.txt");
    EXPECT_EQ(std::count(bounced.begin(), bounced.end(), '\n'), 2) << bounced;
    EXPECT_EQ(bounced.rfind("nieznany@kurendo.test\t", 0), 0u) << bounced;
    EXPECT_TRUE(Holds(bounced, "\npelny@kurendo.test\t")) << bounced;

    // The next mailing of the same list goes to the one address left.
    dialogs_.ClearRecords();
    form->temat->SetText("Oferta na styczeń");
    dialogs_.AnswerYes();
    ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); })) << "Wyślij waits while the scan runs";
    form->SpeedButton3->Click();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_TRUE(Holds(BoxTexts()[0], "Wiersz 2: „nieznany@kurendo.test” — adres zwrócony")) << BoxTexts()[0];
    EXPECT_TRUE(Holds(BoxTexts()[0], "Wiersz 3: „Pełny <pelny@kurendo.test>” — adres zwrócony 2026-")) << BoxTexts()[0];
    EXPECT_EQ(BoxTexts()[1], "Poczta wysłana.");
    smtp.WaitForMessage(3);
    EXPECT_EQ(smtp.MessageCount(), 4);
    EXPECT_TRUE(Holds(ReadFile(smtp.EnvelopePath(3)), "ola@example.com"));
}

TEST_F(BouncesTest, WithoutTheIncomingServerTheBoxSaysWhatToAddAndARefusedLoginIsExplained) {
    ScriptedServer imap(ServerScript()
                            .StartTls(testsupport::TrustedTestCertificates().Server().certificate, testsupport::TrustedTestCertificates().Server().key)
                            .Line(kGreeting)
                            .Reply("A1 NO [AUTHENTICATIONFAILED] Authentication failed."));
    TForm1* form = Start(Account(SendPort()));
    JournalOfToday();

    form->SpeedButton11->Click();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind("Aby sprawdzić zwroty, Kurendo musi czytać skrzynkę nadawcy.", 0), 0u);

    WriteFile(home_ / "konto.txt", Account(SendPort(), imap.Port()));
    form->SpeedButton11->Click();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], "Serwer poczty przychodzącej 127.0.0.1:" + std::to_string(imap.Port()) +
                                 " nie przyjął użytkownika albo hasła z pliku konto.txt. Zwroty są czytane z tym samym "
                                 "kontem co wysyłka: sprawdź użytkownika i hasło (wiersze 6 i 8).\r\n\r\nSzczegóły: "
                                 "The server refused AUTHENTICATE: NO [AUTHENTICATIONFAILED] Authentication failed.");
    EXPECT_FALSE(form->Scanning());
    EXPECT_TRUE(PumpUntil([&] { return form->SpeedButton11->Enabled(); }));
}

TEST_F(BouncesTest, ASecondClickStopsTheScanWhileTheServerIsSilent) {
    // The server gives the first of three headers and then says nothing.
    const std::string header = "From: ola@example.com\r\nSubject: Re: Oferta\r\n\r\n";
    ScriptedServer imap(ServerScript()
                            .StartTls(testsupport::TrustedTestCertificates().Server().certificate, testsupport::TrustedTestCertificates().Server().key)
                            .Line(kGreeting)
                            .Reply("A1 OK logged in")
                            .Reply("* 3 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\nA2 OK [READ-ONLY] EXAMINE done")
                            .Reply("* SEARCH 1 2 3\r\nA3 OK done")
                            .Reply("* 1 FETCH (UID 1 BODY[HEADER] " + Literal(header) + ")")
                            .Silence());
    TForm1* form = Start(Account(SendPort(), imap.Port()));
    // A scan that missed the stop ends at these limits, with another box.
    form->ScanTimeouts.Greeting = form->ScanTimeouts.Command = form->ScanTimeouts.Fetch = 10000;
    JournalOfToday();

    // Once the server has fallen silent, the user clicks "Zwroty" ("Przerwij" now) with the mouse.
    constexpr size_t kSilence = 6;
    {
        LaterCommand user([&] { return imap.WaitForStep(0, kSilence); }, MouseClickCommand(form, form->SpeedButton11));
        form->SpeedButton11->Click();
    }
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Sprawdzanie skrzynki przerwano.\n\nW skrzynce nie ma nowych zwrotów wysłanych "
                             "wiadomości (przejrzano 1 wiadomość).");
    EXPECT_EQ(StatusLabel()->Caption(), "Sprawdzanie skrzynki: 1 z 3");
    EXPECT_EQ(form->SpeedButton11->Caption(), "Zwroty");
    EXPECT_TRUE(Holds(imap.Transcript(), "A4 UID FETCH 1:3 (UID BODY.PEEK[HEADER])\r\n")) << imap.Transcript();
}
