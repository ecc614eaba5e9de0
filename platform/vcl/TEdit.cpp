/*
 * Keeps the text in the FLTK input widget itself, with no second copy; text goes in and out with
 * its byte length.
 */
#include "platform/vcl/TEdit.h"

#include <FL/Fl_Input.H>

namespace platform {

namespace {

// The cast is unchecked; it holds because the constructor gives TControl an Fl_Input.
Fl_Input* Input(Fl_Widget* widget) { return static_cast<Fl_Input*>(widget); }

}  // namespace

TEdit::TEdit(TComponent* owner) : TControl(owner, new Fl_Input(0, 0, 0, 0)) {
    Widget()->box(FL_DOWN_BOX);
    SetColor(clWhite);
    ApplyFont();
}

std::string TEdit::Text() const {
    const Fl_Input* input = Input(Widget());
    return std::string(input->value(), static_cast<size_t>(input->size()));
}

void TEdit::SetText(const std::string& text) { Input(Widget())->value(text.data(), static_cast<int>(text.size())); }

void TEdit::ApplyFont() {
    TControl::ApplyFont();
    Fl_Input* input = Input(Widget());
    input->textfont(FlFont(Font()));
    input->textsize(Font().Height);
    input->textcolor(FlColor(Font().Color));
}

}  // namespace platform
