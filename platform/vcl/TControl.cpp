/*
 * Places and styles FLTK widgets for the controls. Positions are kept relative to the parent's
 * client area, while FLTK wants window coordinates, so SetBounds adds the parent's origin. A
 * parent link exists twice, in controls_ and in the FLTK group, and SetParent, DestroyWidget and
 * the container's destructor change both together.
 */
#include "platform/vcl/TControl.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <algorithm>

namespace platform {

namespace {

// Widgets are placed by their controls only: nothing joins a group because
// FLTK happened to have it open.
void DetachFromCurrentGroup(Fl_Widget* widget) {
    if (Fl_Group* parent = widget->parent()) parent->remove(widget);
    Fl_Group::current(nullptr);
}

}  // namespace

TControl::TControl(TComponent* owner, Fl_Widget* widget) : TComponent(owner), widget_(widget) {
    DetachFromCurrentGroup(widget_);
    // During construction this runs TControl's own version, so a class that overrides ApplyFont
    // has to call it again in its constructor.
    ApplyFont();
}

TControl::~TControl() { DestroyWidget(); }

void TControl::DestroyWidget() {
    // A second call does nothing, so a derived destructor may call this before ~TControl does.
    if (!widget_) return;
    if (parent_) {
        auto& siblings = parent_->controls_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_ = nullptr;
    }
    if (Fl_Group* group = widget_->parent()) group->remove(widget_);
    delete widget_;
    widget_ = nullptr;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    const int width = Width();
    const int height = Height();
    if (parent_) {
        auto& siblings = parent_->controls_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_->Group()->remove(widget_);
    }
    parent_ = parent;
    if (parent_) {
        parent_->controls_.push_back(this);
        parent_->Group()->add(widget_);
    }
    // Applies the unchanged Left and Top to the new origin: a control at 10, 20 in a parent whose
    // client area starts at 100, 50 lands at 110, 70 in the window.
    SetBounds(left_, top_, width, height);
}

void TControl::ParentOrigin(int& x, int& y) const {
    x = 0;
    y = 0;
    if (parent_) parent_->ClientOrigin(x, y);
}

int TControl::Width() const { return widget_->w(); }
int TControl::Height() const { return widget_->h(); }

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    int x = 0;
    int y = 0;
    ParentOrigin(x, y);
    widget_->resize(x + left, y + top, width, height);
    if (Fl_Group* group = widget_->parent()) {
        // An FLTK group remembers its children's places for later resizing; without this reset it
        // would work from the old ones.
        group->init_sizes();
        group->redraw();
    }
}

bool TControl::Visible() const { return widget_->visible() != 0; }

void TControl::SetVisible(bool visible) {
    if (visible)
        widget_->show();
    else
        widget_->hide();
    // Siblings may lie under or over this control: the parent repaints them.
    if (Fl_Group* group = widget_->parent()) group->redraw();
}

// Tells the widget's own state; a disabled parent does not show here.
bool TControl::Enabled() const { return widget_->active() != 0; }

void TControl::SetEnabled(bool enabled) {
    if (enabled == Enabled()) return;
    if (enabled)
        widget_->activate();
    else
        widget_->deactivate();
    widget_->redraw();
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    // The widget copies the text, since LabelText's result ends with this statement; an empty hint
    // passes null and so clears the tooltip.
    widget_->copy_tooltip(hint_.empty() ? nullptr : LabelText(hint_).c_str());
}

void TControl::SetFont(const TFont& font) {
    font_ = font;
    ApplyFont();
    widget_->redraw();
}

void TControl::SetColor(TColor color) {
    color_ = color;
    ApplyColor();
    widget_->redraw();
}

void TControl::ApplyFont() {
    widget_->labelfont(FlFont(font_));
    widget_->labelsize(font_.Height);
    widget_->labelcolor(FlColor(font_.Color));
}

void TControl::ApplyColor() { widget_->color(FlColor(color_)); }

unsigned TControl::FlColor(TColor color) {
    // Takes the bytes from the top down and ignores bits above the 24 of the colour: clNavy,
    // 0x000080, gives red 0, green 0, blue 128.
    return fl_rgb_color(static_cast<uchar>(color >> 16), static_cast<uchar>(color >> 8), static_cast<uchar>(color));
}

int TControl::FlFont(const TFont&) { return FL_HELVETICA; }

std::string TControl::LabelText(const std::string& text) {
    std::string label;
    label.reserve(text.size());
    for (char c : text) {
        label += c;
        // FLTK reads a single '@' as the start of a symbol; "a@b" becomes "a@@b" and shows as
        // typed.
        if (c == '@') label += '@';
    }
    return label;
}

TWinControl::TWinControl(TComponent* owner, Fl_Group* group) : TControl(owner, group) {
    // A new FLTK group opens itself for widgets created next; ending it and clearing the current
    // group keeps later widgets out.
    group->end();
    // Without a resizable widget the children keep their size and place when the group is resized.
    group->resizable(nullptr);
    Fl_Group::current(nullptr);
}

TWinControl::~TWinControl() {
    // The children's widgets belong to their controls, which may outlive
    // this one: they leave the group before FLTK would delete them with it.
    for (TControl* control : controls_) {
        // Clears the link so that a child destroyed later does not reach into this container's
        // list. This must happen here, before the base destructor deletes the group.
        control->parent_ = nullptr;
        Group()->remove(control->Widget());
    }
    controls_.clear();
}

Fl_Group* TWinControl::Group() const { return static_cast<Fl_Group*>(Widget()); }

void TWinControl::ClientOrigin(int& x, int& y) const {
    x = Widget()->x();
    y = Widget()->y();
}

}  // namespace platform
