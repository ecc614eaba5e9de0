// Helpers for the send tests. Each test's servers listen on a free port of
// 127.0.0.1, which the test account's server line names ("127.0.0.1:40123"),
// so the tests need no root; SendTestOn587 keeps one end-to-end path on the
// default submission port 587 while it holds the port's lease (where the
// port cannot be bound the test is skipped with the reason). SendTest also
// holds the pointer's lease, since its tests click with the real mouse. It
// starts the window with an account on 127.0.0.1 and prepares a send the
// way a user does.
#pragma once

#include <unistd.h>

#include <FL/x.H>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Charsets.h"
#include "smtp/IdSMTP.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/TestLeases.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpTestServer.h"

namespace kurendo_test {

// The port this test's servers listen on and its account names.
inline int& SendPortSlot() {
    static int port = 0;
    return port;
}
inline int SendPort() { return SendPortSlot(); }
inline testsupport::FixedPort Port() { return testsupport::FixedPort{SendPort()}; }

// The account of the send tests: the server is this machine on the test's
// port (587 needs no port in the line), the login the one the real test
// server accepts.
inline std::string LocalAccount() {
    const std::string server = SendPort() == SubmissionPortLease::kPort ? "127.0.0.1" : "127.0.0.1:" + std::to_string(SendPort());
    return "Imię i nazwisko nadawcy\r\nJan Kowalski\r\nAdres e-mail nadawcy\r\njan@example.com\r\n"
           "Hasło\r\nsecret\r\nUżytkownik\r\ntester\r\nSerwer\r\n" + server + "\r\n";
}

// The send tests' account with this server line.
inline std::string AccountWithServer(const std::string& serverLine) {
    std::string account = LocalAccount();
    const size_t server = account.rfind("Serwer\r\n") + 8;
    return account.substr(0, server) + serverLine + "\r\n";
}

inline std::string LocalServer(int port) { return "127.0.0.1:" + std::to_string(port); }

// A text in the Polish Windows code page, as Windows' own programs save it.
inline std::string Windows1250(const std::string& text) {
    std::string bytes;
    if (!platform::ConvertCharset("UTF-8", "CP1250", text, bytes)) throw std::runtime_error("no Windows-1250 converter");
    return bytes;
}

// The name the client greets with: the host name when it is fully
// qualified, else the address literal of the connection.
inline std::string LocalHostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return TIdSMTP::DefaultHeloName(name, "127.0.0.1");
}

class SendTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (OnSubmissionPortItself()) {
            port_ = std::make_unique<SubmissionPortLease>();
            if (!port_->Unavailable().empty()) GTEST_SKIP() << port_->Unavailable();
            SendPortSlot() = SubmissionPortLease::kPort;
        } else {
            SendPortSlot() = FreeLoopbackPort();
            ASSERT_NE(SendPort(), 0);
        }
        pointer_ = std::make_unique<PointerLease>();
        ASSERT_EQ(pointer_->Unavailable(), "");
    }

    void TearDown() override {
        MainWindowTest::TearDown();
        pointer_.reset();
        port_.reset();
    }

    // Starts the window, loads a recipient list of these entries through the
    // list command and types the subject and the body; waits until the timer
    // has enabled "Wyślij".
    TForm1* StartReady(const std::vector<std::string>& entries, const std::string& subject,
                       const std::string& body) {
        TForm1* form = Start(LocalAccount());
        std::string list;
        for (const std::string& entry : entries) list += entry + "\r\n";
        WriteFile(elsewhere_ / "odbiorcy.txt", list);
        dialogs_.Choose(elsewhere_ / "odbiorcy.txt");
        form->SpeedButton4->Click();
        form->temat->SetText(subject);
        form->tresc->SetText(body);
        EXPECT_TRUE(PumpUntil([&] { return form->SpeedButton3->Enabled(); })) << "Wyślij was not enabled";
        return form;
    }

    // Chooses the attachment through its command.
    void ChooseAttachment(const std::string& path) {
        dialogs_.Choose(path);
        form_->SpeedButton2->Click();
    }

    // The command that clicks the button as the window system delivers it: a
    // mouse click sent to this window alone (other tests may show windows
    // over it).
    static std::string MouseClickCommand(TForm1* form, platform::TSpeedButton* button) {
        const std::string window = std::to_string(fl_xid(form->Window()));
        const std::string x = std::to_string(button->Left() + button->Width() / 2);
        const std::string y = std::to_string(button->Top() + button->Height() / 2);
        return "xdotool mousemove --window " + window + " " + x + " " + y + " click --window " + window + " 1";
    }

    // Clicks once the window is viewable on the screen: a click sent to a
    // window still being mapped goes nowhere.
    static void MouseClick(TForm1* form, platform::TSpeedButton* button) {
        ASSERT_TRUE(PumpUntil([&] { return Viewable(form); })) << "the window was never mapped";
        const std::string command = MouseClickCommand(form, button);
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "failed: " << command;
    }

    static bool Viewable(TForm1* form) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(fl_display, fl_xid(form->Window()), &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    // Whether the test's servers listen on 587 itself.
    virtual bool OnSubmissionPortItself() const { return false; }

    std::unique_ptr<SubmissionPortLease> port_;
    std::unique_ptr<PointerLease> pointer_;
};

// The one end-to-end path on the default submission port.
class SendTestOn587 : public SendTest {
protected:
    bool OnSubmissionPortItself() const override { return true; }
};

// The options of a test server on the port the send command sends to.
inline testsupport::SmtpTestServer::Options OnSubmissionPort() {
    testsupport::SmtpTestServer::Options options;
    options.port = SendPort();
    return options;
}

// Runs a command on a thread of its own once an event of the test has
// happened (ready answers true; it may wait within its own bound), while the
// window thread is busy; joined when destroyed.
class LaterCommand {
public:
    LaterCommand(std::function<bool()> ready, std::string command)
        : thread_([ready = std::move(ready), command = std::move(command)] {
              if (!ready()) {
                  ADD_FAILURE() << "the event never came for: " << command;
                  return;
              }
              if (std::system(command.c_str()) != 0) ADD_FAILURE() << "failed: " << command;
          }) {}
    ~LaterCommand() { thread_.join(); }
    LaterCommand(const LaterCommand&) = delete;
    LaterCommand& operator=(const LaterCommand&) = delete;

private:
    std::thread thread_;
};

// What a received message holds, as Python's e-mail parser reads it: one
// "name=value" line each for the subject, sender, recipients and whether it
// is multipart, one "body=" line per text part (its decoded text, line
// breaks shown as \n), and one "attachment=" line per attachment (file name,
// size, and "same" when its bytes equal the file given as the second argument).
inline const char* const kMessageSummary = R"PY(
import sys, email
from email import policy
sys.stdout.reconfigure(encoding="utf-8")
msg = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=policy.default)
original = open(sys.argv[2], "rb").read() if len(sys.argv) > 2 else None
print("subject=%s" % msg["subject"])
print("from=%s" % msg["from"])
print("to=%s" % msg["to"])
print("multipart=%s" % msg.is_multipart())
for part in msg.walk():
    if part.is_multipart():
        continue
    if part.get_content_disposition() == "attachment":
        data = part.get_payload(decode=True)
        print("attachment=%s %d %s" % (part.get_filename(), len(data), "same" if data == original else "different"))
    else:
        print("body=%s" % part.get_content().replace("\r\n", "\n").replace("\n", "\\n"))
)PY";

inline std::string MessageSummary(const std::string& path, const std::string& attachment = {}) {
    std::vector<std::string> args = {path};
    if (!attachment.empty()) args.push_back(attachment);
    return testsupport::RunPython(kMessageSummary, args);
}

}  // namespace kurendo_test
