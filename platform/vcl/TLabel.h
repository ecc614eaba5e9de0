// A line of text on its parent's background. With AutoSize (the default)
// the label takes the size of its text; a right-justified label keeps its
// right edge where it is while its text grows or shrinks. Without AutoSize
// the label keeps the bounds it is given and its text may run past them.
// The text shows literally (no markup), in the label's font and font colour.
#pragma once

#include <string>

#include "platform/vcl/TControl.h"

namespace platform {

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);

    std::string ClassName() const override { return "TLabel"; }

protected:
    void ApplyFont() override;

private:
    void Fit();

    std::string caption_;
    bool autoSize_ = true;
    TAlignment alignment_ = taLeftJustify;
};

}  // namespace platform
