/*
 * Wraps an FLTK text editor whose buffer holds the text. Text set from code gets LF breaks on the
 * way in, and Text gives CR LF on the way out. Displayed lines are not stored: the editor's
 * wrapping is asked each time, so line numbers shift with the width, font and scroll bar. Changes
 * through the line list become byte ranges in the buffer, and the capacity is checked before such
 * a change is made.
 */
#include "platform/vcl/TMemo.h"

#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/x.H>

#include "platform/SysUtils.h"

#include <algorithm>

namespace platform {

namespace {

class MemoWidget : public Fl_Text_Editor {
public:
    MemoWidget() : Fl_Text_Editor(0, 0, 0, 0) {}

    // Shift+Tab is left to the parent too, since just Ctrl and Alt are tested, so the focus can
    // move both ways.
    int handle(int event) override {
        // Tab is left to the parent, which moves the focus on.
        if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab && !Fl::event_state(FL_CTRL | FL_ALT)) return 0;
        return Fl_Text_Editor::handle(event);
    }
};

MemoWidget* Editor(Fl_Widget* widget) { return static_cast<MemoWidget*>(widget); }

// Any of CR LF, lone CR and lone LF becomes one LF.
std::string WithLfBreaks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            result += text[i];
            continue;
        }
        result += '\n';
        // The CR has already given the break, so the LF of a pair is skipped: "a\r\nb\rc" becomes
        // "a\nb\nc".
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return result;
}

std::string WithCrLfBreaks(const std::string& text) {
    std::string result;
    // Leaves room for one added CR per 16 bytes; with more breaks the string simply grows.
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

}  // namespace

// The memo's displayed lines seen as a string list.
class TMemo::TMemoLines : public TStrings {
public:
    explicit TMemoLines(TMemo& memo) : memo_(memo) {}

    int Count() const override { return memo_.DisplayedLineCount(); }
    std::string Get(int index) const override {
        CheckIndex(index, Count());
        return memo_.DisplayedLine(index);
    }
    void Put(int index, const std::string& text) override {
        CheckIndex(index, Count());
        // The range covers the line's text without its hard break, so the following line stays
        // separate.
        const int start = memo_.LineStart(index);
        memo_.ReplaceRange(start, start + static_cast<int>(memo_.DisplayedLine(index).size()), WithLfBreaks(text));
    }
    void Insert(int index, const std::string& text) override {
        const int count = Count();
        CheckIndex(index, count + 1);
        if (index < count) {
            const int start = memo_.LineStart(index);
            memo_.ReplaceRange(start, start, WithLfBreaks(text) + "\n");
            return;
        }
        // After the last line: a break first when the text does not end with one.
        const std::string raw = memo_.RawText();
        // Buffers "a" and "a\n" both count one line, and inserting "b" at index 1 gives "a\nb" for
        // either.
        const bool needsBreak = !raw.empty() && raw.back() != '\n';
        std::string added = needsBreak ? "\n" : "";
        added += WithLfBreaks(text);
        memo_.ReplaceRange(static_cast<int>(raw.size()), static_cast<int>(raw.size()), added);
    }
    void Delete(int index) override {
        CheckIndex(index, Count());
        // Removing up to the next line's start takes the hard break along, so no empty line stays
        // behind.
        memo_.ReplaceRange(memo_.LineStart(index), memo_.LineStart(index + 1), std::string());
    }
    void Clear() override { memo_.Clear(); }
    std::string ClassName() const override { return "TMemoStrings"; }

private:
    static void CheckIndex(int index, int limit) {
        if (index < 0 || index >= limit) throw EListError(Format("List index out of bounds (%d)", index));
    }

    TMemo& memo_;
};

TMemo::TMemo(TComponent* owner)
    : TControl(owner, new MemoWidget()), buffer_(new Fl_Text_Buffer()), lines_(std::make_unique<TMemoLines>(*this)) {
    // Wrapping measures text in the current font, which needs an open display, so this comes
    // before the editor is set up.
    if (!fl_display) fl_open_display();
    MemoWidget* editor = Editor(Widget());
    editor->buffer(buffer_);
    editor->box(FL_DOWN_BOX);
    editor->scrollbar_width(0);
    editor->cursor_style(Fl_Text_Display::SIMPLE_CURSOR);
    editor->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    SetColor(clWhite);
    ApplyFont();
}

TMemo::~TMemo() {
    // The editor refers to the buffer until it is gone.
    DestroyWidget();
    delete buffer_;
}

std::string TMemo::RawText() const {
    // FLTK returns an allocated copy that the caller must release with free.
    char* text = buffer_->text();
    std::string result(text, static_cast<size_t>(buffer_->length()));
    free(text);
    return result;
}

std::string TMemo::Text() const { return WithCrLfBreaks(RawText()); }

void TMemo::SetText(const std::string& text) {
    // Measured on the text as given, before CR LF pairs shrink to LF; exactly Capacity bytes are
    // still accepted.
    if (text.size() > Capacity) throw EMemoCapacityError("Text exceeds memo capacity");
    buffer_->text(WithLfBreaks(text).c_str());
}

void TMemo::LoadFromStream(TStream& stream) {
    // Counts from the current position, and a position past the end gives an empty text. The size
    // is checked before memory is taken for it.
    const int64_t size = stream.Size() - stream.Position();
    if (size > static_cast<int64_t>(Capacity)) throw EMemoCapacityError("Text exceeds memo capacity");
    std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    SetText(text);
}

// Setting the mode again, even unchanged, makes the editor work out its wrap points anew; the
// bounds, font and scroll bar setters rely on this.
void TMemo::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
    Editor(Widget())->wrap_mode(wordWrap ? Fl_Text_Display::WRAP_AT_BOUNDS : Fl_Text_Display::WRAP_NONE, 0);
}

void TMemo::SetScrollBars(TScrollStyle scrollBars) {
    scrollBars_ = scrollBars;
    MemoWidget* editor = Editor(Widget());
    editor->scrollbar_width(scrollBars == ssVertical ? Fl::scrollbar_size() : 0);
    editor->scrollbar_align(FL_ALIGN_RIGHT);
    // The wrap points follow the narrower text area.
    SetWordWrap(wordWrap_);
    editor->redraw();
}

void TMemo::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    // The wrap points follow the new width.
    SetWordWrap(wordWrap_);
}

void TMemo::ApplyFont() {
    TControl::ApplyFont();
    MemoWidget* editor = Editor(Widget());
    editor->textfont(FlFont(Font()));
    editor->textsize(Font().Height);
    editor->textcolor(FlColor(Font().Color));
    SetWordWrap(wordWrap_);
}

// Gives the byte offset where a displayed line begins, counted from the start of the text through
// hard and soft breaks alike.
int TMemo::LineStart(int index) const {
    return index == 0 ? 0 : Editor(Widget())->skip_lines(0, index, true);
}

int TMemo::DisplayedLineCount() const {
    const int length = buffer_->length();
    int count = Editor(Widget())->count_lines(0, length, true) + 1;
    if (LineStart(count - 1) >= length) --count;
    return count;
}

// A wrapped line keeps the blank it was wrapped at, as the editor shows it
// at the line's end; a hard line break is no part of the line.
std::string TMemo::DisplayedLine(int index) const {
    const int start = LineStart(index);
    int end = std::max(start, LineStart(index + 1));
    if (end > start && buffer_->byte_at(end - 1) == '\n') --end;
    char* text = buffer_->text_range(start, end);
    std::string line(text);
    free(text);
    return line;
}

void TMemo::ReplaceRange(int start, int end, const std::string& text) {
    // The bytes to be removed are taken off first, so a replacement of equal or smaller size fits
    // even in a full buffer.
    if (static_cast<size_t>(buffer_->length() - (end - start)) + text.size() > Capacity)
        throw EMemoCapacityError("Text exceeds memo capacity");
    buffer_->replace(start, end, text.c_str());
}

}  // namespace platform
