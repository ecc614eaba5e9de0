// A multi-line text editor. With WordWrap (the default) long lines wrap at
// word boundaries to the editor's width, and Lines are the lines as they are
// displayed: every displayed line of a wrapped paragraph is a line of its
// own; a last displayed line that is empty is not counted. Text is the
// editor's own text, with CR LF between hard lines and soft wraps left out.
//
// The editor holds at most Capacity bytes: a longer text is refused with
// "Text exceeds memo capacity" and the editor keeps what it had. Tab moves
// the keyboard focus on instead of inserting a tab.
#pragma once

#include <memory>
#include <string>

#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "platform/vcl/TControl.h"

class Fl_Text_Buffer;

namespace platform {

// The editor's scroll bars: none (the mouse wheel and the keys still
// scroll), or a vertical one, shown while the text is taller than the editor.
enum TScrollStyle { ssNone, ssVertical };

// "Text exceeds memo capacity": a text over the editor's Capacity.
class EMemoCapacityError : public Exception {
public:
    using Exception::Exception;
};

class TMemo : public TControl {
public:
    static constexpr size_t Capacity = 4 * 1024 * 1024;

    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    // The displayed lines, as a list that can also be changed.
    TStrings* Lines() const { return lines_.get(); }

    // The text with CR LF line breaks; setting it turns CR LF, a lone CR and
    // a lone LF each into one line break.
    std::string Text() const;
    void SetText(const std::string& text);
    void Clear() { SetText(std::string()); }
    // Replaces the text with the rest of stream (line breaks as SetText);
    // read errors raise, and a text over Capacity leaves the editor as it was.
    void LoadFromStream(TStream& stream);

    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);

    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle scrollBars);

    void SetBounds(int left, int top, int width, int height) override;
    std::string ClassName() const override { return "TMemo"; }

    // The buffer's text with LF line breaks (what the editor holds).
    std::string RawText() const;
    // The displayed lines: their number and each one's text.
    int DisplayedLineCount() const;
    std::string DisplayedLine(int index) const;

protected:
    void ApplyFont() override;

private:
    class TMemoLines;
    friend class TMemoLines;

    int LineStart(int index) const;
    void ReplaceRange(int start, int end, const std::string& text);

    Fl_Text_Buffer* buffer_;
    std::unique_ptr<TStrings> lines_;
    bool wordWrap_ = true;
    TScrollStyle scrollBars_ = ssNone;
};

}  // namespace platform
