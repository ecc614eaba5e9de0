/*
 * Shows the entries in an FLTK browser and offers them as a string list. The browser holds the
 * text; the list adapter checks a 0-based index and passes it on as the browser's 1-based line
 * number, so there is no second copy to keep in step.
 */
#include "platform/vcl/TListBox.h"

#include <FL/Fl_Hold_Browser.H>

#include "platform/SysUtils.h"

namespace platform {

namespace {

class ListWidget : public Fl_Hold_Browser {
public:
    ListWidget() : Fl_Hold_Browser(0, 0, 0, 0) {
        // A leading '@' would otherwise be a formatting code.
        format_char(0);
    }
    int itemHeight = 13;

protected:
    // Replaces the browser's own measuring of the row's text, so a larger font does not change the
    // row spacing.
    int item_height(void*) const override { return itemHeight; }
    // With no format character the browser would look for one past the end
    // of an empty line: an empty entry is drawn as nothing, its width is 0.
    int item_width(void* item) const override {
        return Empty(item) ? 0 : Fl_Hold_Browser::item_width(item);
    }
    void item_draw(void* item, int x, int y, int w, int h) const override {
        if (!Empty(item)) Fl_Hold_Browser::item_draw(item, x, y, w, h);
    }

private:
    // A missing text and a zero-length one both count as empty.
    bool Empty(void* item) const {
        const char* text = item_text(item);
        return !text || !*text;
    }
};

ListWidget* List(Fl_Widget* widget) { return static_cast<ListWidget*>(widget); }

}  // namespace

class TListBox::TListBoxItems : public TStrings {
public:
    explicit TListBoxItems(TListBox& box) : box_(box) {}

    int Count() const override { return Browser()->size(); }
    std::string Get(int index) const override {
        CheckIndex(index, Count());
        const char* text = Browser()->text(index + 1);
        return text ? text : "";
    }
    void Put(int index, const std::string& text) override {
        CheckIndex(index, Count());
        Browser()->text(index + 1, text.c_str());
    }
    void Insert(int index, const std::string& text) override {
        CheckIndex(index, Count() + 1);
        Browser()->insert(index + 1, text.c_str());
    }
    void Delete(int index) override {
        CheckIndex(index, Count());
        Browser()->remove(index + 1);
    }
    void Clear() override { Browser()->clear(); }
    std::string ClassName() const override { return "TListBoxStrings"; }

private:
    ListWidget* Browser() const { return List(box_.Widget()); }
    // The limit is exclusive, so an empty list refuses index 0 for reading but accepts it for
    // inserting.
    static void CheckIndex(int index, int limit) {
        if (index < 0 || index >= limit) throw EListError(Format("List index out of bounds (%d)", index));
    }

    TListBox& box_;
};

TListBox::TListBox(TComponent* owner)
    : TControl(owner, new ListWidget()), items_(std::make_unique<TListBoxItems>(*this)) {
    Widget()->box(FL_DOWN_BOX);
    SetColor(clWhite);
    ApplyFont();
}

TListBox::~TListBox() = default;

void TListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    // The widget needs its own copy of the height because rows are measured there; the two must
    // change together.
    List(Widget())->itemHeight = height;
    Widget()->redraw();
}

void TListBox::ApplyFont() {
    TControl::ApplyFont();
    ListWidget* list = List(Widget());
    list->textfont(FlFont(Font()));
    list->textsize(Font().Height);
    list->textcolor(FlColor(Font().Color));
}

}  // namespace platform
