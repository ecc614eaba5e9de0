/*
 * Ties the components to FLTK's event loop and turns handler failures into message boxes. A single
 * static object registers itself as the message processor; forms join through AddForm, and Run
 * shows the first one and waits for events. A handler that throws inside RunHandler reaches
 * HandleException, which passes the failure to OnException or, without one, through ShowException
 * and MessageBox to the dialog host.
 */
#include "platform/vcl/TApplication.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <stdexcept>

#include "platform/SysUtils.h"
#include "platform/vcl/TDialogHost.h"
#include "platform/vcl/TForm.h"

namespace platform {

namespace {

TApplication theApplication;

}  // namespace

TApplication* Application = &theApplication;

void RunHandler(const TNotifyEvent& handler, TComponent* sender) {
    if (!handler) return;
    try {
        handler(sender);
    } catch (...) {
        // Must be called inside this catch block, because HandleException rethrows the current
        // exception.
        Application->HandleException(sender);
    }
}

TApplication::TApplication() { SetMessageProcessor(this); }

TApplication::~TApplication() {
    // Another processor may have been registered since; that one is left in place.
    if (MessageProcessor() == this) SetMessageProcessor(nullptr);
}

void TApplication::Initialize() {
    fl_open_display();
    Fl::scheme("gtk+");
    Fl::background(0xF0, 0xF0, 0xF0);
    Fl_Tooltip::enable(1);
}

void TApplication::AddForm(TForm* form) {
    if (!mainForm_) {
        mainForm_ = form;
        // Asks to be told when the form is destroyed, so that Notification can clear mainForm_;
        // without it the pointer would dangle.
        mainForm_->FreeNotification(this);
    }
    // Runs after mainForm_ is set, so the first form's creation handler can already use MainForm.
    form->DoCreate();
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == mainForm_) mainForm_ = nullptr;
}

void TApplication::Run() {
    // The loop below sleeps in Fl::wait until an event comes, so a Terminate called from a handler
    // takes effect once that wait returns.
    if (mainForm_) mainForm_->Show();
    while (!terminated_ && Fl::first_window()) Fl::wait(1e20);
}

void TApplication::ProcessMessages() { Fl::check(); }

// Divides by 1000.0 because FLTK counts in seconds: 250 ms is 0.25, where integer division would
// give 0 and not wait at all.
void TApplication::WaitForMessages(int ms) { Fl::wait(ms / 1000.0); }

bool TApplication::PeekMessage() { return Fl::ready() != 0; }

void TApplication::HandleMessage() {
    // Returns at once when nothing is pending.
    if (Fl::ready()) Fl::wait(0);
}

void TApplication::HandleException(TComponent* sender) {
    try {
        // Throws the current exception again so that the clauses below can sort it by type; with
        // no exception in flight this would end the program.
        throw;
    } catch (const std::exception& failure) {
        if (OnException)
            OnException(sender, failure);
        else
            ShowException(failure.what());
    } catch (...) {
        const std::runtime_error failure("Unknown exception");
        if (OnException)
            OnException(sender, failure);
        else
            ShowException(failure.what());
    }
}

std::string TApplication::ErrorBoxText(const std::string& message) {
    // The cast makes UTF-8 bytes from 0x80 up count as larger than "."; as signed values they
    // would be negative. "Failed" becomes "Failed.", while "Failed!" stays, since "!" sorts before
    // ".". An empty message is left alone.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

void TApplication::ShowException(const std::string& message) {
    MessageBox(ErrorBoxText(message), title_, MB_OK | MB_ICONERROR);
}

namespace {

TMessageBoxIcon IconOf(unsigned flags) {
    // The icon is a value in the second hex digit, not a set of bits: MB_YESNO with MB_ICONWARNING
    // and MB_DEFBUTTON2 is 0x134, which leaves 0x30.
    switch (flags & 0xF0) {
        case MB_ICONERROR: return biError;
        case MB_ICONQUESTION: return biQuestion;
        case MB_ICONWARNING: return biWarning;
        case MB_ICONINFORMATION: return biInformation;
        default: return biNone;
    }
}

}  // namespace

std::optional<size_t> TApplication::AnswerBox(const std::string& text, const std::string& caption,
                                              const std::vector<std::string>& answers, size_t defaultAnswer,
                                              unsigned flags) {
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Icon = IconOf(flags);
    request.Buttons = mbAnswers;
    request.Answers = answers;
    request.DefaultAnswer = defaultAnswer;
    return DialogHost().ShowAnswerBox(request);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Icon = IconOf(flags);
    // The lowest hex digit picks the buttons; any value but MB_YESNO gives the plain box that
    // answers IDOK.
    if ((flags & 0x0F) == MB_YESNO) {
        request.Buttons = mbYesNo;
        request.DefaultNo = (flags & MB_DEFBUTTON2) != 0;
        return DialogHost().ShowMessageBox(request) ? IDYES : IDNO;
    }
    DialogHost().ShowMessageBox(request);
    return IDOK;
}

}  // namespace platform
