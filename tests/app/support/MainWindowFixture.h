// A main window started the way the program starts it: the current
// directory is a scratch home folder holding konto.txt, dialogs and message
// boxes are scripted, and the form is made by the application and shown.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/window/Unit1.h"
#include "platform/CurrentDir.h"
#include "platform/vcl/TScriptedDialogs.h"
#include "tests/app/support/WindowTestSupport.h"

namespace kurendo_test {

inline const char* const kAccount =
    "Imię i nazwisko nadawcy\r\nJan Kowalski\r\nAdres e-mail nadawcy\r\njan@example.com\r\n"
    "Hasło\r\ntajne\r\nUżytkownik\r\njan\r\nSerwer\r\nsmtp.example.com\r\n";

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWindowSystem();
        startFolder_ = platform::GetCurrentDir();
        platform::ChDir(home_.Path());
        homePath_ = std::filesystem::canonical(home_.Path()).string();
    }

    void TearDown() override {
        delete form_;
        form_ = nullptr;
        // The window really goes away only when the display hears of it.
        Pump();
        platform::ChDir(startFolder_);
    }

    // Starts the window with account as the contents of konto.txt.
    TForm1* Start(const std::string& account = kAccount) {
        WriteFile(home_ / "konto.txt", account);
        return StartAsIs();
    }

    // Starts the window with the home folder as it is.
    TForm1* StartAsIs() {
        platform::Application->CreateForm(form_);
        form_->Show();
        Pump();
        return form_;
    }

    // The designed controls, by what they are.
    platform::TSpeedButton* SendButton() const { return form_->SpeedButton3; }  // "Wyślij", "Przerwij" while sending
    platform::TLabel* StatusLabel() const { return form_->Label14; }            // the progress above the list
    platform::TLabel* LoadedCountLabel() const { return form_->Label12; }       // lines the last list load added

    std::string CurrentFolder() const { return platform::GetCurrentDir(); }

    // The texts of the boxes shown so far, in order.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : dialogs_.Boxes()) texts.push_back(box.Text);
        return texts;
    }

    std::vector<std::string> ListEntries() const {
        std::vector<std::string> entries;
        for (int i = 0; i < form_->odbiorcy->Items()->Count(); ++i) entries.push_back(form_->odbiorcy->Items()->Get(i));
        return entries;
    }

    ScratchFolder home_;
    ScratchFolder elsewhere_;
    std::string homePath_;
    platform::TScriptedDialogs dialogs_;
    TForm1* form_ = nullptr;

private:
    std::string startFolder_;
};

}  // namespace kurendo_test
