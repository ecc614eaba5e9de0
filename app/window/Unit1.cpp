#include "app/window/Unit1.h"

#include "app/mailing/AccountFile.h"
#include "app/mailing/BounceScan.h"
#include "app/wording/BounceErrorText.h"
#include "app/wording/BounceText.h"
#include "app/wording/SystemErrorText.h"
#include "app/recipients/TextFileDecoder.h"
#include "app/window/ResourcePath.h"
#include "app/window/SendingHelp.h"
#include "app/wording/MailingText.h"
#include "platform/CurrentDir.h"
#include "platform/Halt.h"
#include "platform/LongTime.h"
#include "platform/MediaTypes.h"
#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "platform/TextEditor.h"

#include <cerrno>
#include <cstring>
#include <vector>

// The button pictures, 16 x 16 pixels in at most 16 colours.
#include "app/window/res/account.xpm"
#include "app/window/res/bounces.xpm"
#include "app/window/res/editlist.xpm"
#include "app/window/res/exit.xpm"
#include "app/window/res/findattach.xpm"
#include "app/window/res/info.xpm"
#include "app/window/res/loadbody.xpm"
#include "app/window/res/loadlist.xpm"
#include "app/window/res/removeattach.xpm"
#include "app/window/res/savebody.xpm"
#include "app/window/res/send.xpm"

using namespace platform;

TForm1* Form1 = nullptr;

namespace {

const TFont kGrayMss11{"MS Sans Serif", 11, clGray};
const TFont kGrayArial11{"Arial", 11, clGray};
const TFont kGrayArial12{"Arial", 12, clGray};
const TFont kNavyArial12{"Arial", 12, clNavy};

constexpr int kTimerInterval = 100;

const char* const kHelpText[] = {
    "Plik definiujący konto.",
    "=================",
    "Plik tekstowy składa się z wierszy zawierających dane konta wysyłającego.",
    "Imię i nazwisko nadawcy",
    "Adres e-mail nadawcy",
    "Hasło",
    "Użytkownik",
    "Serwer",
    "",
    "Plik adresów odbiorców.",
    "====================",
    "W pliku txt zawierającym spis adresów odbiorców należy każdy adres wpisać od nowego wiersza.",
    "",
    "Biblioteki.",
    "=========",
    "Treść wiadomości można zapisywać w bibliotece lub wczytać wcześniej zapisaną.",
    "",
    "Załączniki.",
    "=========",
    "Do każdej wiadomości można dołączyć dowolny plik. ",
};

// The designed help, then, after an empty line, the help on sending.
std::string HelpText() {
    std::string text;
    for (const char* line : kHelpText) {
        if (!text.empty() || line != kHelpText[0]) text += "\r\n";
        text += line;
    }
    text += "\r\n";
    for (const std::string& line : SendingHelpLines()) text += "\r\n" + line;
    return text;
}

// A label with a fixed box; its text may run past it.
TLabel* FixedLabel(TForm1* form, int left, int top, int width, int height, const char* caption) {
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetFont(kGrayMss11);
    label->SetCaption(caption);
    label->SetBounds(left, top, width, height);
    return label;
}

// A label that takes the size of its text.
TLabel* AutoLabel(TForm1* form, int left, int top, const TFont& font) {
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetFont(font);
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

TSpeedButton* Button(TForm1* form, int left, int top, int width, const char* const* glyph, const char* hint,
                     void (TForm1::*handler)(TComponent*)) {
    auto* button = new TSpeedButton(form);
    button->SetParent(form);
    button->SetBounds(left, top, width, 22);
    button->SetGlyph(glyph);
    button->SetHint(hint);
    if (handler) button->OnClick = [form, handler](TComponent* sender) { (form->*handler)(sender); };
    return button;
}

// The buttons with a caption: flat, navy Arial, the picture right of the caption.
TSpeedButton* CaptionButton(TForm1* form, int left, int top, const char* caption, const char* const* glyph,
                            const char* hint, void (TForm1::*handler)(TComponent*)) {
    TSpeedButton* button = Button(form, left, top, 81, glyph, hint, handler);
    button->SetFlat(true);
    button->SetFont(kNavyArial12);
    button->SetCaption(caption);
    return button;
}

TEdit* Field(TForm1* form, int top, const char* placeholder) {
    auto* field = new TEdit(form);
    field->SetParent(form);
    field->SetBounds(16, top, 481, 23);
    field->SetFont(kNavyArial12);
    field->SetText(placeholder);
    return field;
}

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    // Every failure a command raises is shown with a Polish explanation first.
    Application->OnException = [](TComponent*, const std::exception& failure) {
        Application->ShowException(SystemErrorText(failure));
    };
    SetName("Form1");
    SetCaption("Kurendo");
    SetBounds(321, 147, 718, 469);
    SetColor(clWhite);
    SetFont(TFont{"MS Sans Serif", 11, clBlack});

    BuildSenderBox();
    BuildButtons();
    BuildMessageFields();
    BuildHelpPanel();
    BuildDialogs();
    BuildNetworkComponents();

    Timer1 = new TTimer(this);
    Timer1->SetInterval(kTimerInterval);
    Timer1->OnTimer = [this](TComponent* sender) { Timer1Timer(sender); };
    OnCreate = [this](TComponent* sender) { FormCreate(sender); };
}

TForm1::~TForm1() { Application->OnException = nullptr; }

void TForm1::BuildSenderBox() {
    Label9 = FixedLabel(this, 16, 16, 46, 13, "Nadawca");
    Bevel1 = new TBevel(this);
    Bevel1->SetParent(this);
    Bevel1->SetBounds(16, 32, 321, 49);
    Label6 = FixedLabel(this, 24, 40, 14, 13, "Od");
    Label3 = AutoLabel(this, 72, 40, kGrayMss11);
    Label7 = FixedLabel(this, 24, 56, 28, 13, "E-mail");
    Label4 = AutoLabel(this, 72, 56, kGrayMss11);

    Label2 = AutoLabel(this, 448, 32, kGrayArial12);

    Image1 = new TImage(this);
    Image1->SetParent(this);
    Image1->SetBounds(600, 8, 105, 89);
    Image1->SetStretch(true);
    // The logo is decoration: a logo that cannot be read is reported and the
    // window opens without it.
    try {
        Image1->LoadFromFile(ResourcePath("logo.jpg"));
    } catch (...) {
        Application->HandleException(Image1);
    }

    Label1 = AutoLabel(this, 624, 416, kGrayMss11);
    Label1->SetCaption("© Kurendo");
}

void TForm1::BuildButtons() {
    SpeedButton9 = Button(this, 344, 32, 23, account_xpm, "Definiowanie pliku konta", &TForm1::SpeedButton9Click);
    SpeedButton10 = Button(this, 376, 32, 23, editlist_xpm, "Edycja listy odbiorców", &TForm1::SpeedButton10Click);
    SpeedButton2 = Button(this, 344, 64, 25, findattach_xpm, "Odszukanie załącznika", &TForm1::SpeedButton2Click);
    SpeedButton8 = Button(this, 376, 64, 23, removeattach_xpm, "Usuń załącznik", &TForm1::SpeedButton8Click);
    SpeedButton4 = Button(this, 408, 64, 25, loadlist_xpm, "Lista odbiorców", &TForm1::SpeedButton4Click);
    SpeedButton5 = Button(this, 440, 64, 23, savebody_xpm, "Zapisz treść do biblioteki", &TForm1::SpeedButton5Click);
    SpeedButton6 = Button(this, 472, 64, 23, loadbody_xpm, "Czytaj treść z biblioteki", &TForm1::SpeedButton6Click);
    SpeedButton7 = CaptionButton(this, 616, 120, "Info", info_xpm, "Podpowiedzi", &TForm1::SpeedButton7Click);
    SpeedButton3 = CaptionButton(this, 616, 144, "Wyślij", send_xpm, "Wysyłanie poczty z załącznikiem",
                                 &TForm1::SpeedButton3Click);
    SpeedButton3->SetEnabled(false);
    SpeedButton1 =
        CaptionButton(this, 616, 168, "Koniec", exit_xpm, "Koniec pracy programu", &TForm1::SpeedButton1Click);
    // Beside "Wyślij": what came back from the mailings it sent.
    SpeedButton11 = CaptionButton(this, 528, 144, "Zwroty", bounces_xpm, "Sprawdzanie zwrotów w skrzynce nadawcy",
                                  &TForm1::SpeedButton11Click);
}

// The fields that take the keyboard, in keyboard order.
void TForm1::BuildMessageFields() {
    Label5 = FixedLabel(this, 16, 88, 30, 13, "Temat");
    Label11 = FixedLabel(this, 16, 136, 48, 13, "Załącznik");
    Label8 = FixedLabel(this, 16, 184, 27, 13, "Treść");
    Label10 = FixedLabel(this, 16, 352, 43, 13, "Odbiorca");
    Label12 = AutoLabel(this, 80, 352, kGrayArial11);
    Label14 = AutoLabel(this, 488, 352, kGrayArial11);
    Label14->SetAlignment(taRightJustify);
    Label14->SetCaption("0");
    // Right-justified: the right edge stays at 494 whatever the text.
    Label14->SetLeft(494 - Label14->Width());

    temat = Field(this, 104, "temat");

    tresc = new TMemo(this);
    tresc->SetParent(this);
    tresc->SetBounds(16, 200, 681, 137);
    tresc->SetFont(kNavyArial12);
    tresc->SetWordWrap(true);

    odbiorcy = new TListBox(this);
    odbiorcy->SetParent(this);
    odbiorcy->SetBounds(16, 368, 481, 89);
    odbiorcy->SetFont(kGrayArial11);
    odbiorcy->SetItemHeight(14);

    zalacznik = Field(this, 152, "zalacznik");
    zalacznik->SetEnabled(false);
}

void TForm1::BuildHelpPanel() {
    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    Panel1->SetBounds(8, 8, 241, 153);
    Panel1->Hide();

    BitBtn1 = new TBitBtn(this);
    BitBtn1->SetParent(Panel1);
    BitBtn1->SetBounds(592, 424, 97, 25);
    BitBtn1->SetFont(kNavyArial12);
    BitBtn1->SetCaption("Zamknij");
    BitBtn1->OnClick = [this](TComponent* sender) { BitBtn1Click(sender); };

    Memo1 = new TMemo(this);
    Memo1->SetParent(Panel1);
    Memo1->SetBounds(8, 16, 689, 393);
    Memo1->SetFont(kNavyArial12);
    Memo1->SetWordWrap(true);
    // The help is longer than the panel: the scroll bar shows there is more.
    Memo1->SetScrollBars(ssVertical);
    Memo1->SetText(HelpText());
}

// Recipient lists are plain lists (.txt) or tables a spreadsheet saved
// (.csv); every chooser also offers all files, for a name of another kind.
void TForm1::BuildDialogs() {
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetFilter("Pliki załącznika|*.*");
    OpenDialog1->SetDefaultExt("*.*");
    OpenDialog2 = new TOpenDialog(this);
    OpenDialog2->SetFilter(RecipientListFilter);
    OpenDialog2->SetDefaultExt("*.txt");
    OpenDialog3 = new TOpenDialog(this);
    OpenDialog3->SetFilter(BodyFilter);
    OpenDialog3->SetDefaultExt("*.txt");
    SaveDialog2 = new TSaveDialog(this);
    SaveDialog2->SetFilter(BodyFilter);
    SaveDialog2->SetDefaultExt("*.txt");
}

// The message, the SMTP client and the anti-freeze that every send uses.
void TForm1::BuildNetworkComponents() {
    IdMessage1 = new TIdMessage(this);
    IdMessage1->SetEncoding(meMIME);
    IdMessage1->SetAttachmentEncoding("MIME");
    IdMessage1->SetDeleteTempFiles(false);

    IdSMTP1 = new TIdSMTP(this);
    IdSMTP1->SetPort(TIdSMTP::DefaultPort);
    IdSMTP1->SetAuthenticationType(atNone);
    IdSMTP1->SetMaxLineAction(maException);

    IdAntiFreeze1 = new TIdAntiFreeze(this);
}

void TForm1::ReturnHome() { ChDir(HomeDirectory); }

// Reads the account (AccountFile.h); a missing account file ends the
// program before the window is shown.
void TForm1::FormCreate(TComponent*) {
    HomeDirectory = GetCurrentDir();
    Label3->SetCaption("");
    Label4->SetCaption("");
    Label12->SetCaption("");
    AttachmentPath.clear();
    temat->SetText("");
    zalacznik->SetText("");

    if (!FileExists(AccountFileName)) Halt(0);

    const TAccountFile file = TAccountFile::Read(AccountFileName);
    const TAccount& account = file.Account();
    SenderName = account.SenderName;
    SenderAddress = account.SenderAddress;
    AccountPassword = account.Password;
    AccountUser = account.User;
    AccountServer = account.Server;
    Label3->SetCaption(SenderName);
    Label4->SetCaption(SenderAddress);
    // A limit that is no number is shown, and the account is used without a pace.
    SendSettings.MessagesPerHour = file.MessagesPerHour();
}

void TForm1::Timer1Timer(TComponent*) {
    Label2->SetCaption(LongTimeNow());
    const bool hasRecipients = odbiorcy->Items()->Count() > 0;
    const bool hasBody = !tresc->DisplayedLine(0).empty();
    const bool hasSubject = !temat->Text().empty();
    // While messages go out the button stops them; while a send command
    // prepares or asks, it waits.
    SpeedButton3->SetEnabled(mailing_ != nullptr || (!busy_ && hasRecipients && hasBody && hasSubject));
    // While the mailbox is read "Zwroty" stops it; while a send runs, it waits.
    SpeedButton11->SetEnabled(bounceScan_ != nullptr || !busy_);
}

void TForm1::SpeedButton7Click(TComponent*) {
    Panel1->SetBounds(8, 8, 705, 457);
    Panel1->Show();
}

void TForm1::BitBtn1Click(TComponent*) { Panel1->Hide(); }

void TForm1::SpeedButton1Click(TComponent*) { Halt(0); }

void TForm1::SpeedButton2Click(TComponent*) {
    if (!OpenDialog1->Execute()) return;
    AttachmentPath = OpenDialog1->FileName();
    zalacznik->SetText(AttachmentPath);
    ReturnHome();
}

void TForm1::SpeedButton8Click(TComponent*) {
    AttachmentPath.clear();
    zalacznik->SetText("");
}

// The list box is filled with the window served after this many lines.
constexpr int kLoadedPerTurn = 1000;

// A recipient list joins the list box: a plain list line by line, a table
// row by row, each row shown as its address and its values.

void TForm1::SpeedButton4Click(TComponent*) {
    LoadedCount = 0;
    ReturnHome();
    if (!OpenDialog2->Execute()) return;
    const std::string path = OpenDialog2->FileName();
    // A large table is read with the window served between its rows.
    const TRecipientFile file = ReadRecipientFile(ReadTextFile(path), path, [] { Application->ProcessMessages(); });
    const size_t firstNewRow = RecipientTable.Rows().size();
    JoinRecipientFile(RecipientTable, static_cast<size_t>(odbiorcy->Items()->Count()), file, path);
    const auto show = [this](const std::string& text) {
        odbiorcy->Items()->Add(text);
        if (++LoadedCount % kLoadedPerTurn == 0) Application->ProcessMessages();
    };
    if (file.IsTable()) {
        const std::vector<TTableRow>& rows = RecipientTable.Rows();
        for (size_t i = firstNewRow; i < rows.size(); ++i) show(RecipientTable.DisplayText(rows[i]));
    } else {
        for (const std::string& line : file.Lines) show(line);
    }
    ReturnHome();
    Label12->SetCaption(IntToStr(LoadedCount));
}

void TForm1::SpeedButton5Click(TComponent*) {
    if (SaveDialog2->Execute()) {
        const std::string& path = SaveDialog2->FileName();
        TFileStream file(path, fmCreate);
        const std::string text = tresc->Text();
        const auto size = static_cast<int64_t>(text.size());
        if (file.Write(text.data(), size) != size)
            throw EFCreateError(path, errno);
    }
    ReturnHome();
}

void TForm1::SpeedButton6Click(TComponent*) {
    if (OpenDialog3->Execute()) {
        TFileStream file(OpenDialog3->FileName(), fmOpenRead | fmShareDenyWrite);
        if (file.Size() > LargestTextFile(TMemo::Capacity)) {
            tresc->LoadFromStream(file);  // too large in any encoding: the editor refuses it unread
        } else {
            TStringStream text(ReadTextStream(file));
            tresc->LoadFromStream(text);
        }
    }
    ReturnHome();
}

void TForm1::SpeedButton9Click(TComponent*) {
    ReturnHome();
    StartTextEditor(AccountFileName);
    ReturnHome();
}

void TForm1::SpeedButton10Click(TComponent*) {
    ReturnHome();
    if (!OpenDialog2->Execute()) return;
    StartTextEditor(OpenDialog2->FileName());
    ReturnHome();
}

namespace {

// What a button that starts a run says while the run goes on.
constexpr const char* kStopCaption = "Przerwij";

// Marks a send command as running for its lifetime; everything goes back on
// every way out.
class TBusyMark {
public:
    explicit TBusyMark(bool& busy) : busy_(busy) { busy_ = true; }
    ~TBusyMark() { busy_ = false; }
    TBusyMark(const TBusyMark&) = delete;
    TBusyMark& operator=(const TBusyMark&) = delete;

private:
    bool& busy_;
};

// While a run goes on (a mailing, a bounce scan) the button that started it
// is its stop button, and the form knows the run to stop.
template <class TRun>
class TStopButtonMark {
public:
    TStopButtonMark(TRun*& running, TRun& run, TSpeedButton* button)
        : running_(running), button_(button), caption_(button->Caption()) {
        running_ = &run;
        button_->SetCaption(kStopCaption);
        button_->SetEnabled(true);
    }
    ~TStopButtonMark() {
        running_ = nullptr;
        button_->SetCaption(caption_);
    }
    TStopButtonMark(const TStopButtonMark&) = delete;
    TStopButtonMark& operator=(const TStopButtonMark&) = delete;

private:
    TRun*& running_;
    TSpeedButton* button_;
    std::string caption_;
};

// The mailing's progress in the window: the label above the list, and the
// window's events served in every wait.
class TWindowProgress : public TMailingProgress {
public:
    explicit TWindowProgress(TLabel* label) : label_(label) {}
    void ShowStatus(const std::string& text) override {
        status_ = text;
        label_->SetCaption(text);
    }
    void ShowMessageBytes(int64_t sent, int64_t total) override {
        label_->SetCaption(MessageBytesText(status_, sent, total));
    }
    void TakeTurn(int ms) override { Application->WaitForMessages(ms); }

private:
    TLabel* label_;
    std::string status_;
};

}  // namespace

// The bulk send: the message is taken as it stands at the click, the plan
// (MailingPlan.h) asks its questions; then the mailing runs (Mailing.h) and
// its outcome is shown. A click while messages go out stops it.
void TForm1::SpeedButton3Click(TComponent*) {
    if (mailing_) {
        mailing_->Stop();
        return;
    }
    if (busy_) return;
    const TBusyMark busy(busy_);
    TMailingInput input = TakeMessage();
    std::string fingerprint = MailingFingerprint(input, [] { Application->ProcessMessages(); });
    TSmtpMailSession session(*IdSMTP1, *IdMessage1, Account(), SendSettings.Timeouts);
    session.OnLoginInClear = [](const std::string& server) { return Ask(LoginInClearQuestion(server)) == kYes; };
    session.MailingId = fingerprint;
    TMailingPlan plan(std::move(input), std::move(fingerprint), HomeDirectory, SenderAddress);
    while (const std::optional<TPlanQuestion> question = plan.NextQuestion()) {
        plan.Answer(Ask(*question));
        if (const std::optional<TTestMessage> test = plan.TakeTestMessage()) SendTestMessage(session, *test);
    }
    if (plan.EntriesToSend().empty()) return;

    const std::unique_ptr<TSendJournal> journal = plan.OpenJournal();
    JournalPath = journal->Path();
    ShowOutcome(RunMailing(plan, session, *journal));
}

// The message the preview asked to see first, to the sender only: no
// journal row, no count; a failure leaves the send command like any other.
void TForm1::SendTestMessage(TMailSession& session, const TTestMessage& test) {
    session.Deliver(test.Message, test.To, {});
    Application->MessageBox(TestMessageSentText(test.To.Text), "Informacja", MB_OK);
}

// Shows the plan's question in its box and gives back the answer.
TPlanAnswer TForm1::Ask(const TPlanQuestion& question) {
    const unsigned icon = question.Look == TPlanQuestion::qlWarning ? MB_ICONWARNING : MB_ICONQUESTION;
    switch (question.Form) {
        case TPlanQuestion::qfInform: Application->MessageBox(question.Text, "Poczta", MB_OK | icon); return std::nullopt;
        case TPlanQuestion::qfYesNo: {
            const unsigned flags = MB_YESNO | icon | (question.DefaultNo ? MB_DEFBUTTON2 : 0);
            return Application->MessageBox(question.Text, "Poczta", flags) == IDYES ? kYes : 1;
        }
        case TPlanQuestion::qfAnswers:
            return Application->AnswerBox(question.Text, "Poczta", question.Answers, question.DefaultAnswer, icon);
    }
    return std::nullopt;
}

// The subject, the body, the attachment and the list as they are now:
// editing them during the send changes the next send only.
TMailingInput TForm1::TakeMessage() const {
    TMailingInput input;
    input.Message.Subject = temat->Text();
    input.Message.Body = tresc->Text();
    input.Message.Attachment = AttachmentPath;
    input.Table = RecipientTable;
    if (input.Table.Empty()) {
        for (int i = 0; i < odbiorcy->Items()->Count(); ++i) input.Entries.push_back(odbiorcy->Items()->Get(i));
    } else {
        input.Entries = input.Table.EntriesByLine();
    }
    return input;
}

TAccount TForm1::Account() const { return {SenderName, SenderAddress, AccountPassword, AccountUser, AccountServer}; }

// Runs the mailing with the send button as its stop button.
TMailingTally TForm1::RunMailing(const TMailingPlan& plan, TMailSession& session, TSendJournal& journal) {
    TWindowProgress progress(Label14);
    TMailing mailing(session, progress, journal, SendSettings);
    mailing.MessageFor = plan.Merge();
    TMailingTally tally;
    {
        const TStopButtonMark mark(mailing_, mailing, SpeedButton3);
        tally = mailing.Run(plan.Message(), plan.EntriesToSend());
    }
    SentCount = tally.Sent;
    return tally;
}

void TForm1::ShowOutcome(const TMailingTally& tally) {
    if (!tally.Failure.empty()) throw Exception(tally.Failure);
    const std::string text = MailingEndText(SummaryOf(tally, JournalPath));
    if (tally.Sent == tally.Total)
        Application->MessageBox(text, "Informacja", MB_OK);
    else
        Application->MessageBox(text, "Poczta", MB_OK | MB_ICONWARNING);
}

// Reads the mailbox for the reports of the recent mailings (BounceScan.h).
// The account is read again at the click, so incoming-server lines added to
// konto.txt since the start count.
void TForm1::SpeedButton11Click(TComponent*) {
    if (bounceScan_) {
        bounceScan_->Stop();
        return;
    }
    if (busy_) return;
    const TBusyMark busy(busy_);
    ReturnHome();
    const TAccountFile file = TAccountFile::Read(AccountFileName);
    const std::string incomingServer = file.IncomingServer();
    if (incomingServer.empty()) {
        Application->MessageBox(MissingIncomingServerText(), "Zwroty", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const TBounceSummary summary = ScanMailbox(file.Account(), incomingServer);
    Application->MessageBox(BounceSummaryText(summary), "Zwroty", MB_OK | MB_ICONINFORMATION);
}

// Runs the scan with "Zwroty" as its stop button and its progress in the
// label above the list; a failure is shown with what to check first.
TBounceSummary TForm1::ScanMailbox(const TAccount& account, const std::string& incomingServer) {
    TIdIMAP imap;
    imap.SetTimeouts(ScanTimeouts);
    imap.OnLoginInClear = [](TIdIMAP& client) { return Ask(LoginInClearQuestion(client.Host())) == kYes; };
    TBounceScan scan(HomeDirectory, imap);
    scan.OnProgress = [this](size_t done, size_t total) { Label14->SetCaption(BounceProgressText(done, total)); };
    try {
        const TStopButtonMark mark(bounceScan_, scan, SpeedButton11);
        return scan.Run(account, incomingServer, TBounceScan::RecentDays);
    } catch (const std::exception& failure) {
        throw Exception(BounceScanErrorText(failure, incomingServer, imap.Step()));
    }
}
