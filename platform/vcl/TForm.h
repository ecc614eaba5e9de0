// A top-level window with a fixed single border. Left and Top are its place
// on the screen, Width and Height the size of its client area. It cannot be
// resized, and the window manager is asked for a title bar without buttons
// (no system menu, minimise, maximise or close): the form's own controls are
// the way out. The Escape key does not close it; a close request from the
// system does, and closing the main form ends the application's message loop.
//
// The form paints itself whole whenever any part changes, so controls that
// lie over others (a panel shown over the form) always stay on top.
#pragma once

#include <string>

#include "platform/vcl/TControl.h"

class Fl_Window;

namespace platform {

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }

    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool visible) override;
    bool Visible() const;
    // Closes the form as a close request of the system does.
    void Close();

    // The creation handler, run once by the application after the form is made.
    TNotifyEvent OnCreate;
    void DoCreate();

    Fl_Window* Window() const;
    void ClientOrigin(int& x, int& y) const override;
    std::string ClassName() const override { return "TForm"; }

private:
    void AskForButtonlessTitleBar();

    std::string caption_;
    std::string iconLabel_;
};

}  // namespace platform
