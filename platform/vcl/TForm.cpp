#include "platform/vcl/TForm.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include "platform/vcl/TApplication.h"

namespace platform {

namespace {

class FormWindow : public Fl_Double_Window {
public:
    FormWindow() : Fl_Double_Window(0, 0, 1, 1) {}

protected:
    // A child-only repaint would draw a changed control over a sibling that
    // lies above it; painting everything in order keeps the stacking right.
    // The window is double-buffered, so this does not flicker.
    void draw() override {
        if ((damage() & ~FL_DAMAGE_CHILD) == 0) clear_damage(FL_DAMAGE_ALL);
        Fl_Double_Window::draw();
    }
};

// The window manager hint that removes the title bar's buttons while
// keeping the border and the caption.
struct MotifWmHints {
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long inputMode;
    unsigned long status;
};
constexpr unsigned long kHintFunctions = 1;
constexpr unsigned long kHintDecorations = 2;
constexpr unsigned long kFunctionMove = 4;
constexpr unsigned long kFunctionClose = 32;
constexpr unsigned long kDecorBorder = 2;
constexpr unsigned long kDecorTitle = 8;

void WindowCallback(Fl_Widget* widget, void* form) {
    // Escape reaches a window as its callback; a form ignores it.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    (void)widget;
    static_cast<TForm*>(form)->Close();
}

}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner, new FormWindow()) {
    Window()->callback(WindowCallback, this);
    SetColor(clBtnFace);
}

TForm::~TForm() { Window()->hide(); }

Fl_Window* TForm::Window() const { return static_cast<Fl_Window*>(Widget()); }

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    Window()->label(caption_.c_str(), iconLabel_.c_str());
}

void TForm::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    Window()->size_range(width, height, width, height);
}

void TForm::ClientOrigin(int& x, int& y) const {
    x = 0;
    y = 0;
}

bool TForm::Visible() const { return Window()->shown() && Window()->visible(); }

void TForm::SetVisible(bool visible) {
    if (!visible) {
        Window()->hide();
        return;
    }
    const bool first = !Window()->shown();
    // The application's title names the window's taskbar entry.
    iconLabel_ = Application->Title();
    Window()->label(caption_.c_str(), iconLabel_.c_str());
    Window()->show();
    if (first) AskForButtonlessTitleBar();
}

void TForm::Close() {
    Window()->hide();
    if (Application->MainForm() == this) Application->Terminate();
}

void TForm::DoCreate() { RunHandler(OnCreate, this); }

void TForm::AskForButtonlessTitleBar() {
    const ::Window xid = fl_xid(Window());
    if (!xid) return;
    MotifWmHints hints{kHintFunctions | kHintDecorations, kFunctionMove | kFunctionClose, kDecorBorder | kDecorTitle,
                       0, 0};
    const Atom property = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, xid, property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

}  // namespace platform
