// The main window's layout: places, sizes, fonts, texts, hints, keyboard
// order, the help text, the help panel and the exit button.
#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <functional>

#include "tests/app/support/WindowInput.h"
#include "tests/app/support/MainWindowFixture.h"

using namespace platform;
using namespace kurendo_test;

namespace {

// Stands for a width or height the layout test leaves unchecked. The left and top columns are
// compared for each row, so the marker works only in the two size columns.
constexpr int kAuto = -1;

// One row of the layout table. The control is a function of the form, not a pointer, so a row
// names a member and the checking loop fetches it from the form under test.
struct Place {
    const char* name;
    std::function<TControl*(TForm1&)> control;
    int left, top, width, height;
    // Compared in each row: TFont{} demands a default-made font and does not mean that any font
    // will do.
    TFont font;
};

const TFont kGrayMss11{"MS Sans Serif", 11, clGray};
const TFont kGrayArial11{"Arial", 11, clGray};
const TFont kGrayArial12{"Arial", 12, clGray};
const TFont kNavyArial12{"Arial", 12, clNavy};

// Compares name, height and color only; a difference in anything else a font may hold passes
// unnoticed. The checks don't stop at the first mismatch, so one run reports all three.
void ExpectFont(const TFont& actual, const TFont& expected) {
    EXPECT_EQ(actual.Name, expected.Name);
    EXPECT_EQ(actual.Height, expected.Height);
    EXPECT_EQ(actual.Color, expected.Color);
}

}  // namespace

TEST_F(MainWindowTest, WindowAndControlsSitWhereTheLayoutPutsThem) {
    TForm1* form = Start();
    Fl_Window* window = form->Window();
    EXPECT_EQ(window->x(), 321);
    EXPECT_EQ(window->y(), 147);
    EXPECT_EQ(window->w(), 718);
    EXPECT_EQ(window->h(), 469);
    EXPECT_STREQ(window->label(), "Kurendo");
    EXPECT_EQ(form->Color(), clWhite);

    // Left and top are measured from the control's parent, so the Memo1 and BitBtn1 rows count
    // from Panel1's corner and not from the window's. Panel1's own row gives its size before Info
    // is clicked: 241 by 153, smaller than the memo inside it.
    const Place places[] = {
        {"Label9", [](TForm1& f) { return f.Label9; }, 16, 16, 46, 13, kGrayMss11},
        {"Bevel1", [](TForm1& f) { return f.Bevel1; }, 16, 32, 321, 49, TFont{}},
        {"Label6", [](TForm1& f) { return f.Label6; }, 24, 40, 14, 13, kGrayMss11},
        {"Label3", [](TForm1& f) { return f.Label3; }, 72, 40, kAuto, kAuto, kGrayMss11},
        {"Label7", [](TForm1& f) { return f.Label7; }, 24, 56, 28, 13, kGrayMss11},
        {"Label4", [](TForm1& f) { return f.Label4; }, 72, 56, kAuto, kAuto, kGrayMss11},
        {"Label2", [](TForm1& f) { return f.Label2; }, 448, 32, kAuto, kAuto, kGrayArial12},
        {"Image1", [](TForm1& f) { return f.Image1; }, 600, 8, 105, 89, TFont{}},
        {"Label5", [](TForm1& f) { return f.Label5; }, 16, 88, 30, 13, kGrayMss11},
        {"temat", [](TForm1& f) { return f.temat; }, 16, 104, 481, 23, kNavyArial12},
        {"Label11", [](TForm1& f) { return f.Label11; }, 16, 136, 48, 13, kGrayMss11},
        {"zalacznik", [](TForm1& f) { return f.zalacznik; }, 16, 152, 481, 23, kNavyArial12},
        {"Label8", [](TForm1& f) { return f.Label8; }, 16, 184, 27, 13, kGrayMss11},
        {"tresc", [](TForm1& f) { return f.tresc; }, 16, 200, 681, 137, kNavyArial12},
        {"Label10", [](TForm1& f) { return f.Label10; }, 16, 352, 43, 13, kGrayMss11},
        {"Label12", [](TForm1& f) { return f.Label12; }, 80, 352, kAuto, kAuto, kGrayArial11},
        {"odbiorcy", [](TForm1& f) { return f.odbiorcy; }, 16, 368, 481, 89, kGrayArial11},
        {"Label1", [](TForm1& f) { return f.Label1; }, 624, 416, kAuto, kAuto, kGrayMss11},
        {"Panel1", [](TForm1& f) { return f.Panel1; }, 8, 8, 241, 153, TFont{}},
        {"Memo1", [](TForm1& f) { return f.Memo1; }, 8, 16, 689, 393, kNavyArial12},
        {"BitBtn1", [](TForm1& f) { return f.BitBtn1; }, 592, 424, 97, 25, kNavyArial12},
        {"SpeedButton9", [](TForm1& f) { return f.SpeedButton9; }, 344, 32, 23, 22, TFont{}},
        {"SpeedButton10", [](TForm1& f) { return f.SpeedButton10; }, 376, 32, 23, 22, TFont{}},
        {"SpeedButton2", [](TForm1& f) { return f.SpeedButton2; }, 344, 64, 25, 22, TFont{}},
        {"SpeedButton8", [](TForm1& f) { return f.SpeedButton8; }, 376, 64, 23, 22, TFont{}},
        {"SpeedButton4", [](TForm1& f) { return f.SpeedButton4; }, 408, 64, 25, 22, TFont{}},
        {"SpeedButton5", [](TForm1& f) { return f.SpeedButton5; }, 440, 64, 23, 22, TFont{}},
        {"SpeedButton6", [](TForm1& f) { return f.SpeedButton6; }, 472, 64, 23, 22, TFont{}},
        {"SpeedButton7", [](TForm1& f) { return f.SpeedButton7; }, 616, 120, 81, 22, kNavyArial12},
        {"SpeedButton3", [](TForm1& f) { return f.SpeedButton3; }, 616, 144, 81, 22, kNavyArial12},
        {"SpeedButton1", [](TForm1& f) { return f.SpeedButton1; }, 616, 168, 81, 22, kNavyArial12},
        {"SpeedButton11", [](TForm1& f) { return f.SpeedButton11; }, 528, 144, 81, 22, kNavyArial12},
    };
    for (const Place& place : places) {
        // The same checks run for each row, so a failure would not tell which control it concerns
        // without this name.
        SCOPED_TRACE(place.name);
        TControl* control = place.control(*form);
        EXPECT_EQ(control->Left(), place.left);
        EXPECT_EQ(control->Top(), place.top);
        if (place.width != kAuto) {
            EXPECT_EQ(control->Width(), place.width);
        }
        if (place.height != kAuto) {
            EXPECT_EQ(control->Height(), place.height);
        }
        ExpectFont(control->Font(), place.font);
    }
    // The panel's children are placed from the panel's corner.
    EXPECT_EQ(form->Memo1->Widget()->x(), form->Panel1->Widget()->x() + 8);
    // FLTK counts a widget's position from the window, while Top() counts from the panel. With the
    // panel at 8, the button's widget lies at 8 + 424 = 432.
    EXPECT_EQ(form->BitBtn1->Widget()->y(), form->Panel1->Widget()->y() + 424);

    // Right-justified result label: its right edge stays at 494.
    EXPECT_EQ(form->Label14->Left() + form->Label14->Width(), 494);
    // The new text changes the label's width, so its left side has to move to keep the right edge
    // in place.
    form->Label14->SetCaption("Wysłano do 12");
    EXPECT_EQ(form->Label14->Left() + form->Label14->Width(), 494);
    // A left side below 488 means the label is more than 494 - 488 = 6 wide. Without this, a label
    // that ignored its new text could still pass the check of the edge.
    EXPECT_LT(form->Label14->Left(), 488);

    // Asserted, not expected, because the next lines read through the pointer.
    ASSERT_NE(form->Image1->Picture(), nullptr);
    EXPECT_EQ(form->Image1->Picture()->w(), 105);
    EXPECT_EQ(form->Image1->Picture()->h(), 89);
    EXPECT_TRUE(form->tresc->WordWrap());
    EXPECT_TRUE(form->Memo1->WordWrap());
    // The tab order test relies on this: a disabled field is passed over by Tab.
    EXPECT_FALSE(form->zalacznik->Enabled());
    EXPECT_EQ(form->odbiorcy->ItemHeight(), 14);
    EXPECT_EQ(form->Timer1->Interval(), 100);
    EXPECT_TRUE(form->Timer1->Enabled());
}

TEST_F(MainWindowTest, ButtonsShowTheirCaptionsHintsAndPictures) {
    TForm1* form = Start();
    struct ButtonText {
        TSpeedButton* button;
        const char* caption;
        const char* hint;
    };
    // The rows hold pointers taken from the form, so the table can be built only after Start().
    const ButtonText buttons[] = {
        {form->SpeedButton9, "", "Definiowanie pliku konta"},
        {form->SpeedButton10, "", "Edycja listy odbiorców"},
        {form->SpeedButton2, "", "Odszukanie załącznika"},
        {form->SpeedButton8, "", "Usuń załącznik"},
        {form->SpeedButton4, "", "Lista odbiorców"},
        {form->SpeedButton5, "", "Zapisz treść do biblioteki"},
        {form->SpeedButton6, "", "Czytaj treść z biblioteki"},
        {form->SpeedButton7, "Info", "Podpowiedzi"},
        {form->SpeedButton3, "Wyślij", "Wysyłanie poczty z załącznikiem"},
        {form->SpeedButton1, "Koniec", "Koniec pracy programu"},
        {form->SpeedButton11, "Zwroty", "Sprawdzanie zwrotów w skrzynce nadawcy"},
    };
    for (const ButtonText& b : buttons) {
        // The hint names the row because the captions of the first seven buttons are empty and
        // would not tell them apart.
        SCOPED_TRACE(b.hint);
        EXPECT_EQ(b.button->Caption(), b.caption);
        EXPECT_EQ(b.button->Hint(), b.hint);
        ASSERT_NE(b.button->Widget()->tooltip(), nullptr);
        EXPECT_STREQ(b.button->Widget()->tooltip(), b.hint);
        // Flat goes with having a caption: "Info" must be flat, while a button with an empty
        // caption must not be.
        EXPECT_EQ(b.button->Flat(), *b.caption != '\0');
        EXPECT_EQ(b.button->Widget()->visible_focus(), 0u) << "speed buttons take no keyboard focus";
        ASSERT_NE(b.button->Glyph(), nullptr);
        EXPECT_EQ(b.button->Glyph()->w(), 16);
    }
    EXPECT_EQ(form->BitBtn1->Caption(), "Zamknij");

    // The pointer is to the common dialog type, so open and save dialogs share one table. A filter
    // is a chain of description|patterns pairs, with a semicolon between patterns: the OpenDialog2
    // text holds two pairs, the first with *.txt and *.csv.
    const struct {
        TFileDialog* dialog;
        const char* filter;
        const char* extension;
    } dialogs[] = {
        {form->OpenDialog1, "Pliki załącznika|*.*", "*.*"},
        {form->OpenDialog2, "Odbiorcy (*.txt, *.csv)|*.txt;*.csv|Wszystkie pliki|*.*", "*.txt"},
        {form->OpenDialog3, "Treść wiadomości|*.txt|Wszystkie pliki|*.*", "*.txt"},
        {form->SaveDialog2, "Treść wiadomości|*.txt|Wszystkie pliki|*.*", "*.txt"},
    };
    for (const auto& d : dialogs) {
        EXPECT_EQ(d.dialog->Filter(), d.filter);
        EXPECT_EQ(d.dialog->DefaultExt(), d.extension);
    }
}

TEST_F(MainWindowTest, HelpPanelHoldsTheHelpTextExactly) {
    TForm1* form = Start();
    const std::string expected =
        "Plik definiujący konto.\r\n"
        "=================\r\n"
        "Plik tekstowy składa się z wierszy zawierających dane konta wysyłającego.\r\n"
        "Imię i nazwisko nadawcy\r\n"
        "Adres e-mail nadawcy\r\n"
        "Hasło\r\n"
        "Użytkownik\r\n"
        "Serwer\r\n"
        "\r\n"
        "Plik adresów odbiorców.\r\n"
        "====================\r\n"
        "W pliku txt zawierającym spis adresów odbiorców należy każdy adres wpisać od nowego wiersza.\r\n"
        "\r\n"
        "Biblioteki.\r\n"
        "=========\r\n"
        "Treść wiadomości można zapisywać w bibliotece lub wczytać wcześniej zapisaną.\r\n"
        "\r\n"
        "Załączniki.\r\n"
        "=========\r\n"
        "Do każdej wiadomości można dołączyć dowolny plik. ";
    // The help on sending follows (SendingHelpTest).
    EXPECT_EQ(form->Memo1->Text().substr(0, expected.size()), expected);
    // Each of the twenty rows is one displayed line.
    TStringList rows;
    rows.SetText(expected);
    // Blank rows count too, and the last row counts although no line break ends it.
    ASSERT_EQ(rows.Count(), 20);
    // At least twenty, since more help text follows. The assertion also keeps the loop below from
    // asking for rows that are not there.
    ASSERT_GE(form->Memo1->Lines()->Count(), 20);
    // The memo wraps words, so a row too wide for it would take two displayed lines and push each
    // later row out of step with the expected one.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(form->Memo1->Lines()->Get(i), rows[i]) << "row " << i + 1;
}

TEST_F(MainWindowTest, InfoShowsTheHelpPanelOverTheWindowAndZamknijHidesIt) {
    TForm1* form = Start();
    // The second click meets a panel that is already open: it must stay open at the same place and
    // size, not toggle.
    for (int click = 0; click < 2; ++click) {
        form->SpeedButton7->Click();
        EXPECT_TRUE(form->Panel1->Visible());
        EXPECT_EQ(form->Panel1->Left(), 8);
        EXPECT_EQ(form->Panel1->Top(), 8);
        EXPECT_EQ(form->Panel1->Width(), 705);
        EXPECT_EQ(form->Panel1->Height(), 457);
    }
    // The panel children keep their places inside the grown panel.
    EXPECT_EQ(form->Memo1->Widget()->x(), 16);
    // An FLTK group by default scales its children when it is resized. The memo must keep its 689
    // although the panel grew from 241 to 705.
    EXPECT_EQ(form->Memo1->Widget()->w(), 689);
    // The panel's left side at 8 plus the button's own 592.
    EXPECT_EQ(form->BitBtn1->Widget()->x(), 600);

    form->BitBtn1->Click();
    EXPECT_FALSE(form->Panel1->Visible());
    // Closing only hides the panel; it does not shrink back to 241 by 153.
    EXPECT_EQ(form->Panel1->Width(), 705);
    EXPECT_EQ(form->Panel1->Height(), 457);
}

namespace {

// Presses a key as the keyboard does and answers the widget that has the focus.
Fl_Widget* PressKey(Fl_Window* window, int key, const char* text) {
    // Fl::handle gets just the event number and the window; widgets read the key, modifiers and
    // text from these static fields, so they must be filled in first.
    Fl::e_keysym = key;
    // Clears modifiers left by an earlier event; with Shift still set, Tab would walk backwards.
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>(text);
    // Fits the one-byte texts used here, "\t" and "\x1b". A letter such as "ł" takes two bytes in
    // UTF-8 and would be cut in half.
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, window);
    return Fl::focus();
}

Fl_Widget* PressTab(Fl_Window* window) { return PressKey(window, FL_Tab, "\t"); }

}  // namespace

TEST_F(MainWindowTest, TabGoesThroughSubjectBodyListAndThenThePanelWhenShown) {
    TForm1* form = Start();
    Fl_Window* window = form->Window();
    form->temat->Widget()->take_focus();
    // The steps below each start from where the last one ended, so they mean nothing if the
    // subject field did not get the focus.
    ASSERT_EQ(Fl::focus(), form->temat->Widget());
    EXPECT_EQ(PressTab(window), form->tresc->Widget());
    EXPECT_EQ(PressTab(window), form->odbiorcy->Widget());
    EXPECT_EQ(PressTab(window), form->temat->Widget()) << "the disabled attachment field and the hidden panel are skipped";

    form->SpeedButton7->Click();
    Pump();
    form->odbiorcy->Widget()->take_focus();
    // With the panel open its children join the round after the list, the button before the memo.
    EXPECT_EQ(PressTab(window), form->BitBtn1->Widget());
    EXPECT_EQ(PressTab(window), form->Memo1->Widget());
}

TEST_F(MainWindowTest, TheShownHelpPanelCoversTheControlsUnderIt) {
    TForm1* form = Start();
    form->SpeedButton7->Click();
    Pump();
    // Gives the focus a known place, so that a click reaching the list underneath would show up as
    // a change of focus.
    form->Memo1->Widget()->take_focus();
    // The point lies in the list (16 to 497 across, 368 to 457 down) and also in the open panel,
    // which reaches down to 8 + 457 = 465. The memo ends at 16 + 393 = 409 and the button starts
    // at 600 across, so the click meets bare panel.
    ClickAt(form->Window(), 100, 440);  // the recipient list, under the panel's lower edge
    EXPECT_EQ(Fl::focus(), form->Memo1->Widget());
    form->BitBtn1->Click();
    Pump();
    ClickAt(form->Window(), 100, 440);
    EXPECT_EQ(Fl::focus(), form->odbiorcy->Widget()) << "the list takes clicks when the panel is hidden";
}

// FLTK by default treats an Escape that no widget uses as a request to close the window, so the
// form has to stop that itself.
TEST_F(MainWindowTest, EscapeDoesNotCloseTheWindow) {
    TForm1* form = Start();
    form->temat->Widget()->take_focus();
    PressKey(form->Window(), FL_Escape, "\x1b");
    Pump();
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(MainWindowTest, KoniecEndsTheProgramAtOnceAlsoWhileTheHelpPanelIsShown) {
    // In this style the child process starts the test program anew and runs this test from its
    // top, so it opens its own window instead of sharing the parent's display connection through a
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TForm1* form = Start();
    form->SpeedButton7->Click();
    // The click itself must end the process with status 0; if it returned, the check would fail.
    // The empty pattern accepts any error output.
    EXPECT_EXIT(form->SpeedButton1->Click(), ::testing::ExitedWithCode(0), "");
}
