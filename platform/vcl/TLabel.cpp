#include "platform/vcl/TLabel.h"

#include <FL/Fl_Box.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace platform {

TLabel::TLabel(TComponent* owner) : TControl(owner, new Fl_Box(FL_NO_BOX, 0, 0, 0, 0, nullptr)) {
    Widget()->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
    ApplyFont();
    Fit();
}

void TLabel::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Widget()->copy_label(LabelText(caption_).c_str());
    Fit();
    Widget()->redraw();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    Fit();
}

void TLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Fl_Align horizontal = FL_ALIGN_LEFT;
    if (alignment == taRightJustify) horizontal = FL_ALIGN_RIGHT;
    if (alignment == taCenter) horizontal = FL_ALIGN_CENTER;
    Widget()->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP | horizontal);
    Widget()->redraw();
}

void TLabel::ApplyFont() {
    TControl::ApplyFont();
    Fit();
}

// The size of the text in the label's font; an empty caption keeps the
// height of one line.
void TLabel::Fit() {
    if (!autoSize_) return;
    if (!fl_display) fl_open_display();
    fl_font(FlFont(Font()), Font().Height);
    int width = 0;
    int height = 0;
    if (!caption_.empty()) fl_measure(LabelText(caption_).c_str(), width, height, 1);
    if (height == 0) height = fl_height();
    const int right = Left() + Width();
    const int left = alignment_ == taRightJustify ? right - width : Left();
    // The old area is repainted too, so a shorter text leaves nothing behind.
    if (Fl_Group* parent = Widget()->parent()) parent->redraw();
    TControl::SetBounds(left, Top(), width, height);
}

}  // namespace platform
