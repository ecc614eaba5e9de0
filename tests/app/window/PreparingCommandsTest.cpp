// The preparing commands: recipient lists, the body library, the attachment
// and the editor commands, with scripted dialogs. After every completed
// command the current folder is the home folder again, even when the dialog
// left the process in the folder the user browsed to.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>

#include "platform/CurrentDir.h"
#include "tests/app/support/MainWindowFixture.h"

using namespace platform;
using namespace kurendo_test;
using Entries = std::vector<std::string>;

// Four loads in a row: two lists that add up, a cancelled dialog and an empty file. The list box
// keeps growing while Label12 tells only what the last completed load brought.
TEST_F(MainWindowTest, RecipientListsAppendTheirLinesAndShowTheLastCount) {
    TForm1* form = Start();
    WriteFile(elsewhere_ / "first.txt", "a@example.com\r\n@b@example.com\nc@example.com\n");
    // Three entries: the blank line is one of them, and the last line counts although no line
    // break ends it.
    WriteFile(elsewhere_ / "second.txt", "d@example.com\n\ne@example.com");
    WriteFile(elsewhere_ / "empty.txt", "");

    dialogs_.Choose(elsewhere_ / "first.txt");
    form->SpeedButton4->Click();
    EXPECT_EQ(ListEntries(), (Entries{"a@example.com", "@b@example.com", "c@example.com"}));
    EXPECT_EQ(form->Label12->Caption(), "3");
    EXPECT_EQ(CurrentFolder(), homePath_);

    dialogs_.Choose(elsewhere_ / "second.txt");
    form->SpeedButton4->Click();
    // The list now holds 3 + 3 = 6 entries, while the label below still says 3, the count of this
    // load.
    EXPECT_EQ(ListEntries(), (Entries{"a@example.com", "@b@example.com", "c@example.com", "d@example.com", "",
                                      "e@example.com"}));
    EXPECT_EQ(form->Label12->Caption(), "3") << "the empty line in the middle is an entry and counts";
    EXPECT_EQ(CurrentFolder(), homePath_);

    // Cancelling resets LoadedCount to 0 but leaves the label and the entries of the earlier loads
    // alone.
    dialogs_.Cancel();
    form->SpeedButton4->Click();
    EXPECT_EQ(ListEntries().size(), 6u);
    EXPECT_EQ(form->Label12->Caption(), "3");
    EXPECT_EQ(form->LoadedCount, 0);
    EXPECT_EQ(CurrentFolder(), homePath_);

    // An empty file is a completed load, unlike the cancelled dialog, so the label does change to
    // 0.
    dialogs_.Choose(elsewhere_ / "empty.txt");
    form->SpeedButton4->Click();
    EXPECT_EQ(ListEntries().size(), 6u);
    EXPECT_EQ(form->Label12->Caption(), "0");

    ASSERT_EQ(dialogs_.FileDialogs().size(), 4u);
    EXPECT_EQ(dialogs_.FileDialogs()[0].Filter, std::string(TForm1::RecipientListFilter));
    EXPECT_EQ(dialogs_.FileDialogs()[0].Kind, fdOpen);
    EXPECT_TRUE(dialogs_.Boxes().empty());
}

// A table of 100,000 rows loads with the window served: an event queued
// before the click is handled while the click is still loading.
TEST_F(MainWindowTest, ALargeTableLoadsWhileTheWindowIsServed) {
    TForm1* form = Start();
    std::string table = "E-mail;Imię\n";
    for (int i = 0; i < 100000; ++i) table += "osoba" + std::to_string(i) + "@example.com;Osoba " + std::to_string(i) + "\n";
    WriteFile(elsewhere_ / "duza.csv", table);
    struct Served {
        bool loading = false;
        bool servedWhileLoading = false;
    } served;
    // FLTK takes a plain function pointer, so the lambda captures nothing and gets its state
    // through the data pointer.
    const Fl_Timeout_Handler handle = [](void* data) {
        auto* s = static_cast<Served*>(data);
        s->servedWhileLoading = s->loading;
    };
    // A timeout of zero seconds is due at once but runs only when FLTK next handles events. The
    // handler copies the loading flag at that moment, so the result is true only if events are
    // handled between the two assignments around the click.
    Fl::add_timeout(0.0, handle, &served);
    dialogs_.Choose(elsewhere_ / "duza.csv");
    served.loading = true;
    form->SpeedButton4->Click();
    served.loading = false;
    // Needed in case the timeout never fired: FLTK would otherwise keep a pointer to a local
    // variable that is gone after the test.
    Fl::remove_timeout(handle, &served);
    EXPECT_TRUE(served.servedWhileLoading);
    EXPECT_EQ(form->Label12->Caption(), "100000");
    // Entries are numbered from zero and the header is not one of them, so 99999 is the last of
    // the 100,000 rows.
    EXPECT_EQ(form->odbiorcy->Items()->Get(99999), "osoba99999@example.com | Imię: Osoba 99999");
}

TEST_F(MainWindowTest, MissingRecipientListIsShownAndChangesNothing) {
    TForm1* form = Start();
    // A good list is loaded first, so that the failed load has entries and a count it could spoil.
    WriteFile(elsewhere_ / "list.txt", "a@example.com\n");
    dialogs_.Choose(elsewhere_ / "list.txt");
    form->SpeedButton4->Click();

    dialogs_.Choose(elsewhere_ / "missing.txt");
    form->SpeedButton4->Click();
    EXPECT_EQ(BoxTexts(), (Entries{"Nie można odczytać pliku „" + std::string(elsewhere_ / "missing.txt") +
                                   "”: plik albo folder nie istnieje. Sprawdź nazwę pliku i folder, a jeśli plik "
                                   "przeniesiono, wybierz go jeszcze raz.\r\n\r\nSzczegóły: File not found."}));
    EXPECT_EQ(dialogs_.Boxes()[0].Caption, "Poczta");
    EXPECT_EQ(ListEntries(), (Entries{"a@example.com"}));
    EXPECT_EQ(form->Label12->Caption(), "1");
}

TEST_F(MainWindowTest, BodySavedWithCrLfBetweenLinesAndLoadedWithAnyLineBreaks) {
    TForm1* form = Start();
    // Two runs of 300 characters make one line far wider than the editor, so it wraps on the
    // screen. The saved file must have breaks only where the text itself has them.
    const std::string longLine(300, 'x');
    form->tresc->SetText("a\r\n" + longLine + " " + longLine + "\r\nb");

    dialogs_.Choose(elsewhere_ / "body");
    form->SpeedButton5->Click();
    EXPECT_EQ(ReadFile(elsewhere_ / "body.txt"), "a\r\n" + longLine + " " + longLine + "\r\nb")
        << "a typed name gets the default extension; soft wraps stay out of the file";
    EXPECT_EQ(CurrentFolder(), homePath_);

    // The new text is much shorter than the file it replaces, so any rest of the old content would
    // show.
    form->tresc->SetText("a\r\nb");
    dialogs_.Choose(elsewhere_ / "body.txt");
    form->SpeedButton5->Click();
    EXPECT_EQ(ReadFile(elsewhere_ / "body.txt"), "a\r\nb") << "an existing file is replaced";

    // Holds all three kinds of line break: LF, CR LF and a lone CR. Each one becomes CR LF in the
    // editor.
    WriteFile(elsewhere_ / "mixed.txt", "x\ny\r\nz\rw\n");
    dialogs_.Choose(elsewhere_ / "mixed.txt");
    form->SpeedButton6->Click();
    EXPECT_EQ(form->tresc->Text(), "x\r\ny\r\nz\r\nw\r\n");
    // The break after "w" stays in the text but opens no fifth line, so the count is 4 and the
    // last index 3.
    EXPECT_EQ(form->tresc->Lines()->Count(), 4);
    EXPECT_EQ(form->tresc->Lines()->Get(3), "w");
    EXPECT_EQ(CurrentFolder(), homePath_);

    // Both cancelled dialogs, the save and the load, must leave the text as it was.
    dialogs_.Cancel();
    form->SpeedButton5->Click();
    dialogs_.Cancel();
    form->SpeedButton6->Click();
    EXPECT_EQ(form->tresc->Text(), "x\r\ny\r\nz\r\nw\r\n");
    EXPECT_EQ(CurrentFolder(), homePath_);
    EXPECT_TRUE(dialogs_.Boxes().empty());
    EXPECT_EQ(dialogs_.FileDialogs()[0].Kind, fdSave);
    EXPECT_EQ(dialogs_.FileDialogs()[0].Filter, std::string(TForm1::BodyFilter));
}

TEST_F(MainWindowTest, BodyFilesThatCannotBeUsedAreShownWithTheirPath) {
    TForm1* form = Start();
    // This text must survive: the last assertion shows that neither a failed save nor a failed
    // load touches the editor.
    form->tresc->SetText("zostaje");
    const std::string noFolder = elsewhere_ / "no-such-folder/body.txt";
    const std::string noFile = elsewhere_ / "no-such-body.txt";
    // One character over the limit, the smallest size that has to be refused.
    WriteFile(elsewhere_ / "huge.txt", std::string(TMemo::Capacity + 1, 'a'));

    dialogs_.Choose(noFolder);
    form->SpeedButton5->Click();
    dialogs_.Choose(noFile);
    form->SpeedButton6->Click();
    dialogs_.Choose(elsewhere_ / "huge.txt");
    form->SpeedButton6->Click();

    // What happened and what to do in Polish first, the system's text after.
    EXPECT_EQ(BoxTexts(), (Entries{
                              "Nie można zapisać pliku „" + noFolder +
                                  "”: plik albo folder nie istnieje. Zapisz plik w folderze, w którym możesz "
                                  "zapisywać, albo pod inną nazwą.\r\n\r\nSzczegóły: Cannot create file \"" +
                                  noFolder + "\". No such file or directory.",
                              "Nie można otworzyć pliku „" + noFile +
                                  "”: plik albo folder nie istnieje. Sprawdź nazwę pliku i folder, a jeśli plik "
                                  "przeniesiono, wybierz go jeszcze raz.\r\n\r\nSzczegóły: Cannot open file \"" +
                                  noFile + "\". No such file or directory.",
                              "Plik jest za duży, by wczytać go jako treść wiadomości (najwięcej 4 MB). Wybierz "
                              "mniejszy plik.\r\n\r\nSzczegóły: Text exceeds memo capacity.",
                          }));
    EXPECT_EQ(form->tresc->Text(), "zostaje");
}

TEST_F(MainWindowTest, AttachmentIsChosenShownAndRemoved) {
    TForm1* form = Start();
    // The path is only stored and shown when it is chosen, so this test creates no file for it.
    const std::string path = elsewhere_ / "raport roczny.pdf";  // need not exist
    dialogs_.Choose(path);
    form->SpeedButton2->Click();
    EXPECT_EQ(form->AttachmentPath, path);
    EXPECT_EQ(form->zalacznik->Text(), path);
    EXPECT_EQ(CurrentFolder(), homePath_);
    EXPECT_EQ(dialogs_.FileDialogs()[0].Filter, "Pliki załącznika|*.*");

    // A cancelled dialog keeps the earlier choice. Removing it takes the separate command below,
    // which clears both the stored path and the text shown.
    dialogs_.Cancel();
    form->SpeedButton2->Click();
    EXPECT_EQ(form->AttachmentPath, path);

    form->SpeedButton8->Click();
    EXPECT_EQ(form->AttachmentPath, "");
    EXPECT_EQ(form->zalacznik->Text(), "");
    EXPECT_TRUE(dialogs_.Boxes().empty());
}

namespace {

// A text editor that records its working folder and arguments, put first
// on PATH under the name the program looks for first.
class RecordingEditor {
public:
    // PATH may be unset, and a std::string must not be built from a null pointer, so that case
    // becomes an empty string.
    RecordingEditor() : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        const std::string script = bin_ / "xdg-open";
        // The script writes to record.tmp and renames it when done. A rename within one folder
        // happens in one step, so Wait, which looks for the final name, cannot read a half-written
        // record. The quoted "$@" keeps an argument with spaces whole, and $# shows whether a path
        // was split.
        WriteFile(script, "#!/bin/sh\n{ pwd; echo $#; for a in \"$@\"; do echo \"$a\"; done; } > \"" + (bin_ / "record.tmp") +
                              "\"\nmv \"" + (bin_ / "record.tmp") + "\" \"" + Record() + "\"\n");
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", (bin_.Path() + ":" + oldPath_).c_str(), 1);
    }
    // The environment belongs to the whole process, so the old PATH must come back before other
    // tests run.
    ~RecordingEditor() { ::setenv("PATH", oldPath_.c_str(), 1); }

    std::string Record() const { return bin_ / "record"; }
    // The folder, the argument count and the arguments, one per line.
    std::string Wait() const {
        // The editor is a separate process that may finish after the click returns, hence the
        // wait. The record is removed once read, so that the next call waits for a new one and
        // does not return the old one again.
        PumpUntil([&] { return std::filesystem::exists(Record()); });
        const std::string record = ReadFile(Record());
        std::filesystem::remove(Record());
        return record;
    }

private:
    ScratchFolder bin_;
    std::string oldPath_;
};

}  // namespace

TEST_F(MainWindowTest, EditorOpensTheAccountFileAndAChosenListAsOneArgument) {
    // Must exist before the click, because the program is looked up on PATH when the command runs.
    RecordingEditor editor;
    TForm1* form = Start();

    form->SpeedButton9->Click();
    // The account file is passed by its bare name, so it is found only because the editor starts
    // in the home folder.
    EXPECT_EQ(editor.Wait(), homePath_ + "\n1\nkonto.txt\n");
    EXPECT_EQ(CurrentFolder(), homePath_);

    // The name holds spaces, a semicolon and $(id). If the path went through a shell unquoted, it
    // would be split or partly run; the record must show one argument, letter for letter.
    const std::string list = elsewhere_ / "lista odbiorców; echo x $(id).txt";
    WriteFile(list, "a@example.com\n");
    dialogs_.Choose(list);
    form->SpeedButton10->Click();
    const std::string record = editor.Wait();
    // Skips the first line, the working folder, and compares only the argument count and the path.
    EXPECT_EQ(record.substr(record.find('\n') + 1), "1\n" + list + "\n");
    EXPECT_EQ(CurrentFolder(), homePath_);
    EXPECT_TRUE(ListEntries().empty()) << "the list box is not loaded by the edit command";
    EXPECT_EQ(dialogs_.FileDialogs()[0].Filter, std::string(TForm1::RecipientListFilter));
    EXPECT_TRUE(dialogs_.Boxes().empty());
}

TEST_F(MainWindowTest, ReturningToAHomeThatIsGoneIsShownAndStopsTheCommand) {
    RecordingEditor editor;
    TForm1* form = Start();
    // Moves the process out of the home folder before that folder is deleted, so each command
    // below has to return to a place that no longer exists.
    ChDir(elsewhere_.Path());
    std::filesystem::remove_all(home_.Path());

    form->SpeedButton9->Click();
    // This answer is there to be left over. The load command must fail before it opens its dialog,
    // so one answer is still pending at the end.
    dialogs_.Cancel();
    form->SpeedButton4->Click();
    const std::string gone =
        "Nie można użyć pliku ani folderu: plik albo folder nie istnieje. Sprawdź nazwę pliku i folder, a jeśli "
        "plik przeniesiono, wybierz go jeszcze raz.\r\n\r\nSzczegóły: File not found.";
    // Each of the two commands shows the box once.
    EXPECT_EQ(BoxTexts(), (Entries{gone, gone}));
    EXPECT_EQ(dialogs_.PendingAnswers(), 1u) << "the load stops before its dialog";
    // No record means that the editor command, too, stopped at the missing folder and started
    // nothing.
    EXPECT_FALSE(std::filesystem::exists(editor.Record()));
}
