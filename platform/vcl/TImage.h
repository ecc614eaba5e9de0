// A picture. With Stretch the picture is scaled to fill the control's box.
// Pictures are JPEG files, decoded by libjpeg.
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/TControl.h"

class Fl_Image;

namespace platform {

class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;

    // Loads a JPEG file; raises EFOpenError when it cannot be read or decoded.
    void LoadFromFile(const std::string& path);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    void SetBounds(int left, int top, int width, int height) override;

    // The picture as shown (scaled when stretched), or nullptr.
    Fl_Image* Picture() const { return shown_.get(); }
    std::string ClassName() const override { return "TImage"; }

private:
    void Present();

    bool stretch_ = false;
    std::unique_ptr<Fl_Image> picture_;
    std::unique_ptr<Fl_Image> shown_;
};

}  // namespace platform
