// A single-line text field. A disabled field shows its text greyed and
// cannot be typed in or reached with the keyboard.
#pragma once

#include <string>

#include "platform/vcl/TControl.h"

namespace platform {

class TEdit : public TControl {
public:
    explicit TEdit(TComponent* owner);

    std::string Text() const;
    void SetText(const std::string& text);

    std::string ClassName() const override { return "TEdit"; }

protected:
    void ApplyFont() override;
};

}  // namespace platform
