// "Wyślij": one message per recipient entry, each over its own connection to
// the account's server on port 587. End to end against a real SMTP server
// (the received messages read back with Python's e-mail parser), and against
// the scripted server for the exact dialogue and for failures.
#include <gtest/gtest.h>

#include <set>

#include "tests/app/support/SendTestSupport.h"
#include "tests/support/ScriptedServer.h"

using namespace platform;
using namespace kurendo_test;
using testsupport::ScriptedServer;
using testsupport::ServerScript;
using testsupport::SmtpTestServer;
using Texts = std::vector<std::string>;

namespace {

// The tests listen on the lease's port while the form connects to its own constant. If the two
// ever differ, the build stops here instead of the send tests holding a port the form does not
// use.
static_assert(SubmissionPortLease::kPort == TForm1::SubmissionPort);

// Fills the buffer with 0, 7, 14 and so on up to 252, then 3 (37 * 7 = 259, less 256). As 7 is
// odd, a run of 256 bytes holds every byte value once, so NUL, CR and LF are among the bytes an
// attachment has to survive.
std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    return bytes;
}

// Builds the text expected from MessageSummary, so the order of the fields and the line ends must
// match its output exactly. An empty attachment stands for a message that is not multipart and has
// no attachment line. Subject and sender are fixed here, so a test comparing with it must send
// under that subject.
std::string Summary(const std::string& to, const std::string& body, const std::string& attachment = {}) {
    return "subject=Raport miesięczny\nfrom=Jan Kowalski <jan@example.com>\nto=" + to + "\nmultipart=" +
           (attachment.empty() ? "False" : "True") + "\nbody=" + body + "\n" +
           (attachment.empty() ? "" : "attachment=" + attachment + "\n");
}

// Per message: the recipients of its envelope and whether it logged in; then
// the number of distinct connections the messages came over.
const char* const kEnvelopes = R"PY(
import json, sys
ports = set()
for path in sys.argv[1:]:
    envelope = json.load(open(path))
    ports.add(envelope["peer_port"])
    print(",".join(envelope["rcpt_tos"]), envelope["authenticated"])
print("connections", len(ports))
)PY";

// Reads the envelopes of messages 0 to count - 1, so the caller first waits for the last of them
// to arrive.
std::string Envelopes(const SmtpTestServer& server, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(server.EnvelopePath(i));
    return testsupport::RunPython(kEnvelopes, paths);
}

// The server's side of one message: the greeting, EHLO (announcing LOGIN
// when asked), RSET, the login, MAIL FROM, one RCPT TO per recipient, DATA
// and the message up to its final dot, accepted after the pause.
ServerScript Accepting(int recipients = 1, bool offerLogin = true, long pauseMs = 0) {
    // Tests wait for steps of this script by number, counted from 0. With login and one recipient
    // the greeting is step 0, the answer to RCPT TO step 7, the read up to the final dot step 9
    // and the pause step 10. Adding or removing a step shifts those numbers.
    ServerScript script;
    script.Line("220 localhost ESMTP ready");
    // A hyphen after the code means that more lines follow; the line with a space ends the answer.
    // Without login the last line names another extension, so the client sees no AUTH at all.
    script.Reply(offerLogin ? "250-localhost\r\n250 AUTH LOGIN PLAIN" : "250-localhost\r\n250 8BITMIME");
    script.Reply("250 OK");
    // AUTH LOGIN takes three exchanges: the command, the user name and the password. They are left
    // out together when login is not offered, or the later answers would go to the wrong commands.
    if (offerLogin) script.Reply("334 VXNlcm5hbWU6").Reply("334 UGFzc3dvcmQ6").Reply("235 Authenticated");
    script.Reply("250 OK");
    for (int i = 0; i < recipients; ++i) script.Reply("250 OK");
    script.Reply("354 End data with <CR><LF>.<CR><LF>");
    // The client sends the whole message without waiting for answers, so it is read as one step.
    // The pause comes before the 250, which keeps the client waiting for the verdict on a message
    // it has already sent.
    script.ReadUntil("\r\n.\r\n").Pause(pauseMs).Line("250 OK queued");
    return script;
}

// Refuses the recipient of the message.
ServerScript RefusingRecipient() {
    // Matches Accepting up to MAIL FROM, then answers the RCPT TO with a permanent error. There is
    // no step for DATA, because a message without an accepted recipient has nothing to send.
    return ServerScript()
        .Line("220 localhost ESMTP ready")
        .Reply("250-localhost\r\n250 AUTH LOGIN")
        .Reply("250 OK")
        .Reply("334 VXNlcm5hbWU6")
        .Reply("334 UGFzc3dvcmQ6")
        .Reply("235 Authenticated")
        .Reply("250 OK")
        .Reply("550 Mailbox unavailable");
}

// The message text the client sent after DATA, without the final dot line.
std::string MessageText(const std::string& transcript) {
    const size_t data = transcript.find("DATA\r\n");
    const size_t end = transcript.find("\r\n.\r\n");
    if (data == std::string::npos || end == std::string::npos) return {};
    // 6 is the length of "DATA\r\n", and end + 2 keeps the line break of the last text line. For
    // "DATA\r\nHi\r\n.\r\n", data is 0 and end is 8, so 4 characters from position 6 are returned:
    // "Hi\r\n".
    return transcript.substr(data + 6, end + 2 - (data + 6));
}

// The message's body: what follows the empty line after the header.
std::string BodyOf(const std::string& transcript) {
    // Without a complete message the text is empty and so is the body; a comparison with the
    // expected body then fails instead of reading out of range.
    const std::string text = MessageText(transcript);
    const size_t blank = text.find("\r\n\r\n");
    return blank == std::string::npos ? std::string() : text.substr(blank + 4);
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST_F(SendTestOn587, WyslijSendsEachEntryItsOwnMessageWithTheAttachmentOverItsOwnConnection) {
    SmtpTestServer server(OnSubmissionPort());
    TForm1* form = StartReady({"anna@example.com", "Bartosz Nowak <bartek@example.com>", "celina@example.com"},
                              "Raport miesięczny", "Dzień dobry,\r\nzałączam raport.");
    const std::string attachment = elsewhere_ / "raport.bin";
    WriteFile(attachment, Bytes(1000));
    ChooseAttachment(attachment);

    // A click of the mouse; the send runs inside its handling.
    MouseClick(form, form->SpeedButton3);
    // The result is not checked here: if no box appears in time, the assertion on the box texts
    // below fails.
    PumpUntil([&] { return !dialogs_.Boxes().empty(); });

    ASSERT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    EXPECT_EQ(dialogs_.Boxes()[0].Caption, "Informacja");
    EXPECT_EQ(dialogs_.Boxes()[0].Icon, biNone);
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 3");
    EXPECT_EQ(form->Label14->Left() + form->Label14->Width(), 494) << "the label keeps its right edge";
    EXPECT_EQ(form->SentCount, 3);

    // Messages are numbered from 0, so this waits for the third one. The window's box alone does
    // not show that the server has finished storing its files.
    server.WaitForMessage(2);
    EXPECT_EQ(server.MessageCount(), 3);
    // The summary keeps the body on one line and writes its line breaks as a backslash and an n,
    // hence the doubled backslashes. The typed text has no final line break, but the received body
    // ends with one.
    const std::string body = "Dzień dobry,\\nzałączam raport.\\n";
    EXPECT_EQ(MessageSummary(server.MessagePath(0), attachment),
              Summary("anna@example.com", body, "raport.bin 1000 same"));
    EXPECT_EQ(MessageSummary(server.MessagePath(1), attachment),
              Summary("Bartosz Nowak <bartek@example.com>", body, "raport.bin 1000 same"));
    EXPECT_EQ(MessageSummary(server.MessagePath(2), attachment),
              Summary("celina@example.com", body, "raport.bin 1000 same"));
    // The envelope holds the bare address even for the entry with a display name. Three distinct
    // client ports show that no connection was used again for the next entry.
    EXPECT_EQ(Envelopes(server, 3),
              "anna@example.com True\nbartek@example.com True\ncelina@example.com True\nconnections 3\n");
    EXPECT_TRUE(std::filesystem::exists(attachment)) << "the attachment's file stays";
}

TEST_F(SendTest, EverySendStartsFromACleanMessageAndTakesTheAttachmentAsItIsThen) {
    SmtpTestServer server(OnSubmissionPort());
    // The second line starts with a dot, which SMTP clients must double on the wire and servers
    // strip again. The expected body therefore has a single dot, and the text after it must not be
    // cut off.
    TForm1* form = StartReady({"anna@example.com", "bartek@example.com"}, "Raport miesięczny", "Treść\r\n.kropka");
    const std::string attachment = elsewhere_ / "dane.csv";
    WriteFile(attachment, "a;b\r\n1;2\r\n");
    ChooseAttachment(attachment);

    // The three sends share one form without restarting it, so recipients, text or attachments
    // left over from an earlier send would show up in the later messages.
    auto send = [&] {
        ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));
        form->SpeedButton3->Click();
    };
    send();
    send();
    form->SpeedButton8->Click();  // the attachment is removed
    send();

    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana.", "Poczta wysłana.", "Poczta wysłana."}));
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 2");
    // Three sends to two entries make six messages, numbered 0 to 5. The first two sends produce 0
    // to 3 with the attachment, the last one 4 and 5 without it.
    server.WaitForMessage(5);
    EXPECT_EQ(server.MessageCount(), 6);
    const std::string body = "Treść\\n.kropka\\n";
    // Within each send the order of the list holds, so even numbers go to anna and odd ones to
    // bartek. The size of 10 is two lines of three characters, each with CR and LF.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MessageSummary(server.MessagePath(i), attachment),
                  Summary(i % 2 ? "bartek@example.com" : "anna@example.com", body, "dane.csv 10 same"))
            << "message " << i;
    for (int i = 4; i < 6; ++i)
        EXPECT_EQ(MessageSummary(server.MessagePath(i)),
                  Summary(i % 2 ? "bartek@example.com" : "anna@example.com", body))
            << "message " << i << " goes out without the removed attachment";
}

TEST_F(SendTest, TheDialogueLogsInOnlyWhenTheServerOffersLogin) {
    const std::string name = LocalHostName();
    struct Case {
        bool offerLogin;
        std::string dialogue;
    } cases[] = {
        {true, "EHLO " + name + "\r\nRSET\r\nAUTH LOGIN\r\ndGVzdGVy\r\nc2VjcmV0\r\nMAIL FROM:<jan@example.com>\r\n"
               "RCPT TO:<anna@example.com>\r\nRCPT TO:<bartek@example.com>\r\nDATA\r\n"},
        {false, "EHLO " + name + "\r\nRSET\r\nMAIL FROM:<jan@example.com>\r\n"
                "RCPT TO:<anna@example.com>\r\nRCPT TO:<bartek@example.com>\r\nDATA\r\n"},
    };
    // One entry with two addresses is one message with two recipients. That is why the script
    // below is asked for two RCPT answers while the label counts 1.
    TForm1* form = StartReady({"Anna <anna@example.com>, bartek@example.com"}, "Raport", "Treść");
    for (const Case& c : cases) {
        // The server lives for one pass of the loop, so its port is given up before the next case
        // listens on it again.
        ScriptedServer server({Accepting(2, c.offerLogin)}, Port());
        ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));
        form->SpeedButton3->Click();

        const std::string transcript = server.Transcript();
        // Only the start is compared, up to the DATA command; the message text that follows is not
        // part of this check.
        EXPECT_EQ(transcript.substr(0, c.dialogue.size()), c.dialogue) << "offer login: " << c.offerLogin;
        // The expected ending is 11 characters long: 5 for the final dot with its line breaks and
        // 6 for QUIT with its own.
        EXPECT_EQ(transcript.substr(transcript.size() - 11), "\r\n.\r\nQUIT\r\n");
        EXPECT_EQ(server.Accepted(), 1) << "both addresses of the entry go over one connection";
        EXPECT_EQ(form->Label14->Caption(), "Wysłano do 1");
    }
    // The records are kept across both cases. The second send of the same message brings up no
    // question, since the first one reached everybody.
    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana.", "Poczta wysłana."}));
}

TEST_F(SendTest, ARefusedEntryDoesNotStopTheSendAndTheNextSendStartsClean) {
    // Scripts are used in the order of the connections: 0 to 2 serve the first send, with bob
    // refused on connection 1, and 3 to 5 serve the second.
    ScriptedServer server({Accepting(), RefusingRecipient(), Accepting(), Accepting(), Accepting(), Accepting()},
                          Port());
    TForm1* form = StartReady({"anna@example.com", "bob@example.com", "celina@example.com"}, "Raport",
                              "Pierwsza linia\r\nDruga linia");

    form->SpeedButton3->Click();
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    // rfind with position 0 can only match at the very start, so this checks how the text begins
    // and leaves the rest of the box open.
    EXPECT_EQ(dialogs_.Boxes()[0].Text.rfind("Wiadomość dotarła do 2 z 3 odbiorców.\r\nOdrzucone adresy: 1", 0), 0u);
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 2");
    EXPECT_EQ(form->SentCount, 2);
    EXPECT_EQ(BodyOf(server.Transcript(0)), "Pierwsza linia\r\nDruga linia\r\n") << "the first is delivered";
    const std::string refused = server.Transcript(1);
    // The expected ending has 35 characters. It shows that the refusal is followed directly by
    // QUIT, with no DATA for an entry that has no recipient left.
    EXPECT_EQ(refused.substr(refused.size() - 35), "\r\nRCPT TO:<bob@example.com>\r\nQUIT\r\n");
    EXPECT_EQ(BodyOf(server.Transcript(2)), "Pierwsza linia\r\nDruga linia\r\n") << "the third is delivered";

    // The same message again, to everyone this time.
    dialogs_.ClearRecords();
    // The answer is set before the click because the question comes up while Click is still
    // running.
    dialogs_.AnswerWith("Do wszystkich");
    ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));
    form->SpeedButton3->Click();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0].rfind("Poprzednia wysyłka tej wiadomości nie dotarła do 1 odbiorcy.\r\n", 0), 0u);
    EXPECT_EQ(BoxTexts()[1], "Poczta wysłana.");
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 3");
    // Connection numbers go on from the first send. One RCPT TO on each shows that no recipient of
    // the earlier send, such as the refused one, was carried over.
    for (int connection = 3; connection < 6; ++connection) {
        const std::string transcript = server.Transcript(connection);
        EXPECT_EQ(BodyOf(transcript), "Pierwsza linia\r\nDruga linia\r\n") << "connection " << connection;
        EXPECT_EQ(Occurrences(transcript, "RCPT TO:"), 1u);
    }
}

TEST_F(SendTest, AnAddressTheServerCannotTakeIsARefusedEntryAndTheSendGoesOn) {
    // An address with "ł" needs the SMTPUTF8 extension, which this answer to EHLO does not
    // announce. The script ends there, as the entry must be given up before MAIL FROM. The two
    // plain addresses do not need the extension.
    const ServerScript withoutSmtpUtf8 =
        ServerScript().Line("220 localhost ESMTP ready").Reply("250-localhost\r\n250 AUTH LOGIN");
    ScriptedServer server({Accepting(), withoutSmtpUtf8, Accepting()}, Port());
    TForm1* form = StartReady({"anna@example.com", "łucja@example.com", "celina@example.com"}, "Raport", "Treść");

    form->SpeedButton3->Click();
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    EXPECT_EQ(dialogs_.Boxes()[0].Text.rfind("Wiadomość dotarła do 2 z 3 odbiorców.\r\nOdrzucone adresy: 1", 0), 0u)
        << dialogs_.Boxes()[0].Text;
    EXPECT_EQ(form->SentCount, 2);
    EXPECT_EQ(server.Transcript(1).find("MAIL FROM"), std::string::npos) << "no transaction for that entry";
    EXPECT_EQ(Occurrences(server.Transcript(2), "RCPT TO:<celina@example.com>"), 1u) << "the send went on";
}

TEST_F(SendTest, AWrappedParagraphGoesOutAsTheOneLineTyped) {
    ScriptedServer server({Accepting()}, Port());
    TForm1* form = StartReady({"anna@example.com"}, "Raport", "x");
    // One paragraph that the editor shows on three lines, then a line break.
    std::string paragraph = "Jeden";
    // Adds one word at a time and stops before the word that would take the display past three
    // lines, so the length fits whatever font and width the editor has.
    while (true) {
        form->tresc->SetText(paragraph + " dwa\r\n");
        if (form->tresc->DisplayedLineCount() > 3) break;
        paragraph += " dwa";
    }
    form->tresc->SetText(paragraph + "\r\n");
    // Lines() counts the wrapped lines, 3 for this single paragraph. Without the wrapping the test
    // would prove nothing, as a send built from those lines would look the same as one built from
    // the typed text.
    ASSERT_EQ(form->tresc->Lines()->Count(), 3);

    form->SpeedButton3->Click();
    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    // Longer than a line may be: quoted-printable pieces joined by soft breaks.
    const std::string transcript = server.Transcript();
    EXPECT_NE(MessageText(transcript).find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    std::string body = BodyOf(transcript);
    // Joins the pieces again: "dw=\r\na" becomes "dwa". Removing the soft breaks is all the
    // decoding needed, since the paragraph holds only plain letters and spaces.
    for (size_t at; (at = body.find("=\r\n")) != std::string::npos;) body.erase(at, 3);
    EXPECT_EQ(body, paragraph + "\r\n") << "one line, and no empty line for the final line break";
}

TEST_F(SendTest, FailuresThatConcernEveryEntryAreShownAndUnlockWyslij) {
    const std::string missing = elsewhere_ / "gone.pdf";
    struct Case {
        std::string what;
        std::vector<ServerScript> scripts;  // none: nothing listens
        std::string attachment;
        std::string box;
        std::string label;
    } cases[] = {
        {"sender refused",
         {ServerScript().Line("220 ready").Reply("250 localhost").Reply("250 OK").Reply("553 Sender refused")},
         "",
         "Serwer 127.0.0.1 (port " + std::to_string(SendPort()) +
             ") odrzucił adres nadawcy jan@example.com. Powód: błędny adres. Sprawdź adres "
         "nadawcy w pliku konta: serwer zwykle przyjmuje tylko adres konta, na które program się loguje.\r\n\r\n"
         "Szczegóły: 553 Sender refused.",
         "Wysłano do 0"},
        {"attachment file missing", {}, missing,
         "Nie można odczytać załącznika " + missing +
             ": plik nie istnieje albo nie ma do niego dostępu. Wybierz załącznik jeszcze raz.\r\n\r\n"
             "Szczegóły: Cannot open file \"" + missing + "\". No such file or directory.",
         "Wysłano do 0"},
        {"nothing listens", {}, "",
         "Nie można połączyć się z serwerem 127.0.0.1 (port " + std::to_string(SendPort()) +
             "): serwer odmówił połączenia. Sprawdź w pliku konta "
         "nazwę serwera i numer portu.\r\n\r\nSzczegóły: Socket Error # 10061\r\nConnection refused.",
         "Wysłano do 0"},
    };
    // All cases run on the same form, so each one also shows that the failure before it left the
    // form able to send.
    TForm1* form = StartReady({"anna@example.com"}, "Raport", "Treść");
    for (const Case& c : cases) {
        dialogs_.ClearRecords();
        // Destroyed at the end of each pass, so a case without scripts really finds its port
        // closed. For the missing attachment this also shows that the file is checked first: the
        // box names the file, not a refused connection.
        std::unique_ptr<ScriptedServer> server;
        if (!c.scripts.empty()) server = std::make_unique<ScriptedServer>(c.scripts, Port());
        // Clears the attachment chosen by the case before; otherwise the last case would report
        // the missing file instead of the refused connection.
        if (c.attachment.empty())
            form->SpeedButton8->Click();
        else
            ChooseAttachment(c.attachment);
        ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); })) << c.what;
        form->SpeedButton3->Click();

        EXPECT_EQ(BoxTexts(), (Texts{c.box})) << c.what;
        EXPECT_FALSE(form->Sending()) << c.what;
        EXPECT_EQ(form->SpeedButton3->Caption(), "Wyślij") << c.what;
        EXPECT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); })) << c.what;
        if (server) {
            // No final dot in the transcript means that no message was handed over before the
            // failure.
            EXPECT_EQ(server->Transcript().find("\r\n.\r\n"), std::string::npos) << c.what;
            EXPECT_EQ(form->Label14->Caption(), c.label) << c.what;
        }
    }
}

TEST_F(SendTest, TheWindowStaysResponsiveWhileASendWaitsAndWyslijBecomesTheStopButton) {
    // The server takes its time over the end of the message; a second
    // connection would find it ready too.
    ScriptedServer server({Accepting(1, true, 3000), Accepting()}, Port());
    TForm1* form = StartReady({"anna@example.com"}, "Raport", "Treść");

    // What the window did while the send waited: the clock's texts, what the
    // send button read, and whether the help panel was shown.
    std::set<std::string> clock;
    std::set<std::string> buttonCaptions;
    bool panelShown = false;
    // The form's own handler is kept and called first, so the clock's label is already updated
    // when it is recorded. Ticks outside a send are ignored, or the idle caption of the button
    // would end up in the set.
    const TNotifyEvent tick = form->Timer1->OnTimer;
    form->Timer1->OnTimer = [&](TComponent* sender) {
        tick(sender);
        if (!form->Sending()) return;
        clock.insert(form->Label2->Caption());
        buttonCaptions.insert(form->SpeedButton3->Caption() + (form->SpeedButton3->Enabled() ? " enabled" : ""));
        panelShown = panelShown || form->Panel1->Visible();
    };

    // While the send waits for the answer to the final ".", the user clicks "Info".
    {
        // Step 10 of connection 0 is the pause after the final dot. The helper has to exist before
        // the click on the send button, because that click returns only when the send is over.
        LaterCommand user([&] { return server.WaitForStep(0, 10); }, MouseClickCommand(form, form->SpeedButton7));
        form->SpeedButton3->Click();
    }

    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    EXPECT_GE(clock.size(), 2u) << "the clock went on during the send";
    EXPECT_TRUE(panelShown) << "Info worked during the send";
    // A set drops repeats, so equality means that every tick during the send saw this one caption,
    // with the button enabled.
    EXPECT_EQ(buttonCaptions, std::set<std::string>{"Przerwij enabled"});
    EXPECT_EQ(form->SpeedButton3->Caption(), "Wyślij");
    // Handles events still queued, so a second send started by one of them would show in the
    // number of connections. The spare script would have accepted it.
    Pump();
    EXPECT_EQ(server.Accepted(), 1) << "no second send was started";
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 1");
}

TEST_F(SendTest, AMessageTheServerAcceptedCountsAlthoughTheConnectionIsResetBeforeQuit) {
    ServerScript resetting = Accepting();
    // Comes after the 250 for the message, so the entry is already delivered when the connection
    // breaks.
    resetting.Reset();
    ScriptedServer server({resetting, Accepting(), Accepting()}, Port());
    TForm1* form = StartReady({"anna@example.com", "bob@example.com", "celina@example.com"}, "Raport", "Treść");

    form->SpeedButton3->Click();
    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 3");
    EXPECT_EQ(server.Accepted(), 3) << "the list goes on after the reset";
    // Exactly one final dot on each connection shows that the reset did not make the program send
    // the first message again.
    for (int connection = 0; connection < 3; ++connection)
        EXPECT_EQ(Occurrences(server.Transcript(connection), "\r\n.\r\n"), 1u) << "connection " << connection;
}

TEST_F(SendTest, BlankEntriesGetNoConnectionAndAreNotCounted) {
    // Two scripts serve four entries. The empty entry and the one of spaces use up no connection,
    // so bob, fourth in the list, comes on connection 1.
    ScriptedServer server({Accepting(), Accepting()}, Port());
    TForm1* form = StartReady({"anna@example.com", "", "   ", "bob@example.com"}, "Raport", "Treść");

    form->SpeedButton3->Click();
    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 2");
    EXPECT_TRUE(server.Transcript(0).find("RCPT TO:<anna@example.com>") != std::string::npos);
    EXPECT_TRUE(server.Transcript(1).find("RCPT TO:<bob@example.com>") != std::string::npos);
    EXPECT_EQ(server.Accepted(), 2);
}

TEST_F(SendTest, ASilentServerEndsTheSendAtTheTimeOutAndUnlocksWyslij) {
    ScriptedServer server({ServerScript().Silence()}, Port());
    TForm1* form = StartReady({"anna@example.com"}, "Raport", "Treść");
    // In milliseconds, and set before the click so that the send uses it; the same 300 appears in
    // the details of the expected box.
    form->SendSettings.Timeouts.Greeting = 300;

    form->SpeedButton3->Click();
    EXPECT_EQ(BoxTexts(), (Texts{"Serwer 127.0.0.1 (port " + std::to_string(SendPort()) +
                                 ") przyjął połączenie, ale nie przywitał się w wyznaczonym "
                                 "czasie. Może być przeciążony albo pod tym portem nie działa serwer poczty: sprawdź "
                                 "numer portu w pliku konta. Wysyłkę zatrzymano; sprawdź połączenie z internetem i wyślij "
                                 "ponownie, gdy serwer znów będzie odpowiadał.\r\n\r\nSzczegóły: The server did not "
                                 "answer within 300 milliseconds (waiting for the greeting)."}));
    // Failures have another box title than the "Informacja" of a completed send.
    EXPECT_EQ(dialogs_.Boxes()[0].Caption, "Poczta");
    EXPECT_FALSE(form->Sending());
    EXPECT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); })) << "a time-out unlocks Wyślij";
    // The client still says QUIT after giving up, and nothing before it: without a greeting no
    // EHLO may be sent.
    EXPECT_EQ(server.Transcript(), "QUIT\r\n");
}
