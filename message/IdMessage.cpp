/*
 * Turns the fields of a message into header lines and decides how its body must be declared.
 * BuildHeaderList is the centre: it recounts the parts, lets the part encoder prepare the message,
 * settles the charset, fills a new TIdHeaderList field by field and checks line lengths last. The
 * helpers above it clean copies of names and addresses, so the message keeps the caller's values.
 * Parts hold their MIME properties as lines of their own header lists, and the counts left by
 * RecountParts steer the layout checks and DeclaresPlainBody.
 */
#include "message/IdMessage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>

#include "message/IdAddressRule.h"
#include "message/IdEMailAddressHeader.h"
#include "message/IdGlobal.h"
#include "message/IdMessageCoder.h"
#include "message/IdMessageCoderMIME.h"
#include "message/IdUtf8.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

constexpr const char* MimeVersion = "1.0";
constexpr const char* MessageIdHeader = "Message-ID";
// The right side of a generated Message-ID when the sender gives no usable domain.
constexpr const char* FallbackIdDomain = "localhost";
constexpr const char* QuotedPrintable = "quoted-printable";
// --- Header values -------------------------------------------------------

// A copy of an address item whose display name holds no line break and is
// fit for charSet; its address is refused when it breaks the address rule.
void CopyForHeader(const TIdEMailAddressItem& source, TIdEMailAddressItem& copy, const std::string& charSet) {
    // Checked before anything is copied: the exception leaves through BuildHeaderList, so a
    // refused address yields no header at all.
    CheckAddressPath(source.Address());
    copy.SetAddress(source.Address());
    copy.SetName(TextForCharset(LineBreaksToBlanks(source.Name()), charSet));
}

void CopyForHeader(const TIdEMailAddressList& source, TIdEMailAddressList& copy, const std::string& charSet) {
    copy.Clear();
    for (int i = 0; i < source.Count(); ++i) CopyForHeader(*source.Items(i), *copy.Add(), charSet);
}

// The three values that one header build shares. The first two have no initial value, so
// ChooseDefaultCharset must fill the struct before an encoding helper reads it.
struct HeaderCharset {
    TTransfer transfer;
    char headerEncoding;
    std::string charSet;
};

std::string EncodeAddressItemForHeader(const TIdEMailAddressItem& item, const HeaderCharset& cs) {
    TIdEMailAddressItem copy;
    CopyForHeader(item, copy, cs.charSet);
    return EncodeAddressItem(copy, cs.headerEncoding, cs.transfer, cs.charSet);
}

std::string EncodeAddressListForHeader(const TIdEMailAddressList& list, const HeaderCharset& cs) {
    TIdEMailAddressList copy;
    CopyForHeader(list, copy, cs.charSet);
    return EncodeAddressList(copy, cs.headerEncoding, cs.transfer, cs.charSet);
}

std::string EncodeTextForHeader(const std::string& text, const HeaderCharset& cs) {
    // Line breaks are replaced before encoding; a CR or LF packed into an encoded word would come
    // back when the reader decodes it.
    return EncodeHeaderText(TextForCharset(LineBreaksToBlanks(text), cs.charSet), {}, cs.headerEncoding, cs.charSet,
                            cs.transfer);
}

// The Sender header names no charset: its name goes as it is.
std::string SenderText(const TIdEMailAddressItem& sender) {
    TIdEMailAddressItem copy;
    // With an empty charset TextForCharset returns the name unrepaired, so only the line breaks
    // change.
    CopyForHeader(sender, copy, {});
    return copy.Text();
}

// Refuses a header with a line that mail transport would not carry whole.
void CheckHeaderLineLengths(const TIdHeaderList& headers) {
    // Keeps the field name of the last line that was no continuation, so an overlong continuation
    // line is reported under the header it belongs to: for "Subject: a" followed by a huge line
    // starting with a blank, the error names "Subject".
    std::string name;
    for (int i = 0; i < headers.Count(); ++i) {
        const std::string line = headers.Get(i);
        if (line.empty() || (line[0] != ' ' && line[0] != '\t')) name = line.substr(0, line.find(':'));
        if (line.size() > kIdMaxLineLength) {
            throw EIdMessageException(Format("Header line longer than %zu octets: \"%s\"", kIdMaxLineLength,
                                             LineBreaksToBlanks(name.substr(0, 78)).c_str()));
        }
    }
}

// --- Message-ID ------------------------------------------------------------

// Letters of a dot-atom (and bytes of 128 or more, for a domain in UTF-8).
bool IsDotAtomCharacter(unsigned char c) {
    static const std::string others = "!#$%&'*+-/=?^_`{|}~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128 ||
           others.find(static_cast<char>(c)) != std::string::npos;
}

// Non-empty atoms joined by single dots: what may stand right of the "@" of
// a Message-ID without quoting.
bool IsDotAtom(const std::string& text) {
    // The empty test must come first, since front() and back() need a character. "mail.example"
    // passes; ".example", "example." and "a..b" fail here.
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string::npos) {
        return false;
    }
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '.' || IsDotAtomCharacter(static_cast<unsigned char>(c)); });
}

std::string DomainOf(const std::string& address) {
    // The last "@" counts, because a quoted local part may hold one too: "a@b"@example.com gives
    // example.com. Without an "@" the result is empty, which IsDotAtom turns down, so the
    // identifier gets the fallback domain.
    const size_t at = address.rfind('@');
    return at == std::string::npos ? std::string() : address.substr(at + 1);
}

// "<unique@domain>": the time in microseconds, the process, a count of the
// identifiers made in this process and 64 random bits make the left side
// unique; the sender's domain stands on the right.
std::string NewMessageId(const TIdEMailAddressItem& from) {
    static std::atomic<unsigned> made{0};
    static std::mutex randomLock;
    static std::mt19937_64 random{std::random_device{}()};
    uint64_t bits;
    {
        // The generator is shared by all threads and is not thread-safe, so each draw needs the
        // lock. The counter needs none, being atomic.
        const std::lock_guard<std::mutex> lock(randomLock);
        bits = random();
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string domain = DomainOf(from.Address());
    // Numbers are written in hexadecimal, the random one padded to 16 digits. A domain that is no
    // dot-atom, such as an address literal in square brackets, is replaced by the fallback, as it
    // would need other syntax here.
    return Format("<%llx.%x.%x.%016llx@%s>", static_cast<unsigned long long>(micros),
                  static_cast<unsigned>(getpid()), made++, static_cast<unsigned long long>(bits),
                  (IsDotAtom(domain) ? domain : std::string(FallbackIdDomain)).c_str());
}

// The charset a body with bytes of 128 or more is declared in.
std::string BodyCharset() {
    TTransfer transfer;
    char headerEncoding;
    std::string charSet;
    // Takes the defaults without raising OnInitializeISO, so the application's event changes the
    // charset of header words but not the one declared for the body. The other two results are
    // dropped.
    ChooseDefaultCharset(transfer, headerEncoding, charSet);
    return charSet;
}

}  // namespace

// --- Free functions --------------------------------------------------------

std::string LineBreaksToBlanks(const std::string& text) {
    std::string result = text;
    // CR and LF are replaced one by one, so the length stays the same: "a", CR, LF, "b" becomes
    // "a", two blanks, "b".
    std::replace(result.begin(), result.end(), '\r', ' ');
    std::replace(result.begin(), result.end(), '\n', ' ');
    return result;
}

bool HasEightBitBytes(const std::string& text) {
    // The cast matters where char is signed: byte 0xE9 would be negative there and never reach
    // 128.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

bool LooksLikeUuencodeStart(std::string_view line) {
    constexpr std::string_view begin = "begin";
    if (line.size() <= begin.size() || !SameText(line.substr(0, begin.size()), begin)) return false;
    // mode is the first position after "begin" that is no blank. If it equals 5, no blank follows
    // the word, as in "beginning"; npos means only blanks follow. For "begin 644 name" it is 6 and
    // the digit there gives true, while "begin the" gives false.
    const size_t mode = line.find_first_not_of(" \t", begin.size());
    return mode != begin.size() && mode != std::string_view::npos && line[mode] >= '0' && line[mode] <= '9';
}

bool BodyLineNeedsQuotedPrintable(std::string_view line) {
    // A line of exactly 76 bytes still goes out plain; 77 bytes need the encoding.
    if (line.size() > TIdMessage::LongestPlainBodyLine) return true;
    const bool unsafeByte = std::any_of(line.begin(), line.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 127 || (b < 32 && c != '\t' && c != '\r' && c != '\n');
    });
    if (unsafeByte) return true;
    for (const std::string_view boundary : {IdBoundaryMixed, IdBoundaryRelated, IdBoundaryAlternative}) {
        // The length test comes first because substr(2, ...) throws on a line shorter than two
        // bytes. Only the start of the line is compared, so anything may follow the boundary.
        if (line.size() >= 2 + boundary.size() && line.substr(0, 2) == "--" &&
            SameText(line.substr(2, boundary.size()), boundary)) {
            return true;
        }
    }
    return LooksLikeUuencodeStart(line);
}

std::string TextForCharset(std::string_view text, std::string_view charSet) {
    return SameText(charSet, "UTF-8") ? RepairedUtf8(text) : std::string(text);
}

// --- TIdMessagePart --------------------------------------------------------

TIdMessagePart::TIdMessagePart(TIdMessageParts*) : TCollectionItem(nullptr) {
    // The base received null instead of the given collection, so the collection is not handed an
    // object whose construction fails.
    throw EIdCanNotCreateMessagePart("TIdMessagePart can not be created.  Use descendant classes. ");
}

// The Descendant tag is a protected type: it selects this constructor over the public one that
// throws, and keeps it for derived classes.
TIdMessagePart::TIdMessagePart(TIdMessageParts* collection, Descendant)
    : TCollectionItem(collection),
      partHeaders_(std::make_unique<TIdHeaderList>()),
      extraHeaders_(std::make_unique<TIdHeaderList>()) {}

TIdMessagePart::~TIdMessagePart() = default;

// These accessors keep no copy. Each call reads or edits the line in partHeaders_, so a change
// made through PartHeaders() shows here at once.
std::string TIdMessagePart::ContentID() const { return partHeaders_->HeaderValue("Content-ID"); }
void TIdMessagePart::SetContentID(const std::string& value) { partHeaders_->SetHeader("Content-ID", value); }
std::string TIdMessagePart::ContentTransfer() const {
    return partHeaders_->HeaderValue("Content-Transfer-Encoding");
}
void TIdMessagePart::SetContentTransfer(const std::string& value) {
    partHeaders_->SetHeader("Content-Transfer-Encoding", value);
}
std::string TIdMessagePart::ContentType() const { return partHeaders_->HeaderValue("Content-Type"); }
void TIdMessagePart::SetContentType(const std::string& value) { partHeaders_->SetHeader("Content-Type", value); }

void TIdMessagePart::SetExtraHeaders(const TStrings& value) { extraHeaders_->Assign(value); }

// The unchecked cast relies on both constructors accepting only a TIdMessageParts as owner;
// putting a part into another kind of collection would break it.
TIdMessageParts* TIdMessagePart::Parts() const { return static_cast<TIdMessageParts*>(Collection()); }

void TIdMessagePart::AssignHeaders(const TIdMessagePart& source) {
    partHeaders_->Assign(*source.partHeaders_);
    extraHeaders_->Assign(*source.extraHeaders_);
}

// --- TIdAttachment ---------------------------------------------------------

TIdAttachment::TIdAttachment(TIdMessageParts* collection, const std::string& fileName)
    : TIdMessagePart(collection, Descendant{}),
      contentFilePath_(fileName),
      attachmentName_(ExtractFileName(fileName)) {}

TIdAttachment::~TIdAttachment() {
    // Destroying the part is what deletes the file, so ClearContent and ClearMessage do it too.
    // Encode the attachment before clearing the message.
    if (deleteContentFile_) DeleteFile(contentFilePath_);
}

std::string TIdAttachment::Disposition() const { return PartHeaders().HeaderValue("Content-Disposition"); }
void TIdAttachment::SetDisposition(const std::string& value) {
    PartHeaders().SetHeader("Content-Disposition", value);
}

void TIdAttachment::EncodeAttachment(TStream& destination) {
    // The part must still be in its collection: Parts() is null once it has left, and the encoder
    // is reached through it.
    const std::unique_ptr<TIdMessageEncoder> encoder = Parts()->PartEncoderInfo()->NewEncoder();
    encoder->SetFilename(attachmentName_);
    encoder->EncodePartFromFile(contentFilePath_, destination);
}

int64_t TIdAttachment::EncodedSize() {
    const std::unique_ptr<TIdMessageEncoder> encoder = Parts()->PartEncoderInfo()->NewEncoder();
    // Must set up the encoder just as EncodeAttachment does; a difference here could make the
    // announced size disagree with the bytes written.
    encoder->SetFilename(attachmentName_);
    return encoder->EncodedSizeOfFile(contentFilePath_);
}

void TIdAttachment::Assign(const TPersistent& source) {
    if (const auto* attachment = dynamic_cast<const TIdAttachment*>(&source)) {
        AssignHeaders(*attachment);
        // The content path and the delete flag are not copied: the target keeps its own file, and
        // two parts do not come to delete the same one through Assign.
        attachmentName_ = attachment->attachmentName_;
        return;
    }
    TIdMessagePart::Assign(source);
}

// --- TIdText ---------------------------------------------------------------

TIdText::TIdText(TIdMessageParts* collection, const TStrings* body)
    : TIdMessagePart(collection, Descendant{}) {
    if (body) textLines_.Assign(*body);
}

void TIdText::Assign(const TPersistent& source) {
    if (const auto* text = dynamic_cast<const TIdText*>(&source)) {
        AssignHeaders(*text);
        textLines_.Assign(text->textLines_);
        return;
    }
    TIdMessagePart::Assign(source);
}

// --- TIdMessageParts -------------------------------------------------------

TIdMessageParts::TIdMessageParts(TIdMessage* message) : message_(message) { SetAttachmentEncoding("MIME"); }

TIdMessagePart* TIdMessageParts::Items(int index) const {
    return dynamic_cast<TIdMessagePart*>(TCollection::Items(index));
}

void TIdMessageParts::SetAttachmentEncoding(const std::string& value) {
    partEncoderInfo_ = TIdMessageEncoderList::FindEncoder(value);
    attachmentEncoding_ = value;
}

void TIdMessageParts::RecountParts() {
    // Nothing updates the counts when parts are added or removed, so they start again from zero
    // here. An attachment with a Content-ID counts twice: one text part and two attachments, one
    // of them with a Content-ID, give 1 text, 2 attachments and 1 related. A Content-ID on a text
    // part is not counted.
    numAttachments_ = numTextParts_ = numRelatedParts_ = 0;
    for (int i = 0; i < Count(); ++i) {
        TIdMessagePart* part = Items(i);
        if (dynamic_cast<TIdText*>(part)) {
            ++numTextParts_;
        } else if (dynamic_cast<TIdAttachment*>(part)) {
            ++numAttachments_;
            if (!part->ContentID().empty()) ++numRelatedParts_;
        }
    }
}

// --- TIdMIMEBoundary -------------------------------------------------------

void TIdMIMEBoundary::PushBoundary(const std::string& boundary) {
    // Only the top is compared, so a boundary further down may be pushed again. A push ignored
    // here adds no entry; a pop meant to match it would remove the enclosing boundary.
    if (stack_.Count() > 0 && SameText(stack_.Get(0), boundary)) return;
    if (!boundary.empty()) stack_.Insert(0, boundary);
}

void TIdMIMEBoundary::PopBoundary() {
    if (stack_.Count() > 0) stack_.Delete(0);
}

std::string TIdMIMEBoundary::TopBoundary() const { return stack_.Count() > 0 ? stack_.Get(0) : std::string(); }

std::string TIdMIMEBoundary::BoundaryOfContentType(const std::string& contentType) {
    return UpperCase(HeaderParameterValue(contentType, "boundary"));
}

// --- TIdMessage ------------------------------------------------------------

TIdMessage::TIdMessage(TComponent* owner)
    : TIdBaseComponent(owner),
      body_(std::make_unique<TStringList>()),
      recipients_(std::make_unique<TIdEMailAddressList>()),
      bccList_(std::make_unique<TIdEMailAddressList>()),
      ccList_(std::make_unique<TIdEMailAddressList>()),
      parts_(std::make_unique<TIdMessageParts>(this)),
      newsGroups_(std::make_unique<TStringList>()),
      headerLines_(std::make_unique<TIdHeaderList>()),
      from_(std::make_unique<TIdEMailAddressItem>()),
      replyTo_(std::make_unique<TIdEMailAddressList>()),
      sender_(std::make_unique<TIdEMailAddressItem>()),
      extraHeaders_(std::make_unique<TIdHeaderList>()),
      receiptRecipient_(std::make_unique<TIdEMailAddressItem>()),
      boundaryStack_(std::make_unique<TIdMIMEBoundary>()) {
    // Needs all the objects made in the initializer list. Although ClearMessage is virtual, a call
    // from the constructor runs this class's version, not an override.
    ClearMessage();
    encoding_ = meMIME;
}

TIdMessage::~TIdMessage() = default;

std::string TIdMessage::AttachmentEncoding() const { return parts_->AttachmentEncoding(); }
void TIdMessage::SetAttachmentEncoding(const std::string& value) { parts_->SetAttachmentEncoding(value); }

void TIdMessage::SetEncoding(TIdMessageEncoding value) {
    encoding_ = value;
    // Keeps the part encoder in step with the layout. It does not work the other way:
    // SetAttachmentEncoding leaves encoding_ alone, and BuildHeaderList branches on encoding_.
    SetAttachmentEncoding(value == meUU ? "UUE" : "MIME");
}

void TIdMessage::SetUseNowForDate(bool value) {
    // Without this test, setting false again would overwrite a date the caller has stored with the
    // current time.
    if (value == UseNowForDate()) return;
    date_ = value ? 0 : LocalNow();
}

void TIdMessage::NotifyInitializeIso(TTransfer& transfer, char& headerEncoding, std::string& charSet) {
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    if (OnInitializeISO) OnInitializeISO(transfer, headerEncoding, charSet);
}

void TIdMessage::ClearMessage() {
    ClearHeaderFields();
    ClearContent();
}

void TIdMessage::ClearHeaderFields() {
    // Settings survive: the encoding, the part encoder, the temp-file, NoEncode and NoDecode flags
    // and the OnInitializeISO handler. A message reused for the next recipient must have its extra
    // headers and charset set again.
    ccList_->Clear();
    bccList_->Clear();
    newsGroups_->Clear();
    replyTo_->Clear();
    recipients_->Clear();
    headerLines_->Clear();
    extraHeaders_->Clear();
    boundaryStack_->Clear();
    date_ = 0;
    from_->SetText("");
    receiptRecipient_->SetText("");
    sender_->SetText("");
    organization_.clear();
    references_.clear();
    subject_.clear();
    contentType_.clear();
    charSet_.clear();
    contentTransferEncoding_.clear();
    contentDisposition_.clear();
    messageIdText_.clear();
    priority_ = mpNormal;
}

void TIdMessage::ClearContent() {
    // The part counts keep their old values until the next RecountParts, so DeclaresPlainBody must
    // not be asked in between.
    parts_->Clear();
    body_->Clear();
}

bool TIdMessage::DeclaresPlainBody() const {
    // Text parts alone make the layout when there are two or more, or one with an empty Body. One
    // text part beside a filled Body does not count as such. The scan of the Body stands last in
    // the condition below, as it may read every line.
    const bool textPartsOnly =
        parts_->NumTextParts() > 1 || (parts_->NumTextParts() == 1 && body_->Count() == 0);
    return encoding_ == meMIME && parts_->NumAttachments() == 0 && !textPartsOnly && contentType_.empty() &&
           contentTransferEncoding_.empty() && BodyNeedsQuotedPrintable();
}

bool TIdMessage::HasEightBitBody() const {
    for (int i = 0; i < body_->Count(); ++i) {
        if (HasEightBitBytes(body_->Get(i))) return true;
    }
    return false;
}

bool TIdMessage::BodyNeedsQuotedPrintable() const {
    for (int i = 0; i < body_->Count(); ++i) {
        if (BodyLineNeedsQuotedPrintable(body_->Get(i))) return true;
    }
    return false;
}

std::unique_ptr<TIdHeaderList> TIdMessage::BuildHeaderList() {
    // Comes first because the UU check and DeclaresPlainBody below read the counts.
    parts_->RecountParts();
    if (encoding_ == meUU) {
        if (parts_->NumRelatedParts() > 0 || parts_->NumTextParts() > 0) {
            throw EIdMessageException("Invalid Encoding. UU only allows Body and Attachments");
        }
    } else {
        // Must run before contentType_ is copied below, since it may rewrite it.
        parts_->PartEncoderInfo()->PrepareMessageHeaders(*this);
    }

    HeaderCharset cs;
    // Defaults first, then the event, so the application can override them before any header word
    // is encoded.
    ChooseDefaultCharset(cs.transfer, cs.headerEncoding, cs.charSet);
    NotifyInitializeIso(cs.transfer, cs.headerEncoding, cs.charSet);

    // Undeclared 8-bit text would reach readers garbled, and long lines would
    // be cut on the way: the plain body layout declares its charset and goes
    // out as quoted-printable.
    // The charset goes into the header only: built again, the message must
    // not gain a second one.
    std::string contentType = contentType_;
    if (encoding_ != meUU && !charSet_.empty()) {
        const std::string parameter = "charset=" + QuotedString(charSet_);
        // FoldHeaderLine later splits the value at this CR LF, so the charset parameter becomes a
        // continuation line starting with a tab.
        contentType = contentType.empty() ? parameter : contentType + ";\r\n\t" + parameter;
    }
    std::string contentTransferEncoding = contentTransferEncoding_;
    bool mimeVersion = parts_->Count() > 0;
    if (DeclaresPlainBody()) {
        // Replaces whatever was put together above, including a charset parameter taken from
        // charSet_: the label has to match the charset the body is declared in.
        contentType = "text/plain; charset=" + QuotedString(BodyCharset());
        contentTransferEncoding = QuotedPrintable;
        mimeVersion = true;
    }

    auto headers = std::make_unique<TIdHeaderList>();
    // The caller's lines go in first, so that each SetHeader below replaces the first line of its
    // name in place. An empty value removes that line: a "References" line given here is lost
    // while references_ is empty.
    if (headerLines_->Count() > 0) headers->AddStrings(*headerLines_);
    headers->SetHeader("From", EncodeAddressItemForHeader(*from_, cs));
    headers->SetHeader("Subject", EncodeTextForHeader(subject_, cs));
    headers->SetHeader("To", EncodeAddressListForHeader(*recipients_, cs));
    // No header is made from bccList_ here; it would show the blind recipients to every reader.
    headers->SetHeader("Cc", EncodeAddressListForHeader(*ccList_, cs));
    headers->SetHeader("Newsgroups", newsGroups_->CommaText());
    if (encoding_ == meMIME) {
        headers->SetHeader("Content-Type", contentType);
        // The condition is needed because SetHeader with an empty value would delete a
        // MIME-Version line that came from HeaderLines.
        if (mimeVersion) headers->SetHeader("MIME-Version", MimeVersion);
        headers->SetHeader("Content-Transfer-Encoding", contentTransferEncoding);
    }
    headers->SetHeader("Sender", SenderText(*sender_));
    headers->SetHeader("Reply-To", EncodeAddressListForHeader(*replyTo_, cs));
    headers->SetHeader("Organization", EncodeTextForHeader(organization_, cs));
    headers->SetHeader("Disposition-Notification-To", EncodeAddressItemForHeader(*receiptRecipient_, cs));
    headers->SetHeader("References", references_);
    headers->SetHeader("Date", InternetDateText(UseNowForDate() ? LocalNow() : date_));
    // The caller's identifier when it set one (here, in HeaderLines or among
    // the extra headers); a new one otherwise.
    if (!messageIdText_.empty()) {
        headers->SetHeader(MessageIdHeader, LineBreaksToBlanks(messageIdText_));
    } else if (headers->FindHeader(MessageIdHeader) < 0 && extraHeaders_->FindHeader(MessageIdHeader) < 0) {
        // The extra headers are searched separately because they join the list only below; without
        // that test the message could carry two identifiers.
        headers->SetHeader(MessageIdHeader, NewMessageId(*from_));
    }
    // The enumeration starts at 0 and the header at 1: mpHighest gives 1 and mpLowest 5. Normal
    // priority writes nothing.
    if (priority_ != mpNormal) headers->SetHeader("X-Priority", IntToStr(static_cast<int>(priority_) + 1));
    // Appended after the last SetHeader, so these lines are neither folded nor merged: one that
    // repeats a name above stands beside that header instead of replacing it.
    headers->AddStrings(*extraHeaders_);
    // Runs last so that it also covers the lines taken unchanged from HeaderLines and the extra
    // headers. If it throws, the list is freed and the caller gets none.
    CheckHeaderLineLengths(*headers);
    return headers;
}
