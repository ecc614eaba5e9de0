// The window controls under the main window: the default error box, handler
// failures (also inside message processing), clicks, file dialogs, the
// question box, the memo's text and lines, and literal texts.
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "platform/CurrentDir.h"
#include "platform/MessageProcessor.h"
#include "platform/SysUtils.h"
#include "platform/vcl/TFileDialog.h"
#include "platform/vcl/TForm.h"
#include "platform/vcl/TLabel.h"
#include "platform/vcl/TListBox.h"
#include "platform/vcl/TMemo.h"
#include "platform/vcl/TScriptedDialogs.h"
#include "platform/vcl/TSpeedButton.h"
#include "platform/vcl/TTimer.h"
#include "platform/vcl/TWindowDialogs.h"
#include "tests/app/support/WindowInput.h"
#include "tests/app/support/WindowTestSupport.h"

using namespace platform;
using namespace kurendo_test;

// The comparison is with the full stop itself, character 0x2E. Letters, digits and "/" (0x2F) sort
// after it and get one; ")", "!", a line feed and the full stop do not. The last byte of "ć" in
// UTF-8 is above 0x7F and must count as large, not as a negative char. An empty message stays
// empty.
TEST(ErrorBox, AppendsAFullStopWhenTheLastCharacterSortsAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"File not found", "File not found."},
        {"Socket Error # 10061\r\nConnection refused", "Socket Error # 10061\r\nConnection refused."},
        {"Error 42", "Error 42."},
        {"Invalid Port Range (1 - 2)", "Invalid Port Range (1 - 2)"},
        {"Poczta wysłana.", "Poczta wysłana."},
        {"Stop!", "Stop!"},
        {"550 refused\r\n", "550 refused\r\n"},
        {"a/", "a/."},
        {"Zażółć", "Zażółć."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TApplication::ErrorBoxText(c.message), c.shown) << c.message;
}

namespace {

// Nothing hands dialogs_ to the controls, yet the error boxes of failing handlers end up in its
// records; it has to exist while a test runs. The tests create their controls with form_ as owner
// and delete none of them themselves.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window system has to be up before the first form is made.
        EnsureWindowSystem();
        form_ = new TForm(nullptr);
        form_->SetBounds(40, 40, 300, 200);
        form_->SetCaption("Controls");
    }
    void TearDown() override { delete form_; }

    TSpeedButton* AddButton() {
        auto* button = new TSpeedButton(form_);
        button->SetParent(form_);
        // The button covers x 10 to 90 and y 10 to 32 of the window, so the clicks at (50, 20) in
        // the tests below land on it.
        button->SetBounds(10, 10, 80, 22);
        button->SetCaption("Go");
        return button;
    }

    TScriptedDialogs dialogs_;
    TForm* form_ = nullptr;
};

}  // namespace

TEST_F(ControlsTest, AFailingHandlerIsShownInTheErrorBoxAndGoesNoFurther) {
    TSpeedButton* button = AddButton();
    // Error number 2 turns into the text "File not found", and the box then adds the full stop.
    button->OnClick = [](TComponent*) { throw EInOutError(2); };
    EXPECT_NO_THROW(button->Click());
    // An exception from outside the platform's own classes takes the same way into the box.
    button->OnClick = [](TComponent*) { throw std::runtime_error("Out of order"); };
    button->Click();
    ASSERT_EQ(dialogs_.Boxes().size(), 2u);
    EXPECT_EQ(dialogs_.Boxes()[0].Text, "File not found.");
    EXPECT_EQ(dialogs_.Boxes()[0].Caption, "Poczta");
    EXPECT_EQ(dialogs_.Boxes()[0].Icon, biError);
    EXPECT_EQ(dialogs_.Boxes()[1].Text, "Out of order.");
}

TEST_F(ControlsTest, AFailureInsideMessageProcessingOfAnotherHandlerStaysThere) {
    form_->Show();
    auto* timer = new TTimer(form_);
    timer->SetInterval(10);
    timer->OnTimer = [timer](TComponent*) {
        // Switching off comes before the throw: the tick then fails just once, and the waiting
        // handler below sees its condition met. A timer left running would raise a box at every
        // tick.
        timer->SetEnabled(false);
        throw Exception("Tick failed");
    };
    // The button's handler waits the way a network wait does: it lets the
    // window handle its messages, through the processor the library sees.
    bool finished = false;
    TSpeedButton* button = AddButton();
    button->OnClick = [&](TComponent*) {
        // A failed ASSERT in a lambda leaves only the lambda, so finished would stay false and the
        // test would still fail below.
        ASSERT_EQ(MessageProcessor(), Application);
        PumpUntil([&] {
            MessageProcessor()->ProcessMessages();
            return !timer->Enabled();
        });
        // This line is reached only if the tick's exception ended inside the message processing.
        // Had it passed through PumpUntil, it would have ended this handler too.
        finished = true;
    };
    button->Click();
    EXPECT_TRUE(finished) << "the handler went on after the failure was shown";
    ASSERT_EQ(dialogs_.Boxes().size(), 1u);
    EXPECT_EQ(dialogs_.Boxes()[0].Text, "Tick failed.");
}

TEST_F(ControlsTest, MouseClicksReachAnEnabledButtonOnly) {
    int clicks = 0;
    TSpeedButton* button = AddButton();
    button->OnClick = [&](TComponent*) { ++clicks; };
    form_->Show();
    // The window needs its messages handled after Show before a click can reach it.
    Pump();
    ClickAt(form_->Window(), 50, 20);
    EXPECT_EQ(clicks, 1);
    button->SetEnabled(false);
    ClickAt(form_->Window(), 50, 20);
    // Calling Click directly is ignored as well while the button is disabled, so the count stays
    // at 1 after both attempts.
    button->Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, TextsShowLiterally) {
    auto* label = new TLabel(form_);
    label->SetCaption("@b jan@example.com");
    // FLTK reads "@" in a label as the start of a symbol, and "@@" as a plain "@". The caption is
    // therefore doubled on its way to the widget.
    EXPECT_STREQ(label->Widget()->label(), "@@b jan@@example.com");
    auto* list = new TListBox(form_);
    list->Items()->Add("@C1 jan@example.com");
    EXPECT_EQ(list->Items()->Get(0), "@C1 jan@example.com");
    // A browser takes its format codes from a character that can be set. Zero turns them off, so
    // list items need no doubling and read back unchanged.
    EXPECT_EQ(static_cast<Fl_Browser*>(list->Widget())->format_char(), 0);
}

TEST_F(ControlsTest, MemoTextTakesAnyLineBreakAndGivesCrLf) {
    auto* memo = new TMemo(form_);
    memo->SetParent(form_);
    memo->SetBounds(0, 0, 280, 100);
    const struct {
        const char* set;
        const char* text;
        int lines;
    } cases[] = {
        {"a\r\nb", "a\r\nb", 2},  {"a\nb\n", "a\r\nb\r\n", 2}, {"a\rb\r\r", "a\r\nb\r\n\r\n", 3},
        {"\r\n", "\r\n", 1},       {"", "", 0},                  {"a\n\r\nb", "a\r\n\r\nb", 3},
    };
    // CR LF, LF and CR each count as one break, and a break at the end closes its line without
    // opening another. "a\rb\r\r" thus has three lines: "a", "b" and an empty one. In "a\n\r\nb"
    // the LF is one break and the CR LF the next.
    for (const auto& c : cases) {
        memo->SetText(c.set);
        EXPECT_EQ(memo->Text(), c.text) << c.set;
        EXPECT_EQ(memo->Lines()->Count(), c.lines) << c.set;
    }

    memo->SetText("one\r\nthree");
    TStrings* lines = memo->Lines();
    // The lines go from one, three to one, two, three, then four is added and ONE replaces one.
    // Index 2 is now "three", and deleting it leaves three lines, so index 3 is the first one out
    // of range.
    lines->Insert(1, "two");
    lines->Add("four");
    lines->Put(0, "ONE");
    lines->Delete(2);
    EXPECT_EQ(memo->Text(), "ONE\r\ntwo\r\nfour");
    EXPECT_THROW(lines->Get(3), EListError);

    // One character more than the capacity is refused as a whole, not cut to fit.
    EXPECT_THROW(memo->SetText(std::string(TMemo::Capacity + 1, 'x')), Exception);
    EXPECT_EQ(memo->Text(), "ONE\r\ntwo\r\nfour") << "a refused text leaves the memo as it was";
}

TEST(FileDialog, DefaultExtensionNamesAnExtensionOnlyWithoutWildcards) {
    const std::pair<const char*, const char*> cases[] = {
        {"*.txt", "txt"}, {".txt", "txt"}, {"txt", "txt"}, {"*.*", ""}, {"*", ""}, {"", ""},
    };
    // The dot and the "*." before it are dropped, and a bare "txt" already counts as an extension.
    // A "*" where the extension should be gives an empty result, so there is nothing to add to a
    // file name.
    for (const auto& [setting, extension] : cases) EXPECT_EQ(TFileDialog::ExtensionOf(setting), extension) << setting;
}

TEST(FileDialog, ChooserFilterListsOnePairPerLine) {
    // The bars between description and pattern become a tab, and those between pairs a line break,
    // which is the form FLTK's chooser reads.
    EXPECT_EQ(TWindowDialogs::ChooserFilter("Odbiorcy|*.txt"), "Odbiorcy\t*.txt");
    // "*.*" is every file, also one without a dot; several patterns are alternatives.
    EXPECT_EQ(TWindowDialogs::ChooserFilter("Teksty|*.txt|Wszystkie|*.*"), "Teksty\t*.txt\nWszystkie\t*");
    // The chooser shows the pattern itself: a description's own goes.
    EXPECT_EQ(TWindowDialogs::ChooserFilter("Odbiorcy (*.txt, *.csv)|*.txt;*.csv"), "Odbiorcy\t*.{txt,csv}");
    // Patterns that all begin with "*." share it in front of the braces, as above; "dane*" does
    // not, so the braces go round the whole patterns.
    EXPECT_EQ(TWindowDialogs::ChooserFilter("Różne|*.txt;dane*"), "Różne\t{*.txt,dane*}");
}

TEST(FileDialog, AConfirmedChoiceLeavesTheProcessInItsFolder) {
    ScratchFolder folder;
    // The current folder belongs to the whole process, so it is kept here and set back at the end
    // for the tests that follow.
    const std::string start = GetCurrentDir();
    TScriptedDialogs dialogs;
    TSaveDialog save(nullptr);
    TOpenDialog open(nullptr);
    save.SetDefaultExt("*.txt");
    open.SetDefaultExt("*.txt");

    // The four answers are used up in this order by the two saves and the two opens below. "body"
    // has no extension and gets ".txt", while "body.old" keeps its own.
    dialogs.Choose(folder / "body");
    dialogs.Choose(folder / "body.old");
    dialogs.Choose(folder / "list");
    dialogs.Cancel();
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), folder / "body.txt");
    // The system reports the folder with symbolic links resolved, hence the canonical path.
    EXPECT_EQ(GetCurrentDir(), std::filesystem::canonical(folder.Path()).string());
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), folder / "body.old");
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName(), folder / "list") << "an open dialog takes the chosen file as it is";
    EXPECT_FALSE(open.Execute());
    // A cancelled dialog returns false and keeps the earlier name.
    EXPECT_EQ(open.FileName(), folder / "list");
    ChDir(start);
}

namespace {

// Presses the button labelled label of the modal box as soon as it is shown;
// gives up (closing the box, so the test fails instead of hanging) after a
// few seconds.
struct BoxAnswer {
    std::string label;
    bool pressed = false;
    // One try is made every 0.02 seconds, so 250 of them give up after about 5 seconds.
    int triesLeft = 250;
};

// Runs as an FLTK timeout inside the event loop of the box, while the test is blocked in the call
// that shows it. It therefore has to be added before that call, and data must point to a BoxAnswer
// that outlives it.
void PressWhenShown(void* data) {
    auto* answer = static_cast<BoxAnswer*>(data);
    Fl_Window* box = Fl::modal();
    if (box && box->shown()) {
        for (int i = 0; i < box->children(); ++i) {
            const Fl_Widget* child = box->child(i);
            // A child without a label has a null pointer here, which must not be compared.
            if (child->label() && answer->label == child->label()) {
                // FLTK gives a child's position relative to its window, so the middle of the
                // button needs no further offset.
                ClickAt(box, child->x() + child->w() / 2, child->y() + child->h() / 2);
                answer->pressed = true;
                // Returning without a new timeout ends the series, so the answer is not touched
                // again after the box closes.
                return;
            }
        }
    }
    if (--answer->triesLeft > 0) {
        Fl::repeat_timeout(0.02, PressWhenShown, data);
    } else if (box) {
        // Hiding the box ends its loop; pressed stays false, and the test reports that.
        box->hide();
    }
}

}  // namespace

TEST(MessageBox, AQuestionIsAnsweredWithTakOrNie) {
    EnsureWindowSystem();
    TWindowDialogs dialogs;
    TMessageBoxRequest request{"Wysłać do pozostałych?", "Poczta", biQuestion, mbYesNo};
    const std::pair<const char*, bool> cases[] = {{"Tak", true}, {"Nie", false}};
    for (const auto& [label, agreed] : cases) {
        SCOPED_TRACE(label);
        BoxAnswer answer{label};
        Fl::add_timeout(0.02, PressWhenShown, &answer);
        EXPECT_EQ(dialogs.ShowMessageBox(request), agreed);
        EXPECT_TRUE(answer.pressed);
    }
    // A box with only OK counts as agreed.
    request.Buttons = mbOk;
    BoxAnswer ok{"OK"};
    Fl::add_timeout(0.02, PressWhenShown, &ok);
    EXPECT_TRUE(dialogs.ShowMessageBox(request));
    EXPECT_TRUE(ok.pressed);
}

// Real keys of the X server on the real box: Enter picks the default button,
// "Nie" included; Escape closes without an answer.
TEST(MessageBox, EnterPicksTheDefaultButtonAndEscapeAnswersNothing) {
    EnsureWindowSystem();
    TWindowDialogs dialogs;
    TMessageBoxRequest question{"Wysłać im ją ponownie?", "Poczta", biQuestion, mbYesNo};
    TMessageBoxRequest answers{"Poprzednia wysyłka tej wiadomości nie dotarła do 2 odbiorców.", "Poczta", biQuestion,
                               mbAnswers};
    // The position in this list is what DefaultAnswer names and what ShowAnswerBox returns.
    answers.Answers = {"Tylko do nich", "Do wszystkich", "Anuluj"};
    const struct {
        const char* what;
        const char* key;
        bool defaultNo;
        size_t defaultAnswer;
        bool agreed;                  // the question's answer
        // Empty means closed without an answer, which differs from 0, the first answer. The
        // question's bool has no such value: Escape gives false there, just like Nie.
        std::optional<size_t> chosen;  // the answers box's
    } cases[] = {
        {"Enter, Tak by default", "Return", false, 0, true, 0},
        {"Enter, Nie by default", "Return", true, 1, false, 1},
        {"Escape", "Escape", false, 0, false, std::nullopt},
        {"Escape, Nie by default", "Escape", true, 2, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        question.DefaultNo = c.defaultNo;
        {
            // The block ends the key's life before the next box opens, so each box gets its own
            // key and its own count of one press.
            KeyOnBoxes key(c.key);
            EXPECT_EQ(dialogs.ShowMessageBox(question), c.agreed);
            EXPECT_EQ(key.Pressed(), 1);
            EXPECT_EQ(key.Failure(), "");
        }
        answers.DefaultAnswer = c.defaultAnswer;
        {
            KeyOnBoxes key(c.key);
            EXPECT_EQ(dialogs.ShowAnswerBox(answers), c.chosen);
            EXPECT_EQ(key.Pressed(), 1);
            EXPECT_EQ(key.Failure(), "");
        }
    }
    // Each answer's own button gives its index.
    for (size_t i = 0; i < answers.Answers.size(); ++i) {
        BoxAnswer answer{answers.Answers[i]};
        Fl::add_timeout(0.02, PressWhenShown, &answer);
        // DefaultAnswer still holds 2 from the last case, so the indexes 0 and 1 can come only
        // from the button pressed.
        EXPECT_EQ(dialogs.ShowAnswerBox(answers), std::optional<size_t>(i));
        EXPECT_TRUE(answer.pressed);
    }
}
