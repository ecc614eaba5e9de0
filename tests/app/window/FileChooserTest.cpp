// The window system's own file chooser, as a Polish user meets it: under a
// Polish locale its labels are Polish, and the recipient-list chooser shows
// plain lists and spreadsheet tables (and everything, when asked).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Window.H>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>

#include "platform/vcl/TDialogHost.h"
#include "tests/app/support/MainWindowFixture.h"

using namespace platform;
using namespace kurendo_test;

namespace {

// The Polish locale: the system's, or one made for the test with
// localedef into a scratch folder (no root needed; the locales package
// brings the definitions).
bool UsePolishLocale(const std::string& folder) {
    if (std::setlocale(LC_ALL, "pl_PL.UTF-8")) return true;
    const std::string command = "localedef -i pl_PL -f UTF-8 '" + folder + "/pl_PL.UTF-8' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // localedef reports warnings with status 1 and still writes the locale.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "pl_PL.UTF-8") != nullptr;
}

// What the chooser shows: every label and tooltip of its widgets, every
// choice of its menus and every line of its file list.
struct TChooserLook {
    std::set<std::string> labels;
    std::set<std::string> choices;
    std::set<std::string> files;
    bool seen = false;
};

void Collect(Fl_Widget* widget, TChooserLook& look) {
    if (widget->label() && *widget->label()) look.labels.insert(widget->label());
    if (widget->tooltip() && *widget->tooltip()) look.labels.insert(widget->tooltip());
    if (auto* menu = dynamic_cast<Fl_Menu_*>(widget)) {
        for (int i = 0; i < menu->size(); ++i)
            if (menu->text(i)) look.choices.insert(menu->text(i));
    }
    if (auto* files = dynamic_cast<Fl_File_Browser*>(widget)) {
        for (int i = 1; i <= files->size(); ++i)
            if (files->text(i)) look.files.insert(files->text(i));
    }
    if (auto* group = widget->as_group())
        for (int i = 0; i < group->children(); ++i) Collect(group->child(i), look);
}

Fl_Widget* FindByLabel(Fl_Widget* widget, const std::string& label) {
    if (widget->label() && label == widget->label()) return widget;
    if (auto* group = widget->as_group())
        for (int i = 0; i < group->children(); ++i)
            if (Fl_Widget* found = FindByLabel(group->child(i), label)) return found;
    return nullptr;
}

// Runs in the chooser's own message loop: reads the chooser once it is
// shown, then cancels it as the user would, with its "Anuluj" button.
void ReadAndCancel(void* data) {
    auto& look = *static_cast<TChooserLook*>(data);
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (!window->shown() || !window->label() || std::string(window->label()) != "Otwieranie") continue;
        look.seen = true;
        Collect(window, look);
        if (Fl_Widget* cancel = FindByLabel(window, "Anuluj"))
            cancel->do_callback();
        else
            window->hide();
        return;
    }
}

class FileChooserTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        previousLocale_ = std::setlocale(LC_ALL, nullptr);
        if (const char* locpath = std::getenv("LOCPATH")) previousLocpath_ = locpath;
    }
    void TearDown() override {
        std::setlocale(LC_ALL, previousLocale_.c_str());
        if (previousLocpath_.empty())
            ::unsetenv("LOCPATH");
        else
            ::setenv("LOCPATH", previousLocpath_.c_str(), 1);
        SetDialogHost(&dialogs_);
        MainWindowTest::TearDown();
    }

private:
    std::string previousLocale_;
    std::string previousLocpath_;
};

}  // namespace

// What the list chooser shows, under the Polish locale; the problems found,
// one a line (none when all is well).
static std::string ListChooserProblems(TForm1* form) {
    TChooserLook look;
    Fl::add_check(ReadAndCancel, &look);
    form->SpeedButton4->Click();
    Fl::remove_check(ReadAndCancel, &look);
    if (!look.seen) return "the chooser was not shown\n";

    std::string problems;
    const auto expect = [&problems](bool holds, const std::string& what) {
        if (!holds) problems += what + "\n";
    };
    for (const char* label : {"Pokaż:", "Nazwa pliku:", "Anuluj", "Pokaż ukryte pliki", "Podgląd"})
        expect(look.labels.count(label), std::string("no Polish label ") + label);
    for (const char* english : {"Show:", "Filename:", "Cancel", "Show hidden files", "Preview"})
        expect(!look.labels.count(english), std::string("an English label ") + english);
    std::string files;
    for (const std::string& file : look.files) files += file + " | ";
    expect(look.files.count("odbiorcy.txt"), "a plain list is not shown: " + files);
    expect(look.files.count("klienci — Łódź.csv"), "a spreadsheet's table is not shown: " + files);
    expect(!look.files.count("zdjęcie.jpg"), "a picture is shown as a list: " + files);
    std::string choices;
    for (const std::string& choice : look.choices) choices += choice + " | ";
    expect(choices.find("Odbiorcy") != std::string::npos, "no filter of lists: " + choices);
    expect(choices.find("Wszystkie pliki") != std::string::npos, "no filter of all files: " + choices);
    expect(choices.find("All Files") == std::string::npos, "an English filter: " + choices);
    expect(form->odbiorcy->Items()->Count() == 0, "a cancelled chooser loaded a list");
    return problems;
}

TEST_F(FileChooserTest, TheListChooserSpeaksPolishAndShowsListsAndTables) {
    ScratchFolder locales;
    if (!UsePolishLocale(locales.Path()))
        GTEST_SKIP() << "no Polish locale: localedef or the locales package's pl_PL definition is missing";
    WriteFile(home_ / "odbiorcy.txt", "anna@example.com\n");
    WriteFile(home_ / "klienci — Łódź.csv", "E-mail;Imię\nanna@example.com;Anna\n");
    WriteFile(home_ / "zdjęcie.jpg", "JPEG");
    // The real chooser runs in a process of its own: its modal loop and the
    // toolkit's settings it changes stay there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TForm1* form = Start();
            SetDialogHost(nullptr);  // the window system's own dialogs, not the scripted ones
            const std::string problems = ListChooserProblems(form);
            std::fputs(problems.c_str(), stderr);
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
