// Who got it, and never twice: the send's progress, its journal, refused
// addresses, a server that asks to try later or drops the connection, the
// stop button and resuming. Outcomes are judged from the server's side: what
// arrived, to whom, how often.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/app/support/SendTestSupport.h"
#include "tests/app/support/WindowInput.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TextLines.h"

using namespace platform;
using namespace kurendo_test;
using testsupport::ScriptedServer;
using testsupport::ServerScript;
using testsupport::SmtpTestServer;
using Texts = std::vector<std::string>;

namespace {

// Each test fills a real main window through Ready, presses its send button and talks to a mail
// server run by the test itself. Click returns only once the send has ended, so whatever must
// happen in the middle of a send is hung on the form's timer handler, which still gets turns while
// Click is running. Afterwards the same send is read from several sides and compared: Deliveries
// gives what the server stored, JournalRows what the program wrote down, and the recorded boxes
// and Label14 what the user was told. The servers are started before the click, and WaitForMessage
// precedes Deliveries, so that the script does not count a folder that is still being filled.
const std::vector<int> kShortWaits = {50, 50, 50, 50};

// How many messages each address received, and the subjects they carried,
// read from the envelopes and messages the server saved.
const char* const kDeliveries = R"PY(
import collections, email, glob, json, os, sys
from email import policy
counts = collections.Counter()
subjects = set()
for path in sorted(glob.glob(os.path.join(sys.argv[1], "message-*.json"))):
    for address in json.load(open(path))["rcpt_tos"]:
        counts[address] += 1
    raw = open(path[:-5] + ".eml", "rb").read()
    subjects.add(email.message_from_bytes(raw, policy=policy.default)["subject"])
for address in sorted(counts):
    print(address, counts[address])
for subject in sorted(subjects):
    print("subject:", subject)
)PY";

// The counts come from the envelope recipients and not from message headers, so a message accepted
// twice for one address shows as "address 2". Subjects are collected in a set: one subject line in
// the output means that every stored message carried the same one.
std::string Deliveries(const SmtpTestServer& server) { return testsupport::RunPython(kDeliveries, {server.Folder()}); }

// Numbers start at 1, so odbiorca3 is also entry 3 in the journal and in the progress label.
std::vector<std::string> Addresses(int count) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= count; ++i) addresses.push_back("odbiorca" + std::to_string(i) + "@example.com");
    return addresses;
}

// "address 1" for each address, in sorted order.
std::string EachOnce(std::vector<std::string> addresses) {
    // The script prints its addresses sorted, so this side must sort too before the texts can be
    // equal. For these ASCII addresses both orders agree, even where odbiorca10 would come before
    // odbiorca2.
    std::sort(addresses.begin(), addresses.end());
    std::string text;
    for (const std::string& address : addresses) text += address + " 1\n";
    return text;
}

// The journal's rows as "line outcome" (and the reply where asked).
std::vector<std::string> JournalRows(const std::string& path, bool withReply = false) {
    // A journal that cannot be opened gives an empty result, which then fails the comparison with
    // the expected rows.
    std::ifstream file(path);
    std::vector<std::string> rows;
    std::string line;
    std::getline(file, line);  // header
    while (std::getline(file, line)) {
        // The columns used are 1 for the entry's line in the list, 3 for the outcome and 4 for the
        // reply or reason.
        const std::vector<std::string> fields = testsupport::TabFields(line);
        // Without this skip an entry that reached its final "." would appear twice, once with the
        // mark and once with its outcome.
        if (fields[3] == "w toku") continue;  // the mark before each final "."
        rows.push_back(fields[1] + " " + fields[3] + (withReply ? " " + fields[4] : ""));
    }
    return rows;
}

class ResumableSendTest : public SendTest {
protected:
    // Subject and body are fixed, so two calls with the same entries make the same message to the
    // same list, which is what the question about resuming depends on. The waits are replaced
    // after the form exists and before a click, to keep retries down to 50 ms.
    TForm1* Ready(const std::vector<std::string>& entries) {
        TForm1* form = StartReady(entries, "Raport miesięczny", "Dzień dobry");
        form->SendSettings.Retries.WaitsMs = kShortWaits;
        return form;
    }
    // Runs the action in the first turn of the window in which the send
    // button reads "Przerwij" and the label shows this text.
    void DuringSendWhenLabelSays(TForm1* form, const std::string& label, std::function<void()> action) {
        // The form's own handler is kept and called first: it does the window's regular work, and
        // the label is examined after it.
        const TNotifyEvent tick = form->Timer1->OnTimer;
        // The flag lives on the heap because the lambda is stored in a copyable handler. Its
        // copies share this one flag, and it outlives this function.
        auto done = std::make_shared<bool>(false);
        form->Timer1->OnTimer = [=](TComponent* sender) {
            tick(sender);
            if (*done || !form->Sending() || form->Label14->Caption() != label) return;
            *done = true;
            // The flag is already set here, so a timer turn that happens inside the action cannot
            // start the action again.
            action();
        };
    }
};

}  // namespace

// Two of five recipients are refused, once with and once without PIPELINING, and both rounds must
// end with the same deliveries, box and journal. With pipelining the client may send several
// commands before it reads the replies, so each refusal has to be matched to the right address.
TEST_F(ResumableSendTest, ARefusedAddressIsJournaledAndTheRestAreDeliveredWithPipeliningAndWithout) {
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "PIPELINING" : "no PIPELINING");
        SmtpTestServer::Options options = OnSubmissionPort();
        options.refuse = {"bob@example.com", "dorota@example.com"};
        options.pipelining = pipelining;
        SmtpTestServer server(options);
        // The window of the previous round goes before its journals are removed and a new one is
        // started.
        delete form_;
        form_ = nullptr;
        dialogs_.ClearRecords();
        // A first send of its own: no journal of the other round asks about resuming.
        std::filesystem::remove_all(std::filesystem::path(homePath_) / "wysylki");
        TForm1* form = Ready({"anna@example.com", "Bob <bob@example.com>", "celina@example.com", "dorota@example.com",
                              "ewa@example.com"});

        form->SpeedButton3->Click();
        // Messages are counted from 0: three deliveries are complete when number 2 has arrived.
        server.WaitForMessage(2);
        EXPECT_EQ(Deliveries(server),
                  "anna@example.com 1\ncelina@example.com 1\newa@example.com 1\nsubject: Raport miesięczny\n");
        EXPECT_EQ(form->Label14->Caption(), "Wysłano do 3");
        ASSERT_EQ(dialogs_.Boxes().size(), 1u);
        EXPECT_EQ(dialogs_.Boxes()[0].Text,
                  "Wiadomość dotarła do 3 z 5 odbiorców.\r\nOdrzucone adresy: 2, nie wysłano: 0.\r\n"
                  "\r\nBob <bob@example.com> — nie ma takiego adresu\r\ndorota@example.com — nie ma takiego "
                  "adresu\r\n\r\nDziennik wysyłki: " +
                      form->JournalPath);
        EXPECT_EQ(dialogs_.Boxes()[0].Icon, biWarning);
        // Refused entries keep their place in the numbering, so rows 2 and 4 are bob and dorota.
        // The reply column holds the readable reason followed by the server's own answer.
        EXPECT_EQ(JournalRows(form->JournalPath, true),
                  (Texts{"1 wysłano 250 OK", "2 odrzucono nie ma takiego adresu — 550 5.1.1 User unknown",
                         "3 wysłano 250 OK", "4 odrzucono nie ma takiego adresu — 550 5.1.1 User unknown",
                         "5 wysłano 250 OK"}));
        EXPECT_EQ(std::filesystem::path(form->JournalPath).parent_path(),
                  std::filesystem::path(homePath_) / "wysylki");
    }
}

// Covers the case in which the client cannot know the result: the server has read the whole
// message, but the connection closes before the reply to the final ".". Such an entry is neither
// sent nor unsent, and sending it again could deliver it twice.
TEST_F(ResumableSendTest, AMessageThatMayHaveArrivedIsResentOnlyWhenTheUserSaysSo) {
    // Builds the script of one connection that takes one message. With false it ends right after
    // the message's last line, without the closing 250.
    auto accepting = [](bool answerTheDot) {
        ServerScript script;
        script.Line("220 localhost ESMTP ready").Reply("250-localhost\r\n250 AUTH LOGIN").Reply("250 OK");
        script.Reply("334 VXNlcm5hbWU6").Reply("334 UGFzc3dvcmQ6").Reply("235 Authenticated");
        script.Reply("250 OK").Reply("250 OK").Reply("354 go ahead").ReadUntil("\r\n.\r\n");
        if (!answerTheDot) return script.Close();  // the whole message arrived; its answer never comes
        return script.Line("250 OK queued").ReadLine();
    };
    // Scripts are used in order of connection. The first three serve anna, bob and celina, with
    // bob's left unanswered; the fourth is reached only if the user agrees to send to bob again.
    ScriptedServer server({accepting(true), accepting(false), accepting(true), accepting(true)}, Port());
    TForm1* form = Ready({"anna@example.com", "bob@example.com", "celina@example.com"});

    form->SpeedButton3->Click();
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means "the text
    // begins with this". The same test is used for the other long boxes below.
    EXPECT_EQ(dialogs_.Boxes()[0].Text.rfind("Wiadomość dotarła do 2 z 3 odbiorców.\r\nOdrzucone adresy: 0, nie "
                                             "wysłano: 0.\r\nNiepewne: 1 — ",
                                             0),
              0u)
        << dialogs_.Boxes()[0].Text;
    EXPECT_EQ(JournalRows(form->JournalPath), (Texts{"1 wysłano", "2 niepewne", "3 wysłano"}));

    // The next "Wyślij" asks about bob alone, "Nie" by default; "Nie" sends nothing.
    dialogs_.ClearRecords();
    // The answer is set before the click because the question is asked, and must be answered,
    // inside Click.
    dialogs_.AnswerNo();
    form->SpeedButton3->Click();
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    EXPECT_EQ(dialogs_.Boxes()[0].Text.rfind("Do 1 odbiorcy wiadomość mogła już dotrzeć", 0), 0u)
        << dialogs_.Boxes()[0].Text;
    EXPECT_TRUE(dialogs_.Boxes()[0].DefaultNo);
    // Still the three connections of the first send: after "Nie" the program did not even connect.
    EXPECT_EQ(server.Accepted(), 3);

    dialogs_.ClearRecords();
    dialogs_.AnswerYes();
    form->SpeedButton3->Click();
    // The question is recorded first, so the result is the last box.
    EXPECT_EQ(BoxTexts().back(), "Poczta wysłana.");
    EXPECT_EQ(server.Accepted(), 4);
    // Transcripts count from 0 as well, so number 3 is the fourth connection, the one opened after
    // "Tak".
    EXPECT_NE(server.Transcript(3).find("RCPT TO:<bob@example.com>"), std::string::npos);
}

TEST_F(ResumableSendTest, EscapeOnTheResumeQuestionSendsNothing) {
    SmtpTestServer::Options options = OnSubmissionPort();
    options.refuse = {"bob@example.com"};
    SmtpTestServer server(options);
    TForm1* form = Ready({"anna@example.com", "bob@example.com", "celina@example.com"});
    SendButton()->Click();
    server.WaitForMessage(1);
    // Kept for comparison: a new send would write a journal of its own and change JournalPath.
    const std::string firstJournal = form->JournalPath;
    ASSERT_EQ(JournalRows(firstJournal), (Texts{"1 wysłano", "2 odrzucono", "3 wysłano"}));

    // The real box this time, and the real Escape key.
    dialogs_.ClearRecords();
    // Without the recording host the program shows its box itself, so a real key press can reach
    // it.
    SetDialogHost(nullptr);
    {
        KeyOnBoxes escape("Escape");
        SendButton()->Click();
        // Exactly one box was closed: the question. A second press would mean that Escape had led
        // on to another box.
        EXPECT_EQ(escape.Pressed(), 1);
        EXPECT_EQ(escape.Failure(), "");
    }
    // The recording host returns before the checks. Its list must still be empty, as the only box
    // since ClearRecords was shown without it.
    SetDialogHost(&dialogs_);
    EXPECT_EQ(form->JournalPath, firstJournal) << "no send began";
    EXPECT_TRUE(dialogs_.Boxes().empty());
    EXPECT_EQ(Deliveries(server), "anna@example.com 1\ncelina@example.com 1\nsubject: Raport miesięczny\n");
}

// In both cases the trouble starts at the third entry, after two deliveries, and the send must
// recover by itself. The entry in trouble has to be tried again, and the first two must not be
// sent again.
TEST_F(ResumableSendTest, AProviderLimitIsWaitedOutAndEveryoneGetsItOnce) {
    struct Case {
        const char* what;
        // Each case uses one kind of trouble and switches the other off: the first leaves
        // dropAtRcpt at 0, the second has busyAfter at -1 and busyTimes at 0.
        int busyAfter, busyTimes, dropAtRcpt;
        const char* reason;
    } cases[] = {
        {"451 after two messages, twice", 2, 2, 0, "serwer ogranicza wysyłkę"},
        {"connection dropped at the third RCPT", -1, 0, 3, "połączenie przerwane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpTestServer::Options options = OnSubmissionPort();
        options.busyAfter = c.busyAfter;
        options.busyTimes = c.busyTimes;
        options.dropAtRcpt = c.dropAtRcpt;
        SmtpTestServer server(options);
        dialogs_.ClearRecords();
        delete form_;
        form_ = nullptr;
        const std::vector<std::string> addresses = Addresses(5);
        TForm1* form = Ready(addresses);
        std::set<std::string> waits;
        const TNotifyEvent tick = form->Timer1->OnTimer;
        // Collects the labels seen during waits. The set drops repeats, since the timer may see
        // the same text in several turns.
        form->Timer1->OnTimer = [&](TComponent* sender) {
            tick(sender);
            if (form->Label14->Caption().find("ponowna próba za") != std::string::npos)
                waits.insert(form->Label14->Caption());
        };
        form->SendSettings.Retries.WaitsMs = {1500, 1500, 1500, 1500};  // long enough for the clock to see the wait

        form->SpeedButton3->Click();
        EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
        server.WaitForMessage(4);
        EXPECT_EQ(Deliveries(server), EachOnce(addresses) + "subject: Raport miesięczny\n");
        EXPECT_EQ(form->Label14->Caption(), "Wysłano do 5");
        const std::string wait = std::string("Wpis 3 z 5: ") + c.reason + " — ponowna próba za ";
        // A wait of 1500 ms is counted down in whole seconds, so it can read "2 s" at first and "1
        // s" later. Which of them a timer turn catches depends on timing, so either will do.
        EXPECT_TRUE(waits.count(wait + "2 s") || waits.count(wait + "1 s")) << "the wait was shown with its reason";
        const Texts rows = JournalRows(form->JournalPath);
        // Failed tries leave no rows of their own: entry 3 has one outcome, the final one.
        EXPECT_EQ(rows, (Texts{"1 wysłano", "2 wysłano", "3 wysłano", "4 wysłano", "5 wysłano"}));
    }
}

// Six recipients are split over two sends: three are reached before the stop, three after the
// resume. The server lives through both, so its counts show whether anyone was missed or served
// twice.
TEST_F(ResumableSendTest, StopMidSendJournalsExactlyAndResumeReachesTheRestOnce) {
    SmtpTestServer::Options options = OnSubmissionPort();
    options.slowAfter = 3;  // from the fourth message on the window gets turns mid-send
    options.slowMs = 1000;
    SmtpTestServer server(options);
    const std::vector<std::string> addresses = Addresses(6);
    TForm1* form = Ready(addresses);
    std::vector<std::string> progress;
    std::string journalDuringSend;
    DuringSendWhenLabelSays(form, "Wysyłanie 4 z 6", [&] {
        // What a crash or "Koniec" right now would leave: the journal holds
        // every outcome known so far.
        journalDuringSend = JournalRows(form->JournalPath).size() == 3 ? "three rows" : "other";
        EXPECT_EQ(form->SpeedButton3->Caption(), "Przerwij");
        EXPECT_TRUE(form->SpeedButton3->Enabled());
        // Calls the handler from inside the timer, while the outer Click below is still running.
        // This second call only asks for the stop; the outer one then ends the send and shows the
        // box.
        form->SpeedButton3Click(form->SpeedButton3);
    });
    form->SpeedButton3->Click();

    // Also proves that the action ran: had the label never appeared, the string would still be
    // empty.
    EXPECT_EQ(journalDuringSend, "three rows");
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    EXPECT_EQ(dialogs_.Boxes()[0].Text.rfind("Wysyłkę przerwano. Wiadomość dotarła do 3 z 6 odbiorców.", 0), 0u)
        << dialogs_.Boxes()[0].Text;
    EXPECT_EQ(form->SpeedButton3->Caption(), "Wyślij");
    const std::string firstJournal = form->JournalPath;
    // Entry 4 was being worked on at the stop and counts as not sent, so the resume has to include
    // it along with 5 and 6.
    EXPECT_EQ(JournalRows(firstJournal),
              (Texts{"1 wysłano", "2 wysłano", "3 wysłano", "4 nie wysłano", "5 nie wysłano", "6 nie wysłano"}));

    // The program starts again in the same folder; the same message and list.
    delete form_;
    form_ = nullptr;
    form = Ready(addresses);
    dialogs_.ClearRecords();
    // Picks the button by its text, as this box has named answers instead of yes and no.
    dialogs_.AnswerWith("Tylko do nich");
    form->SpeedButton3->Click();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0].rfind("Poprzednia wysyłka tej wiadomości nie dotarła do 3 odbiorców.\r\n", 0), 0u);
    EXPECT_EQ(BoxTexts()[1], "Poczta wysłana.");
    EXPECT_EQ(dialogs_.Boxes()[0].Buttons, mbAnswers);
    // Number 5 is the sixth message on this server: three from the first send and three from the
    // resume.
    server.WaitForMessage(5);
    EXPECT_EQ(Deliveries(server), EachOnce(addresses) + "subject: Raport miesięczny\n");
    // The resumed send writes a new journal holding only the entries it handled, under their line
    // numbers in the full list, 4 to 6 and not 1 to 3.
    EXPECT_EQ(JournalRows(form->JournalPath), (Texts{"4 wysłano", "5 wysłano", "6 wysłano"}));

    // Everyone has it now: a further send is a new send to all, without a question.
    dialogs_.ClearRecords();
    form->SpeedButton3->Click();
    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 6");
}

// Edits made in the window during a send must not reach it: the stored subject, the recipients and
// the "z 3" in the labels all have to stay as they were at the click.
TEST_F(ResumableSendTest, TheMessageIsTakenAtTheClickAndProgressShows) {
    SmtpTestServer::Options options = OnSubmissionPort();
    options.slowAfter = 0;  // every message gives the window turns
    options.slowMs = 400;
    SmtpTestServer server(options);
    const std::vector<std::string> addresses = Addresses(3);
    TForm1* form = Ready(addresses);
    std::set<std::string> labels;
    const TNotifyEvent tick = form->Timer1->OnTimer;
    form->Timer1->OnTimer = [&](TComponent* sender) {
        tick(sender);
        // Labels from before and after the send are left out, so the set can be compared exactly
        // with the three progress texts.
        if (!form->Sending()) return;
        labels.insert(form->Label14->Caption());
        // The user edits the subject and the list while the send runs.
        form->temat->SetText("Zmieniony temat");
        // The count is 3 only until the first addition, so the address is added once and not at
        // every timer turn.
        if (form->odbiorcy->Items()->Count() == 3) form->odbiorcy->Items()->Add("ktos@example.com");
    };
    form->SpeedButton3->Click();

    EXPECT_EQ(BoxTexts(), (Texts{"Poczta wysłana."}));
    server.WaitForMessage(2);
    EXPECT_EQ(Deliveries(server), EachOnce(addresses) + "subject: Raport miesięczny\n");
    EXPECT_EQ(labels, (std::set<std::string>{"Wysyłanie 1 z 3", "Wysyłanie 2 z 3", "Wysyłanie 3 z 3"}));
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 3");
}

// Shows that a blocked write does not freeze the window: a real mouse click opens the info panel
// in the middle of the write, and the open panel is then the signal to press stop.
TEST_F(ResumableSendTest, DuringALargeWriteTheWindowIsServedAndPrzerwijStopsTheSend) {
    // A server that takes the start of the message and then reads no more.
    ScriptedServer server({ServerScript()
                               .Line("220 localhost ESMTP ready")
                               .Reply("250 localhost")
                               .Reply("250 OK")
                               .Reply("250 OK")
                               .Reply("250 OK")
                               .Reply("354 End data with <CR><LF>.<CR><LF>")
                               .StopReading()},
                          Port());
    TForm1* form = Ready({"anna@example.com"});
    const std::string attachment = elsewhere_ / "duzy.bin";
    {
        std::ofstream file(attachment, std::ios::binary);
        // 40 blocks of 1 MiB are far more than the connection's buffers are meant to hold, so once
        // the server stops reading, the client is left with data it cannot write.
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 40; ++i) file << block;
    }
    ChooseAttachment(attachment);
    bool panelShownDuringSend = false;
    const TNotifyEvent tick = form->Timer1->OnTimer;
    form->Timer1->OnTimer = [&](TComponent* sender) {
        tick(sender);
        // Stops once, at the first turn in which the panel is open while the send is still
        // running.
        if (!form->Sending() || !form->Panel1->Visible() || panelShownDuringSend) return;
        panelShownDuringSend = true;
        form->SpeedButton3Click(form->SpeedButton3);  // "Przerwij"
    };
    {
        // The click on "Info" arrives while the message is being written:
        // once the server has stopped reading it.
        LaterCommand user([&] { return server.WaitForStep(0, 6); }, MouseClickCommand(form, form->SpeedButton7));
        // WaitForStep(0, 6) means the first connection and the seventh step, both counted from 0:
        // the greeting is step 0, the five replies are 1 to 5 and StopReading is 6.
        form->SpeedButton3->Click();
    }

    EXPECT_TRUE(panelShownDuringSend);
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    EXPECT_EQ(dialogs_.Boxes()[0].Text.rfind("Wysyłkę przerwano. Wiadomość dotarła do 0 z 1 odbiorcy.", 0), 0u)
        << dialogs_.Boxes()[0].Text;
    // The outcome is "nie wysłano" and not "niepewne", because the server never read the end of
    // the message and so cannot have accepted it.
    EXPECT_EQ(JournalRows(form->JournalPath, true), (Texts{"1 nie wysłano wysyłkę przerwano"}));
    EXPECT_FALSE(form->Sending());
}
