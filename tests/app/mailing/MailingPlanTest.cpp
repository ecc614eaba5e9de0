// The mailing plan without a window: which questions a send asks, and, given
// the answers, whom it goes to and in what order; the personal message of a
// table row; the sender's address checked before anything goes out; the rows
// of the entries the check left out.
#include "app/mailing/MailingPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/mailing/MessageFingerprint.h"
#include "app/mailing/TableFingerprint.h"
#include "tests/app/support/WindowTestSupport.h"
#include "tests/support/TextLines.h"

using kurendo_test::ScratchFolder;
using Texts = std::vector<std::string>;

namespace {

// Each address stands at its line number minus one, which JournalEarlierSend relies on.
const Texts kFourEntries = {"anna@example.com", "bob@example.com", "celina@example.com", "dorota@example.com"};

// Without a table there are no fields to fill, so the plan has no preview to show for this input.
TMailingInput ListInput(const Texts& entries) {
    TMailingInput input;
    input.Message = {"Raport", "Dzień dobry", ""};
    input.Entries = entries;
    return input;
}

// What an earlier send of the fingerprint "fp" journaled, line by line.
void JournalEarlierSend(const std::string& home, const std::map<int, TSendOutcome>& outcomes) {
    // The fingerprint must be the one given to the plan, or the plan would not find this send. The
    // journal object is gone when the function returns, before any plan reads the file.
    TSendJournal journal(home, "fp");
    // A line left out of the map gets no row at all, which the plan must treat as an entry that
    // was never reached.
    for (const auto& [line, outcome] : outcomes) journal.Record(line, kFourEntries[line - 1], outcome);
}

std::vector<int> Lines(const std::vector<TRecipientEntry>& entries) {
    std::vector<int> lines;
    for (const TRecipientEntry& entry : entries) lines.push_back(entry.Line);
    return lines;
}

// Asks every question of the plan, answering from answers in turn (a
// missing answer: the box was closed); gives back what was asked, as
// "resume", "uncertain", "check" or "preview".
Texts AnswerAll(TMailingPlan& plan, std::vector<TPlanAnswer> answers) {
    Texts asked;
    // The plan chooses the next question from the answers so far, so each question has to be
    // answered before the next one is fetched.
    while (const std::optional<TPlanQuestion> question = plan.NextQuestion()) {
        const std::string& text = question->Text;
        // Questions are told apart by their wording. Whatever fits none of the first three is
        // called "check", so a changed text shows up as an unexpected "check".
        asked.push_back(text.rfind("Poprzednia wysyłka", 0) == 0 ? "resume"
                        : text.find("mogła już dotrzeć") != std::string::npos ? "uncertain"
                        : text.rfind("Pierwsza wiadomość", 0) == 0 ? "preview"
                                                                  : "check");
        plan.Answer(answers.empty() ? std::nullopt : answers.front());
        if (!answers.empty()) answers.erase(answers.begin());
        // Stops after six questions, more than a plan should ask; a plan that kept repeating a
        // question would otherwise never let the test end.
        if (asked.size() > 5) break;
    }
    return asked;
}

constexpr auto Sent = TSendOutcome::Sent;
constexpr auto NotSent = TSendOutcome::NotSent;
constexpr auto Uncertain = TSendOutcome::Uncertain;
constexpr auto InFlight = TSendOutcome::InFlight;
const TPlanAnswer kClosed = std::nullopt;
// The values are positions in the list of answers, so the same number means different things to
// different questions: 0 is "Tylko do nich" for the resume question and "Tak" for the others.
const TPlanAnswer kOnlyMissed = 0, kEveryone = 1, kCancel = 2, kTak = 0, kNie = 1;

}  // namespace

TEST(MailingPlanTest, AResumedSendAsksWhatAppliesAndGoesToTheChosenEntriesInListOrder) {
    const struct {
        const char* what;
        std::map<int, TSendOutcome> earlier;
        std::vector<TPlanAnswer> answers;
        Texts asked;
        std::vector<int> lines;
    } cases[] = {
        {"no earlier send", {}, {}, {}, {1, 2, 3, 4}},
        {"an earlier send that reached nobody: a new send to all", {{1, NotSent}, {2, TSendOutcome::Refused}}, {}, {},
         {1, 2, 3, 4}},
        {"everyone got it: a new send to all", {{1, Sent}, {2, Sent}, {3, Sent}, {4, Sent}}, {}, {}, {1, 2, 3, 4}},
        {"only the missed", {{1, Sent}, {2, NotSent}, {3, Sent}}, {kOnlyMissed}, {"resume"}, {2, 4}},
        {"everyone again", {{1, Sent}, {2, NotSent}, {3, Sent}}, {kEveryone}, {"resume"}, {1, 2, 3, 4}},
        {"cancel", {{1, Sent}, {2, NotSent}}, {kCancel}, {"resume"}, {}},
        {"Escape on the resume question sends nothing", {{1, Sent}}, {kClosed}, {"resume"}, {}},
        {"the missed, then the uncertain too", {{1, Sent}, {3, Uncertain}}, {kOnlyMissed, kTak},
         {"resume", "uncertain"}, {2, 3, 4}},
        {"the missed, not the uncertain", {{1, Sent}, {3, Uncertain}}, {kOnlyMissed, kNie}, {"resume", "uncertain"},
         {2, 4}},
        {"Escape on the uncertain question leaves them out", {{1, Sent}, {3, InFlight}}, {kOnlyMissed, kClosed},
         {"resume", "uncertain"}, {2, 4}},
        {"everyone again asks nothing of the uncertain", {{1, Sent}, {3, Uncertain}}, {kEveryone}, {"resume"},
         {1, 2, 3, 4}},
        {"only uncertain ones: yes", {{1, Sent}, {2, Uncertain}, {3, Sent}, {4, Sent}}, {kTak}, {"uncertain"}, {2}},
        {"only uncertain ones: no", {{1, Sent}, {2, Uncertain}, {3, Sent}, {4, Sent}}, {kNie}, {"uncertain"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, because a journal left by one case would be an earlier send
        // to the next.
        ScratchFolder home;
        if (!c.earlier.empty()) JournalEarlierSend(home.Path(), c.earlier);
        TMailingPlan plan(ListInput(kFourEntries), "fp", home.Path(), "jan@example.com");
        // The questions come first: the entries to send are settled by the answers given here.
        EXPECT_EQ(AnswerAll(plan, c.answers), c.asked);
        EXPECT_EQ(Lines(plan.EntriesToSend()), c.lines);
    }
}

TEST(MailingPlanTest, TheResumeQuestionOffersThreeAnswersAndSaysWhatEachDoes) {
    ScratchFolder home;
    JournalEarlierSend(home.Path(), {{1, Sent}, {2, NotSent}, {3, Sent}});
    TMailingPlan plan(ListInput(kFourEntries), "fp", home.Path(), "jan@example.com");
    const std::optional<TPlanQuestion> question = plan.NextQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->Form, TPlanQuestion::qfAnswers);
    EXPECT_EQ(question->Answers, (Texts{"Tylko do nich", "Do wszystkich", "Anuluj"}));
    // The first answer is the default, so confirming without a choice never sends a second copy to
    // those who have the message.
    EXPECT_EQ(question->DefaultAnswer, 0u);
    // The full text is compared because the choice rests on it: it gives the size of both groups
    // and warns that a repeat reaches some people twice.
    EXPECT_EQ(question->Text,
              "Poprzednia wysyłka tej wiadomości nie dotarła do 2 odbiorców.\r\n\r\n"
              "„Tylko do nich” wysyła ją tylko do nich.\r\n"
              "„Do wszystkich” wysyła ją ponownie do wszystkich (4 odbiorców z listy): kto już ją dostał, dostanie ją "
              "drugi raz.\r\n„Anuluj” nie wysyła nic.");
}

TEST(MailingPlanTest, TheCheckAsksWhenItComplainsAndOnlyInformsWhenNobodyIsLeft) {
    ScratchFolder home;
    {
        TMailingPlan plan(ListInput({"anna@example.com", "zly adres"}), "fp", home.Path(), "jan@example.com");
        EXPECT_EQ(AnswerAll(plan, {kNie}), Texts{"check"});
        EXPECT_TRUE(plan.EntriesToSend().empty());
    }
    {
        TMailingPlan plan(ListInput({"anna@example.com", "zly adres"}), "fp", home.Path(), "jan@example.com");
        EXPECT_EQ(AnswerAll(plan, {kTak}), Texts{"check"});
        EXPECT_EQ(Lines(plan.EntriesToSend()), std::vector<int>{1});
    }
    TMailingPlan nobody(ListInput({"zly adres"}), "fp", home.Path(), "jan@example.com");
    const std::optional<TPlanQuestion> question = nobody.NextQuestion();
    ASSERT_TRUE(question);
    // With nobody left there is nothing to decide, so the question only informs. It is still
    // answered, with no choice, and then the plan ends without asking more.
    EXPECT_EQ(question->Form, TPlanQuestion::qfInform);
    nobody.Answer(std::nullopt);
    EXPECT_FALSE(nobody.NextQuestion());
    EXPECT_TRUE(nobody.EntriesToSend().empty());
}

TEST(MailingPlanTest, ATableRowGetsItsOwnMessageShownFirstInThePreview) {
    ScratchFolder home;
    TMailingInput input;
    // The body ends with a line break, which the filled messages below no longer have.
    input.Message = {"Oferta dla {Firma}", "Dzień dobry {Imię},\r\nzapraszamy.\r\n", ""};
    input.Table = ReadRecipientFile("E-mail;Imię;Firma\nanna@example.com;Anna;ABC\njan@example.com;Jan;XYZ\n",
                                    "klienci.csv")
                      .Table;
    input.Entries = input.Table.EntriesByLine();
    TMailingPlan plan(input, "fp", home.Path(), "jan@example.com");
    // The preview is the first question here, since there is no earlier send and the check has no
    // complaint.
    const std::optional<TPlanQuestion> preview = plan.NextQuestion();
    ASSERT_TRUE(preview);
    // The values are Anna's, from the first row to be sent, so what is approved is a real message
    // and not the template.
    EXPECT_EQ(preview->Text,
              "Pierwsza wiadomość, tak jak zostanie wysłana:\r\n\r\nDo: anna@example.com\r\nTemat: Oferta dla ABC\r\n"
              "\r\nDzień dobry Anna,\r\nzapraszamy.\r\n\r\nWysłać? „Próba do mnie” wysyła najpierw tę wiadomość na Twój adres, z tematem zaczętym od „[PRÓBA] ”.");
    EXPECT_EQ(preview->Answers, (std::vector<std::string>{"Tak", "Nie", "Próba do mnie"}));
    plan.Answer(kTak);
    ASSERT_EQ(Lines(plan.EntriesToSend()), (std::vector<int>{2, 3}));

    const struct {
        int line;
        const char* subject;
        const char* body;
    } cases[] = {
        {2, "Oferta dla ABC", "Dzień dobry Anna,\r\nzapraszamy."},
        {3, "Oferta dla XYZ", "Dzień dobry Jan,\r\nzapraszamy."},
        {9, "Oferta dla {Firma}", "Dzień dobry {Imię},\r\nzapraszamy.\r\n"},  // no row: the message as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TOutgoingMessage message = PersonalMessage(input, TRecipientEntry{c.line, "x@example.com", {}});
        EXPECT_EQ(message.Subject, c.subject);
        EXPECT_EQ(message.Body, c.body);
    }
    EXPECT_EQ(plan.Merge()(plan.EntriesToSend()[1]).Subject, "Oferta dla XYZ");
    // A plain list gives an empty function, which tells the caller that everyone gets the same
    // message.
    EXPECT_FALSE(TMailingPlan(ListInput(kFourEntries), "fp", home.Path(), "jan@example.com").Merge());
}

TEST(MailingPlanTest, ASenderAddressThatBreaksTheAddressRuleStopsTheSendBeforeAnyQuestion) {
    ScratchFolder home;
    // In turn: text after the address that a mailto link would read as a query, a space outside
    // quotes, a line break followed by more text, nothing at all, and a name without a domain.
    for (const char* sender : {"biuro@example.com?cc=evil@evil.example&body=x", "jan kowalski@example.com",
                               "jan@example.com>\r\nRCPT TO:<x@evil.example", "", "biuro"}) {
        SCOPED_TRACE(sender);
        try {
            TMailingPlan plan(ListInput(kFourEntries), "fp", home.Path(), sender);
            // Reached only when the constructor did not throw; without this line such a sender
            // would pass unnoticed.
            ADD_FAILURE() << "the sender was taken";
        } catch (const platform::Exception& error) {
            // The message begins with a Polish sentence about the sender and carries the English
            // detail of the address rule after "Szczegóły".
            EXPECT_EQ(error.Message().rfind("Adres nadawcy „", 0), 0u) << error.Message();
            EXPECT_NE(error.Message().find("Szczegóły: E-mail address"), std::string::npos) << error.Message();
        }
    }
    // A domain with Polish letters is allowed, and so is a space in the part before the @ once it
    // is quoted, unlike the unquoted one refused above.
    for (const char* sender : {"jan@example.com", "zofia@żółw.pl", "\"jan kowalski\"@example.com"}) {
        SCOPED_TRACE(sender);
        EXPECT_NO_THROW(TMailingPlan(ListInput(kFourEntries), "fp", home.Path(), sender));
    }
}

TEST(MailingPlanTest, TheJournalItOpensNamesTheEntriesTheCheckLeftOut) {
    ScratchFolder home;
    // The file has to be there before the plan is made, as the plan reads the home folder for its
    // check.
    kurendo_test::WriteFile(home / "wypisani.txt", "bob@example.com\n");
    TMailingPlan plan(ListInput({"anna@example.com", "bob@example.com", "zly adres"}), "fp", home.Path(),
                      "jan@example.com");
    AnswerAll(plan, {kTak});
    ASSERT_EQ(Lines(plan.EntriesToSend()), std::vector<int>{1});
    // The rows of the skipped entries are written on opening, before any message is sent, so the
    // journal accounts for them even if the send stops early.
    const std::unique_ptr<TSendJournal> journal = plan.OpenJournal();
    Texts rows;
    // The journal object is still alive while its file is read, so the rows must have reached the
    // file by then.
    std::istringstream lines(kurendo_test::ReadFile(journal->Path()));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = testsupport::TabFields(line);
        // Rows have tab-separated fields, of which 1 is the line, 3 the outcome and 5 the
        // fingerprint. The size is tested first because shorter lines have no field 5, and the row
        // that starts with "czas" holds the headings.
        if (fields.size() > 5 && fields[0] != "czas") rows.push_back(fields[1] + " " + fields[3] + " " + fields[5]);
    }
    EXPECT_EQ(rows, (Texts{"2 pominięto fp", "3 pominięto fp"}));
}

namespace {

// A table with its own files, read from a file in folder as the window reads it.
TMailingInput TableWithOwnFiles(const ScratchFolder& folder) {
    // Together with the 12 bytes of the second file this makes 1512 bytes, which the preview
    // rounds to 1,5 kB.
    kurendo_test::WriteFile(folder / "1.pdf", std::string(1500, 'a'));
    kurendo_test::WriteFile(folder / "2.pdf", "%PDF-1.4 dwa");
    const std::string table = "E-mail;Imię;Załączniki\nanna@example.com;Anna;\"1.pdf\n2.pdf\"\n"
                              "jan@example.com;Jan;2.pdf\nola@example.com;Ola;brak.pdf\n";
    TMailingInput input;
    input.Message = {"Faktura dla {Imię}", "Dzień dobry {Imię}", ""};
    // The full path of the table is passed because the file names in its cells are looked up in
    // the table's own folder.
    input.Table = ReadRecipientFile(table, folder / "lista.csv").Table;
    input.Entries = input.Table.EntriesByLine();
    return input;
}

}  // namespace

TEST(MailingPlanTest, OwnFilesAreNamedInThePreviewAndTheTestMessageGoesToTheSenderBeforeThePreviewReturns) {
    ScratchFolder home, folder;
    const TMailingInput input = TableWithOwnFiles(folder);
    TMailingPlan plan(input, "fp", home.Path(), "biuro@example.com");
    ASSERT_TRUE(plan.NextQuestion());  // the check: Ola's file is missing
    EXPECT_EQ(plan.Check().Complaints.at(0).Text(),
              "Wiersz 5: „ola@example.com” — załącznik „brak.pdf”: plik nie istnieje");
    // Going on after the complaint drops Ola alone, so Anna and Jan remain.
    plan.Answer(kTak);

    const std::optional<TPlanQuestion> preview = plan.NextQuestion();
    ASSERT_TRUE(preview);
    EXPECT_NE(preview->Text.find("\r\nZałączniki odbiorcy: 1.pdf, 2.pdf (razem 1,5 kB)\r\n"), std::string::npos)
        << preview->Text;
    // No test message exists until it is asked for; merely showing the preview must not make one.
    EXPECT_FALSE(plan.TakeTestMessage());
    // This answer does not settle the send: it prepares the test message and leaves the preview to
    // be asked again.
    plan.Answer(kPreviewAnswerTest);
    const std::optional<TTestMessage> test = plan.TakeTestMessage();
    ASSERT_TRUE(test);
    EXPECT_FALSE(plan.TakeTestMessage()) << "one test message for one answer";
    // The message is addressed to the sender, but its contents are Anna's, files included, so the
    // test shows what she would get. The subject mark is the only difference.
    EXPECT_EQ(test->To.AddressesText(), "biuro@example.com");
    EXPECT_EQ(test->Message.Subject, "[PRÓBA] Faktura dla Anna");
    EXPECT_EQ(test->Message.Body, "Dzień dobry Anna");
    EXPECT_EQ(test->Message.OwnAttachments, (Texts{folder / "1.pdf", folder / "2.pdf"}));

    // The same preview returns unchanged, so the decision to send is still made on its own after
    // the test.
    const std::optional<TPlanQuestion> again = plan.NextQuestion();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Text, preview->Text);
    plan.Answer(kPreviewAnswerSend);
    EXPECT_FALSE(plan.NextQuestion());
    EXPECT_EQ(Lines(plan.EntriesToSend()), (std::vector<int>{2, 4}));  // Anna's cell takes two lines
    // The second entry is Jan, who gets his one file by full path and nothing of Anna's.
    EXPECT_EQ(plan.Merge()(plan.EntriesToSend()[1]).OwnAttachments, Texts{folder / "2.pdf"});
}

TEST(MailingPlanTest, AChangedOwnFileIsANewMessageAndATableWithoutTheColumnKeepsItsFingerprint) {
    ScratchFolder folder;
    const TMailingInput input = TableWithOwnFiles(folder);
    const std::string before = MailingFingerprint(input, {});
    // Nothing changed between the two calls, so the results must agree; otherwise an interrupted
    // send could never be found again.
    EXPECT_EQ(MailingFingerprint(input, {}), before);
    // The input object and the file name stay the same, so a new fingerprint can only come from
    // the file on disk, read again at each call.
    kurendo_test::WriteFile(folder / "2.pdf", "%PDF-1.4 dwa, poprawiona");
    const std::string after = MailingFingerprint(input, {});
    EXPECT_NE(after, before);
    // A file that was missing before and now exists counts as a change too, since Ola can now be
    // sent her message.
    kurendo_test::WriteFile(folder / "brak.pdf", "teraz jest");
    EXPECT_NE(MailingFingerprint(input, {}), after);

    // Tables of the earlier journals (no such column) keep their fingerprint.
    TMailingInput plain;
    plain.Message = {"Oferta", "Treść", ""};
    plain.Table = ReadRecipientFile("E-mail;Imię\nanna@example.com;Anna\n", "t.csv").Table;
    // The expected value is built from the message and the table entries alone. Anything added for
    // own files when there is no such column would change it, and earlier sends of such tables
    // could no longer be resumed.
    EXPECT_EQ(MailingFingerprint(plain, {}),
              MessageFingerprint("Oferta", {"Treść"}, "", TableFingerprintEntries(plain.Table)));
}
