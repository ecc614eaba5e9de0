/*
 * Keeps the decoded picture at its own size and derives from it the copy the widget shows.
 * Loading, stretching and resizing each rebuild that copy, so repeated resizing does not scale an
 * already scaled picture.
 */
#include "platform/vcl/TImage.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_JPEG_Image.H>

#include "platform/SysUtils.h"

namespace platform {

TImage::TImage(TComponent* owner) : TControl(owner, new Fl_Box(FL_NO_BOX, 0, 0, 0, 0, nullptr)) {
    Widget()->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
}

TImage::~TImage() {
    // The widget shows the picture until it is gone.
    DestroyWidget();
}

void TImage::LoadFromFile(const std::string& path) {
    // Decoded into a local first, so a failed load throws with the old picture still in place.
    auto image = std::make_unique<Fl_JPEG_Image>(path.c_str());
    if (image->fail() || image->w() <= 0 || image->h() <= 0)
        throw EFOpenError("Cannot open file \"" + path + "\". Not a readable JPEG picture");
    picture_ = std::move(image);
    Present();
}

void TImage::SetStretch(bool stretch) {
    stretch_ = stretch;
    Present();
}

void TImage::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    Present();
}

void TImage::Present() {
    // The widget holds a bare pointer to the shown copy, so it lets go before that copy is freed.
    Widget()->image(nullptr);
    shown_.reset();
    if (!picture_) return;
    if (stretch_ && Width() > 0 && Height() > 0) {
        Fl_RGB_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
        shown_.reset(picture_->copy(Width(), Height()));
    } else {
        shown_.reset(picture_->copy());
    }
    Widget()->image(shown_.get());
    Widget()->redraw();
}

}  // namespace platform
