#include "app/window/Unit1.h"

#include "app/mailing/MessageFingerprint.h"
#include "app/wording/ByteProgress.h"
#include "app/mailing/Mailing.h"
#include "app/mailing/MailingCheck.h"
#include "app/recipients/MergeFields.h"
#include "app/window/ResourcePath.h"
#include "app/mailing/SendPace.h"
#include "app/window/SendingHelp.h"
#include "app/mailing/SmtpMailSession.h"
#include "app/mailing/TableFingerprint.h"
#include "app/recipients/UnsubscribeList.h"
#include "app/recipients/TextFileDecoder.h"
#include "platform/CurrentDir.h"
#include "platform/Halt.h"
#include "platform/LongTime.h"
#include "platform/MediaTypes.h"
#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "platform/TextEditor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

// The button pictures, 16 x 16 pixels in at most 16 colours.
#include "app/window/res/account.xpm"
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

// The three buttons with a caption: flat, navy Arial, the picture right of the caption.
TSpeedButton* CaptionButton(TForm1* form, int top, const char* caption, const char* const* glyph, const char* hint,
                            void (TForm1::*handler)(TComponent*)) {
    TSpeedButton* button = Button(form, 616, top, 81, glyph, hint, handler);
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
    SpeedButton7 = CaptionButton(this, 120, "Info", info_xpm, "Podpowiedzi", &TForm1::SpeedButton7Click);
    SpeedButton3 =
        CaptionButton(this, 144, "Wyślij", send_xpm, "Wysyłanie poczty z załącznikiem", &TForm1::SpeedButton3Click);
    SpeedButton3->SetEnabled(false);
    SpeedButton1 = CaptionButton(this, 168, "Koniec", exit_xpm, "Koniec pracy programu", &TForm1::SpeedButton1Click);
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
    Memo1->SetText(HelpText());
}

void TForm1::BuildDialogs() {
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetFilter("Pliki załącznika|*.*");
    OpenDialog1->SetDefaultExt("*.*");
    OpenDialog2 = new TOpenDialog(this);
    OpenDialog2->SetFilter("Odbiorcy|*.txt");
    OpenDialog2->SetDefaultExt("*.txt");
    OpenDialog3 = new TOpenDialog(this);
    OpenDialog3->SetFilter("Treść wiadomości|*.txt");
    OpenDialog3->SetDefaultExt("*.txt");
    SaveDialog2 = new TSaveDialog(this);
    SaveDialog2->SetFilter("Treść wiadomości|*.txt");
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

// Reads the account: five pairs of lines, a caption and then its value.
// A missing account file ends the program before the window is shown.
void TForm1::FormCreate(TComponent*) {
    HomeDirectory = GetCurrentDir();
    Label3->SetCaption("");
    Label4->SetCaption("");
    Label12->SetCaption("");
    AttachmentPath.clear();
    temat->SetText("");
    zalacznik->SetText("");

    if (!FileExists(AccountFileName)) Halt(0);

    const std::vector<std::string> lines = TextFileLines(ReadTextFile(AccountFileName));
    size_t next = 0;
    for (std::string* value : {&SenderName, &SenderAddress, &AccountPassword, &AccountUser, &AccountServer}) {
        ++next;  // the caption line
        *value = next < lines.size() ? lines[next] : std::string();
        ++next;
    }

    Label3->SetCaption(SenderName);
    Label4->SetCaption(SenderAddress);
    // The optional pace of the eleventh and twelfth lines; a value that is
    // no number is shown, and the account is used without a pace.
    SendSettings.MessagesPerHour = ParseSendPace(lines);
}

void TForm1::Timer1Timer(TComponent*) {
    Label2->SetCaption(LongTimeNow());
    const bool hasRecipients = odbiorcy->Items()->Count() > 0;
    const bool hasBody = !tresc->DisplayedLine(0).empty();
    const bool hasSubject = !temat->Text().empty();
    // While messages go out the button stops them; while a send command
    // prepares or asks, it waits.
    SpeedButton3->SetEnabled(mailing_ != nullptr || (!busy_ && hasRecipients && hasBody && hasSubject));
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

// A recipient list joins the list box: a plain list line by line, a table
// row by row, each row shown as its address and its values.
void TForm1::SpeedButton4Click(TComponent*) {
    LoadedCount = 0;
    ReturnHome();
    if (!OpenDialog2->Execute()) return;
    const std::string path = OpenDialog2->FileName();
    const TRecipientFile file = ReadRecipientFile(ReadTextFile(path), path);
    const size_t firstNewRow = RecipientTable.Rows().size();
    JoinRecipientFile(RecipientTable, static_cast<size_t>(odbiorcy->Items()->Count()), file, path);
    if (file.IsTable()) {
        const std::vector<TTableRow>& rows = RecipientTable.Rows();
        for (size_t i = firstNewRow; i < rows.size(); ++i, ++LoadedCount)
            odbiorcy->Items()->Add(RecipientTable.DisplayText(rows[i]));
    } else {
        for (const std::string& line : file.Lines) {
            odbiorcy->Items()->Add(line);
            ++LoadedCount;
        }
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
            throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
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

// What the send button says while no messages go out and while they do.
constexpr const char* kSendCaption = "Wyślij";
constexpr const char* kStopCaption = "Przerwij";
// At most this many missed entries are named in the box at the end.
constexpr size_t kMissedNamed = 10;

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

// While messages go out the send button is the stop button, and the form
// knows the mailing to stop.
class TMailingMark {
public:
    TMailingMark(TMailing*& running, TMailing& mailing, TSpeedButton* button) : running_(running), button_(button) {
        running_ = &mailing;
        button_->SetCaption(kStopCaption);
        button_->SetEnabled(true);
    }
    ~TMailingMark() {
        running_ = nullptr;
        button_->SetCaption(kSendCaption);
    }
    TMailingMark(const TMailingMark&) = delete;
    TMailingMark& operator=(const TMailingMark&) = delete;

private:
    TMailing*& running_;
    TSpeedButton* button_;
};

// Messages from this size on show their bytes while they go out.
constexpr int64_t kLargeMessage = 1000000;

// The mailing's progress in the window: the label above the list, and the
// window's events served in every wait.
class TWindowProgress : public TMailingProgress {
public:
    explicit TWindowProgress(TLabel* label) : label_(label) {}
    void ShowStatus(const std::string& text) override {
        status_ = text;
        label_->SetCaption(text);
    }
    // A large message shows how much of it has gone: "Wysyłanie 1 z 3 — 2,1 z 7,0 MB".
    void ShowMessageBytes(int64_t sent, int64_t total) override {
        if (total >= kLargeMessage) label_->SetCaption(status_ + " — " + ByteProgressText(sent, total));
    }
    void TakeTurn(int ms) override { Application->WaitForMessages(ms); }

private:
    TLabel* label_;
    std::string status_;
};

std::string Count(size_t n) { return IntToStr(static_cast<int>(n)); }

// The preview of a personal message shows this many lines of its body.
constexpr size_t kPreviewLines = 6;

// The body's lines as typed, split as the message's body splits them
// (CR LF, LF or a lone CR; a break at the very end starts no line).
std::vector<std::string> BodyLines(const std::string& body) {
    TStringList lines;
    lines.SetText(body);
    std::vector<std::string> result;
    for (int i = 0; i < lines.Count(); ++i) result.push_back(lines.Get(i));
    return result;
}

}  // namespace

// The bulk send: the message is taken as it stands at the click, the list
// checked, the user asked about resuming; then the mailing runs (Mailing.h)
// and its outcome is shown. A click while messages go out stops it.
void TForm1::SpeedButton3Click(TComponent*) {
    if (mailing_) {
        mailing_->Stop();
        return;
    }
    if (busy_) return;
    const TBusyMark busy(busy_);
    const TMailingInput input = TakeMessage();
    TSmtpMailSession session(*IdSMTP1, *IdMessage1, Account(), SendSettings.Timeouts);
    session.OnLoginInClear = [](const std::string& server) { return ConfirmLoginInClear(server); };
    session.MailingId = input.Fingerprint;
    const TRecipientCheck check = CheckMailing(input);
    if (!ConfirmRecipientCheck(check)) return;
    const std::vector<TRecipientEntry> entries = EntriesToSend(input, check.Usable);
    if (entries.empty() || !ConfirmPreview(input, entries.front())) return;

    std::unique_ptr<TSendJournal> journal = OpenJournal(input.Fingerprint, check);
    ShowOutcome(RunMailing(input, entries, session, *journal));
}

// The list check, with the removed addresses of wypisani.txt and, for a
// table, the fields of the subject and the body.
TRecipientCheck TForm1::CheckMailing(const TMailingInput& input) {
    const TUnsubscribeList unsubscribed = TUnsubscribeList::Read(HomeDirectory);
    if (input.Table.Empty()) return CheckListMailing(input.Entries, unsubscribed);
    return CheckTableMailing(input.Table, input.Message.Subject, BodyLines(input.Message.Body), unsubscribed);
}

// A personal message is shown as the first recipient will get it before
// the first connection; a plain list asks nothing more.
bool TForm1::ConfirmPreview(const TMailingInput& input, const TRecipientEntry& first) {
    if (input.Table.Empty()) return true;
    const TOutgoingMessage message = PersonalMessage(input, first);
    const std::vector<std::string> lines = BodyLines(message.Body);
    std::string text = "Pierwsza wiadomość, tak jak zostanie wysłana:\r\n\r\nDo: " + first.Text +
                       "\r\nTemat: " + message.Subject + "\r\n";
    for (size_t i = 0; i < lines.size() && i < kPreviewLines; ++i) text += "\r\n" + lines[i];
    if (lines.size() > kPreviewLines) text += "\r\n…";
    text += "\r\n\r\nWysłać?";
    return Application->MessageBox(text, "Poczta", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Asked once per send, before a password would go to a server (not this
// machine) over a connection that is not encrypted.
bool TForm1::ConfirmLoginInClear(const std::string& server) {
    const std::string question = "Serwer " + server +
                                 " nie oferuje szyfrowania. Hasło zostanie wysłane otwartym tekstem. Kontynuować?";
    return Application->MessageBox(question, "Poczta", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// The subject, the body, the attachment and the list as they are now:
// editing them during the send changes the next send only. The attachment's
// fingerprint is read in slices, the window served between them.
TForm1::TMailingInput TForm1::TakeMessage() {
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
    const std::vector<std::string> fingerprintEntries =
        input.Table.Empty() ? input.Entries : TableFingerprintEntries(input.Table);
    try {
        input.Fingerprint = MessageFingerprint(input.Message.Subject, {input.Message.Body}, input.Message.Attachment,
                                               fingerprintEntries, [] { Application->ProcessMessages(); });
    } catch (const EStreamError& error) {
        throw Exception("Nie można odczytać załącznika " + input.Message.Attachment +
                        ": plik nie istnieje albo nie ma do niego dostępu. Wybierz załącznik jeszcze raz.\r\n\r\n"
                        "Szczegóły: " + error.Message());
    }
    return input;
}

TAccount TForm1::Account() const { return {SenderName, SenderAddress, AccountPassword, AccountUser, AccountServer}; }

// The usable entries; only those the earlier sends of the same message and
// list missed, when the user wants so. Entries whose message may have
// arrived are sent again only when the user says so in a question of its own.
std::vector<TRecipientEntry> TForm1::EntriesToSend(const TMailingInput& input,
                                                   const std::vector<TRecipientEntry>& usable) {
    const TSendJournal::THistory history = TSendJournal::History(HomeDirectory, input.Fingerprint);
    if (history.delivered.empty() && history.uncertain.empty()) return usable;
    std::vector<TRecipientEntry> missed, uncertain;
    for (const TRecipientEntry& entry : usable) {
        if (history.delivered.count(entry.Line)) continue;
        (history.uncertain.count(entry.Line) ? uncertain : missed).push_back(entry);
    }
    if (missed.empty() && uncertain.empty()) return usable;  // everyone got it: a new send of the same message
    if (!missed.empty()) {
        const std::string question = "Poprzednia wysyłka tej wiadomości nie dotarła do " + Count(missed.size()) +
                                     " odbiorców. Wysłać tylko do nich?";
        if (Application->MessageBox(question, "Poczta", MB_YESNO | MB_ICONQUESTION) != IDYES) return usable;
    }
    if (!uncertain.empty()) {
        const std::string question =
            "Do " + Count(uncertain.size()) +
            " odbiorców wiadomość mogła już dotrzeć: poprzednia wysyłka przekazała ją w całości, ale serwer nie "
            "potwierdził jej przyjęcia. Wysłać im ją ponownie (mogą dostać ją dwa razy)?";
        if (Application->MessageBox(question, "Poczta", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            missed.insert(missed.end(), uncertain.begin(), uncertain.end());
            std::sort(missed.begin(), missed.end(),
                      [](const TRecipientEntry& a, const TRecipientEntry& b) { return a.Line < b.Line; });
        }
    }
    return missed;
}

// The journal of a send that starts now, with the entries the check left
// out; a folder that cannot take it stops the send before the first
// connection, with the cause.
std::unique_ptr<TSendJournal> TForm1::OpenJournal(const std::string& fingerprint, const TRecipientCheck& check) {
    try {
        auto journal = std::make_unique<TSendJournal>(HomeDirectory, fingerprint);
        JournalPath = journal->Path();
        for (const TRecipientComplaint& complaint : check.Complaints)
            if (complaint.EntrySkipped)
                journal->Record(complaint.Line, complaint.Entry, TSendOutcome::Skipped, complaint.Reason);
        return journal;
    } catch (const ESendJournalError& error) {
        throw Exception(JournalFailureText(error));
    }
}

// The message of one recipient of a table: the fields filled from its row.
TOutgoingMessage TForm1::PersonalMessage(const TMailingInput& input, const TRecipientEntry& entry) {
    TOutgoingMessage message = input.Message;
    const TTableRow* row = input.Table.RowAtLine(entry.Line);
    if (!row) return message;
    message.Subject = FillSubject(input.Message.Subject, input.Table, *row);
    const std::vector<std::string> lines = FillBodyLines(BodyLines(input.Message.Body), input.Table, *row);
    message.Body.clear();
    for (size_t i = 0; i < lines.size(); ++i) message.Body += (i ? "\r\n" : "") + lines[i];
    return message;
}

// Runs the mailing with the send button as its stop button.
TMailingTally TForm1::RunMailing(const TMailingInput& input, const std::vector<TRecipientEntry>& entries,
                                 TMailSession& session, TSendJournal& journal) {
    const TOutgoingMessage& message = input.Message;
    TWindowProgress progress(Label14);
    TMailing mailing(session, progress, journal, SendSettings);
    if (!input.Table.Empty())
        mailing.MessageFor = [this, &input](const TRecipientEntry& entry) { return PersonalMessage(input, entry); };
    TMailingTally tally;
    {
        const TMailingMark mark(mailing_, mailing, SpeedButton3);
        tally = mailing.Run(message, entries);
    }
    SentCount = tally.Sent;
    return tally;
}

void TForm1::ShowOutcome(const TMailingTally& tally) {
    if (!tally.Failure.empty()) throw Exception(tally.Failure);
    if (tally.Sent == tally.Total) {
        Application->MessageBox("Poczta wysłana.", "Informacja", MB_OK);
        return;
    }
    const int notSent = tally.Total - tally.Sent - tally.Refused - tally.Uncertain;
    std::string text = std::string(tally.Stopped ? "Wysyłkę przerwano. " : "") + "Wiadomość dotarła do " +
                       IntToStr(tally.Sent) + " z " + IntToStr(tally.Total) + " odbiorców.\r\nOdrzucone adresy: " +
                       IntToStr(tally.Refused) + ", nie wysłano: " + IntToStr(notSent) + ".\r\n";
    if (tally.Uncertain > 0) {
        text += "Niepewne: " + IntToStr(tally.Uncertain) +
                " — wiadomość wysłano w całości, ale serwer nie potwierdził jej przyjęcia; mogła dotrzeć.\r\n";
    }
    for (size_t i = 0; i < tally.Missed.size() && i < kMissedNamed; ++i) {
        const TMissedEntry& missed = tally.Missed[i];
        text += "\r\n" + missed.Entry + " — " +
                (missed.Outcome == TSendOutcome::Uncertain ? "niepewne: " : "") + missed.Reason;
    }
    if (tally.Missed.size() > kMissedNamed)
        text += "\r\n… i " + Count(tally.Missed.size() - kMissedNamed) + " innych";
    text += "\r\n\r\nDziennik wysyłki: " + JournalPath;
    Application->MessageBox(text, "Poczta", MB_OK | MB_ICONWARNING);
}
