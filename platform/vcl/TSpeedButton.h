// A button reached with the mouse only: it takes no keyboard focus, shows a
// small picture (and an optional caption with the picture to its right), a
// tooltip with its hint and a hand cursor while the mouse is over it. A flat
// button shows its frame only while the mouse is over it. A disabled button
// ignores clicks and shows its picture greyed.
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/TControl.h"

class Fl_Image;

namespace platform {

class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    // The picture, from an XPM image given as its lines (not copied).
    void SetGlyph(const char* const* xpm);
    Fl_Image* Glyph() const;

    TNotifyEvent OnClick;
    // A click: runs OnClick, unless the button is disabled.
    void Click();

    std::string ClassName() const override { return "TSpeedButton"; }

protected:
    void ApplyFont() override;

private:
    std::string caption_;
    bool flat_ = false;
    std::unique_ptr<Fl_Image> glyph_;
    std::unique_ptr<Fl_Image> disabledGlyph_;
};

}  // namespace platform
