// The in-memory e-mail message: header fields, body lines and parts (text
// parts and file attachments), and the generation of its header block.
//
// The bulk send fills one TIdMessage per recipient (Subject, Body, From,
// Recipients and at most one TIdAttachment) and hands it to the SMTP client,
// whose writer builds the header with BuildHeaderList and puts the message on
// the wire. Parts are created with the message's Parts() as their collection
// and are owned by it.
//
// Header generation changes the message: it recounts the parts and, in the
// MIME layout, rewrites ContentType. The writer leaves the parts as they
// are: the defaults it writes for a part that gives none (types, transfer
// encodings, disposition) are its own.
//
// Safety: line breaks never reach the header from the message's fields. CR
// and LF inside the subject, the organization and display names are written
// as blanks, and an address that breaks the address rule (IdAddressRule.h:
// a line break, a control character, too long, ...) is refused with
// EIdMessageException before anything is built. A body holding bytes of 128
// or more or control characters is declared (charset, quoted-printable)
// instead of going out as undeclared 7-bit text; so is a body with a line
// longer than LongestPlainBodyLine, whose long lines then travel in pieces
// joined by soft line breaks and reach the reader whole, and a body with a
// line that a reader would take for structure (a separator of the MIME
// boundaries, the start of a uuencoded file). Text labelled UTF-8 (the
// body, header words) is UTF-8: broken sequences go out as U+FFFD. No header line is longer
// than 998 octets: a word too long for one is written as encoded words, and
// what cannot be made to fit (an address, a line the caller gave) is
// refused with EIdMessageException.
//
// Every generated header carries a Message-ID: the caller's, or a new
// unique "<...@sender's domain>" for each generation.
//
// Known limits: Date is a local date and time without a zone (IdDateTime); the
// UTC offset written with it is the system's offset at the moment of
// generation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "coders/IdCoderHeader.h"
#include "message/IdDateTime.h"
#include "message/IdEMailAddress.h"
#include "message/IdHeaderList.h"
#include "platform/TCollection.h"
#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "transport/IdBaseComponent.h"
#include "transport/IdException.h"

class TIdMessage;
class TIdMessageParts;
class TIdMessageEncoderInfo;

class EIdMessageException : public EIdException {
public:
    using EIdException::EIdException;
};

// An address that breaks the address rule (IdAddressRule.h): no command or
// header may carry it.
class EIdAddressRefused : public EIdMessageException {
public:
    using EIdMessageException::EIdMessageException;
};

class EIdCanNotCreateMessagePart : public EIdMessageException {
public:
    using EIdMessageException::EIdMessageException;
};

enum TIdMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum TIdMessageEncoding { meMIME, meUU };

// The text with every CR and LF replaced by a blank.
std::string LineBreaksToBlanks(const std::string& text);
// True when the text holds a byte of 128 or more.
bool HasEightBitBytes(const std::string& text);
// True when a body line cannot go out as 7-bit text as it is: it holds a
// byte of 128 or more or a control character other than TAB (a NUL, an
// escape, DEL), it is longer than TIdMessage::LongestPlainBodyLine, or a
// reader would take it for structure: a MIME separator of the writer's
// boundaries ("--" and a boundary, with or without the closing "--"), or
// the start of a uuencoded file (LooksLikeUuencodeStart).
bool BodyLineNeedsQuotedPrintable(std::string_view line);
// "begin", blanks and a digit, in any letter case: what a reader may take
// for the first line of a uuencoded file ("begin 644 name").
bool LooksLikeUuencodeStart(std::string_view line);
// The text as it may be labelled with charSet: broken UTF-8 becomes U+FFFD
// when charSet is UTF-8; any other charset leaves the text as it is.
std::string TextForCharset(std::string_view text, std::string_view charSet);

// The abstract base of every part. Creating a bare TIdMessagePart raises
// EIdCanNotCreateMessagePart; parts are TIdAttachment or TIdText.
class TIdMessagePart : public platform::TCollectionItem {
public:
    // Always raises EIdCanNotCreateMessagePart.
    explicit TIdMessagePart(TIdMessageParts* collection);
    ~TIdMessagePart() override;

    // The values of "Content-ID", "Content-Transfer-Encoding" and
    // "Content-Type" in PartHeaders; setting "" removes the header.
    std::string ContentID() const;
    void SetContentID(const std::string& value);
    std::string ContentTransfer() const;
    void SetContentTransfer(const std::string& value);
    std::string ContentType() const;
    void SetContentType(const std::string& value);

    TIdHeaderList& ExtraHeaders() { return *extraHeaders_; }
    const TIdHeaderList& ExtraHeaders() const { return *extraHeaders_; }
    void SetExtraHeaders(const platform::TStrings& value);
    TIdHeaderList& PartHeaders() { return *partHeaders_; }
    const TIdHeaderList& PartHeaders() const { return *partHeaders_; }

    // The collection the part belongs to, or null once it has left it.
    TIdMessageParts* Parts() const;

    std::string ClassName() const override { return "TIdMessagePart"; }

protected:
    struct Descendant {};
    TIdMessagePart(TIdMessageParts* collection, Descendant);
    // Copies the two header lists of another part.
    void AssignHeaders(const TIdMessagePart& source);

private:
    std::unique_ptr<TIdHeaderList> partHeaders_;
    std::unique_ptr<TIdHeaderList> extraHeaders_;
};

// A part that carries the content of a file.
class TIdAttachment : public TIdMessagePart {
public:
    // AttachmentName becomes the file-name part of the path.
    explicit TIdAttachment(TIdMessageParts* collection, const std::string& fileName = "");
    // Deletes the content file when DeleteContentFile is set (a failure to
    // delete is ignored).
    ~TIdAttachment() override;

    const std::string& ContentFilePath() const { return contentFilePath_; }
    void SetContentFilePath(const std::string& value) { contentFilePath_ = value; }
    const std::string& AttachmentName() const { return attachmentName_; }
    void SetAttachmentName(const std::string& value) { attachmentName_ = value; }
    bool DeleteContentFile() const { return deleteContentFile_; }
    void SetDeleteContentFile(bool value) { deleteContentFile_ = value; }
    // The value of "Content-Disposition" in PartHeaders.
    std::string Disposition() const;
    void SetDisposition(const std::string& value);

    // Encodes the content file into the destination with a new encoder of
    // the message's AttachmentEncoding.
    void EncodeAttachment(platform::TStream& destination);
    // The bytes EncodeAttachment would write now, taken from the content
    // file's size where the encoder can tell (TIdMessageEncoder::EncodedSizeOfFile).
    int64_t EncodedSize();

    void Assign(const platform::TPersistent& source) override;
    std::string ClassName() const override { return "TIdAttachment"; }

private:
    std::string contentFilePath_;
    std::string attachmentName_;
    bool deleteContentFile_ = false;
};

// A part that carries text lines.
class TIdText : public TIdMessagePart {
public:
    explicit TIdText(TIdMessageParts* collection, const platform::TStrings* body = nullptr);

    platform::TStringList& TextLines() { return textLines_; }
    const platform::TStringList& TextLines() const { return textLines_; }
    void SetTextLines(const platform::TStrings& value) { textLines_.Assign(value); }

    void Assign(const platform::TPersistent& source) override;
    std::string ClassName() const override { return "TIdText"; }

private:
    platform::TStringList textLines_;
};

// The ordered parts of a message, with the encoder its attachments use and
// the counts that RecountParts leaves for header generation and the writer.
class TIdMessageParts : public platform::TCollection {
public:
    // Selects the "MIME" encoder.
    explicit TIdMessageParts(TIdMessage* message);

    // The part at index; null for an item that is no message part.
    TIdMessagePart* Items(int index) const;
    TIdMessage* Message() const { return message_; }

    const std::string& AttachmentEncoding() const { return attachmentEncoding_; }
    // Looks the name up in the encoder registry first; an unknown name raises
    // there and changes nothing.
    void SetAttachmentEncoding(const std::string& value);
    TIdMessageEncoderInfo* PartEncoderInfo() const { return partEncoderInfo_; }

    // Valid after RecountParts.
    int NumAttachments() const { return numAttachments_; }
    int NumTextParts() const { return numTextParts_; }
    int NumRelatedParts() const { return numRelatedParts_; }
    void RecountParts();

    std::string ClassName() const override { return "TIdMessageParts"; }

private:
    TIdMessage* message_;
    std::string attachmentEncoding_;
    TIdMessageEncoderInfo* partEncoderInfo_ = nullptr;
    int numAttachments_ = 0;
    int numTextParts_ = 0;
    int numRelatedParts_ = 0;
};

// The boundaries met while reading a message, top first.
class TIdMIMEBoundary {
public:
    // Pushes a non-empty text unless it equals the top (case ignored).
    void PushBoundary(const std::string& boundary);
    void PopBoundary();
    // The top entry, or "" when the stack is empty.
    std::string TopBoundary() const;
    int Count() const { return static_cast<int>(stack_.Count()); }
    void Clear() { stack_.Clear(); }

    // The boundary parameter of a Content-Type value, in capital letters;
    // "" when it has none.
    static std::string BoundaryOfContentType(const std::string& contentType);

private:
    platform::TStringList stack_;  // top at index 0
};

// Lets the application change the charset defaults before header words are
// encoded: transfer form, header encoding letter, charset.
using TIdInitializeIsoEvent = std::function<void(TTransfer&, char&, std::string&)>;

class TIdMessage : public TIdBaseComponent {
public:
    explicit TIdMessage(platform::TComponent* owner = nullptr);
    ~TIdMessage() override;

    // Published properties, in their declared order. Setting an object-valued
    // property copies the given object's content into the message's own one.
    std::string AttachmentEncoding() const;
    void SetAttachmentEncoding(const std::string& value);
    platform::TStringList& Body() { return *body_; }
    const platform::TStringList& Body() const { return *body_; }
    void SetBody(const platform::TStrings& value) { body_->Assign(value); }
    TIdEMailAddressList& BccList() { return *bccList_; }
    const TIdEMailAddressList& BccList() const { return *bccList_; }
    void SetBccList(const TIdEMailAddressList& value) { bccList_->Assign(value); }
    const std::string& CharSet() const { return charSet_; }
    void SetCharSet(const std::string& value) { charSet_ = value; }
    TIdEMailAddressList& CCList() { return *ccList_; }
    const TIdEMailAddressList& CCList() const { return *ccList_; }
    void SetCCList(const TIdEMailAddressList& value) { ccList_->Assign(value); }
    const std::string& ContentType() const { return contentType_; }
    void SetContentType(const std::string& value) { contentType_ = value; }
    const std::string& ContentTransferEncoding() const { return contentTransferEncoding_; }
    void SetContentTransferEncoding(const std::string& value) { contentTransferEncoding_ = value; }
    const std::string& ContentDisposition() const { return contentDisposition_; }
    void SetContentDisposition(const std::string& value) { contentDisposition_ = value; }
    TIdDateTime Date() const { return date_; }
    void SetDate(TIdDateTime value) { date_ = value; }
    bool DeleteTempFiles() const { return deleteTempFiles_; }
    void SetDeleteTempFiles(bool value) { deleteTempFiles_ = value; }
    TIdMessageEncoding Encoding() const { return encoding_; }
    // meUU selects the "UUE" encoder, meMIME the "MIME" encoder.
    void SetEncoding(TIdMessageEncoding value);
    TIdHeaderList& ExtraHeaders() { return *extraHeaders_; }
    const TIdHeaderList& ExtraHeaders() const { return *extraHeaders_; }
    void SetExtraHeaders(const platform::TStrings& value) { extraHeaders_->Assign(value); }
    TIdEMailAddressItem& From() { return *from_; }
    const TIdEMailAddressItem& From() const { return *from_; }
    void SetFrom(const TIdEMailAddressItem& value) { from_->Assign(value); }
    platform::TStringList& NewsGroups() { return *newsGroups_; }
    const platform::TStringList& NewsGroups() const { return *newsGroups_; }
    void SetNewsGroups(const platform::TStrings& value) { newsGroups_->Assign(value); }
    bool NoEncode() const { return noEncode_; }
    void SetNoEncode(bool value) { noEncode_ = value; }
    bool NoDecode() const { return noDecode_; }
    void SetNoDecode(bool value) { noDecode_ = value; }
    const std::string& Organization() const { return organization_; }
    void SetOrganization(const std::string& value) { organization_ = value; }
    TIdMessagePriority Priority() const { return priority_; }
    void SetPriority(TIdMessagePriority value) { priority_ = value; }
    TIdEMailAddressItem& ReceiptRecipient() { return *receiptRecipient_; }
    const TIdEMailAddressItem& ReceiptRecipient() const { return *receiptRecipient_; }
    void SetReceiptRecipient(const TIdEMailAddressItem& value) { receiptRecipient_->Assign(value); }
    TIdEMailAddressList& Recipients() { return *recipients_; }
    const TIdEMailAddressList& Recipients() const { return *recipients_; }
    void SetRecipients(const TIdEMailAddressList& value) { recipients_->Assign(value); }
    const std::string& References() const { return references_; }
    void SetReferences(const std::string& value) { references_ = value; }
    TIdEMailAddressList& ReplyTo() { return *replyTo_; }
    const TIdEMailAddressList& ReplyTo() const { return *replyTo_; }
    void SetReplyTo(const TIdEMailAddressList& value) { replyTo_->Assign(value); }
    const std::string& Subject() const { return subject_; }
    void SetSubject(const std::string& value) { subject_ = value; }
    TIdEMailAddressItem& Sender() { return *sender_; }
    const TIdEMailAddressItem& Sender() const { return *sender_; }
    void SetSender(const TIdEMailAddressItem& value) { sender_->Assign(value); }
    // True exactly while Date is 0. Setting false stores the current time.
    bool UseNowForDate() const { return date_ == 0; }
    void SetUseNowForDate(bool value);

    TIdInitializeIsoEvent OnInitializeISO;

    // Fields that are not published.
    TIdMessageParts& Parts() { return *parts_; }
    const TIdMessageParts& Parts() const { return *parts_; }
    TIdHeaderList& HeaderLines() { return *headerLines_; }
    const TIdHeaderList& HeaderLines() const { return *headerLines_; }
    TIdMIMEBoundary& BoundaryStack() { return *boundaryStack_; }
    // The message's identifier with its angle brackets: taken by the reader,
    // or set by the caller. Written as "Message-ID" when set; otherwise the
    // header gets a new unique one (unless HeaderLines or ExtraHeaders hold
    // one), which is not stored here.
    const std::string& MessageIdText() const { return messageIdText_; }
    void SetMessageIdText(const std::string& value) { messageIdText_ = value; }

    // Raises OnInitializeISO with the three values when it is assigned.
    virtual void NotifyInitializeIso(TTransfer& transfer, char& headerEncoding, std::string& charSet);
    // ClearHeaderFields, then ClearContent.
    virtual void ClearMessage();
    void ClearHeaderFields();
    // Destroys every part and empties Body.
    void ClearContent();

    // The header block of the message as a new list owned by the caller.
    // Recounts the parts and, in the MIME layout, may rewrite ContentType.
    std::unique_ptr<TIdHeaderList> BuildHeaderList();

    // Body lines up to this length go out as they are.
    static constexpr size_t LongestPlainBodyLine = 76;

    // True when the plain body layout sends Body as declared quoted-printable
    // text: MIME layout, no attachments and no text-parts-only layout, a Body
    // that needs it (BodyNeedsQuotedPrintable), and neither ContentType nor
    // ContentTransferEncoding chosen by the application. Valid after
    // BuildHeaderList (it relies on the part counts).
    bool DeclaresPlainBody() const;
    // True when a Body line holds a byte of 128 or more.
    bool HasEightBitBody() const;
    // True when a Body line needs quoted-printable (BodyLineNeedsQuotedPrintable).
    bool BodyNeedsQuotedPrintable() const;

    std::string ClassName() const override { return "TIdMessage"; }

private:
    std::unique_ptr<platform::TStringList> body_;
    std::unique_ptr<TIdEMailAddressList> recipients_;
    std::unique_ptr<TIdEMailAddressList> bccList_;
    std::unique_ptr<TIdEMailAddressList> ccList_;
    std::unique_ptr<TIdMessageParts> parts_;
    std::unique_ptr<platform::TStringList> newsGroups_;
    std::unique_ptr<TIdHeaderList> headerLines_;
    std::unique_ptr<TIdEMailAddressItem> from_;
    std::unique_ptr<TIdEMailAddressList> replyTo_;
    std::unique_ptr<TIdEMailAddressItem> sender_;
    std::unique_ptr<TIdHeaderList> extraHeaders_;
    std::unique_ptr<TIdEMailAddressItem> receiptRecipient_;
    std::unique_ptr<TIdMIMEBoundary> boundaryStack_;

    std::string charSet_;
    std::string contentType_;
    std::string contentTransferEncoding_;
    std::string contentDisposition_;
    TIdDateTime date_ = 0;
    bool deleteTempFiles_ = false;
    TIdMessageEncoding encoding_ = meMIME;
    bool noEncode_ = false;
    bool noDecode_ = false;
    std::string organization_;
    TIdMessagePriority priority_ = mpNormal;
    std::string references_;
    std::string subject_;
    std::string messageIdText_;
};
