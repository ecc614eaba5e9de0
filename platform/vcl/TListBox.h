// A list of text lines, one column, unsorted, with a fixed item height. Every
// line shows literally: no character of a line is read as markup.
#pragma once

#include <memory>
#include <string>

#include "platform/TStrings.h"
#include "platform/vcl/TControl.h"

namespace platform {

class TListBox : public TControl {
public:
    explicit TListBox(TComponent* owner);
    ~TListBox() override;

    TStrings* Items() const { return items_.get(); }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

    std::string ClassName() const override { return "TListBox"; }

protected:
    void ApplyFont() override;

private:
    class TListBoxItems;
    std::unique_ptr<TStrings> items_;
    int itemHeight_ = 13;
};

}  // namespace platform
