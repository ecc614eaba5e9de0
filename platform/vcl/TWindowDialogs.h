// The window system's own dialogs: the file chooser (in Polish) and a modal
// message box window with an icon, the text and one OK button (or "Tak"
// and "Nie" for a question). Both run a
// nested message loop until the user answers; the window's timers and the
// other windows' repaints go on meanwhile.
//
// A box's text wraps at 560 pixels (see TextWrap.h): every line of it is
// shown, a word too long for a line (an address, a token in a server's
// reply) is broken where it must be, and nothing is cut at the screen's
// edge. A text taller than the screen's work area scrolls inside the box,
// so the box always fits the screen (1024 x 768 and up).
#pragma once

#include "platform/vcl/TDialogHost.h"

namespace platform {

class TWindowDialogs : public TDialogHost {
public:
    std::optional<std::string> ChooseFile(const TFileDialogRequest& request) override;
    bool ShowMessageBox(const TMessageBoxRequest& request) override;

    // FLTK's filter form of a description|pattern list: "description\tpattern"
    // lines; "*.*" is every file, and "*.txt;*.csv" one of the two.
    static std::string ChooserFilter(const std::string& filter);
};

}  // namespace platform
