// The help on sending in the Info panel: written in the panel's style, using
// the journal's own names, after the designed help, and reachable by
// scrolling the help text.
#include "app/window/SendingHelp.h"

// Before the window headers: their X definitions (None) clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <string>
#include <vector>

#include "app/mailing/SendJournal.h"
#include "app/mailing/SendPace.h"
#include "app/recipients/BounceList.h"
#include "app/recipients/UnsubscribeList.h"
#include "message/IdUtf8.h"
#include "tests/app/support/MainWindowFixture.h"

using namespace platform;
using namespace kurendo_test;

namespace {

// Checks the help first as plain lines and then as the user meets it in the window. The plain
// tests take a line made up entirely of "=" as the mark of a title above it, and search the joined
// lines for names taken from the program's own constants. The window test compares the end of
// Memo1 with the same lines, then opens the panel and turns the wheel until the last character is
// visible, asking the FLTK widget behind the memo for its real state.
bool IsUnderline(const std::string& line) { return !line.empty() && line.find_first_not_of('=') == std::string::npos; }

std::string AllLines() {
    std::string text;
    for (const std::string& line : SendingHelpLines()) text += line + "\n";
    return text;
}

// The help text's last character is on the screen.
bool EndShown(TMemo& memo) {
    auto* display = static_cast<Fl_Text_Display*>(memo.Widget());
    int x = 0;
    int y = 0;
    // position_to_xy returns 0 for a position outside the displayed part; the last character is at
    // length - 1.
    return display->position_to_xy(display->buffer()->length() - 1, &x, &y) != 0;
}

// The help's vertical scroll bar, when it is shown.
const Fl_Scrollbar* VisibleScrollBar(TMemo& memo) {
    auto* display = static_cast<Fl_Text_Display*>(memo.Widget());
    for (int i = 0; i < display->children(); ++i) {
        const auto* bar = dynamic_cast<const Fl_Scrollbar*>(display->child(i));
        // The display keeps its horizontal and vertical bars among its children, so the type
        // decides. A bar without width would be invisible to the user and does not count.
        if (bar && bar->type() == FL_VERTICAL && bar->visible() && bar->w() > 0) return bar;
    }
    return nullptr;
}

// One notch of the mouse wheel over the widget, towards the end of the text.
void TurnWheel(Fl_Window* window, Fl_Widget* widget) {
    // FLTK handlers read the pointer from these globals, which a real event would have filled. The
    // position is the widget's middle, first within the window and then on the screen.
    Fl::e_x = widget->x() + widget->w() / 2;
    Fl::e_y = widget->y() + widget->h() / 2;
    Fl::e_x_root = window->x() + Fl::e_x;
    Fl::e_y_root = window->y() + Fl::e_y;
    Fl::e_dx = 0;
    // A positive value scrolls down.
    Fl::e_dy = 1;
    Fl::handle(FL_MOUSEWHEEL, window);
}

}  // namespace

TEST(SendingHelpTest, EachPartHasATitleUnderlinedToItsLength) {
    const std::vector<std::string>& lines = SendingHelpLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(IsUnderline(lines[1])) << "the help starts with a title";
    int parts = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!IsUnderline(lines[i])) continue;
        ++parts;
        // Characters are compared, not bytes: "Wyślij" has 6 characters in 7 bytes and needs six
        // "=".
        EXPECT_EQ(Utf8CharacterCount(lines[i]), Utf8CharacterCount(lines[i - 1])) << lines[i - 1];
        // The first title, at i = 1, has no line above it; testing i < 2 first also keeps i - 2
        // from wrapping around.
        EXPECT_TRUE(i < 2 || lines[i - 2].empty()) << "an empty line before the title " << lines[i - 1];
    }
    EXPECT_GE(parts, 1);
}

// Names and outcome texts come mostly from the program's constants, so renaming one there fails
// this test until the help follows.
TEST(SendingHelpTest, NamesTheButtonsTheFilesAndEveryOutcomeAsTheProgramDoes) {
    const std::string help = AllLines();
    std::vector<std::string> names = {"Wyślij", "Przerwij", TSendJournal::FolderName, TUnsubscribeList::FileName, kPaceCaption,
                                      "{Imię}", "csv", "465", "Escape", "Zwroty", TBounceList::FileName,
                                      "Serwer poczty przychodzącej"};
    for (const TSendOutcome outcome :
         {TSendOutcome::Sent, TSendOutcome::Refused, TSendOutcome::NotSent, TSendOutcome::Skipped,
          TSendOutcome::Uncertain, TSendOutcome::InFlight, TSendOutcome::Bounced, TSendOutcome::Delayed})
        names.push_back(TSendJournal::OutcomeText(outcome));
    for (const std::string& name : names) EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST_F(MainWindowTest, TheHelpOnSendingFollowsTheDesignedHelpAndIsReachedByScrolling) {
    TForm1* form = Start();
    const std::string text = form->Memo1->Text();
    std::string sending;
    // The break stands before each line, so the expected text starts with one and has none at its
    // end.
    for (const std::string& line : SendingHelpLines()) sending += "\r\n" + line;
    ASSERT_GE(text.size(), sending.size());
    EXPECT_EQ(text.substr(text.size() - sending.size()), sending);
    // These four characters end the designed help's last line; the break that starts the added
    // part then makes the empty line.
    EXPECT_EQ(text.substr(text.size() - sending.size() - 4, 4), ". \r\n") << "an empty line after the designed help";

    form->SpeedButton7->Click();
    Pump();
    TMemo& memo = *form->Memo1;
    // A precondition: if everything fitted, the scrolling below would prove nothing.
    ASSERT_FALSE(EndShown(memo)) << "the help is longer than the panel shows at once";
    const Fl_Scrollbar* bar = VisibleScrollBar(memo);
    ASSERT_NE(bar, nullptr) << "a scroll bar shows that there is more";
    const Fl_Widget* box = memo.Widget();
    EXPECT_TRUE(bar->x() >= box->x() && bar->x() + bar->w() <= box->x() + box->w() && bar->y() >= box->y() &&
                bar->y() + bar->h() <= box->y() + box->h())
        << "the scroll bar lies inside the help";
    const int lines = memo.Lines()->Count();
    // The number of lines bounds the loop, so a wheel without effect fails the check below instead
    // of looping forever.
    for (int notch = 0; notch < lines && !EndShown(memo); ++notch) {
        TurnWheel(form->Window(), memo.Widget());
        Pump();
    }
    EXPECT_TRUE(EndShown(memo)) << "the mouse wheel scrolls the help to its end";
}
