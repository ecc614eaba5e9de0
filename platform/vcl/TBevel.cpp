/*
 * Draws a sunken or raised outline with an FLTK frame box, which paints the edge and leaves the
 * inside unfilled.
 */
#include "platform/vcl/TBevel.h"

#include <FL/Fl_Box.H>

namespace platform {

TBevel::TBevel(TComponent* owner) : TControl(owner, new Fl_Box(FL_ENGRAVED_FRAME, 0, 0, 0, 0, nullptr)) {
    // Replaces the engraved frame given to the widget above.
    SetStyle(bsLowered);
}

void TBevel::SetStyle(TBevelStyle style) {
    style_ = style;
    Widget()->box(style == bsLowered ? FL_THIN_DOWN_FRAME : FL_THIN_UP_FRAME);
    Widget()->redraw();
}

}  // namespace platform
