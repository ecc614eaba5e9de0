#include "platform/vcl/TPanel.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

namespace platform {

namespace {

// A panel is solid for the mouse: what lies under it gets no clicks, no
// hover and no tooltips, as it is not seen either.
class PanelWidget : public Fl_Group {
public:
    PanelWidget() : Fl_Group(0, 0, 0, 0) {}

    int handle(int event) override {
        const int handled = Fl_Group::handle(event);
        if (handled) return handled;
        switch (event) {
            case FL_PUSH:
            case FL_DRAG:
            case FL_RELEASE:
            case FL_ENTER:
            case FL_MOVE:
            case FL_MOUSEWHEEL:
                return Fl::event_inside(this) ? 1 : 0;
            default:
                return 0;
        }
    }
};

}  // namespace

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new PanelWidget()) {
    Group()->box(FL_UP_BOX);
    Group()->clip_children(1);
    SetColor(clBtnFace);
}

}  // namespace platform
