#include "app/Unit1.h"

#include "app/MessageFingerprint.h"
#include "app/ResourcePath.h"
#include "app/SendErrorText.h"
#include "app/SendFailure.h"
#include "app/TextFileDecoder.h"
#include "platform/CurrentDir.h"
#include "platform/Halt.h"
#include "platform/LongTime.h"
#include "platform/MediaTypes.h"
#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "platform/TextEditor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

// The button pictures, 16 x 16 pixels in at most 16 colours.
#include "app/res/account.xpm"
#include "app/res/editlist.xpm"
#include "app/res/exit.xpm"
#include "app/res/findattach.xpm"
#include "app/res/info.xpm"
#include "app/res/loadbody.xpm"
#include "app/res/loadlist.xpm"
#include "app/res/removeattach.xpm"
#include "app/res/savebody.xpm"
#include "app/res/send.xpm"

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

std::string HelpText() {
    std::string text;
    for (const char* line : kHelpText) {
        if (!text.empty() || line != kHelpText[0]) text += "\r\n";
        text += line;
    }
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
}

void TForm1::Timer1Timer(TComponent*) {
    Label2->SetCaption(LongTimeNow());
    const bool hasRecipients = odbiorcy->Items()->Count() > 0;
    const bool hasBody = !tresc->DisplayedLine(0).empty();
    const bool hasSubject = !temat->Text().empty();
    // While a send runs the button stops it.
    SpeedButton3->SetEnabled(sending_ || (hasRecipients && hasBody && hasSubject));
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

void TForm1::SpeedButton4Click(TComponent*) {
    LoadedCount = 0;
    ReturnHome();
    if (!OpenDialog2->Execute()) return;
    for (const std::string& line : TextFileLines(ReadTextFile(OpenDialog2->FileName()))) {
        odbiorcy->Items()->Add(line);
        ++LoadedCount;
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

// What the send button says while no send runs and while one runs.
constexpr const char* kSendCaption = "Wyślij";
constexpr const char* kStopCaption = "Przerwij";
// At most this many missed entries are named in the box at the end.
constexpr size_t kMissedNamed = 10;

// Marks a send command as running for its lifetime: the send button becomes
// the stop button at once, and everything goes back on every way out.
class TSendingMark {
public:
    TSendingMark(bool& sending, bool& stopRequested, TSpeedButton* button)
        : sending_(sending), stopRequested_(stopRequested), button_(button) {
        sending_ = true;
        stopRequested_ = false;
        button_->SetCaption(kStopCaption);
        button_->SetEnabled(true);
    }
    ~TSendingMark() {
        sending_ = false;
        stopRequested_ = false;
        button_->SetCaption(kSendCaption);
    }
    TSendingMark(const TSendingMark&) = delete;
    TSendingMark& operator=(const TSendingMark&) = delete;

private:
    bool& sending_;
    bool& stopRequested_;
    TSpeedButton* button_;
};

// The server's answer as the journal keeps it: "250 OK queued as 12345".
std::string ReplyLine(const TIdRFCReply& reply) {
    std::string line = reply.TextCode();
    for (int i = 0; i < reply.Text().Count(); ++i) line += " " + reply.Text()[i];
    return line;
}

}  // namespace

// The bulk send: the message is taken as it stands at the click; then one
// message and one connection per recipient entry, first to last, each
// outcome journaled at once. A click during the send stops it.
void TForm1::SpeedButton3Click(TComponent*) {
    if (sending_) {
        RequestStop();
        return;
    }
    TSendingMark mark(sending_, stopRequested_, SpeedButton3);
    const TOutgoingMessage message = TakeMessage();
    ParseServerLine(AccountServer);  // a server line that cannot be used stops the send before it starts
    const TRecipientCheck check = CheckRecipients(message.Entries);
    if (!ConfirmRecipientCheck(check)) return;
    const std::vector<TRecipientEntry> entries = EntriesToSend(message, check.Usable);
    if (entries.empty()) return;

    TSendJournal journal(HomeDirectory, message.Fingerprint);
    JournalPath = journal.Path();
    for (const TRecipientComplaint& complaint : check.Complaints)
        if (complaint.EntrySkipped) journal.Record(complaint.Line, complaint.Entry, TSendOutcome::Skipped, complaint.Reason);
    ShowOutcome(SendToEntries(message, entries, journal));
}

// The subject, the body, the attachment and the list as they are now:
// editing them during the send changes the next send only.
TForm1::TOutgoingMessage TForm1::TakeMessage() {
    TOutgoingMessage message;
    message.Subject = temat->Text();
    message.Body = tresc->Text();
    message.Attachment = AttachmentPath;
    for (int i = 0; i < odbiorcy->Items()->Count(); ++i) message.Entries.push_back(odbiorcy->Items()->Get(i));
    try {
        message.Fingerprint =
            MessageFingerprint(message.Subject, {message.Body}, message.Attachment, message.Entries);
    } catch (const EStreamError& error) {
        throw Exception("Nie można odczytać załącznika: " + error.Message());
    }
    return message;
}

// The usable entries; only those the earlier sends of the same message and
// list missed, when the user wants so.
std::vector<TRecipientEntry> TForm1::EntriesToSend(const TOutgoingMessage& message,
                                                   const std::vector<TRecipientEntry>& usable) {
    const TSendJournal::THistory history = TSendJournal::History(HomeDirectory, message.Fingerprint);
    if (!history.found || history.delivered.empty()) return usable;
    std::vector<TRecipientEntry> missed;
    for (const TRecipientEntry& entry : usable)
        if (!history.delivered.count(entry.Line)) missed.push_back(entry);
    if (missed.empty()) return usable;  // everyone got it: a new send of the same message
    const std::string question = "Poprzednia wysyłka tej wiadomości nie dotarła do " +
                                 IntToStr(static_cast<int>(missed.size())) + " odbiorców. Wysłać tylko do nich?";
    if (Application->MessageBox(question, "Poczta", MB_YESNO | MB_ICONQUESTION) == IDYES) return missed;
    return usable;
}

TForm1::TSendTally TForm1::SendToEntries(const TOutgoingMessage& message, const std::vector<TRecipientEntry>& entries,
                                         TSendJournal& journal) {
    TSendTally tally;
    tally.Total = static_cast<int>(entries.size());
    SentCount = 0;
    try {
        for (size_t n = 0; n < entries.size(); ++n) {
            const TRecipientEntry& entry = entries[n];
            if (stopRequested_) {
                tally.Missed.emplace_back(entry.Text, "wysyłkę przerwano");
                continue;
            }
            Label14->SetCaption("Wysyłanie " + IntToStr(static_cast<int>(n + 1)) + " z " + IntToStr(tally.Total));
            const TEntryResult result = SendEntry(message, entry, journal);
            if (result.Outcome == TSendOutcome::Sent) {
                ++SentCount;
            } else {
                if (result.Outcome == TSendOutcome::Refused) ++tally.Refused;
                tally.Missed.emplace_back(entry.Text, result.Reason);
            }
        }
    } catch (...) {
        Label14->SetCaption("Wysłano do " + IntToStr(SentCount));
        throw;
    }
    tally.Sent = SentCount;
    tally.Stopped = stopRequested_;
    return tally;
}

// One entry, tried again after a wait as long as the server asks to try
// later, at most MaxTries times. A failure that concerns every entry is
// journaled and stops the send, shown with what was being done.
TForm1::TEntryResult TForm1::SendEntry(const TOutgoingMessage& message, const TRecipientEntry& entry,
                                       TSendJournal& journal) {
    auto finish = [&](TSendOutcome outcome, const std::string& reason) {
        journal.Record(entry.Line, entry.Text, outcome, reason);
        return TEntryResult{outcome, reason};
    };
    for (int attempt = 1;; ++attempt) {
        PrepareMessage(message, entry);
        PrepareConnection();
        try {
            DeliverOneMessage();
            // Journaled before the close: the server has accepted the message.
            const TEntryResult sent = finish(TSendOutcome::Sent, ReplyLine(IdSMTP1->LastReply()));
            CloseQuietly();
            return sent;
        } catch (const Exception& error) {
            if (stopRequested_) return finish(TSendOutcome::NotSent, "wysyłkę przerwano");
            switch (ClassifySendFailure(error, IdSMTP1->Step())) {
                case TSendFailure::RefusedEntry: return finish(TSendOutcome::Refused, FailureText(error));
                case TSendFailure::TryLater:
                    if (attempt == MaxTries || !WaitBeforeRetry(RetryWaits[static_cast<size_t>(attempt - 1)]))
                        return finish(TSendOutcome::NotSent, FailureText(error));
                    break;
                case TSendFailure::StopsTheSend: {
                    journal.Record(entry.Line, entry.Text, TSendOutcome::NotSent, FailureText(error));
                    const TSendErrorContext context{IdSMTP1->Host(), IdSMTP1->Port(), IdSMTP1->Username(),
                                                    entry.AddressesText()};
                    throw Exception(DescribeSendError(IdSMTP1->Step(), context, error));
                }
            }
        }
    }
}

// Waits before the next try, the window served meanwhile and the label
// counting down; false when the send was stopped during the wait.
bool TForm1::WaitBeforeRetry(int ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (!stopRequested_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return true;
        const int seconds = static_cast<int>((left + 999) / 1000);
        Label14->SetCaption("Serwer ogranicza wysyłkę: ponowna próba za " + IntToStr(seconds) + " s");
        Application->WaitForMessages(static_cast<int>(std::min<decltype(left)>(left, 200)));
    }
    return false;
}

void TForm1::ShowOutcome(const TSendTally& tally) {
    Label14->SetCaption("Wysłano do " + IntToStr(tally.Sent));
    if (tally.Sent == tally.Total) {
        Application->MessageBox("Poczta wysłana.", "Informacja", MB_OK);
        return;
    }
    const int notSent = tally.Total - tally.Sent - tally.Refused;
    std::string text = std::string(tally.Stopped ? "Wysyłkę przerwano. " : "") + "Wiadomość dotarła do " +
                       IntToStr(tally.Sent) + " z " + IntToStr(tally.Total) + " odbiorców.\r\nOdrzucone adresy: " +
                       IntToStr(tally.Refused) + ", nie wysłano: " + IntToStr(notSent) + ".\r\n";
    for (size_t i = 0; i < tally.Missed.size() && i < kMissedNamed; ++i)
        text += "\r\n" + tally.Missed[i].first + " — " + tally.Missed[i].second;
    if (tally.Missed.size() > kMissedNamed)
        text += "\r\n… i " + IntToStr(static_cast<int>(tally.Missed.size() - kMissedNamed)) + " innych";
    text += "\r\n\r\nDziennik wysyłki: " + JournalPath;
    Application->MessageBox(text, "Poczta", MB_OK | MB_ICONWARNING);
}

// Stops the send at once: a wait on the server ends as its socket closes;
// a message the server has not accepted yet is not delivered.
void TForm1::RequestStop() {
    stopRequested_ = true;
    IdSMTP1->DropSocket();
}

// Fills the message for one entry. Whatever an earlier message left in it is
// replaced: the body, the recipients, and every attachment (removing one never
// deletes its file).
void TForm1::PrepareMessage(const TOutgoingMessage& message, const TRecipientEntry& entry) {
    // The body as typed: a paragraph is one line of the message, however the
    // editor wraps it; a line break at the very end starts no empty line.
    IdMessage1->Body().SetText(message.Body);
    entry.AssignTo(IdMessage1->Recipients());
    IdMessage1->SetSubject(message.Subject);
    IdMessage1->From().SetName(SenderName);
    IdMessage1->From().SetAddress(SenderAddress);

    TIdMessageParts& parts = IdMessage1->Parts();
    for (int i = parts.Count() - 1; i >= 0; --i)
        if (dynamic_cast<TIdAttachment*>(parts.Items(i))) parts.Delete(i);
    if (!message.Attachment.empty()) {
        auto* attachment = new TIdAttachment(&parts, message.Attachment);
        attachment->SetContentType(MediaTypeOfFileName(message.Attachment));
    }
}

void TForm1::PrepareConnection() {
    const TServerAddress server = ParseServerLine(AccountServer);
    IdSMTP1->SetPort(server.Port);
    IdSMTP1->SetImplicitTLS(server.ImplicitTLS);
    IdSMTP1->SetPassword(AccountPassword);
    IdSMTP1->SetUsername(AccountUser);
    IdSMTP1->SetHost(server.Host);
    IdSMTP1->SetAuthenticationType(atLogin);
    IdSMTP1->SetTimeouts(SmtpTimeouts);
}

// Connects, greets and delivers the message; the connection stays open for
// the caller to close. A failed delivery closes it before the error leaves.
void TForm1::DeliverOneMessage() {
    IdSMTP1->OpenConnection(IdTimeoutDefault);
    try {
        IdSMTP1->DeliverMessage(*IdMessage1);
    } catch (const std::exception& error) {
        // The delivery's error is the one to show; a failure of the QUIT
        // that follows it would only hide it.
        CloseQuietly();
        throw;
    }
}

// Closes the connection; a failure of the closing QUIT (a server that reset
// the connection after it accepted the message) is no failure of the message.
void TForm1::CloseQuietly() {
    try {
        IdSMTP1->CloseConnection();
    } catch (const Exception&) {
        // The connection is dropped either way; nothing is left to do with it.
    }
}
