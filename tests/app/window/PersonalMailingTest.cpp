// Personal messages through the real window: a table from a Polish
// spreadsheet (semicolons, Windows-1250) fills each recipient's subject and
// body, what arrived is read back with Python's e-mail parser per recipient;
// the check's complaints about fields, the preview before the first
// connection, the List-Unsubscribe header, the removed-addresses file and the
// pace line of konto.txt. The account's server line names a free port.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/app/support/SendTestSupport.h"
#include "tests/support/TextLines.h"

using namespace platform;
using namespace kurendo_test;
using testsupport::SmtpTestServer;
using Texts = std::vector<std::string>;

namespace {

// Per message, in the order they arrived: the recipients, the subject, the
// body and the List-Unsubscribe header.
const char* const kPersonal = R"PY(
import json, sys, email
from email import policy
sys.stdout.reconfigure(encoding="utf-8")
for path in sys.argv[1:]:
    msg = email.message_from_bytes(open(path, "rb").read(), policy=policy.default)
    rcpt = json.load(open(path[:-4] + ".json"))["rcpt_tos"]
    print("%s | %s | %s | %s" % (",".join(rcpt), msg["subject"], msg.get_content().strip().replace("\r\n", "\n").replace("\n", "/"),
                                 msg["list-unsubscribe"]))
)PY";

const std::string kTable =
    "E-mail;Imię;Firma;Kwota\r\n"
    "Anna Nowak <anna@example.com>;Anna;\"Zakład \"\"Łąka\"\" Sp. z o.o.\";120,50 zł\r\n"
    "grzegorz@example.com;Grzegorz;Kuźnia Śliwiński;99 zł\r\n"
    "\"Żaneta Źdźbło\" <zaneta@example.com>;Żaneta;;10 zł\r\n";

// The tests share one path: load a list, queue the dialog answers, click SpeedButton3, then
// compare the boxes, the messages that reached the server and the journal.
class PersonalMailingTest : public MainWindowTest {
protected:
    // The file choice is queued before the click because the dialog opens inside it. The wait at
    // the end lets a test click SpeedButton3 at once. It is an EXPECT because a gtest ASSERT
    // cannot be used in a function that returns a value.
    TForm1* StartWithTable(const std::string& serverLine, const std::string& subject, const std::string& body,
                           const std::string& table = kTable) {
        TForm1* form = Start(AccountWithServer(serverLine));
        WriteFile(elsewhere_ / "klienci.csv", Windows1250(table));
        dialogs_.Choose(elsewhere_ / "klienci.csv");
        form->SpeedButton4->Click();
        form->temat->SetText(subject);
        form->tresc->SetText(body);
        EXPECT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); })) << "Wyślij was not enabled";
        return form;
    }

    std::string Arrived(SmtpTestServer& server, int count) {
        // Messages are numbered from zero, so for two messages this waits for number 1. The loop
        // then takes whatever the server holds, so a message beyond the expected count shows up in
        // the compared text.
        server.WaitForMessage(count - 1);
        std::vector<std::string> paths;
        for (int i = 0; i < server.MessageCount(); ++i) paths.push_back(server.MessagePath(i));
        return testsupport::RunPython(kPersonal, paths);
    }

    // The journal's rows as "line outcome reason", the w toku marks left out.
    static Texts Journal(const std::string& path) {
        std::ifstream file(path);
        Texts rows;
        std::string line;
        // Drops the heading row, which would otherwise be compared as a result.
        std::getline(file, line);
        while (std::getline(file, line)) {
            const std::vector<std::string> fields = testsupport::TabFields(line);
            // Needs at least five tab fields in each row, since index 4 is read. The first field
            // is left out of the result.
            if (fields[3] != "w toku") rows.push_back(fields[1] + " " + fields[2] + " " + fields[3] + " " + fields[4]);
        }
        return rows;
    }
};

// The subject is percent-encoded UTF-8: %C4%99 is ę, %C4%87 is ć and %20 a space, giving "Proszę
// wypisać mnie z listy".
const std::string kUnsubscribe =
    "<mailto:jan@example.com?subject=Prosz%C4%99%20wypisa%C4%87%20mnie%20z%20listy>";

}  // namespace

TEST_F(PersonalMailingTest, EachRowOfAPolishSpreadsheetGetsItsOwnFilledMessageAfterThePreview) {
    SmtpTestServer server;
    // Field names match whatever their case and the spaces inside the braces: {firma} finds the
    // column Firma, and { Imię } finds Imię.
    TForm1* form = StartWithTable(LocalServer(server.Port()), "Oferta dla {firma}, {Imię}",
                                  "Szanowni Państwo,\r\n{ Imię }, do zapłaty: {Kwota}.\r\nPozdrawiam");
    EXPECT_EQ(form->odbiorcy->Items()->Count(), 3);
    EXPECT_EQ(form->odbiorcy->Items()->Get(1),
              "grzegorz@example.com | Imię: Grzegorz | Firma: Kuźnia Śliwiński | Kwota: 99 zł");
    EXPECT_EQ(form->Label12->Caption(), "3");

    // Answers are used in the order they are queued, and both boxes open inside the click, so both
    // must be queued before it.
    dialogs_.AnswerYes();  // the check: Żaneta has no {Firma}
    dialogs_.AnswerWith("Tak");  // "Wysłać?" after the preview
    form->SpeedButton3->Click();
    const Texts boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 3u) << ::testing::PrintToString(boxes);
    // The complaint repeats the field as the subject spells it, {firma}, not as the column heading
    // does.
    EXPECT_EQ(boxes[0],
              "Nie do wszystkich wpisów listy odbiorców można wysłać:\n"
              "Wiersz 4: „Żaneta Źdźbło <zaneta@example.com>” — puste pole {firma}\n\nWysłać do pozostałych?");
    EXPECT_EQ(boxes[1],
              "Pierwsza wiadomość, tak jak zostanie wysłana:\r\n\r\nDo: Anna Nowak <anna@example.com>\r\n"
              "Temat: Oferta dla Zakład \"Łąka\" Sp. z o.o., Anna\r\n\r\nSzanowni Państwo,\r\nAnna, do zapłaty: "
              "120,50 zł.\r\nPozdrawiam\r\n\r\nWysłać?"
              " „Próba do mnie” wysyła najpierw tę wiadomość na Twój adres, z tematem zaczętym od „[PRÓBA] ”.");
    EXPECT_EQ(boxes[2], "Poczta wysłana.");
    // The envelope holds the bare address, although Anna's entry in the list has her name too. The
    // script prints line breaks of the body as "/", so each message stays on one line.
    EXPECT_EQ(Arrived(server, 2),
              "anna@example.com | Oferta dla Zakład \"Łąka\" Sp. z o.o., Anna | Szanowni Państwo,/Anna, do zapłaty: "
              "120,50 zł./Pozdrawiam | " + kUnsubscribe + "\n"
              "grzegorz@example.com | Oferta dla Kuźnia Śliwiński, Grzegorz | Szanowni Państwo,/Grzegorz, do zapłaty: "
              "99 zł./Pozdrawiam | " + kUnsubscribe + "\n");
    // Żaneta's row comes first although she is last in the table: the check records skipped rows
    // before the sending starts.
    EXPECT_EQ(Journal(form->JournalPath),
              (Texts{"4 Żaneta Źdźbło <zaneta@example.com> pominięto puste pole {firma}",
                     "2 Anna Nowak <anna@example.com> wysłano 250 OK", "3 grzegorz@example.com wysłano 250 OK"}));
}

TEST_F(PersonalMailingTest, AFieldTheTableLacksLeavesNobodyAndNieAtThePreviewSendsNothing) {
    SmtpTestServer server;
    TForm1* form = StartWithTable(LocalServer(server.Port()), "Oferta", "Dzień dobry {Stanowisko}");
    form->SpeedButton3->Click();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Wiersz 1: „E-mail; Imię; Firma; Kwota” — nieznane pole {Stanowisko}"),
              std::string::npos)
        << BoxTexts()[0];
    EXPECT_NE(BoxTexts()[0].find("Nie ma do kogo wysłać."), std::string::npos) << BoxTexts()[0];

    // Without this the box of the first attempt would still be counted and the size below would be
    // 2.
    dialogs_.ClearRecords();
    form->tresc->SetText("Dzień dobry {Imię}");
    dialogs_.AnswerWith("Nie");  // the preview
    form->SpeedButton3->Click();
    ASSERT_EQ(BoxTexts().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins.
    EXPECT_EQ(BoxTexts()[0].rfind("Pierwsza wiadomość, tak jak zostanie wysłana:", 0), 0u);
    EXPECT_EQ(server.MessageCount(), 0);
}

TEST_F(PersonalMailingTest, APersonOnTheRemovedListGetsNothingAndAPlainListIsAsBefore) {
    SmtpTestServer server;
    WriteFile(home_ / "wypisani.txt", Windows1250("Ktoś Tam <GRZEGORZ@example.com>\r\n\r\n"));
    TForm1* form = Start(AccountWithServer(LocalServer(server.Port())));
    WriteFile(elsewhere_ / "lista.txt", "anna@example.com\r\ngrzegorz@example.com\r\n");
    dialogs_.Choose(elsewhere_ / "lista.txt");
    form->SpeedButton4->Click();
    // A plain list has no columns, so braces are ordinary text here and must arrive as typed.
    form->temat->SetText("Cennik {bez pól}");
    form->tresc->SetText("Treść {Imię}");
    ASSERT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));

    // One answer is enough: without fields to fill there is no preview, only the check's question
    // and the closing box.
    dialogs_.AnswerYes();
    form->SpeedButton3->Click();
    EXPECT_EQ(BoxTexts(),
              (Texts{"Nie do wszystkich wpisów listy odbiorców można wysłać:\n"
                     "Wiersz 2: „grzegorz@example.com” — wypisany (wypisani.txt)\n\nWysłać do pozostałych?",
                     "Poczta wysłana."}));
    EXPECT_EQ(Arrived(server, 1), "anna@example.com | Cennik {bez pól} | Treść {Imię} | " + kUnsubscribe + "\n");
    EXPECT_EQ(Journal(form->JournalPath), (Texts{"2 grzegorz@example.com pominięto wypisany (wypisani.txt)",
                                                 "1 anna@example.com wysłano 250 OK"}));
}

TEST_F(PersonalMailingTest, ATableWithOtherColumnsIsRefusedAndThePaceLineIsRead) {
    std::string account = AccountWithServer("127.0.0.1:2525");
    // The label and its value stand on separate lines, and the spaces around 120 must not keep it
    // from being read as a number.
    account += "Limit wiadomości na godzinę\r\n 120 \r\n";
    TForm1* form = Start(account);
    EXPECT_EQ(form->SendSettings.MessagesPerHour, std::optional<int>(120));

    // Both tables use commas, so this also covers the second separator. Only the name of the
    // second column differs between them.
    WriteFile(elsewhere_ / "a.csv", "E-mail,Imię\r\nanna@example.com,Anna\r\n");
    WriteFile(elsewhere_ / "b.csv", "E-mail,Nazwisko\r\nbob@example.com,Nowak\r\n");
    dialogs_.Choose(elsewhere_ / "a.csv");
    form->SpeedButton4->Click();
    dialogs_.Choose(elsewhere_ / "b.csv");
    form->SpeedButton4->Click();
    // One entry means that a.csv was loaded and Bob's row was not added, even though its address
    // column is the same. The box has to name the column that does not fit.
    EXPECT_EQ(form->odbiorcy->Items()->Count(), 1) << "nothing of the second table is loaded";
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Nazwisko"), std::string::npos) << BoxTexts()[0];
}
