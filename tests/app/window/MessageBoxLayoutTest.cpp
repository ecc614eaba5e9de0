// The real message box window (not the scripted one): its text wraps so the
// box fits a 1024 x 768 screen, no line is wider than the text's place, and
// every character of a long server reply is in the laid-out lines.

// Before the window headers: their X definitions (None) clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/wording/SendErrorText.h"
#include "platform/SysUtils.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TDialogHost.h"
#include "tests/app/support/WindowTestSupport.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

constexpr int kSmallScreenWidth = 1024;
constexpr int kSmallScreenHeight = 768;

// What the shown box looked like.
struct ShownBox {
    bool seen = false;
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;            // the message as laid out, '@@' read as '@'
    std::vector<int> lineWidths;  // each laid-out line's drawn width
    int textWidth = 0;           // the width of the message's place
};

// The message: the widest label that is not a button's.
Fl_Widget* MessageWidget(Fl_Group& group) {
    Fl_Widget* found = nullptr;
    for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* child = group.child(i);
        if (Fl_Group* inner = child->as_group()) child = MessageWidget(*inner);
        if (!child || dynamic_cast<Fl_Button*>(child) || !child->label()) continue;
        if (!found || std::string(child->label()).size() > std::string(found->label()).size()) found = child;
    }
    return found;
}

std::string Unescaped(const std::string& label) {
    std::string text;
    for (size_t i = 0; i < label.size(); ++i) {
        text += label[i];
        if (label[i] == '@' && i + 1 < label.size() && label[i + 1] == '@') ++i;
    }
    return text;
}

// Runs before every wait of the box's own message loop: records the modal
// box once it is shown, then closes it as the user would.
void InspectAndClose(void* data) {
    auto& shown = *static_cast<ShownBox*>(data);
    if (shown.seen) return;
    Fl_Window* window = Fl::first_window();
    while (window && !(window->modal() && window->shown())) window = Fl::next_window(window);
    if (!window) return;
    shown.seen = true;
    shown.x = window->x();
    shown.y = window->y();
    shown.w = window->w();
    shown.h = window->h();
    if (const Fl_Widget* message = MessageWidget(*window)) {
        shown.text = Unescaped(message->label());
        shown.textWidth = message->w();
        fl_font(message->labelfont(), message->labelsize());
        size_t start = 0;
        for (;;) {
            const size_t end = shown.text.find('\n', start);
            const std::string line = shown.text.substr(start, end - start);
            shown.lineWidths.push_back(static_cast<int>(fl_width(line.c_str(), static_cast<int>(line.size()))));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    window->hide();
}

ShownBox Show(const std::function<void()>& showBox) {
    ShownBox shown;
    Fl::add_check(InspectAndClose, &shown);
    showBox();
    Fl::remove_check(InspectAndClose, &shown);
    return shown;
}

std::string Visible(const std::string& text) {
    std::string result;
    for (const char c : text)
        if (c != ' ' && c != '\n' && c != '\r') result += c;
    return result;
}

void ExpectFitsAndKeepsEverything(const ShownBox& box, const std::string& text) {
    ASSERT_TRUE(box.seen);
    EXPECT_LE(box.w, kSmallScreenWidth);
    EXPECT_LE(box.h, kSmallScreenHeight);
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.w, Fl::w());
    EXPECT_LE(box.y + box.h, Fl::h());
    for (const int width : box.lineWidths) EXPECT_LE(width, box.textWidth) << "a line runs past the text's place";
    EXPECT_EQ(Visible(box.text), Visible(text)) << "every character is laid out, in order";
}

class MessageBoxLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        kurendo_test::EnsureWindowSystem();
        ASSERT_EQ(InstalledDialogHost(), nullptr) << "the window system's own boxes are under test";
    }
};

}  // namespace

TEST_F(MessageBoxLayoutTest, AnErrorBoxWithALongReplyWrapsInsideTheScreen) {
    // A one-line reply of 300 characters with a long address and a token
    // no line can hold.
    std::string reply = "5.7.1 <bardzo.dlugi.adres.odbiorcy.z.wieloma.czlonami@przyklad-domeny-odbiorcy.example.com>: "
                        "Message rejected under the policy of this server, see the token ";
    for (int i = 0; reply.size() < 300; ++i) reply += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo"[i % 36];
    ASSERT_GE(reply.size(), 300u);
    const EIdProtocolReplyError refused(550, reply + "\r\n");
    const std::string text = DescribeSendError(ssRcpt, {"smtp.example.com", 587, "jan", "anna@example.com", ""}, refused);

    const ShownBox box = Show([&] { Application->ShowException(text); });
    ExpectFitsAndKeepsEverything(box, TApplication::ErrorBoxText(text));
    EXPECT_GT(std::count(box.text.begin(), box.text.end(), '\n'), 4) << "the text wrapped";
}

TEST_F(MessageBoxLayoutTest, AReplyTallerThanTheScreenScrollsInsideABoxThatFits) {
    std::string text = "Serwer odrzucił wiadomość.\r\n\r\nSzczegóły: 550";
    for (int i = 1; i <= 120; ++i) text += "\r\nwiersz " + IntToStr(i) + " odpowiedzi serwera";
    const ShownBox box = Show([&] { Application->MessageBox(text, "Poczta", MB_OK | MB_ICONWARNING); });
    ExpectFitsAndKeepsEverything(box, text);
    EXPECT_NE(box.text.find("wiersz 120 odpowiedzi serwera"), std::string::npos);
}
