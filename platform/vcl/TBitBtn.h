// A push button with a caption. It takes the keyboard focus in its turn and
// is pressed with the mouse, or with Space while it has the focus.
#pragma once

#include <string>

#include "platform/vcl/TControl.h"

namespace platform {

class TBitBtn : public TControl {
public:
    explicit TBitBtn(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    TNotifyEvent OnClick;
    // A click: runs OnClick, unless the button is disabled.
    void Click();

    std::string ClassName() const override { return "TBitBtn"; }

private:
    std::string caption_;
};

}  // namespace platform
