// Each recipient's own files through the real window, delivered to a real
// SMTP server and read back with Python's e-mail parser: every file arrives
// byte for byte and only to its row, a missing one is reported and its row
// skipped, and the test message of the preview reaches the sender alone.
#include <gtest/gtest.h>

#include <fstream>

#include "app/mailing/MessageFingerprint.h"
#include "tests/app/support/SendTestSupport.h"
#include "tests/support/TextLines.h"

using namespace platform;
using namespace kurendo_test;
using testsupport::SmtpTestServer;
using Texts = std::vector<std::string>;

namespace {

// Per message, in the order they arrived: the recipients, the subject, the
// body's text and each attachment's name and SHA-256.
const char* const kAttachments = R"PY(
import hashlib, json, sys, email
from email import policy
sys.stdout.reconfigure(encoding="utf-8")
for path in sys.argv[1:]:
    msg = email.message_from_bytes(open(path, "rb").read(), policy=policy.default)
    rcpt = json.load(open(path[:-4] + ".json"))["rcpt_tos"]
    body = msg.get_body(preferencelist=("plain",)).get_content().strip()
    files = ["%s=%s" % (part.get_filename(), hashlib.sha256(part.get_content()).hexdigest())
             for part in msg.iter_attachments()]
    print("%s | %s | %s | %s" % (",".join(rcpt), msg["subject"], body, " ".join(files)))
)PY";

// A small PDF with every byte value in a stream, so that a byte changed on
// the way shows.
std::string Pdf(const std::string& title) {
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    return "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Title (" + title + ") /Length 256 >>\nstream\n" + binary +
           "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

class OwnAttachmentsTest : public MainWindowTest {
protected:
    TForm1* StartWithInvoices(int port) {
        TForm1* form = Start(AccountWithServer(LocalServer(port)));
        std::filesystem::create_directory(elsewhere_ / "faktury");
        for (const char* name : {"faktury/anna.pdf", "faktury/bob.pdf", "regulamin.pdf"}) WriteFile(elsewhere_ / name, Pdf(name));
        // As a spreadsheet exports it: Anna's two files on two lines of one cell.
        WriteFile(elsewhere_ / "klienci.csv", Windows1250("E-mail;Imię;Załączniki\r\n"
                                                          "anna@example.com;Anna;\"faktury/anna.pdf\r\nregulamin.pdf\"\r\n"
                                                          "bob@example.com;Bob;faktury/bob.pdf\r\n"
                                                          "ola@example.com;Ola;faktury/ola.pdf\r\n"));
        dialogs_.Choose(elsewhere_ / "klienci.csv");
        form->SpeedButton4->Click();
        form->temat->SetText("Faktura dla {Imię}");
        form->tresc->SetText("Dzień dobry {Imię}, w załączniku faktura.");
        EXPECT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); })) << "Wyślij was not enabled";
        return form;
    }

    std::string Arrived(SmtpTestServer& server, int count) {
        server.WaitForMessage(count - 1);
        std::vector<std::string> paths;
        for (int i = 0; i < server.MessageCount(); ++i) paths.push_back(server.MessagePath(i));
        return testsupport::RunPython(kAttachments, paths);
    }

    std::string Sent(const std::string& name) {
        return name.substr(name.rfind('/') + 1) + "=" + FileFingerprint(elsewhere_ / name);
    }
};

}  // namespace

TEST_F(OwnAttachmentsTest, EachRowsFilesArriveWholeAndOnlyThereAfterATestMessageToTheSender) {
    SmtpTestServer server;
    TForm1* form = StartWithInvoices(server.Port());
    dialogs_.AnswerYes();                     // the check: Ola's invoice is missing
    dialogs_.AnswerWith("Próba do mnie");    // the preview, first time
    dialogs_.AnswerWith("Tak");              // the preview again
    form->SpeedButton3->Click();

    const Texts boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 5u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0], "Nie do wszystkich wpisów listy odbiorców można wysłać:\n"
                        "Wiersz 5: „ola@example.com” — załącznik „faktury/ola.pdf”: plik nie istnieje\n\n"
                        "Wysłać do pozostałych?");
    EXPECT_NE(boxes[1].find("\r\nZałączniki odbiorcy: faktury/anna.pdf, regulamin.pdf (razem 757 B)\r\n"),
              std::string::npos) << boxes[1];
    EXPECT_EQ(boxes[2], "Wiadomość próbna wysłana na adres jan@example.com. Sprawdź ją w swojej skrzynce.");
    EXPECT_EQ(boxes[3], boxes[1]);
    EXPECT_EQ(boxes[4], "Poczta wysłana.");

    const std::string anna = Sent("faktury/anna.pdf") + " " + Sent("regulamin.pdf");
    EXPECT_EQ(Arrived(server, 3),
              "jan@example.com | [PRÓBA] Faktura dla Anna | Dzień dobry Anna, w załączniku faktura. | " + anna + "\n"
              "anna@example.com | Faktura dla Anna | Dzień dobry Anna, w załączniku faktura. | " + anna + "\n"
              "bob@example.com | Faktura dla Bob | Dzień dobry Bob, w załączniku faktura. | " + Sent("faktury/bob.pdf") +
                  "\n");
    EXPECT_EQ(form->Label14->Caption(), "Wysłano do 2") << "the test message is not counted";

    std::ifstream journal(form->JournalPath);
    Texts rows;
    for (std::string line; std::getline(journal, line);) {
        const Texts fields = testsupport::TabFields(line);
        if (fields.size() > 4 && fields[3] != "w toku") rows.push_back(fields[1] + " " + fields[3] + " " + fields[4]);
    }
    EXPECT_EQ(rows, (Texts{"wiersz wynik odpowiedź serwera",
                           "5 pominięto załącznik „faktury/ola.pdf”: plik nie istnieje",
                           "2 wysłano 250 OK; załączniki: " + elsewhere_ / "faktury/anna.pdf" + ", " +
                               elsewhere_ / "regulamin.pdf",
                           "4 wysłano 250 OK; załączniki: " + elsewhere_ / "faktury/bob.pdf"}))
        << "the test message leaves no row";
}
