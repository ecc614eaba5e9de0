// Start-up: reading the account file, the state the window starts in, and
// the silent end when there is no account file.
#include <gtest/gtest.h>

#include "tests/app/support/MainWindowFixture.h"

using namespace platform;
using namespace kurendo_test;

namespace {

// Starts the main window on account files of many shapes and compares the account fields and
// labels with the expected values. In the table, label names the case, file is the content of
// konto.txt, and the other members are what the form should hold after reading it. The remaining
// tests cover the window's first state, a file that exists but cannot be read, and a missing file,
// where the process ends before a window is made.
struct AccountCase {
    const char* label;
    std::string file;
    std::string name, address, password, user, server;
};

}  // namespace

TEST_F(MainWindowTest, AccountFileShapesGiveTheValuesOfTheEvenLines) {
    const AccountCase cases[] = {
        {"ten lines, values kept with their blanks",
         "Imię\r\n  Jan Kowalski \r\nAdres\r\njan@example.com\r\nHasło\r\n p a s \r\nUżytkownik\r\njan\r\nSerwer\r\n"
         "smtp.example.com\r\n",
         "  Jan Kowalski ", "jan@example.com", " p a s ", "jan", "smtp.example.com"},
        {"five lines, one value each", "Jan\nmail\npass\nuser\nserver\n", "mail", "user", "", "", ""},
        {"empty file", "", "", "", "", "", ""},
        {"twelve lines", "a\n1\nb\n2\nc\n3\nd\n4\ne\n5\nf\n6\n", "1", "2", "3", "4", "5"},
        {"end-of-text byte ends the file", "a\nName\nb\nAddr\x1a\nc\nPass\n", "Name", "Addr", "", "", ""},
        {"lone CR breaks the line, no break at the end", "a\nNa\rme\nb\nAddr", "Na", "b", "", "", ""},
    };
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.label);
        TForm1* form = Start(c.file);
        EXPECT_EQ(form->SenderName, c.name);
        EXPECT_EQ(form->SenderAddress, c.address);
        EXPECT_EQ(form->AccountPassword, c.password);
        EXPECT_EQ(form->AccountUser, c.user);
        EXPECT_EQ(form->AccountServer, c.server);
        EXPECT_EQ(form->Label3->Caption(), c.name);
        EXPECT_EQ(form->Label4->Caption(), c.address);
        delete form_;
        form_ = nullptr;
    }
    // A short or empty file is accepted without a message.
    EXPECT_TRUE(dialogs_.Boxes().empty());
}

TEST_F(MainWindowTest, StartsInTheCurrentFolderWithEmptyFieldsAndRunningClock) {
    TForm1* form = Start();
    EXPECT_EQ(form->HomeDirectory, homePath_);
    EXPECT_EQ(form->Caption(), "Kurendo");
    EXPECT_EQ(form->temat->Text(), "");
    EXPECT_EQ(form->zalacznik->Text(), "");
    EXPECT_EQ(form->Label12->Caption(), "");
    EXPECT_EQ(form->Label14->Caption(), "0");
    EXPECT_EQ(form->AttachmentPath, "");
    EXPECT_FALSE(form->Panel1->Visible());
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(PumpUntil([&] { return !form->Label2->Caption().empty(); })) << "the clock never ticked";
}

TEST_F(MainWindowTest, UnreadableAccountFileIsShownAndTheWindowStillOpens) {
    // Reading this file fails with an I/O error whoever runs the test.
    std::filesystem::create_symlink("/proc/self/mem", home_ / "konto.txt");
    // The link made above must stay in place as the account file, so no content is passed here.
    TForm1* form = StartAsIs();
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    EXPECT_EQ(dialogs_.Boxes()[0].Text,
              "Nie można odczytać pliku „konto.txt”: brak uprawnień albo to jest folder. Sprawdź uprawnienia pliku "
              "albo wybierz plik, a nie folder.\r\n\r\nSzczegóły: File access denied.");
    EXPECT_EQ(dialogs_.Boxes()[0].Caption, "Poczta");
    EXPECT_EQ(dialogs_.Boxes()[0].Icon, biError);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->Label3->Caption(), "");
    EXPECT_EQ(form->SenderName, "");
    EXPECT_EQ(form->HomeDirectory, homePath_);
}

TEST_F(MainWindowTest, WithoutAccountFileTheProgramEndsWithCodeZeroBeforeAnyWindow) {
    // In this style the child process runs the test program afresh instead of going on from a copy
    // of this process and its state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If StartAsIs returned, the child would end with code 1 and the test would fail. The empty
    // pattern accepts whatever was printed.
    EXPECT_EXIT(
        {
            StartAsIs();
            std::fprintf(stderr, "the window was made\n");
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}
