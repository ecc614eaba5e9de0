// The base of the window controls: a component that shows one FLTK widget.
//
// Positions follow the window layout's rules: Left and Top count from the
// client area of the parent (the form, or a panel for the panel's children),
// sizes are in pixels. The control owns its widget; a parent only shows it.
// Keyboard order follows the order in which controls join a parent.
//
// Event handlers run through RunHandler: a failure of a handler is shown in
// the application's error box and travels no further, as for every window
// message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/TComponent.h"

class Fl_Widget;
class Fl_Group;

namespace platform {

// Colours as 0xRRGGBB.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clNavy = 0x000080;
constexpr TColor clBtnFace = 0xF0F0F0;

// A font by name and pixel height. "MS Sans Serif" and "Arial" are both
// shown as the window system's sans-serif face; texts are UTF-8.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = 11;
    TColor Color = clBlack;
};

using TNotifyEvent = std::function<void(TComponent* Sender)>;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Runs an event handler; a failure is shown by the application's default
// error box and does not leave this function.
void RunHandler(const TNotifyEvent& handler, TComponent* sender);

class TWinControl;

class TControl : public TComponent {
public:
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Shows the control inside parent; its Left and Top then count from there.
    void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const;
    int Height() const;
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { SetBounds(left, top_, Width(), Height()); }
    void SetTop(int top) { SetBounds(left_, top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(left_, top_, width, Height()); }
    void SetHeight(int height) { SetBounds(left_, top_, Width(), height); }

    bool Visible() const;
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    bool Enabled() const;
    virtual void SetEnabled(bool enabled);

    // The tooltip text.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);

    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    Fl_Widget* Widget() const { return widget_; }
    std::string ClassName() const override { return "TControl"; }

    // Window-system helpers shared by the controls.
    static unsigned FlColor(TColor color);
    static int FlFont(const TFont& font);
    // A text for an FLTK label: '@' is doubled so it shows literally.
    static std::string LabelText(const std::string& text);

protected:
    // The control takes ownership of widget.
    TControl(TComponent* owner, Fl_Widget* widget);
    // Applies Font() and Color() to the widget; controls with text override it.
    virtual void ApplyFont();
    virtual void ApplyColor();
    // Left and top of the parent's client area in window coordinates.
    void ParentOrigin(int& x, int& y) const;
    // Leaves the parent and deletes the widget now; for controls whose widget
    // refers to parts that the control frees in its own destructor.
    void DestroyWidget();

private:
    friend class TWinControl;
    Fl_Widget* widget_;
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    std::string hint_;
    TFont font_;
    TColor color_ = clBtnFace;
};

// A control that holds other controls (the form, a panel).
class TWinControl : public TControl {
public:
    ~TWinControl() override;
    Fl_Group* Group() const;
    // Window coordinates of the client area's top-left corner.
    virtual void ClientOrigin(int& x, int& y) const;
    std::string ClassName() const override { return "TWinControl"; }

protected:
    TWinControl(TComponent* owner, Fl_Group* group);

private:
    friend class TControl;
    std::vector<TControl*> controls_;
};

}  // namespace platform
