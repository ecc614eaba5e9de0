// The root of the network library's components: the platform's component
// with nothing added.
#pragma once

#include "platform/TComponent.h"

class TIdBaseComponent : public platform::TComponent {
public:
    using platform::TComponent::TComponent;
    std::string ClassName() const override { return "TIdBaseComponent"; }
};
