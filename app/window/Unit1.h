// Kurendo's main window: the sender box, subject, attachment, body and
// recipient list, the command buttons, the clock and the help panel.
//
// The form is built here control by control with the layout's positions,
// sizes, fonts and texts. Its creation handler reads the sending account of
// konto.txt in the current directory (AccountFile.h; that directory becomes
// the home the commands return to); without the file the program ends at once. A 100 ms
// timer runs the clock and enables the send button only when the recipient
// list, the body's first displayed line and the subject all hold something.
// The other buttons prepare a send: recipient lists load into the list box,
// bodies go to and come from text files, the attachment is chosen or
// dropped, and the account file or a recipient list opens in the text editor.
//
// Text files (the account, recipient lists, bodies) are read in the encoding
// their bytes show (see TextFileDecoder.h).
//
// "Wyślij" takes the message (subject, body as typed, attachment and list)
// as it stands at the click and hands it to the mailing plan
// (MailingPlan.h), which checks the sender and the list and decides what to
// ask: the check's complaints, resuming an earlier send of the same message
// and list, entries whose message may have arrived, the preview of a
// personal message. The window shows each question in its box and passes
// the answer back; then it runs the mailing (Mailing.h) over the entries the
// plan settled on: one message to each, each over a connection of its own
// to the account's server (see ServerLine.h for the port), every outcome
// journaled by the mailing as soon as it is known. The window only shows and
// asks: the plan and the mailing decide. While messages go out the window
// keeps handling its input and the send button reads "Przerwij": a click
// stops the mailing at once. The end box (MailingText.h) counts who got the
// message, who was refused, who was not sent and whose message may have
// arrived unconfirmed.
//
// "Zwroty" reads the sender's mailbox on the incoming server of konto.txt
// (lines 13–14, read at the click, so lines just added count) for the
// delivery reports of the last two weeks' mailings (BounceScan.h): the
// label above the list shows how far it got, a second click (the button then
// reads "Przerwij") stops it, and its end box says per mailing what came
// back and where it was written. Without the incoming server the box says
// what to add.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/mailing/Mailing.h"
#include "app/mailing/MailingPlan.h"
#include "app/mailing/SendJournal.h"
#include "app/mailing/ServerLine.h"
#include "app/mailing/SmtpMailSession.h"
#include "app/recipients/RecipientTable.h"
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
#include "imap/IdIMAPTimeouts.h"
#include "smtp/IdSMTP.h"
#include "transport/IdAntiFreeze.h"

// The bounce scan and its outcome (BounceScan.h), kept out of this header:
// the X11 header the window tests include names a macro after a word the
// scan's headers use.
class TBounceScan;
struct TBounceSummary;

class TForm1 : public platform::TForm {
public:
    explicit TForm1(platform::TComponent* Owner);
    ~TForm1() override;

    // The account file, looked up in the current directory at start-up.
    static constexpr const char* AccountFileName = "konto.txt";
    // The choosers' filters: recipient lists, and message bodies.
    static constexpr const char* RecipientListFilter = "Odbiorcy (*.txt, *.csv)|*.txt;*.csv|Wszystkie pliki|*.*";
    static constexpr const char* BodyFilter = "Treść wiadomości|*.txt|Wszystkie pliki|*.*";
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
    platform::TSpeedButton* SpeedButton11;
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
    void SpeedButton11Click(platform::TComponent* Sender);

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
    // The table the list box's rows come from; empty while the list is a
    // plain list (RecipientTable.h).
    TRecipientTable RecipientTable;
    // Messages delivered by the running or the last send command.
    int SentCount = 0;
    // The journal of the running or the last send ("" before the first).
    std::string JournalPath;
    // The mailing's tries, waits and time limits (tests shorten them).
    TMailingSettings SendSettings;
    // The bounce scan's time limits (tests shorten them).
    TIdIMAPTimeouts ScanTimeouts = TIdIMAPTimeouts::Recommended();

    // True while a send command runs (from the click to its last box).
    bool Sending() const { return busy_; }
    // True while messages go out: the send button reads "Przerwij".
    bool Mailing() const { return mailing_ != nullptr; }
    // True while the mailbox is read: "Zwroty" reads "Przerwij".
    bool Scanning() const { return bounceScan_ != nullptr; }

private:
    void BuildSenderBox();
    void BuildMessageFields();
    void BuildButtons();
    void BuildHelpPanel();
    void BuildDialogs();
    void BuildNetworkComponents();
    void ReturnHome();

    TMailingInput TakeMessage() const;
    TAccount Account() const;
    static TPlanAnswer Ask(const TPlanQuestion& question);
    static void SendTestMessage(TMailSession& session, const TTestMessage& test);
    TMailingTally RunMailing(const TMailingPlan& plan, TMailSession& session, TSendJournal& journal);
    void ShowOutcome(const TMailingTally& tally);
    TBounceSummary ScanMailbox(const TAccount& account, const std::string& incomingServer);

    bool busy_ = false;
    TMailing* mailing_ = nullptr;  // the mailing while messages go out
    TBounceScan* bounceScan_ = nullptr;  // the scan while the mailbox is read
};

extern TForm1* Form1;
