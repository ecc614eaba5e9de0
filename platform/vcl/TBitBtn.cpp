/*
 * Turns presses of an FLTK button into OnClick: the widget's callback carries the control as its
 * user data and calls Click, which runs the handler through RunHandler.
 */
#include "platform/vcl/TBitBtn.h"

#include <FL/Fl_Button.H>

namespace platform {

namespace {

class BitBtnWidget : public Fl_Button {
public:
    BitBtnWidget() : Fl_Button(0, 0, 0, 0) {
        // The caption's '&' is no shortcut marker.
        clear_flag(SHORTCUT_LABEL);
        box(FL_UP_BOX);
        down_box(FL_DOWN_BOX);
    }
};

void ClickCallback(Fl_Widget*, void* button) { static_cast<TBitBtn*>(button)->Click(); }

}  // namespace

TBitBtn::TBitBtn(TComponent* owner) : TControl(owner, new BitBtnWidget()) {
    Widget()->callback(ClickCallback, this);
    SetColor(clBtnFace);
    ApplyFont();
}

void TBitBtn::SetCaption(const std::string& caption) {
    caption_ = caption;
    // LabelText returns a temporary, so the widget must keep a copy of its own.
    Widget()->copy_label(LabelText(caption_).c_str());
    Widget()->redraw();
}

void TBitBtn::Click() {
    // Covers calls made from code, which do not pass through the widget.
    if (!Enabled()) return;
    RunHandler(OnClick, this);
}

}  // namespace platform
