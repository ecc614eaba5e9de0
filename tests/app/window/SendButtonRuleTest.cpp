// The timer's rule for the send button: a recipient, the body's first
// displayed line and the subject must all hold at least one character.
#include <gtest/gtest.h>

#include "tests/app/support/MainWindowFixture.h"

using namespace platform;
using namespace kurendo_test;

namespace {

// Drives the rule in two ways: the table test fills the fields and calls the timer handler itself,
// and the last test lets the running timer do it. The test between them pins down what the rule
// relies on, namely that the body's Lines are the lines as displayed after wrapping, while Text
// keeps only the breaks that were typed.
const std::string kLongParagraph =
    "To jest bardzo długi pierwszy akapit treści wiadomości, który nie mieści się w jednym wierszu pola "
    "treści, więc edytor zawija go na kilka wyświetlanych wierszy, a reguła przycisku patrzy tylko na "
    "pierwszy z nich.";

struct RuleCase {
    const char* label;
    std::string subject;
    std::string body;
    int recipients;
    bool enabled;
};

}  // namespace

TEST_F(MainWindowTest, SendButtonIsEnabledOnlyWithRecipientsBodyAndSubject) {
    TForm1* form = Start();
    const RuleCase cases[] = {
        {"everything present", "Temat", "Dzień dobry", 1, true},
        {"subject of blanks only counts", "   ", "Dzień dobry", 2, true},
        {"body of blanks only counts", "Temat", "  ", 1, true},
        {"empty list", "Temat", "Dzień dobry", 0, false},
        {"empty subject", "", "Dzień dobry", 1, false},
        {"empty body", "Temat", "", 1, false},
        {"first body line empty, later lines not", "Temat", "\r\nDzień dobry", 1, false},
        {"long first paragraph, wrapped", "Temat", kLongParagraph, 1, true},
    };
    // One form serves all the cases, so each case sets every field again and empties the list
    // first. The button also has to change back, as from the third case (enabled) to the fourth
    // (disabled).
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.label);
        form->temat->SetText(c.subject);
        form->tresc->SetText(c.body);
        form->odbiorcy->Items()->Clear();
        for (int i = 0; i < c.recipients; ++i) form->odbiorcy->Items()->Add("odbiorca@example.com");
        // A direct call gives the verdict at once, without waiting for the timer.
        form->Timer1Timer(form->Timer1);
        EXPECT_EQ(form->SpeedButton3->Enabled(), c.enabled);
    }
}

TEST_F(MainWindowTest, BodyLinesAreTheDisplayedLinesOfTheWrappedBody) {
    TForm1* form = Start();
    form->tresc->SetText(kLongParagraph + "\r\nDruga linia\r\n");
    TStrings* lines = form->tresc->Lines();
    ASSERT_GE(lines->Count(), 3) << "the paragraph wraps onto two lines at least";
    EXPECT_FALSE(lines->Get(0).empty());
    EXPECT_LT(lines->Get(0).size(), kLongParagraph.size());
    EXPECT_EQ(lines->Get(lines->Count() - 1), "Druga linia") << "the empty last line is not counted";
    std::string joined;
    // Joining all lines but the last must give back the paragraph exactly: wrapping may lose no
    // character, not even the blank at a break.
    for (int i = 0; i < lines->Count() - 1; ++i) joined += lines->Get(i);
    EXPECT_EQ(joined, kLongParagraph);
    // Soft wraps stay out of the editor's text.
    EXPECT_EQ(form->tresc->Text(), kLongParagraph + "\r\nDruga linia\r\n");
}

TEST_F(MainWindowTest, TheTimerRunsTheClockAndTheRuleOnItsOwn) {
    TForm1* form = Start();
    form->temat->SetText("Temat");
    form->tresc->SetText("Treść");
    form->odbiorcy->Items()->Add("odbiorca@example.com");
    // Nothing calls the handler here; the event loop alone must bring the change, in both
    // directions.
    EXPECT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); }));
    EXPECT_FALSE(form->Label2->Caption().empty());
    form->odbiorcy->Items()->Clear();
    EXPECT_TRUE(PumpUntil([&] { return !form->SpeedButton3->Enabled(); }));
}
