// Kurendo's main window: the sender box, subject, attachment, body and
// recipient list, the command buttons, the clock and the help panel.
//
// The form is built here control by control with the layout's positions,
// sizes, fonts and texts. Its creation handler reads the sending account from
// konto.txt in the current directory (that directory becomes the home the
// commands return to); without the file the program ends at once. A 100 ms
// timer runs the clock and enables the send button only when the recipient
// list, the body's first displayed line and the subject all hold something.
// The other buttons prepare a send: recipient lists load into the list box,
// bodies go to and come from text files, the attachment is chosen or
// dropped, and the account file or a recipient list opens in the text editor.
//
// Text files (the account, recipient lists, bodies) are read in the encoding
// their bytes show (see TextFileDecoder.h).
//
// "Wyślij" sends one message to every entry of the recipient list, each over
// a connection of its own to the account's server (see ServerLine.h for the
// port). The message (subject, body as typed, attachment and list) is taken
// at the click; the list is checked first (see RecipientCheck.h): unusable
// and repeated entries are listed, and the user decides whether to send to
// the rest. The label above the list shows the progress. Every outcome goes
// to the send's journal (SendJournal.h) as soon as it is known. An address
// the server refuses for good is journaled and the send goes on; a server
// that asks to try later is waited out (RetryWaits) and the entry tried
// again; a failure that concerns every entry stops the send and is shown in
// the error box, saying what was being done (SendErrorText.h).
// While a send runs the window keeps handling its input and the send button
// reads "Przerwij": a click stops the send at once. A send that did not reach
// everyone can be resumed: the next send of the same message and list offers
// to send only to the entries the journals do not record as sent.
#pragma once

#include <string>
#include <vector>

#include "app/RecipientCheck.h"
#include "app/SendJournal.h"
#include "app/ServerLine.h"
#include "message/IdMessage.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TBevel.h"
#include "platform/vcl/TBitBtn.h"
#include "platform/vcl/TEdit.h"
#include "platform/vcl/TFileDialog.h"
#include "platform/vcl/TForm.h"
#include "platform/vcl/TImage.h"
#include "platform/vcl/TLabel.h"
#include "platform/vcl/TListBox.h"
#include "platform/vcl/TMemo.h"
#include "platform/vcl/TPanel.h"
#include "platform/vcl/TSpeedButton.h"
#include "platform/vcl/TTimer.h"
#include "smtp/IdSMTP.h"
#include "transport/IdAntiFreeze.h"

class TForm1 : public platform::TForm {
public:
    explicit TForm1(platform::TComponent* Owner);

    // The account file, looked up in the current directory at start-up.
    static constexpr const char* AccountFileName = "konto.txt";
    // The account's server is reached on the mail submission port unless
    // its line names another.
    static constexpr int SubmissionPort = kSubmissionPort;

    // Controls, owned by the form.
    platform::TLabel* Label1;
    platform::TLabel* Label2;
    platform::TLabel* Label3;
    platform::TLabel* Label4;
    platform::TLabel* Label5;
    platform::TLabel* Label6;
    platform::TLabel* Label7;
    platform::TLabel* Label8;
    platform::TLabel* Label9;
    platform::TLabel* Label10;
    platform::TLabel* Label11;
    platform::TLabel* Label12;
    platform::TLabel* Label14;
    platform::TBevel* Bevel1;
    platform::TImage* Image1;
    platform::TEdit* temat;
    platform::TEdit* zalacznik;
    platform::TMemo* tresc;
    platform::TListBox* odbiorcy;
    platform::TSpeedButton* SpeedButton1;
    platform::TSpeedButton* SpeedButton2;
    platform::TSpeedButton* SpeedButton3;
    platform::TSpeedButton* SpeedButton4;
    platform::TSpeedButton* SpeedButton5;
    platform::TSpeedButton* SpeedButton6;
    platform::TSpeedButton* SpeedButton7;
    platform::TSpeedButton* SpeedButton8;
    platform::TSpeedButton* SpeedButton9;
    platform::TSpeedButton* SpeedButton10;
    platform::TPanel* Panel1;
    platform::TMemo* Memo1;
    platform::TBitBtn* BitBtn1;

    // Non-visual components.
    platform::TTimer* Timer1;
    platform::TOpenDialog* OpenDialog1;
    platform::TOpenDialog* OpenDialog2;
    platform::TOpenDialog* OpenDialog3;
    platform::TSaveDialog* SaveDialog2;
    TIdMessage* IdMessage1;
    TIdSMTP* IdSMTP1;
    TIdAntiFreeze* IdAntiFreeze1;

    // Handlers.
    void FormCreate(platform::TComponent* Sender);
    void Timer1Timer(platform::TComponent* Sender);
    void SpeedButton7Click(platform::TComponent* Sender);
    void BitBtn1Click(platform::TComponent* Sender);
    void SpeedButton1Click(platform::TComponent* Sender);
    void SpeedButton2Click(platform::TComponent* Sender);
    void SpeedButton8Click(platform::TComponent* Sender);
    void SpeedButton4Click(platform::TComponent* Sender);
    void SpeedButton5Click(platform::TComponent* Sender);
    void SpeedButton6Click(platform::TComponent* Sender);
    void SpeedButton9Click(platform::TComponent* Sender);
    void SpeedButton10Click(platform::TComponent* Sender);
    void SpeedButton3Click(platform::TComponent* Sender);

    // The program's state: the sending account read at start-up, the folder
    // the program started in, the chosen attachment (empty: none) and the
    // number of lines the last recipient-list load added.
    std::string SenderName;
    std::string SenderAddress;
    std::string AccountPassword;
    std::string AccountUser;
    std::string AccountServer;
    std::string HomeDirectory;
    std::string AttachmentPath;
    int LoadedCount = 0;
    // Messages delivered by the running or the last send command.
    int SentCount = 0;
    // The journal of the running or the last send ("" before the first).
    std::string JournalPath;
    // Tries of one entry, and the waits (ms) before the second and later
    // tries when the server asks to try later (tests shorten them).
    static constexpr int MaxTries = 5;
    std::vector<int> RetryWaits = {60000, 120000, 240000, 480000};
    // How long a send waits for the server at each step (tests shorten them).
    TIdSMTPTimeouts SmtpTimeouts = TIdSMTPTimeouts::Recommended();

    // True while a send command runs.
    bool Sending() const { return sending_; }

private:
    void BuildSenderBox();
    void BuildMessageFields();
    void BuildButtons();
    void BuildHelpPanel();
    void BuildDialogs();
    void BuildNetworkComponents();
    void ReturnHome();

    // The message as it was at the click of "Wyślij".
    struct TOutgoingMessage {
        std::string Subject;
        std::string Body;
        std::string Attachment;
        std::vector<std::string> Entries;
        std::string Fingerprint;
    };
    // The outcome of one entry, and the counts of the whole send.
    struct TEntryResult {
        TSendOutcome Outcome;
        std::string Reason;
    };
    struct TSendTally {
        int Total = 0;
        int Sent = 0;
        int Refused = 0;
        std::vector<std::pair<std::string, std::string>> Missed;  // entry, reason
        bool Stopped = false;
    };
    TOutgoingMessage TakeMessage();
    // The usable entries this send goes to (asks about resuming).
    std::vector<TRecipientEntry> EntriesToSend(const TOutgoingMessage& message,
                                               const std::vector<TRecipientEntry>& usable);
    TSendTally SendToEntries(const TOutgoingMessage& message, const std::vector<TRecipientEntry>& entries,
                             TSendJournal& journal);
    TEntryResult SendEntry(const TOutgoingMessage& message, const TRecipientEntry& entry, TSendJournal& journal);
    bool WaitBeforeRetry(int ms);
    void ShowOutcome(const TSendTally& tally);
    void RequestStop();
    void PrepareMessage(const TOutgoingMessage& message, const TRecipientEntry& entry);
    void PrepareConnection();
    void DeliverOneMessage();
    void CloseQuietly();

    bool sending_ = false;
    bool stopRequested_ = false;
};

extern TForm1* Form1;
