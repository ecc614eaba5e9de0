#include "platform/vcl/TPanel.h"

#include <FL/Fl_Group.H>

namespace platform {

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new Fl_Group(0, 0, 0, 0)) {
    Group()->box(FL_UP_BOX);
    Group()->clip_children(1);
    SetColor(clBtnFace);
}

}  // namespace platform
