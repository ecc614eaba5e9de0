// Input for the window tests as the user gives it: a mouse click handed to
// the window system's event handling at a place of a window, and a key
// pressed on the modal box once it is on the screen, sent by xdotool as a
// real key event of the X server.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdlib>
#include <string>

namespace kurendo_test {

// Presses and releases the mouse at x, y of the window, as the user does.
inline void ClickAt(Fl_Window* window, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window->x() + x;
    Fl::e_y_root = window->y() + y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::e_is_click = 1;
    Fl::handle(FL_PUSH, window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, window);
}

// While it lives, presses a key (an X key name: "Escape", "Return") on every
// modal box once it is viewable on the screen, from a timer of the window
// system, so the key arrives while the box's own loop runs. A box still
// shown a few seconds after its key is closed (the test then fails instead
// of hanging), and so is every later box.
class KeyOnBoxes {
public:
    explicit KeyOnBoxes(std::string key) : key_(std::move(key)) { Fl::add_timeout(kPoll, Check, this); }
    ~KeyOnBoxes() { Fl::remove_timeout(Check, this); }
    KeyOnBoxes(const KeyOnBoxes&) = delete;
    KeyOnBoxes& operator=(const KeyOnBoxes&) = delete;

    // The boxes the key went to; what went wrong, if anything.
    int Pressed() const { return pressed_; }
    const std::string& Failure() const { return failure_; }

private:
    static constexpr double kPoll = 0.02;
    static constexpr int kPollsAfterKey = 250;

    static bool Viewable(Fl_Window* box) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(fl_display, fl_xid(box), &attributes) != 0 && attributes.map_state == IsViewable;
    }

    static void Check(void* data) {
        auto* self = static_cast<KeyOnBoxes*>(data);
        Fl_Window* box = Fl::modal();
        if (!box) {
            self->pollsSinceKey_ = -1;  // the last box is gone: the next one gets the key
        } else if (self->pollsSinceKey_ < 0 && box->shown() && Viewable(box)) {
            const std::string command = "xdotool key --window " + std::to_string(fl_xid(box)) + " " + self->key_;
            if (std::system(command.c_str()) != 0) self->failure_ = "failed: " + command;
            ++self->pressed_;
            self->pollsSinceKey_ = 0;
        } else if (self->pollsSinceKey_ >= 0 && ++self->pollsSinceKey_ > kPollsAfterKey) {
            self->failure_ = "a box stayed after its key";
            box->hide();
        }
        Fl::repeat_timeout(kPoll, Check, data);
    }

    std::string key_;
    int pressed_ = 0;
    int pollsSinceKey_ = -1;  // -1: waiting for a box
    std::string failure_;
};

}  // namespace kurendo_test
