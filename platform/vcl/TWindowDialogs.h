// The window system's own dialogs: the file chooser (in Polish) and a modal
// message box window with an icon, the text and one OK button ("Tak" and
// "Nie" for a question, or the question's own answers). Both run a nested
// message loop until the user answers; the window's timers and the other
// windows' repaints go on meanwhile.
//
// Enter picks the default button (OK, "Tak", "Nie" when it is the default,
// or the question's default answer), whichever button has the focus; Escape
// and the window's close button close the box without an answer: "Nie" for
// a question, nothing for one with answers of its own.
//
// A box's text wraps at 560 pixels (see TextWrap.h): every line of it is
// shown, a word too long for a line (an address, a token in a server's
// reply) is broken where it must be, and nothing is cut at the screen's
// edge. A text taller than the screen's work area scrolls inside the box,
// so the box always fits the screen (1024 x 768 and up).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/TDialogHost.h"

namespace platform {

class TWindowDialogs : public TDialogHost {
public:
    std::optional<std::string> ChooseFile(const TFileDialogRequest& request) override;
    bool ShowMessageBox(const TMessageBoxRequest& request) override;
    std::optional<size_t> ShowAnswerBox(const TMessageBoxRequest& request) override;

    // FLTK's filter form of a description|pattern list: "description\tpattern"
    // lines; "*.*" is every file, and "*.txt;*.csv" one of the two.
    static std::string ChooserFilter(const std::string& filter);

private:
    // Shows the box with these buttons, Enter on the default one; the index
    // of the button pressed, or nothing when the box was closed otherwise.
    static std::optional<size_t> RunBox(const TMessageBoxRequest& request, const std::vector<std::string>& captions,
                                        size_t defaultAnswer);
};

}  // namespace platform
