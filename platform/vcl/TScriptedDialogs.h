// A dialog host for tests: file dialogs take their answers from a queue, in
// order, and message boxes are recorded instead of shown; question boxes
// ("Tak" / "Nie") and boxes with answers of their own take their answers from
// queues of their own. Installed for its
// lifetime; the previous host comes back when it is destroyed.
//
// A file dialog or a question with no queued answer raises an error (which
// the window shows as an error box, recorded like any other), so a test that
// forgot an answer fails instead of hanging.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/TDialogHost.h"

namespace platform {

class TScriptedDialogs : public TDialogHost {
public:
    TScriptedDialogs();
    ~TScriptedDialogs() override;
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    // Queues the answer of the next file dialog: the user picks path.
    void Choose(const std::string& path);
    // Queues the answer of the next file dialog: the user cancels.
    void Cancel();
    // Queues the answer of the next question box: "Tak" or "Nie".
    void AnswerYes() { questionAnswers_.push_back(true); }
    void AnswerNo() { questionAnswers_.push_back(false); }
    // Queues the answer of the next box with answers of its own: the button
    // with this caption, or (Close) none, as Escape or closing the box give.
    void AnswerWith(const std::string& caption) { boxAnswers_.emplace_back(caption); }
    void Close() { boxAnswers_.emplace_back(std::nullopt); }

    std::optional<std::string> ChooseFile(const TFileDialogRequest& request) override;
    bool ShowMessageBox(const TMessageBoxRequest& request) override;
    std::optional<size_t> ShowAnswerBox(const TMessageBoxRequest& request) override;

    // Every file dialog shown and every box shown, in order.
    const std::vector<TFileDialogRequest>& FileDialogs() const { return fileDialogs_; }
    const std::vector<TMessageBoxRequest>& Boxes() const { return boxes_; }
    size_t PendingAnswers() const { return answers_.size() + questionAnswers_.size() + boxAnswers_.size(); }
    void ClearRecords();

private:
    TDialogHost* previous_;
    std::deque<std::optional<std::string>> answers_;
    std::deque<bool> questionAnswers_;
    std::deque<std::optional<std::string>> boxAnswers_;
    std::vector<TFileDialogRequest> fileDialogs_;
    std::vector<TMessageBoxRequest> boxes_;
};

}  // namespace platform
