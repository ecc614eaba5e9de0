// The mailing's rules through the real library against loopback servers, no
// window: what every answer at every step of the dialogue means for the entry
// and for the rest of the list, with PIPELINING announced and without; the
// journal rows each fate leaves; stops, uncertain deliveries, a server that
// defers everything and a journal that cannot be written.
#include "app/mailing/Mailing.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/mailing/SmtpMailSession.h"
#include "message/IdMessage.h"
#include "smtp/IdSMTP.h"
#include "transport/IdAntiFreeze.h"
#include "tests/app/support/WindowTestSupport.h"
#include "tests/support/RecordingMessageProcessor.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TextLines.h"

using kurendo_test::ScratchFolder;
using testsupport::ScriptedServer;
using testsupport::ServerScript;
using testsupport::SmtpTestServer;

namespace {

using Texts = std::vector<std::string>;

// The steps of the dialogue a fault can hit, in the order they come.
enum class At { Greeting, Ehlo, StartTls, Auth, Mail, Rcpt, Data, Dot };
// CloseUnread: the server takes nothing more and goes away, its system
// resetting the connection over the bytes it never read.
enum class Fault { Busy, Refuse, Close, Reset, Silence, CloseUnread };

// The enum value is the index into the array, so the names must stay in the order of At: Greeting
// is 0 and gives "greeting", Dot is 7 and gives "final dot". A step added in the middle of the
// enum needs its name at the same place here.
const char* Name(At at) {
    static const char* names[] = {"greeting", "EHLO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "final dot"};
    return names[static_cast<int>(at)];
}
// Indexed by the enum value like the names of the steps, so the order must follow Fault: Busy is 0
// and reads "4xx", CloseUnread is 5 and reads "close unread".
const char* Name(Fault fault) {
    static const char* names[] = {"4xx", "5xx", "close", "reset", "silence", "close unread"};
    return names[static_cast<int>(fault)];
}

// The replies a fault gives at a step.
std::string BusyReply(At at) { return at == At::Greeting ? "421 4.3.2 busy, try later" : "451 4.3.0 try later"; }
// Three steps have a reply of their own and every other one falls to the default, so a refused
// MAIL, DATA or final dot all read "554 5.5.1 refused".
std::string RefuseReply(At at) {
    switch (at) {
        case At::Greeting: return "554 5.3.2 no service";
        case At::Auth: return "535 5.7.8 bad credentials";
        case At::Rcpt: return "550 5.1.1 <anna@example.com>: User unknown";
        default: return "554 5.5.1 refused";
    }
}

// Adds the step's reply, or the fault in its place. The greeting comes
// unasked; every other step reads the client's line first.
void Step(ServerScript& script, At at, const std::string& reply, At faultAt, const Fault* fault) {
    // A null fault makes this false at every step, which is why faultAt may keep its default of
    // Greeting in a dialogue without faults.
    const bool here = fault && at == faultAt;
    const bool asked = at != At::Greeting;
    if (!here) {
        // A message body has many lines, so the server reads up to the lone dot and only then
        // answers. Reading a single line here would answer after the first header.
        if (at == At::Dot)
            script.ReadUntil("\r\n.\r\n").Line(reply);
        else if (asked)
            script.Reply(reply);
        else
            script.Line(reply);
        return;
    }
    // For the other faults the whole body is read first, so they strike after the server has the
    // message. CloseUnread must leave those bytes in the socket: once they were read, the close
    // would no longer make the system reset the connection.
    if (at == At::Dot && *fault != Fault::CloseUnread) script.ReadUntil("\r\n.\r\n");
    switch (*fault) {
        case Fault::Busy:
        case Fault::Refuse: {
            // At the final dot this answer is what separates a retry (451) from the end of the
            // mailing (554), although the body has gone out in both cases.
            const std::string answer = *fault == Fault::Busy ? BusyReply(at) : RefuseReply(at);
            // The body was already read above and the greeting has no request before it, so the
            // answer goes out at once. Reply would wait here for one more line from the client.
            if (at == At::Dot || !asked)
                script.Line(answer);
            else
                script.Reply(answer);
            // A refused EHLO is followed by HELO, refused alike.
            if (at == At::Ehlo) script.Reply(answer);
            return;
        }
        case Fault::Close:
            // The command is taken off the socket before the close. Left unread, it would make the
            // system reset the connection, and this case would turn into another fault.
            if (asked && at != At::Dot) script.ReadLine();
            script.Close();
            return;
        case Fault::Reset:
            // The client's command is read first, so the reset hits a client that waits for its
            // answer. At the final dot the body was already read above.
            if (asked && at != At::Dot) script.ReadLine();
            script.Reset();
            return;
        case Fault::Silence:
            // The command is read and then nothing is said, so the client sits in its wait for the
            // answer until its own time limit ends it.
            if (asked && at != At::Dot) script.ReadLine();
            script.Silence();
            return;
        case Fault::CloseUnread:
            // The mark is the end of what the client sends at this step: the lone dot after a
            // body, or the line end after a command.
            script.CloseUnread(at == At::Dot ? "\r\n.\r\n" : "\r\n");
            return;
    }
}

// The dialogue of one message, as a submission server speaks it, with the
// fault (if any) at its step. After a refused MAIL or RCPT the commands a
// pipelining client sent with it are answered as real servers answer them.
ServerScript Dialogue(bool pipelining, At faultAt = At::Greeting, const Fault* fault = nullptr) {
    ServerScript script;
    // STARTTLS is offered only when the fault is to hit that step. All other dialogues stay in
    // clear text, so the script can go straight on to AUTH.
    const bool startTls = fault && faultAt == At::StartTls;
    std::string ehlo = "250-localhost\r\n250-AUTH LOGIN\r\n";
    if (startTls) ehlo += "250-STARTTLS\r\n";
    // The last line of a multi-line reply has a space after the code instead of a hyphen, so one
    // keyword must close the list in either case. With pipelining off, 8BITMIME takes that place.
    ehlo += pipelining ? "250 PIPELINING" : "250 8BITMIME";
    Step(script, At::Greeting, "220 localhost ESMTP", faultAt, fault);
    Step(script, At::Ehlo, ehlo, faultAt, fault);
    // This branch is taken only with a fault at STARTTLS, so Step puts the fault in place of the
    // 220 and no TLS handshake has to be scripted after it.
    if (startTls) {
        Step(script, At::StartTls, "220 go ahead", faultAt, fault);
        return script;
    }
    // The client sends one more command between EHLO and the login. Replies are matched by
    // position, so dropping this one would hand each later command the reply meant for its
    // neighbour.
    script.Reply("250 2.0.0 reset");
    // The login takes three exchanges and a fault hits the first one. A refused AUTH therefore
    // gets its 535 before the client has sent a user name or a password.
    Step(script, At::Auth, "334 VXNlcm5hbWU6", faultAt, fault);
    script.Reply("334 UGFzc3dvcmQ6").Reply("235 2.7.0 welcome");
    Step(script, At::Mail, "250 2.1.0 sender ok", faultAt, fault);
    // Only these two faults leave the connection open with a client that may have more commands
    // under way. After the others there is nobody left to answer.
    const bool refusedEarly = fault && (*fault == Fault::Busy || *fault == Fault::Refuse);
    // A pipelining client has sent MAIL, RCPT and DATA together, so two commands still wait after
    // the refusal: RCPT gets "need MAIL" and DATA gets "need RCPT". Neither may count as the
    // entry's own answer, as the table expects the fate to follow the MAIL reply.
    if (refusedEarly && faultAt == At::Mail) return script.Reply("503 5.5.1 need MAIL").Reply("503 5.5.1 need RCPT");
    Step(script, At::Rcpt, "250 2.1.5 recipient ok", faultAt, fault);
    // With RCPT refused only DATA is left to answer. It gets 554 because no recipient stands. For
    // a refused recipient the entry must still count as refused, and this later 554 must not stop
    // the mailing.
    if (refusedEarly && faultAt == At::Rcpt) return script.Reply("554 5.5.1 no valid recipients");
    Step(script, At::Data, "354 go ahead", faultAt, fault);
    Step(script, At::Dot, "250 2.0.0 queued as 1", faultAt, fault);
    return script.ReadLine();  // QUIT
}

// Records what the mailing shows; its turns stop the mailing when asked.
class RecordingProgress : public TMailingProgress {
public:
    // Equal texts in a row are kept once, so a label repeated turn after turn fills one place. A
    // text that comes back later is added again: A, A, B, A becomes A, B, A.
    void ShowStatus(const std::string& text) override {
        if (statuses.empty() || statuses.back() != text) statuses.push_back(text);
    }
    // Every report is kept, repeats included, so a test can check each pair of numbers and not
    // just the last.
    void ShowMessageBytes(int64_t sent, int64_t total) override { bytes.emplace_back(sent, total); }
    // The time offered is ignored and nothing sleeps here. The check matters because calling an
    // empty std::function throws, and most tests set no hook.
    void TakeTurn(int) override {
        if (onTurn) onTurn();
    }
    Texts statuses;
    std::vector<std::pair<int64_t, int64_t>> bytes;
    std::function<void()> onTurn;
};

// Reads in binary, so control bytes and line ends arrive as they were written. A file that cannot
// be opened gives an empty string, not an error.
std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The journal's rows as "line outcome", the header and times left out.
Texts Rows(const std::string& path) {
    Texts rows;
    std::istringstream lines(Contents(path));
    std::string line;
    // The header is read and dropped. For a file that holds only the header the loop does not run,
    // and the result is an empty list.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = testsupport::TabFields(line);
        rows.push_back(fields[1] + " " + fields[3]);
    }
    return rows;
}

// Retries come without a pause and a silent server costs about a second for each wait. Tests that
// depend on a wait or a limit take these settings and change just those fields.
TMailingSettings ShortSettings() {
    TMailingSettings settings;
    settings.Retries.WaitsMs = {0, 0, 0, 0};
    settings.ServerRetries.WaitsMs = {0, 0, 0, 0};
    const int limit = 1000;  // a silent server is given up on after this
    settings.Timeouts = {limit, limit, limit, limit, limit, limit, limit, limit};
    return settings;
}

// Runs the texts through the program's own check and keeps the usable ones. A text the check
// rejects drops out without an error here, so a test should use addresses that pass or check the
// total.
std::vector<TRecipientEntry> Entries(const Texts& texts) {
    return CheckRecipients(texts).Usable;
}

// One smtp client and one message object serve all the mailings a test runs, so state left over
// from one mailing would show in the next. The scratch folder is shared in the same way: journals
// of earlier passes stay in it until the test ends or removes them.
class MailingTest : public ::testing::Test {
protected:
    // Sends the message to the entries through a server on this port.
    TMailingTally Send(int port, const Texts& entries, TMailingSettings settings = ShortSettings()) {
        TAccount account{"Jan Kowalski", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(port)};
        TSmtpMailSession session(smtp, message, account, settings.Timeouts);
        // Empty unless a test has set it, and handed over before Run so that the first message
        // already carries it.
        session.MailingId = mailingId;
        // Kept in the fixture because the tests read the file after Send has returned. The new
        // journal is built before the old one is destroyed, so for a moment both exist.
        journal = std::make_unique<TSendJournal>(home.Path(), "fp");
        TMailing mailing(session, progress, *journal, settings);
        // Lets a callback that fires inside Run reach this local object, for example to stop it.
        // It is cleared again before the return, because the mailing dies with this function.
        running = &mailing;
        const TMailingTally tally = mailing.Run({"Raport", "Dzień dobry", ""}, Entries(entries));
        running = nullptr;
        return tally;
    }

    // Declared first and therefore destroyed last: the journal, which writes into this folder, is
    // gone before the folder is.
    ScratchFolder home;
    TIdSMTP smtp;
    TIdMessage message;
    RecordingProgress progress;
    std::unique_ptr<TSendJournal> journal;
    TMailing* running = nullptr;
    std::string mailingId;  // the mailing's fingerprint, for the envelope ids
};

// One row of the table: the first entry meets this fault at this step on its first connection, and
// fate is what the mailing must make of it.
struct PolicyCase {
    At at;
    Fault fault;
    TEntryFate fate;
};

// Every answer at every step: what it means for the entry, and whether the
// mailing goes on to the next entry.
const PolicyCase kPolicy[] = {
    {At::Greeting, Fault::Busy, TEntryFate::TryLater},  {At::Greeting, Fault::Refuse, TEntryFate::StopsTheSend},
    {At::Greeting, Fault::Close, TEntryFate::TryLater}, {At::Greeting, Fault::Reset, TEntryFate::TryLater},
    {At::Greeting, Fault::Silence, TEntryFate::StopsTheSend},
    {At::Ehlo, Fault::Busy, TEntryFate::TryLater},      {At::Ehlo, Fault::Refuse, TEntryFate::StopsTheSend},
    {At::Ehlo, Fault::Close, TEntryFate::TryLater},     {At::Ehlo, Fault::Reset, TEntryFate::TryLater},
    {At::Ehlo, Fault::Silence, TEntryFate::StopsTheSend},
    {At::StartTls, Fault::Busy, TEntryFate::TryLater},  {At::StartTls, Fault::Refuse, TEntryFate::StopsTheSend},
    {At::StartTls, Fault::Close, TEntryFate::TryLater}, {At::StartTls, Fault::Reset, TEntryFate::TryLater},
    {At::StartTls, Fault::Silence, TEntryFate::StopsTheSend},
    {At::Auth, Fault::Busy, TEntryFate::TryLater},      {At::Auth, Fault::Refuse, TEntryFate::StopsTheSend},
    {At::Auth, Fault::Close, TEntryFate::TryLater},     {At::Auth, Fault::Reset, TEntryFate::TryLater},
    {At::Auth, Fault::Silence, TEntryFate::StopsTheSend},
    {At::Mail, Fault::Busy, TEntryFate::TryLater},      {At::Mail, Fault::Refuse, TEntryFate::StopsTheSend},
    {At::Mail, Fault::Close, TEntryFate::TryLater},     {At::Mail, Fault::Reset, TEntryFate::TryLater},
    {At::Mail, Fault::Silence, TEntryFate::StopsTheSend},
    {At::Rcpt, Fault::Busy, TEntryFate::TryLater},      {At::Rcpt, Fault::Refuse, TEntryFate::Refused},
    {At::Rcpt, Fault::Close, TEntryFate::TryLater},     {At::Rcpt, Fault::Reset, TEntryFate::TryLater},
    {At::Rcpt, Fault::Silence, TEntryFate::StopsTheSend},
    {At::Data, Fault::Busy, TEntryFate::TryLater},      {At::Data, Fault::Refuse, TEntryFate::StopsTheSend},
    {At::Data, Fault::Close, TEntryFate::TryLater},     {At::Data, Fault::Reset, TEntryFate::TryLater},
    {At::Data, Fault::Silence, TEntryFate::StopsTheSend},
    {At::Dot, Fault::Busy, TEntryFate::TryLater},       {At::Dot, Fault::Refuse, TEntryFate::StopsTheSend},
    {At::Dot, Fault::Close, TEntryFate::Uncertain},     {At::Dot, Fault::Reset, TEntryFate::TryLater},
    {At::Dot, Fault::Silence, TEntryFate::Uncertain},   {At::Dot, Fault::CloseUnread, TEntryFate::TryLater},
};

// The rows two entries leave when the first meets the fault on its first
// connection (a try later is tried again and succeeds).
Texts ExpectedRows(const PolicyCase& c) {
    Texts rows;
    // The "w toku" row is written just before the final dot goes out, so only a fault at the dot
    // finds it in the journal already. A deferred final dot thus leaves "1 w toku" twice, once for
    // each try, and then "1 wysłano".
    if (c.at == At::Dot) rows.push_back("1 w toku");
    switch (c.fate) {
        case TEntryFate::Refused: rows.push_back("1 odrzucono"); break;
        case TEntryFate::Uncertain: rows.push_back("1 niepewne"); break;
        case TEntryFate::TryLater: rows.insert(rows.end(), {"1 w toku", "1 wysłano"}); break;
        // Returns early because the second entry is not tried and has only its "nie wysłano" row.
        // A refused final dot gives "1 w toku", "1 nie wysłano", "2 nie wysłano".
        case TEntryFate::StopsTheSend: rows.insert(rows.end(), {"1 nie wysłano", "2 nie wysłano"}); return rows;
    }
    // In the remaining fates the mailing goes on, and the second entry meets a server without
    // faults.
    rows.insert(rows.end(), {"2 w toku", "2 wysłano"});
    return rows;
}

}  // namespace

// Each row of the table is played twice, without PIPELINING and with it, and both must leave the
// same rows and the same tally. With pipelining the replies come in one batch, so this also checks
// that each is matched to its own command.
TEST_F(MailingTest, EveryAnswerAtEveryStepHasItsFateWithPipeliningAndWithout) {
    for (const bool pipelining : {false, true}) {
        for (const PolicyCase& c : kPolicy) {
            SCOPED_TRACE(std::string(Name(c.fault)) + " at " + Name(c.at) + (pipelining ? ", PIPELINING" : ""));
            // Each dialogue serves one connection and one message. A try later uses all three: the
            // faulted try, the retry and the second entry. The other fates leave at least one
            // unused.
            ScriptedServer server({Dialogue(pipelining, c.at, &c.fault), Dialogue(pipelining), Dialogue(pipelining)});
            progress.statuses.clear();
            const TMailingTally tally = Send(server.Port(), {"anna@example.com", "bob@example.com"});

            EXPECT_EQ(Rows(journal->Path()), ExpectedRows(c));
            EXPECT_EQ(tally.Total, 2);
            // A stop sends nothing, a try later ends with both entries sent, and a refused or
            // uncertain first entry leaves only the second one counted.
            EXPECT_EQ(tally.Sent, c.fate == TEntryFate::StopsTheSend ? 0 : c.fate == TEntryFate::TryLater ? 2 : 1);
            EXPECT_EQ(tally.Refused, c.fate == TEntryFate::Refused ? 1 : 0);
            EXPECT_EQ(tally.Uncertain, c.fate == TEntryFate::Uncertain ? 1 : 0);
            // The failure text is set exactly when the mailing stopped early. A refused or
            // uncertain entry is reported in the tally alone.
            EXPECT_EQ(tally.Failure.empty(), c.fate != TEntryFate::StopsTheSend) << tally.Failure;
            // The closing label counts sure deliveries only: with the first entry uncertain and
            // the second sent it says 1.
            EXPECT_EQ(progress.statuses.back(), "Wysłano do " + std::to_string(tally.Sent));
        }
    }
}

namespace {

// Points the open journal's file at /dev/full: from then on every write
// fails as on a full disk.
void FillTheDisk(const std::string& journalPath) {
    // The links under /proc/self/fd show resolved paths, so the wanted path must be resolved too.
    // A symbolic link on the way to the scratch folder would otherwise hide the match.
    const std::string wanted = std::filesystem::canonical(journalPath).string();
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A link that cannot be read gives an empty path with the error noted here, which matches
        // nothing, and the search goes on instead of throwing.
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error).string() != wanted) continue;
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        // Swaps the file under the same descriptor number, so the journal goes on writing without
        // noticing the change. Rows already written stay in the real file and can still be read by
        // its path.
        ASSERT_GE(::dup2(full, std::stoi(fd.path().filename().string())), 0);
        ::close(full);
        return;
    }
    // FAIL and ASSERT return from this helper only, which is also why it must return void. The
    // test that called it carries on with the failure recorded.
    FAIL() << "the journal is not open";
}

// A session that runs a step of the test right after the "w toku" row.
class AfterInFlightRow : public TMailSession {
public:
    // Stands between the mailing and a real session. The real session is held by reference and
    // must outlive this object, while the step is owned.
    AfterInFlightRow(TMailSession& real, std::function<void()> step) : real_(real), step_(std::move(step)) {}
    std::string Deliver(const TOutgoingMessage& message, const TRecipientEntry& entry,
                        const std::function<void()>& beforeEnd) override {
        // The mailing's callback runs first and writes its row, then the step runs, and only after
        // that does the session send the final dot. If writing the row throws, the step is
        // skipped.
        return real_.Deliver(message, entry, [&] {
            beforeEnd();
            step_();
        });
    }
    // Forwarded, like the two calls after it, so that the mailing judges failures by what the real
    // session saw.
    const TIdSMTPFailure& LastFailure() const override { return real_.LastFailure(); }
    void Abort() override { real_.Abort(); }
    TSendErrorContext ErrorContext(const TRecipientEntry& entry) const override { return real_.ErrorContext(entry); }

private:
    TMailSession& real_;
    std::function<void()> step_;
};

// The search resumes one character after each hit, so overlapping matches count too: a body end
// followed at once by another dot line, "\r\n.\r\n.\r\n", counts as 2.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// Five entries with the second and fourth refused: the refusals must not disturb their neighbours,
// nor keep the list from reaching its end.
TEST_F(MailingTest, ARefusedRecipientIsOneRefusedEntryAtARealServerWithPipeliningAndWithout) {
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "PIPELINING" : "no PIPELINING");
        SmtpTestServer::Options options;
        options.pipelining = pipelining;
        options.refuse = {"bob@example.com", "dorota@example.com"};
        SmtpTestServer server(options);
        const TMailingTally tally = Send(server.Port(), {"anna@example.com", "bob@example.com", "celina@example.com",
                                                         "dorota@example.com", "ewa@example.com"});
        EXPECT_EQ(tally.Sent, 3);
        EXPECT_EQ(tally.Refused, 2);
        EXPECT_TRUE(tally.Failure.empty()) << tally.Failure;
        // Refused entries have no "w toku" row, because the refusal comes at RCPT, before any
        // final dot could be sent.
        EXPECT_EQ(Rows(journal->Path()), (Texts{"1 w toku", "1 wysłano", "2 odrzucono", "3 w toku", "3 wysłano",
                                                "4 odrzucono", "5 w toku", "5 wysłano"}));
        // Messages are numbered from 0, so this waits for the third one before the server's count
        // is compared.
        server.WaitForMessage(2);
        EXPECT_EQ(server.MessageCount(), 3);
        // The server's own words must reach the journal, not just the outcome.
        EXPECT_NE(Contents(journal->Path()).find("550 5.1.1 User unknown"), std::string::npos);
    }
}

// Stops the mailing while the second of four entries waits for an answer. After the final dot the
// message may have arrived, so the entry is uncertain; at MAIL FROM it cannot have, so the entry
// is simply not sent. The entries after it are recorded as not sent in both cases.
TEST_F(MailingTest, PrzerwijLeavesTheEntryInFlightUncertainAndEveryUntriedEntryNotSent) {
    struct Case {
        const char* what;
        At holdAt;
        Texts rows;
        int uncertain;
    } cases[] = {
        {"stopped while the server holds its answer to the final dot", At::Dot,
         {"1 w toku", "1 wysłano", "2 w toku", "2 niepewne", "3 nie wysłano", "4 nie wysłano"}, 1},
        {"stopped while the server holds its answer to MAIL FROM", At::Mail,
         {"1 w toku", "1 wysłano", "2 nie wysłano", "3 nie wysłano", "4 nie wysłano"}, 0},
    };
    for (const bool pipelining : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (pipelining ? ", PIPELINING" : ""));
        std::filesystem::remove_all(std::filesystem::path(home.Path()) / TSendJournal::FolderName);
        const Fault silence = Fault::Silence;
        ScriptedServer server({Dialogue(pipelining), Dialogue(pipelining, c.holdAt, &silence)});
        // The window's turns come from the anti-freeze while the client waits.
        TIdAntiFreeze freeze;
        testsupport::RecordingMessageProcessor window;
        // The text whose arrival proves that the client has reached the wait under test.
        const std::string held = c.holdAt == At::Dot ? "\r\n.\r\n" : "MAIL FROM:";
        window.onTurn = [&] {
            // The order of the checks matters. The pointer is null outside Run, and the second
            // transcript is looked at only once two connections were accepted. The stop is asked
            // for once, and not before the server has received the command it will leave
            // unanswered.
            if (running && !running->StopRequested() && server.Accepted() == 2 &&
                server.TranscriptSoFar(1).find(held) != std::string::npos)
                running->Stop();
        };
        TMailingSettings settings = ShortSettings();
        settings.Timeouts.Mail = settings.Timeouts.DataEnd = 20000;  // the stop, not the limit, ends the wait
        const TMailingTally tally =
            Send(server.Port(), {"anna@example.com", "bob@example.com", "celina@example.com", "dorota@example.com"},
                 settings);
        EXPECT_TRUE(tally.Stopped);
        EXPECT_EQ(tally.Sent, 1);
        EXPECT_EQ(tally.Uncertain, c.uncertain);
        EXPECT_EQ(Rows(journal->Path()), c.rows);
        // The reason stands in the column after the outcome, so a reader can tell a stopped entry
        // from one that failed.
        EXPECT_NE(Contents(journal->Path()).find("\tnie wysłano\twysyłkę przerwano\t"), std::string::npos);
        const TSendJournal::THistory history = TSendJournal::History(home.Path(), "fp");
        EXPECT_EQ(history.delivered, (std::set<int>{1}));
        EXPECT_EQ(history.uncertain, c.uncertain ? std::set<int>{2} : std::set<int>{});
    }
}

// When the server itself puts everyone off, the retries belong to the server and not to the entry.
// After the last one the mailing ends, and the remaining entries are recorded without a connection
// of their own.
TEST_F(MailingTest, AServerThatDefersEveryEntryIsWaitedForOnceAndTheMailingEnds) {
    struct Case {
        const char* what;
        ServerScript deferral;
        std::string waitShown;
    } cases[] = {
        {"421 at the greeting", ServerScript().Line("421 4.3.2 too many connections").ReadLine(),
         "Wpis 1 z 3: serwer ogranicza wysyłkę — ponowna próba za 1 s"},
        {"dropped after EHLO", ServerScript().Line("220 localhost").ReadLine().Close(),
         "Wpis 1 z 3: połączenie przerwane — ponowna próba za 1 s"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Six scripts where three connections are expected, so a mailing that wrongly went on to
        // the next entry would still be served and would show in the count.
        ScriptedServer server(std::vector<ServerScript>(6, c.deferral));
        TMailingSettings settings = ShortSettings();
        // Three tries have two gaps between them, hence two waits. Each lasts 20 ms, yet the label
        // is expected to say 1 s, as it does not show a wait of 0 s.
        settings.ServerRetries.MaxTries = 3;
        settings.ServerRetries.WaitsMs = {20, 20};
        progress.statuses.clear();
        const TMailingTally tally = Send(server.Port(), {"anna@example.com", "bob@example.com", "celina@example.com"},
                                         settings);
        EXPECT_EQ(server.Accepted(), 3) << "one schedule for the whole server, not one per entry";
        // Only the first entry was tried, and it has no "w toku" row because the dialogue never
        // got near the final dot.
        EXPECT_EQ(Rows(journal->Path()), (Texts{"1 nie wysłano", "2 nie wysłano", "3 nie wysłano"}));
        EXPECT_NE(tally.Failure.find("przy kolejnych 3 próbach prosił o ponowienie później"), std::string::npos)
            << tally.Failure;
        // Searched for anywhere in the list, since the label for the wait is followed by others
        // before the mailing ends.
        EXPECT_NE(std::find(progress.statuses.begin(), progress.statuses.end(), c.waitShown), progress.statuses.end());
    }
}

// A server's reply is foreign text that ends up in a file split by tabs and line ends. Whatever
// bytes it holds, the row must stay one line of valid UTF-8 that can be read back.
TEST_F(MailingTest, RepliesWithNulEscapesAndBrokenUtf8StayOneValidRowEach) {
    ScriptedServer server({[] {
                               ServerScript script;
                               script.Line("220 localhost").Reply("250-localhost\r\n250 AUTH LOGIN").Reply("250 ok");
                               script.Reply("334 VXNlcm5hbWU6").Reply("334 UGFzc3dvcmQ6").Reply("235 ok");
                               script.Reply("250 ok").Reply("250 ok").Reply("354 go");
                               // The array form keeps the zero byte inside the reply; a
                               // std::string made straight from the literal would end there. The
                               // length leaves out only the terminating zero that the compiler
                               // adds.
                               static const char odd[] = "250 queued\0as\x1b[31m\xff\xfe 1\r\n";
                               // Sent as raw bytes with its own line end.
                               script.ReadUntil("\r\n.\r\n").Send(std::string(odd, sizeof odd - 1));
                               return script.ReadLine();
                           }(),
                           Dialogue(false)});
    const TMailingTally tally = Send(server.Port(), {"anna@example.com", "bob@example.com"});
    ASSERT_EQ(tally.Sent, 2);
    const std::string text = Contents(journal->Path());
    // The zero byte and the escape character become the visible texts \x00 and \x1b, while each of
    // the two invalid bytes becomes the replacement character EF BF BD. The next columns, the
    // fingerprint and the start of the Message-ID, still stand in their places.
    EXPECT_NE(text.find("250 queued\\x00as\\x1b[31m\xEF\xBF\xBD\xEF\xBF\xBD 1\tfp\t<"), std::string::npos) << text;
    EXPECT_EQ(Rows(journal->Path()), (Texts{"1 w toku", "1 wysłano", "2 w toku", "2 wysłano"}));
    // Reads the same file back the way a resume does: the odd row must count as delivered like the
    // plain one.
    EXPECT_EQ(TSendJournal::History(home.Path(), "fp").delivered, (std::set<int>{1, 2}));
}

// Two moments at which a write can fail. Before the final dot the message must be held back; after
// it the delivery has happened and must not be lost, neither in the text shown nor in what a
// resume finds.
TEST_F(MailingTest, AJournalThatCannotBeWrittenStopsAtOnceAndNeverLosesADelivery) {
    {
        SCOPED_TRACE("the w toku row fails: the final dot is never sent");
        ScriptedServer server(Dialogue(false));
        TAccount account{"Jan", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(server.Port())};
        TSmtpMailSession session(smtp, message, account, ShortSettings().Timeouts);
        TSendJournal journal(home.Path(), "fp");
        // Called once the journal is open, because the helper looks for its descriptor, and before
        // Run, so that the first row already fails.
        FillTheDisk(journal.Path());
        TMailing mailing(session, progress, journal, ShortSettings());
        const TMailingTally tally = mailing.Run({"Raport", "Treść", ""}, Entries({"anna@example.com", "bob@example.com"}));
        EXPECT_EQ(tally.Sent, 0);
        EXPECT_NE(tally.Failure.find("Nie można zapisać dziennika wysyłki: brak miejsca na dysku."), std::string::npos);
        // Nobody received the message, so the text must not claim that someone did.
        EXPECT_EQ(tally.Failure.find("otrzymał"), std::string::npos);
        const std::string transcript = server.Transcript();
        // The dialogue got as far as DATA but the body was not ended, so the server has no
        // complete message to deliver.
        EXPECT_NE(transcript.find("DATA\r\n"), std::string::npos);
        EXPECT_EQ(transcript.find("\r\n.\r\n"), std::string::npos) << "the server would have delivered it";
        EXPECT_EQ(server.Accepted(), 1);
    }
    {
        SCOPED_TRACE("the wysłano row fails: the box says who got it, the resume knows it may have arrived");
        ScriptedServer server(Dialogue(false));
        TAccount account{"Jan", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(server.Port())};
        TSmtpMailSession real(smtp, message, account, ShortSettings().Timeouts);
        // A fingerprint of its own keeps the history read below apart from the journal of the
        // first part, which lies in the same folder.
        TSendJournal journal(home.Path(), "fp2");
        // The disk fills between the two rows of the first entry: "w toku" is on disk, and the
        // "wysłano" row that follows the server's answer cannot be written.
        AfterInFlightRow session(real, [&] { FillTheDisk(journal.Path()); });
        TMailing mailing(session, progress, journal, ShortSettings());
        const TMailingTally tally = mailing.Run({"Raport", "Treść", ""}, Entries({"anna@example.com", "bob@example.com"}));
        EXPECT_NE(tally.Failure.find("brak miejsca na dysku"), std::string::npos) << tally.Failure;
        EXPECT_NE(tally.Failure.find("Serwer przyjął wiadomość do anna@example.com — ten odbiorca ją otrzymał"),
                  std::string::npos)
            << tally.Failure;
        EXPECT_EQ(Count(server.Transcript(), "\r\n.\r\n"), 1);
        EXPECT_EQ(server.Accepted(), 1) << "bob is not tried after the journal failed";
        // A "w toku" row with no outcome after it is read as uncertain. That is why the row has to
        // be written before the final dot.
        EXPECT_EQ(TSendJournal::History(home.Path(), "fp2").uncertain, (std::set<int>{1}));
    }
}

// The same promise on a file system that runs out of room by itself, at whatever row that happens
// to be.
TEST_F(MailingTest, OnAReallyFullFileSystemEveryAcceptedMessageIsRecordedSentOrUncertain) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::filesystem::path disk = std::filesystem::path(home.Path()) / "disk";
    std::filesystem::create_directory(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    // Unmounts on each way out, a failed ASSERT included. It is declared after the mount succeeded
    // and before the journal, so the journal is closed first. MNT_DETACH lets the unmount succeed
    // even if something in the folder is still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk.string()};

    Texts entries;
    for (int i = 1; i <= 60; ++i) entries.push_back("Odbiorca numer " + std::to_string(i) + " <o" + std::to_string(i) + "@example.com>");
    // One script for each entry, so the server could take all of them and only the journal can end
    // the mailing early.
    ScriptedServer server(std::vector<ServerScript>(60, Dialogue(true)));
    TAccount account{"Jan", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(server.Port())};
    TSmtpMailSession session(smtp, message, account, ShortSettings().Timeouts);
    // Must be created before the filler takes the space, or there would be no room for its own
    // header.
    TSendJournal journal(disk.string(), "fp");
    {
        // Everything left goes to a filler file: the journal's rows fill the rest of its block.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Ends when a write fails, which is when the file system is full. The file stays on it and
        // keeps the space taken during the mailing.
        while (filler.write(block.data(), block.size())) {
        }
    }
    TMailing mailing(session, progress, journal, ShortSettings());
    const TMailingTally tally = mailing.Run({"Raport", "Treść", ""}, Entries(entries));
    EXPECT_NE(tally.Failure.find("brak miejsca na dysku"), std::string::npos) << tally.Failure;
    // Sixty deliveries would need 120 rows. In a block of 4096 bytes that leaves about 34 bytes a
    // row, and the time alone takes 19, so the space runs out earlier.
    ASSERT_LT(tally.Sent, 60);

    // Every row in the file is whole, and every message the server accepted
    // is recorded as sent or as uncertain: a resume sends none of them again.
    const std::string text = Contents(journal.Path());
    // The last byte is a line end, so the row that did not fit has left no torn piece behind.
    ASSERT_EQ(text.back(), '\n');
    std::istringstream rows(text);
    // Seven columns: each row of a message that went out names its Message-ID.
    for (std::string row; std::getline(rows, row);) EXPECT_EQ(Count(row, "\t"), 6) << row;
    // Counts the message ends the server really received, over all its connections, independent of
    // what the mailing believes.
    int accepted = 0;
    for (int i = 0; i < server.Accepted(); ++i) accepted += Count(server.Transcript(i), "\r\n.\r\n");
    const TSendJournal::THistory history = TSendJournal::History(disk.string(), "fp");
    // Example: if the "wysłano" row of the twelfth message does not fit, the server took 12, and
    // the history has 11 delivered and 1 uncertain. If its "w toku" row does not fit, the dot is
    // held back and the server took 11.
    EXPECT_EQ(static_cast<int>(history.delivered.size() + history.uncertain.size()), accepted);
    EXPECT_EQ(static_cast<int>(history.delivered.size()), tally.Sent);
}

// The error must name why the folder could not be written, in words for the user, and must not
// report a later error that merely follows from it.
TEST_F(MailingTest, AJournalFolderThatCannotBeMadeNamesTheCause) {
    const std::filesystem::path folder = std::filesystem::path(home.Path()) / "zamkniety";
    std::filesystem::create_directory(folder);
    std::string expected;
    // Puts the folder back on each way out so that the scratch folder can be removed. The unmount
    // comes first, because until then the path leads to the mounted file system and not to the
    // folder below it.
    struct Restore {
        std::string path;
        bool mounted = false;
        ~Restore() {
            if (mounted) ::umount2(path.c_str(), MNT_DETACH);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
    } restore{folder.string()};
    // Permission bits do not hold root back, so root gets a read-only mount instead. The two ways
    // fail for different reasons, hence the two expected texts.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0) << std::strerror(errno);
        // Set only after the mount has succeeded, so the destructor does not unmount something
        // that was never mounted.
        restore.mounted = true;
        expected = "folder jest tylko do odczytu";
    } else {
        // Read and execute stay, so the folder can still be entered and listed, and only creating
        // something in it fails.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        expected = "brak uprawnień do zapisu w folderze";
    }
    try {
        TSendJournal journal(folder.string(), "fp");
        FAIL() << "the journal was made";
    } catch (const ESendJournalError& error) {
        EXPECT_NE(JournalFailureText(error).find("Nie można zapisać dziennika wysyłki: " + expected), std::string::npos)
            << JournalFailureText(error);
        // "No such file" would be the follow-on error of opening a journal in a folder that was
        // not made, and it would hide the real cause.
        EXPECT_EQ(std::string(error.Message()).find("No such file"), std::string::npos) << error.Message();
    }
}

// Neither dialogue offers encryption. The answer to the question holds for the whole mailing: two
// messages with a yes, or a stop before the login with a no.
TEST_F(MailingTest, ThePasswordGoesInTheClearOnlyWhenTheUserSaysSoAskedOncePerMailing) {
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "Tak" : "Nie");
        ScriptedServer server({Dialogue(false), Dialogue(false)});
        TAccount account{"Jan", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(server.Port())};
        TSmtpMailSession session(smtp, message, account, ShortSettings().Timeouts);
        session.TrustLoopback = false;  // the test's server stands for one elsewhere
        // Keeps the host from each question, so one list checks both how often the user was asked
        // and about which server.
        Texts asked;
        session.OnLoginInClear = [&](const std::string& host) {
            asked.push_back(host);
            return agree;
        };
        // A separate fingerprint for each answer, as both journals lie in the same folder.
        TSendJournal journal(home.Path(), agree ? "yes" : "no");
        TMailing mailing(session, progress, journal, ShortSettings());
        const TMailingTally tally = mailing.Run({"Raport", "Treść", ""}, Entries({"anna@example.com", "bob@example.com"}));
        // Exactly one question in both cases, although with a yes there are two connections that
        // each log in.
        EXPECT_EQ(asked, Texts{"127.0.0.1"});
        EXPECT_EQ(tally.Sent, agree ? 2 : 0);
        if (!agree) {
            EXPECT_NE(tally.Failure.find("nie oferuje szyfrowania, a hasło nie zostało wysłane"), std::string::npos)
                << tally.Failure;
            // Without consent the login is not even begun, and no message is tried without a login
            // either.
            EXPECT_EQ(server.Transcript().find("AUTH"), std::string::npos);
            EXPECT_EQ(server.Transcript().find("MAIL FROM"), std::string::npos);
            EXPECT_EQ(Rows(journal.Path()), (Texts{"1 nie wysłano", "2 nie wysłano"}));
        }
    }
}

TEST_F(MailingTest, ThePaceSpacesTheMessagesAndTheLabelSaysWhenTheNextGoes) {
    ScriptedServer server({Dialogue(true), Dialogue(true), Dialogue(true)});
    TMailingSettings settings = ShortSettings();
    settings.MessagesPerHour = 2;
    settings.PaceHour = std::chrono::milliseconds(600);  // an hour of 600 ms: one message every 300 ms
    std::vector<std::chrono::steady_clock::time_point> starts;
    // A local struct cannot use the local variables of the function around it, so the list is
    // reached through a pointer that must be set before the mailing runs.
    struct Timing : RecordingProgress {
        std::vector<std::chrono::steady_clock::time_point>* starts;
        void ShowStatus(const std::string& text) override {
            RecordingProgress::ShowStatus(text);
            // Searching backwards from position 0 can match only at the start of the text, so this
            // tests for a prefix. The time is taken when the label announces a sending.
            if (text.rfind("Wysyłanie", 0) == 0) starts->push_back(std::chrono::steady_clock::now());
        }
    };
    Timing timing;
    timing.starts = &starts;
    TAccount account{"Jan", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(server.Port())};
    TSmtpMailSession session(smtp, message, account, settings.Timeouts);
    TSendJournal journal(home.Path(), "pace");
    TMailing mailing(session, timing, journal, settings);
    const TMailingTally tally =
        mailing.Run({"Raport", "Treść", ""}, Entries({"anna@example.com", "bob@example.com", "celina@example.com"}));
    EXPECT_EQ(tally.Sent, 3);
    // The label said when the next message goes, and no two starts came closer than an hour's share.
    EXPECT_NE(std::find_if(timing.statuses.begin(), timing.statuses.end(),
                           [](const std::string& s) { return s.rfind("Wpis 2 z 3: następna wiadomość o ", 0) == 0; }),
              timing.statuses.end());
    // At least three and not exactly three, since the label for sending may be shown more than
    // once for an entry.
    ASSERT_GE(starts.size(), 3u);
    // With 300 ms between messages the starts fall at about 0, 300 and 600 ms. The whole span is
    // compared, so a first gap that ran a little long does no harm.
    EXPECT_GE(starts.back() - starts.front(), std::chrono::milliseconds(600)) << "three messages span two intervals";
}

TEST_F(MailingTest, ALargeMessageReportsItsBytesWhileItGoesOut) {
    const std::string attachment = (std::filesystem::path(home.Path()) / "cennik.bin").string();
    {
        // The inner scope closes the file, so all 3 MiB are on disk before the mailing reads it.
        std::ofstream file(attachment, std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 3; ++i) file << block;
    }
    ScriptedServer server(Dialogue(true));
    TMailingSettings settings = ShortSettings();
    settings.Timeouts.DataBlock = settings.Timeouts.DataEnd = 20000;  // megabytes through the scripted server
    TAccount account{"Jan", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(server.Port())};
    TSmtpMailSession session(smtp, message, account, settings.Timeouts);
    TSendJournal journal(home.Path(), "bytes");
    TMailing mailing(session, progress, journal, settings);
    const TMailingTally tally = mailing.Run({"Cennik", "W załączniku.", attachment}, Entries({"anna@example.com"}));
    ASSERT_EQ(tally.Sent, 1) << tally.Failure << Rows(journal.Path()).back();
    // Without this an empty list would pass the loop below with nothing checked.
    ASSERT_FALSE(progress.bytes.empty());
    for (const auto& [sent, total] : progress.bytes) {
        // Base64 turns 3 bytes into 4 characters, so 3 MiB become 4194304 characters. The total
        // must be larger still, because line ends, headers and the text come on top.
        EXPECT_GT(total, 4 * (3 << 20) / 3) << "the attachment's base64 lines are counted";
        EXPECT_LE(sent, total);
    }
}

// An encrypted connection has no need for the question about the password, even with the trust in
// loopback switched off. The middle entry is refused, so the check also covers going on after a
// refusal over TLS.
TEST_F(MailingTest, OverStartTlsEveryoneGetsItOnceAndThePasswordQuestionIsNeverAsked) {
    const testsupport::TestCertificates& certificates = testsupport::TrustedTestCertificates();
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "STARTTLS and PIPELINING" : "STARTTLS");
        SmtpTestServer::Options options;
        options.tlsCertificate = certificates.Server().certificate;
        options.tlsKey = certificates.Server().key;
        options.pipelining = pipelining;
        options.refuse = {"bob@example.com"};
        SmtpTestServer server(options);
        TAccount account{"Jan", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(server.Port())};
        TSmtpMailSession session(smtp, message, account, ShortSettings().Timeouts);
        session.TrustLoopback = false;  // the test's server stands for one elsewhere
        int asked = 0;
        // Counts the call and answers no. Were it asked after all, the count would show it and the
        // login would not go ahead.
        session.OnLoginInClear = [&](const std::string&) { return ++asked, false; };
        TSendJournal journal(home.Path(), pipelining ? "tls-pipelining" : "tls");
        TMailing mailing(session, progress, journal, ShortSettings());
        const TMailingTally tally =
            mailing.Run({"Raport", "Treść", ""}, Entries({"anna@example.com", "bob@example.com", "celina@example.com"}));
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(tally.Sent, 2) << tally.Failure;
        // The same rows as in clear text: a refused entry has no "w toku" row, and the entry after
        // it is sent normally.
        EXPECT_EQ(Rows(journal.Path()), (Texts{"1 w toku", "1 wysłano", "2 odrzucono", "3 w toku", "3 wysłano"}));
        server.WaitForMessage(1);
        EXPECT_EQ(server.MessageCount(), 2);
    }
}

// The pace must hold across runs: a new mailing reads the journals of earlier ones and waits out
// the rest of the interval. What counts is a recent try, whether or not it succeeded.
TEST_F(MailingTest, ThePaceCountsFromTheLastTryAnEarlierJournalRecords) {
    // A row written by hand as an earlier send (stopped, crashed) left it.
    auto earlierRow = [](std::chrono::system_clock::duration ago, const char* outcome) {
        // An empty duration means the present moment. The time is written as local time with 19
        // characters, which fits the buffer below with room to spare.
        const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
        std::tm local{};
        localtime_r(&when, &local);
        char time[32];
        std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(time) + "\t1\tanna@example.com\t" + outcome + "\t250 OK\tearlier\n";
    };
    // The flag says whether the new mailing has to wait. A sent message and a stopped try both
    // count; a row from two hours ago is older than the interval, and an entry that was left out
    // put no load on the server.
    const struct {
        const char* what;
        std::string row;
        bool waits;
    } cases[] = {
        {"a message sent a moment ago", earlierRow({}, "wysłano"), true},
        {"a try stopped a moment ago", earlierRow({}, "nie wysłano"), true},
        {"a message sent two hours ago", earlierRow(std::chrono::hours(2), "wysłano"), false},
        {"an entry the check left out", earlierRow({}, "pominięto"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so no journal of another case can supply a more recent try.
        ScratchFolder folder;
        std::filesystem::create_directories(folder / "wysylki");
        // The file has the same name in all the cases, so the difference between them can come
        // only from the row: its time and its outcome.
        kurendo_test::WriteFile(folder / "wysylki/2026-01-01_08-00-00.tsv",
                                "czas\twiersz\todbiorca\twynik\todpowiedź serwera\twiadomość\n" + c.row);
        ScriptedServer server(Dialogue(true));
        TMailingSettings settings = ShortSettings();
        // An hour has 3600 s, and 3600 / 1200 gives the 3 s.
        settings.MessagesPerHour = 1200;  // one message every 3 s: far longer than a loopback send
        TAccount account{"Jan", "jan@example.com", "secret", "tester", "127.0.0.1:" + std::to_string(server.Port())};
        TSmtpMailSession session(smtp, message, account, settings.Timeouts);
        TSendJournal journal(folder.Path(), "pace");
        RecordingProgress waiting;
        TMailing mailing(session, waiting, journal, settings);
        // The first wait for the pace is the event: stop there.
        waiting.onTurn = [&] {
            // Stopping from inside the turn ends the wait at once, so the cases that wait do not
            // spend the 3 s.
            if (waiting.statuses.back().rfind("Wpis 1 z 1: następna wiadomość o ", 0) == 0) mailing.Stop();
        };
        const TMailingTally tally = mailing.Run({"Raport", "Treść", ""}, Entries({"bob@example.com"}));
        EXPECT_EQ(tally.Sent, c.waits ? 0 : 1) << tally.Failure;
        EXPECT_EQ(tally.Stopped, c.waits);
        // A mailing stopped while it waited for the pace has not connected yet, so its entry has
        // no "w toku" row.
        EXPECT_EQ(Rows(journal.Path()), c.waits ? Texts{"1 nie wysłano"} : (Texts{"1 w toku", "1 wysłano"}));
    }
}

// A reset over unread bytes shows that the server's program did not take the message, so trying
// again cannot deliver it twice. An ordinary close after everything was read proves nothing either
// way, so the entry is left uncertain and is not retried.
TEST_F(MailingTest, AfterTheFinalDotTheServersSystemDecidesWhetherTheMessageMayHaveArrived) {
    const struct {
        const char* what;
        Fault fault;
        Texts rows;
        int uncertain;
    } cases[] = {
        {"the server stopped reading and went away: retried, delivered once", Fault::CloseUnread,
         {"1 w toku", "1 w toku", "1 wysłano"}, 0},
        {"the server read everything and closed: uncertain", Fault::Close, {"1 w toku", "1 niepewne"}, 1},
    };
    for (const bool pipelining : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pipelining ? ", PIPELINING" : ""));
            // The second dialogue is there for the retry. In the case of the ordinary close it
            // stays unused, and a connection to it would show as a second message taken.
            ScriptedServer server({Dialogue(pipelining, At::Dot, &c.fault), Dialogue(pipelining)});
            const TMailingTally tally = Send(server.Port(), {"anna@example.com"});
            EXPECT_EQ(Rows(journal->Path()), c.rows);
            EXPECT_EQ(tally.Uncertain, c.uncertain);
            EXPECT_EQ(tally.Sent, 1 - c.uncertain);
            int taken = 0;
            // Adds up the message ends over all connections. In the retried case the first
            // transcript has none, since the server did not read it, and the second has one.
            for (int i = 0; i < server.Accepted(); ++i) taken += Count(server.Transcript(i), "\r\n.\r\n");
            EXPECT_EQ(taken, 1) << "the server's program took the message once";
        }
}

// A message larger than the server takes is never uploaded: the mailing
// stops before the first MAIL FROM, every entry "nie wysłano", and the box
// names both sizes.
TEST_F(MailingTest, AMessageOverTheServersSizeLimitStopsTheMailingBeforeAnyUpload) {
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "PIPELINING" : "no PIPELINING");
        // The server announces a limit of 200 bytes, which even this short message exceeds with
        // its headers.
        const std::string ehlo = std::string("250-localhost\r\n250-AUTH LOGIN\r\n250-SIZE 200\r\n") +
                                 (pipelining ? "250 PIPELINING" : "250 8BITMIME");
        // The script expects only one more line after the EHLO reply, the client's goodbye.
        ScriptedServer server(ServerScript().Line("220 localhost ESMTP").Reply(ehlo).ReadLine());
        const TMailingTally tally = Send(server.Port(), {"anna@example.com", "bob@example.com"});
        EXPECT_EQ(tally.Sent, 0);
        EXPECT_EQ(Rows(journal->Path()), (Texts{"1 nie wysłano", "2 nie wysłano"}));
        const std::string opening = "Wiadomość ma ";
        // The first digit must be 1 to 9, so the size of a small message is not shown as 0 kB. The
        // prefix is checked first, which keeps the index inside the text.
        EXPECT_TRUE(tally.Failure.starts_with(opening) && tally.Failure[opening.size()] >= '1' &&
                    tally.Failure[opening.size()] <= '9')
            << tally.Failure;
        // The limit of 200 bytes is less than one kB and is shown as 0.
        EXPECT_NE(tally.Failure.find(" kB, a serwer 127.0.0.1 (port " + std::to_string(server.Port()) +
                                     ") przyjmuje wiadomości najwyżej do 0 kB"),
                  std::string::npos)
            << tally.Failure;
        const std::string transcript = server.Transcript();
        EXPECT_TRUE(transcript.starts_with("EHLO ")) << transcript;
        EXPECT_TRUE(transcript.ends_with("\r\nQUIT\r\n")) << transcript;
        // Two lines in all, EHLO and QUIT, so neither a login nor a MAIL FROM was sent.
        EXPECT_EQ(Count(transcript, "\r\n"), 2) << transcript;
    }
}

// Where the server takes requests for delivery reports, each entry's
// message names the mailing and the entry's line in its envelope id.
TEST_F(MailingTest, DeliveryReportsAreAskedForWithTheMailingAndTheEntryInTheEnvelopeId) {
    // Set on the fixture before Send, which copies it into each session it makes.
    mailingId = "3f9a0c1b2d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8";
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "PIPELINING" : "no PIPELINING");
        const auto dialogue = [&] {
            // The DSN keyword is what allows the client to add the report parameters to MAIL and
            // RCPT.
            const std::string ehlo = std::string("250-localhost\r\n250-AUTH LOGIN\r\n250-DSN\r\n") +
                                     (pipelining ? "250 PIPELINING" : "250 8BITMIME");
            ServerScript script;
            script.Line("220 localhost ESMTP").Reply(ehlo).Reply("250 2.0.0 reset");
            script.Reply("334 VXNlcm5hbWU6").Reply("334 UGFzc3dvcmQ6").Reply("235 2.7.0 welcome");
            script.Reply("250 2.1.0 sender ok").Reply("250 2.1.5 recipient ok").Reply("354 go ahead");
            return script.ReadUntil("\r\n.\r\n").Line("250 2.0.0 queued").ReadLine();
        };
        ScriptedServer server({dialogue(), dialogue()});
        const TMailingTally tally = Send(server.Port(), {"anna@example.com", "bob@example.com"});
        EXPECT_EQ(tally.Sent, 2) << tally.Failure;
        // Waits for the second connection, number 1 counted from 0, to end, so that both
        // transcripts are complete when they are read.
        ASSERT_TRUE(server.WaitFinished(1));
        for (int i = 0; i < 2; ++i) {
            const std::string line = std::to_string(i + 1);
            const std::string address = i == 0 ? "anna@example.com" : "bob@example.com";
            const std::string transcript = server.Transcript(i);
            // The two commands are matched as one piece, so RCPT must follow MAIL directly. The
            // parameters ask for headers only in a report, and for reports on failure and delay
            // but not on success.
            EXPECT_NE(transcript.find("MAIL FROM:<jan@example.com> RET=HDRS ENVID=3f9a0c1b2d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8." + line + "\r\n"
                                      "RCPT TO:<" + address + "> NOTIFY=FAILURE,DELAY ORCPT=rfc822;" + address + "\r\n"),
                      std::string::npos)
                << transcript;
        }
    }
}
