// Where the window's modal dialogs go: the file dialogs and the message boxes
// ask the dialog host in use. The window system's own host shows real modal
// windows; a test installs a scripted host (TScriptedDialogs) that answers
// from a queue and records every box, so no test waits in a modal loop.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum TFileDialogKind { fdOpen, fdSave };

// What a file dialog asks: Filter is a list of description|pattern pairs
// joined by '|'; DefaultExt is added to a typed name without an extension.
struct TFileDialogRequest {
    TFileDialogKind Kind = fdOpen;
    std::string Title;
    std::string Filter;
    std::string DefaultExt;
    std::string InitialDir;
    std::string FileName;
};

enum TMessageBoxIcon { biNone, biError, biWarning, biInformation, biQuestion };
// One OK button, the two buttons of a question ("Tak" and "Nie"), or the
// answers of a question of its own (Answers).
enum TMessageBoxButtons { mbOk, mbYesNo, mbAnswers };

struct TMessageBoxRequest {
    std::string Text;
    std::string Caption;
    TMessageBoxIcon Icon = biNone;
    TMessageBoxButtons Buttons = mbOk;
    // A question whose default answer is "Nie".
    bool DefaultNo = false;
    // mbAnswers: the buttons' captions, left to right, and the one Enter picks.
    std::vector<std::string> Answers{};
    size_t DefaultAnswer = 0;
};

class TDialogHost {
public:
    virtual ~TDialogHost() = default;
    // The chosen file's full path, or nothing when the user cancelled.
    virtual std::optional<std::string> ChooseFile(const TFileDialogRequest& request) = 0;
    // Shows the box modally and returns when the user has closed it: true
    // for OK or "Tak", false for "Nie" or a question box closed otherwise.
    virtual bool ShowMessageBox(const TMessageBoxRequest& request) = 0;
    // Shows a box of mbAnswers modally: the index of the answer chosen, or
    // nothing when the box was closed without one (Escape, the window's close).
    virtual std::optional<size_t> ShowAnswerBox(const TMessageBoxRequest& request) = 0;
};

// The host in use: the one installed, else the window system's own.
TDialogHost& DialogHost();
// Installs host (not owned); nullptr goes back to the window system's own.
void SetDialogHost(TDialogHost* host);
// The host installed, or nullptr when the window system's own is in use.
TDialogHost* InstalledDialogHost();

}  // namespace platform
