/*
 * Answers dialog requests without a user: each request is first copied to a record, then answered
 * from the front of the queue for its kind. The three kinds have separate queues, so order matters
 * only among answers of one kind.
 */
#include "platform/vcl/TScriptedDialogs.h"

#include "platform/SysUtils.h"

namespace platform {

// previous_ is read before SetDialogHost replaces it; nested instances must therefore go in
// reverse order of creation to bring back the right host.
TScriptedDialogs::TScriptedDialogs() : previous_(InstalledDialogHost()) { SetDialogHost(this); }

TScriptedDialogs::~TScriptedDialogs() { SetDialogHost(previous_); }

void TScriptedDialogs::Choose(const std::string& path) { answers_.emplace_back(path); }

void TScriptedDialogs::Cancel() { answers_.emplace_back(std::nullopt); }

std::optional<std::string> TScriptedDialogs::ChooseFile(const TFileDialogRequest& request) {
    fileDialogs_.push_back(request);
    if (answers_.empty()) throw Exception("No scripted answer for the file dialog \"" + request.Filter + "\"");
    std::optional<std::string> answer = answers_.front();
    answers_.pop_front();
    return answer;
}

bool TScriptedDialogs::ShowMessageBox(const TMessageBoxRequest& request) {
    boxes_.push_back(request);
    // An OK box is recorded but uses up no queued answer.
    if (request.Buttons == mbOk) return true;
    if (questionAnswers_.empty()) throw Exception("No scripted answer for the question \"" + request.Text + "\"");
    const bool answer = questionAnswers_.front();
    questionAnswers_.pop_front();
    return answer;
}

std::optional<size_t> TScriptedDialogs::ShowAnswerBox(const TMessageBoxRequest& request) {
    boxes_.push_back(request);
    if (boxAnswers_.empty()) throw Exception("No scripted answer for the question \"" + request.Text + "\"");
    const std::optional<std::string> answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    if (!answer) return std::nullopt;
    // Turns the caption into its index: "B" in {"A", "B"} gives 1; of equal captions the first
    // wins.
    for (size_t i = 0; i < request.Answers.size(); ++i)
        if (request.Answers[i] == *answer) return i;
    throw Exception("The question \"" + request.Text + "\" has no answer \"" + *answer + "\"");
}

void TScriptedDialogs::ClearRecords() {
    fileDialogs_.clear();
    boxes_.clear();
}

}  // namespace platform
