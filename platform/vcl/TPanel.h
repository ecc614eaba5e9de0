// A raised panel that holds other controls; its children are placed from
// its top-left corner and cut off at its edges. A panel lies over the
// controls of its parent that were placed before it.
#pragma once

#include "platform/vcl/TControl.h"

namespace platform {

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    std::string ClassName() const override { return "TPanel"; }
};

}  // namespace platform
