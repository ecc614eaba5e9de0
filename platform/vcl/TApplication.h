// The application object: title, forms, the message loop, processing of
// pending window messages, message boxes and the default error box.
//
// There is one, `Application`. It owns the forms made with CreateForm; the
// first of them is the main form, which Run shows. While it exists it is the
// window message processor that the network library's responsiveness service
// drives (ProcessMessages, PeekMessage, HandleMessage).
//
// A failure of a window handler is caught where the window system called
// it and shown by HandleException in the default error box: caption = the
// title, error icon, OK, and the failure's text with "." appended when its
// last character sorts after "." (letters and digits do; a line break, ")",
// "!" or "." do not). It travels no further, also when the handler ran inside
// message processing started by a network wait. A program that words its
// failures itself sets OnException, which then gets every failure instead
// (a failure that is no std::exception arrives as one, "Unknown exception").
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageProcessor.h"
#include "platform/TComponent.h"

namespace platform {

class TForm;

// Message box flags and answers.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;  // a question answered "Nie" by default
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class TApplication : public TComponent, public TMessageProcessor {
public:
    TApplication();
    ~TApplication() override;

    // Connects to the display and sets the window system's look.
    void Initialize();

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Makes a form owned by the application and runs its creation handler
    // (a failure there is shown in the error box and start-up goes on).
    template <class T>
    void CreateForm(T*& reference) {
        reference = new T(this);
        AddForm(reference);
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and handles window messages until Terminate is
    // called or no window is shown any more.
    void Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // TMessageProcessor: all pending messages; whether one waits; exactly one.
    void ProcessMessages() override;
    bool PeekMessage() override;
    void HandleMessage() override;
    // Waits at most ms for window messages and handles those that came.
    void WaitForMessages(int ms);

    // Shows the failure being handled (call inside a catch block): through
    // OnException when it is set, else in the default error box.
    void HandleException(TComponent* sender = nullptr);
    std::function<void(TComponent* sender, const std::exception& failure)> OnException;
    void ShowException(const std::string& message);
    // The default error box's text: message with "." appended when its last
    // character sorts after ".".
    static std::string ErrorBoxText(const std::string& message);

    // A modal box with text and caption, the buttons and the icon of flags
    // (MB_OK or MB_YESNO); answers IDOK, IDYES or IDNO.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
    // A modal question with answers of its own (their captions, left to
    // right) and the icon of flags; Enter picks defaultAnswer. The index of
    // the answer, or nothing when the box was closed without one (Escape).
    std::optional<size_t> AnswerBox(const std::string& text, const std::string& caption,
                                    const std::vector<std::string>& answers, size_t defaultAnswer, unsigned flags);

    std::string ClassName() const override { return "TApplication"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void AddForm(TForm* form);

    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

// The application object of the program.
extern TApplication* Application;

}  // namespace platform
