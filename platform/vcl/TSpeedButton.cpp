/*
 * Connects the control to an FLTK button subclass: the control pushes caption, flat flag and
 * pictures into the widget, and a press comes back through ClickCallback to Click(). The widget
 * picks its frame anew at each draw from the flat flag, hover and pressed state. It only borrows
 * the two pictures, which sets the order of steps in SetGlyph and the destructor.
 */
#include "platform/vcl/TSpeedButton.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Window.H>

namespace platform {

namespace {

class SpeedButtonWidget : public Fl_Button {
public:
    SpeedButtonWidget() : Fl_Button(0, 0, 0, 0) {
        visible_focus(0);
        // The caption's '&' is no shortcut marker.
        clear_flag(SHORTCUT_LABEL);
    }
    bool flat = false;

    int handle(int event) override {
        switch (event) {
            case FL_ENTER:
                if (Fl_Window* win = window()) win->cursor(FL_CURSOR_HAND);
                hovered_ = true;
                redraw();
                break;
            case FL_LEAVE:
                if (Fl_Window* win = window()) win->cursor(FL_CURSOR_DEFAULT);
                hovered_ = false;
                redraw();
                break;
            case FL_FOCUS:
                return 0;
            default:
                break;
        }
        const int handled = Fl_Button::handle(event);
        // FLTK sends the later FL_LEAVE only to a widget that accepted FL_ENTER, so both count as
        // handled whatever the base class answers.
        return (event == FL_ENTER || event == FL_LEAVE) ? 1 : handled;
    }

    void draw() override {
        // value() is nonzero while the button is held down, so a pressed flat button keeps a frame
        // even without hover.
        if (flat && (!hovered_ || !active_r()) && !value()) {
            box(FL_NO_BOX);
        } else {
            box(FL_THIN_UP_BOX);
        }
        down_box(FL_THIN_DOWN_BOX);
        Fl_Button::draw();
    }

    void hide() override {
        // Hiding may bring no FL_LEAVE; a stale hover would give a flat button its frame when
        // shown again.
        hovered_ = false;
        Fl_Button::hide();
    }

private:
    bool hovered_ = false;
};

SpeedButtonWidget* Button(Fl_Widget* widget) { return static_cast<SpeedButtonWidget*>(widget); }

void ClickCallback(Fl_Widget*, void* button) { static_cast<TSpeedButton*>(button)->Click(); }

}  // namespace

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner, new SpeedButtonWidget()) {
    Widget()->callback(ClickCallback, this);
    Widget()->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_TEXT_NEXT_TO_IMAGE);
    SetColor(clBtnFace);
    ApplyFont();
}

TSpeedButton::~TSpeedButton() {
    // The widget shows the pictures until it is gone.
    DestroyWidget();
}

void TSpeedButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    Widget()->copy_label(caption_.empty() ? nullptr : LabelText(caption_).c_str());
    Widget()->redraw();
}

void TSpeedButton::SetFlat(bool flat) {
    flat_ = flat;
    Button(Widget())->flat = flat;
    Widget()->redraw();
}

void TSpeedButton::SetGlyph(const char* const* xpm) {
    // The old pictures are detached first, as the assignments below free them.
    Widget()->image(nullptr);
    Widget()->deimage(nullptr);
    glyph_ = std::make_unique<Fl_Pixmap>(xpm);
    // Greying works on a copy, so the normal picture keeps its colours.
    disabledGlyph_.reset(glyph_->copy());
    disabledGlyph_->inactive();
    Widget()->image(glyph_.get());
    Widget()->deimage(disabledGlyph_.get());
    Widget()->redraw();
}

Fl_Image* TSpeedButton::Glyph() const { return glyph_.get(); }

void TSpeedButton::Click() {
    if (!Enabled()) return;
    RunHandler(OnClick, this);
}

void TSpeedButton::ApplyFont() { TControl::ApplyFont(); }

}  // namespace platform
