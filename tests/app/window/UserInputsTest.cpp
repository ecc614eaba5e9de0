// The send command with inputs as users have them: a list with bad and
// repeated entries (the box before the send), files in the Polish Windows
// code page, a long line in the body, server lines with a port, and the
// error boxes that say what was being done. The account's server line names
// a free port of 127.0.0.1, so these tests need no turn on port 587.
#include <gtest/gtest.h>

#include "platform/Charsets.h"
#include "tests/app/support/SendTestSupport.h"
#include "tests/support/ScriptedServer.h"
#include "tests/transport/StackTestSupport.h"

using namespace platform;
using namespace kurendo_test;
using testsupport::ScriptedServer;
using testsupport::ServerScript;
using testsupport::SmtpTestServer;
using Texts = std::vector<std::string>;
namespace ws2 = platform::ws2;

namespace {

// Per message: the envelope's recipients.
const char* const kRecipients = R"PY(
import json, sys
for path in sys.argv[1:]:
    print(",".join(json.load(open(path))["rcpt_tos"]))
)PY";

// Each test follows one path: an account text with a server line starts the form, SpeedButton4
// loads the list, temat and tresc take the subject and body, and SpeedButton3 sends. Files to
// choose and answers to boxes are given to dialogs_ before the click that needs them, and the
// boxes shown are read back from it afterwards.
class UserInputsTest : public MainWindowTest {
protected:
    // Starts with the server line, loads the list file (bytes as given)
    // through the list command and types the subject and the body.
    TForm1* StartWithList(const std::string& serverLine, const std::string& listBytes,
                          const std::string& body = "Dzień dobry") {
        TForm1* form = Start(AccountWithServer(serverLine));
        WriteFile(elsewhere_ / "odbiorcy.txt", listBytes);
        // The choice has to wait in dialogs_ before the click, because the click itself runs the
        // list command.
        dialogs_.Choose(elsewhere_ / "odbiorcy.txt");
        form->SpeedButton4->Click();
        form->temat->SetText("Zaproszenie");
        form->tresc->SetText(body);
        // The button becomes enabled only while messages are being pumped, so the helper waits
        // here instead of leaving it to each test. It uses EXPECT because gtest's ASSERT macros
        // need a function that returns void.
        EXPECT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); })) << "Wyślij was not enabled";
        return form;
    }

    // Gives one line per message in order of arrival, with the recipients of that envelope joined
    // by commas. Two messages to one person each therefore give two lines, which shows that nobody
    // shares an envelope.
    std::string Recipients(const SmtpTestServer& server) {
        std::vector<std::string> paths;
        for (int i = 0; i < server.MessageCount(); ++i) paths.push_back(server.EnvelopePath(i));
        return testsupport::RunPython(kRecipients, paths);
    }
};

ws2::hostent* NoSuchHost(const char*) {
    // The null result only says that the lookup failed. The reason travels in the last error, and
    // the box further down shows it as 11001.
    ws2::WSASetLastError(ws2::WSAHOST_NOT_FOUND);
    return nullptr;
}

}  // namespace

TEST_F(UserInputsTest, ListIsCheckedBeforeTheFirstConnectionNieSendsNothingTakSkipsTheBadOnes) {
    SmtpTestServer server;
    TForm1* form = StartWithList(LocalServer(server.Port()),
                                 "anna@example.com\r\n"
                                 "jan@@example\r\n"
                                 "Kowalski, Jan <jan@example.com>\r\n"
                                 "Anna <ANNA@example.com>\r\n"
                                 "bartek@example.com ewa@example.com\r\n");
    // Entries are numbered by their line in the file, counting from 1, and a repeated address also
    // names the line where it came first.
    const std::string question =
        "Nie do wszystkich wpisów listy odbiorców można wysłać:\n"
        "Wiersz 2: „jan@@example” — nieprawidłowy adres\n"
        "Wiersz 4: „Anna <ANNA@example.com>” — adres powtórzony (wiersz 1)\n"
        "Wiersz 5: „bartek@example.com ewa@example.com” — dwa adresy bez przecinka\n\n"
        "Wysłać do pozostałych?";

    dialogs_.AnswerNo();
    form->SpeedButton3->Click();
    ASSERT_EQ(BoxTexts(), (Texts{question}));
    EXPECT_EQ(dialogs_.Boxes()[0].Buttons, mbYesNo);
    EXPECT_EQ(dialogs_.Boxes()[0].Caption, "Poczta");
    EXPECT_EQ(dialogs_.Boxes()[0].Icon, biQuestion);
    EXPECT_EQ(form->Label14->Caption(), "0");
    EXPECT_EQ(server.MessageCount(), 0) << "Nie sends nothing";
    EXPECT_FALSE(form->Sending());

    dialogs_.AnswerYes();
    // The same form sends again after the refusal, so the test first waits until the button is
    // free.
    ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));
    form->SpeedButton3->Click();
    // The records were not cleared between the two clicks: the first question is the one answered
    // with Nie, the second the one answered with Tak, and the last box ends the send.
    EXPECT_EQ(BoxTexts(), (Texts{question, question, "Poczta wysłana."}));
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 2");
    // Messages count from 0, so index 1 is the second. Reading the envelopes before it has arrived
    // could miss Jan's.
    server.WaitForMessage(1);
    EXPECT_EQ(Recipients(server), "anna@example.com\njan@example.com\n") << "each address once, the bad ones skipped";
    // The name needs its quotes in the header, since a bare comma there would separate two
    // addresses.
    EXPECT_NE(MessageSummary(server.MessagePath(1)).find("\nto=\"Kowalski, Jan\" <jan@example.com>\n"),
              std::string::npos)
        << "the whole name";
}

TEST_F(UserInputsTest, ASenderAddressThatIsNoSingleAddressStopsTheSendBeforeAnyConnection) {
    ScriptedServer server(ServerScript().Line("220 localhost ESMTP ready"));
    std::string account = AccountWithServer(LocalServer(server.Port()));
    const std::string sender = "biuro@example.com?cc=evil@evil.example&body=x";
    // Only the first occurrence is replaced. The account text must contain the address: find would
    // otherwise give npos and replace would throw std::out_of_range.
    account.replace(account.find("jan@example.com"), std::string("jan@example.com").size(), sender);
    // StartWithList builds the account from a server line alone, so the steps are spelled out here
    // for the changed account.
    TForm1* form = Start(account);
    WriteFile(elsewhere_ / "odbiorcy.txt", "anna@example.com\r\n");
    dialogs_.Choose(elsewhere_ / "odbiorcy.txt");
    form->SpeedButton4->Click();
    form->temat->SetText("Zaproszenie");
    form->tresc->SetText("Dzień dobry");
    // A bad sender does not keep the button disabled; it is reported when the send is asked for.
    ASSERT_TRUE(PumpUntil([&] { return SendButton()->Enabled(); }));

    SendButton()->Click();
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    // rfind with position 0 matches only at the start, so this compares the beginning of the text
    // and leaves its end open.
    EXPECT_EQ(dialogs_.Boxes()[0].Text.rfind("Adres nadawcy „" + sender + "” w pliku konto.txt (wiersz 4)", 0), 0u)
        << dialogs_.Boxes()[0].Text;
    EXPECT_EQ(dialogs_.Boxes()[0].Icon, biError);
    EXPECT_EQ(server.Accepted(), 0);
    EXPECT_EQ(form->JournalPath, "") << "no send began";
}

TEST_F(UserInputsTest, Windows1250FilesAndALongLineArriveAsWritten) {
    SmtpTestServer server;
    const std::string link = "https://example.com/zaproszenie?" + std::string(168, 'x');  // 200 characters
    // The body "x" only fills the field until SpeedButton6 loads the file, whose text replaces it.
    TForm1* form = StartWithList(LocalServer(server.Port()),
                                 Windows1250("Łucja Wiśniewska <lucja@example.com>\r\n"), "x");
    WriteFile(elsewhere_ / "tresc.txt", Windows1250("Zażółć gęślą jaźń,\r\nśpieszcie się: ") + link);
    dialogs_.Choose(elsewhere_ / "tresc.txt");
    form->SpeedButton6->Click();
    // The editor wraps the long line; the message must not.
    ASSERT_GT(form->tresc->DisplayedLineCount(), 2);

    form->SpeedButton3->Click();
    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    server.WaitForMessage(0);
    // The summary writes a line break of the body as \n. There is one after "jaźń," and one at the
    // end, and none inside the link.
    EXPECT_EQ(MessageSummary(server.MessagePath(0)),
              "subject=Zaproszenie\nfrom=Jan Kowalski <jan@example.com>\nto=Łucja Wiśniewska <lucja@example.com>\n"
              "multipart=False\nbody=Zażółć gęślą jaźń,\\nśpieszcie się: " +
                  link + "\\n\n");
}

TEST_F(UserInputsTest, ErrorBoxesSayWhatWasBeingDoneAndForWhom) {
    const int refused = testsupport::RefusedPort();
    // A server that drops every connection at MAIL FROM: tried again until the tries run out.
    const ServerScript drop = ServerScript().Line("220 ready").Reply("250 localhost").Reply("250 OK").ReadLine().Close();
    // Each connection uses up one script, so there are as many copies as the default schedule has
    // tries.
    ScriptedServer dropping(std::vector<ServerScript>(TRetrySchedule{}.MaxTries, drop));
    struct Case {
        std::string serverLine;
        // The whole text, except where it ends in "Dziennik wysyłki: ": the journal's path is
        // known only after the send and is added then.
        std::string box;
        std::string label;
    };
    const std::vector<Case> cases = {
        {LocalServer(refused),
         "Nie można połączyć się z serwerem 127.0.0.1 (port " + std::to_string(refused) +
             "): serwer odmówił połączenia. Sprawdź w pliku konta nazwę serwera i numer portu.\r\n\r\n"
             "Szczegóły: Socket Error # 10061\r\nConnection refused.",
         "Wysłano do 0"},
        {"smtp.nieznany.example",
         "Nie można odnaleźć serwera smtp.nieznany.example: taka nazwa nie istnieje albo komputer nie ma połączenia "
         "z internetem. Sprawdź nazwę serwera w pliku konta i połączenie z siecią.\r\n\r\n"
         "Szczegóły: Socket Error # 11001\r\nHost not found.",
         "Wysłano do 0"},
        {LocalServer(dropping.Port()),
         "Wiadomość dotarła do 0 z 1 odbiorcy.\r\nOdrzucone adresy: 0, nie wysłano: 1.\r\n\r\n"
         "anna@example.com — połączenie przerwane\r\n\r\nDziennik wysyłki: ",
         "Wysłano do 0"},
        {"smtp.example.com:abc",
         "Nieprawidłowy serwer w pliku konto.txt: „smtp.example.com:abc”. Wpisz nazwę lub "
         "adres serwera, po nim ewentualnie dwukropek i numer portu, np. "
         "smtp.example.com:465.",
         "Wysłano do 0"},
    };
    // This server line is only a start value; each case sets AccountServer before its click.
    TForm1* form = StartWithList("127.0.0.1", "anna@example.com\r\n");
    // Short waits keep the repeated tries at the dropping server from slowing the test.
    form->SendSettings.Retries.WaitsMs = {10, 10, 10, 10};
    stacktest::SlotReplacement resolver(IdWinSock2::gethostbyname, &NoSuchHost);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverLine);
        // Without this, the boxes of earlier cases would count towards the single box expected
        // below.
        dialogs_.ClearRecords();
        form->AccountServer = c.serverLine;
        ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));
        form->SpeedButton3->Click();
        ASSERT_EQ(dialogs_.Boxes().size(), 1u);
        if (c.box.ends_with("Dziennik wysyłki: ")) {
            EXPECT_EQ(dialogs_.Boxes()[0].Text, c.box + form->JournalPath);
        } else {
            EXPECT_EQ(dialogs_.Boxes()[0].Text, c.box);
            EXPECT_EQ(dialogs_.Boxes()[0].Icon, biError);
        }
        EXPECT_EQ(form->Label14->Caption(), c.label);
    }
    // The two replies answer EHLO and RSET, then MAIL FROM is read and the connection closed. Only
    // the start is compared because later tries add to the transcript.
    EXPECT_TRUE(dropping.Transcript().starts_with("EHLO " + LocalHostName() +
                                                  "\r\nRSET\r\nMAIL FROM:<jan@example.com>\r\n"));
}

TEST_F(UserInputsTest, AttachmentTypeFollowsTheFileNameExtension) {
    SmtpTestServer server;
    TForm1* form = StartWithList(LocalServer(server.Port()), "anna@example.com\r\n");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cennik.pdf", "application/pdf"},
        {"RAPORT.TXT", "text/plain"},
        {"dane.nieznane-rozszerzenie", "application/octet-stream"},
        {"bez-rozszerzenia", "application/octet-stream"},
    };
    // Each round sends one message through the same form and server, so i is also the index of the
    // message to wait for.
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [name, type] = cases[i];
        SCOPED_TRACE(name);
        // The content is the same for every file, so the type can come only from the name.
        // RAPORT.TXT shows that capitals in the extension make no difference.
        WriteFile(elsewhere_ / name, "zawartość");
        dialogs_.Choose(elsewhere_ / name);
        form->SpeedButton2->Click();
        ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));
        form->SpeedButton3->Click();
        const std::string message = server.WaitForMessage(static_cast<int>(i));
        // The name stands on a folded line of the header, and it keeps the letter case of the
        // file.
        EXPECT_NE(message.find("Content-Type: " + type + ";\r\n        name=\"" + name + "\""), std::string::npos)
            << message;
    }
}
