// A frame drawn as a lowered (sunken) or raised outline; it holds nothing.
#pragma once

#include "platform/vcl/TControl.h"

namespace platform {

enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl {
public:
    explicit TBevel(TComponent* owner);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle style);
    std::string ClassName() const override { return "TBevel"; }

private:
    TBevelStyle style_ = bsLowered;
};

}  // namespace platform
