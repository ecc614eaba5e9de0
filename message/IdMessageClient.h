// The connection that can write a TIdMessage as Internet message text.
//
// WriteMessage sends the generated header lines, an empty line and the body:
// plain body lines, a MIME multipart body with fixed boundaries, or body lines
// followed by uuencoded attachments. The SMTP client derives from this class
// and calls WriteMessage after the server has accepted DATA; it sends the
// terminating "." line itself.
//
// The writer puts the message's text on the wire as it is: it doubles no
// dots and leaves line ends inside body lines alone. A protocol that ends its
// data with a "." line routes the whole message through its own guard with
// WriteMessageThrough (the SMTP session does).
//
// Attachments are streamed: the encoder reads the file in slices and every
// encoded line goes on to the output; on the connection, its output buffer
// hands the message to the socket in large writes (one send group per
// message).
//
// The reading half reads an Internet message from the connection into a
// TIdMessage: ReadMessageHeader, then ReadMessageBody, which hands MIME parts
// and uuencoded files to the part readers; attachments go into temporary
// files. The SMTP client never reads messages; the reader belongs to the
// class for completeness and proves the writer (what it writes reads back).
#pragma once

#include <memory>

#include "coders/IdCoderHeader.h"
#include "message/IdMessage.h"
#include "message/IdMessageCoder.h"
#include "transport/IdTCPClient.h"

class TIdMessageClient : public TIdTCPClient {
public:
    explicit TIdMessageClient(platform::TComponent* owner = nullptr);

    // The body: plain lines, a multipart body, or lines and uuencoded parts.
    virtual void WriteMessageBody(TIdMessage& message);
    // The generated header lines (no empty line after them).
    virtual void WriteMessageHeader(TIdMessage& message);
    // Every Body line as it is.
    virtual void WriteBodyLines(TIdMessage& message);
    // Header, empty line and, unless headersOnly, the body.
    virtual void WriteMessage(TIdMessage& message, bool headersOnly = false);
    // WriteMessage with every byte it writes going through destination (a
    // stream that ends on this connection) instead of straight onto the
    // connection.
    void WriteMessageThrough(TIdMessage& message, platform::TStream& destination, bool headersOnly = false);
    // WriteMessageThrough without reading any attachment: where an
    // attachment's encoded content would stand nothing is written, and the
    // answer is the bytes those contents would have had
    // (TIdAttachment::EncodedSize). Fires no status or work events. Written
    // to a counting stream, this measures a message without encoding its files.
    int64_t WriteMessageSkippingAttachments(TIdMessage& message, platform::TStream& destination);

    std::string ClassName() const override { return "TIdMessageClient"; }

protected:
    // One text part inside a multipart body.
    void EmitTextPart(TIdText& part, TTransfer transfer);

private:
    // Plain lines, a multipart body, or lines and uuencoded parts.
    void WriteBodyLayout(TIdMessage& message);
    void WriteTextPartsOnly(TIdMessage& message, TTransfer transfer);
    void WritePlainBody(TIdMessage& message, TTransfer transfer);
    void WriteMultipartBody(TIdMessage& message, TTransfer transfer);
    void WriteAlternativeBlock(TIdMessage& message, TTransfer transfer);
    void WriteAttachment(TIdAttachment& attachment, bool mime, const std::string& boundary);
    void WriteAttachmentHeader(TIdAttachment& attachment, const std::string& boundary);
    // Body lines as quoted-printable text, each line encoded on its own;
    // labelled with charSet (TextForCharset), or with none ("").
    void WriteQuotedPrintableLines(const platform::TStrings& lines, TTransfer transfer,
                                   const std::string& charSet = {});
    void ReportStatus(const std::string& text);

    // The writer's output: the stream of WriteMessageThrough while it runs,
    // else the connection.
    void Put(const std::string& bytes);
    void PutLine(const std::string& text);
    void PutLines(const platform::TStrings& lines);
    platform::TStream* output_ = nullptr;
    // WriteMessageSkippingAttachments is running: the attachments' encoded
    // bytes are counted here instead of written.
    bool skippingAttachments_ = false;
    int64_t skippedAttachmentBytes_ = 0;

    // ---- Reading ---------------------------------------------------------------
public:
    // Reads header lines into the message's HeaderLines (appended as they
    // come, continuation lines as lines of their own) up to a line equal to
    // alternativeTerminator, or, when that is empty, up to an empty line or a
    // "." line; then TakeHeaderFields. Answers the line that ended the header.
    virtual std::string ReadMessageHeader(TIdMessage& message, const std::string& alternativeTerminator = "");
    // Reads the body up to the delimiter line: plain lines into Body (a
    // doubled leading dot undoubled), MIME parts and uuencoded files through
    // the part readers into text parts and attachments (in temporary files).
    // With NoDecode every line goes into Body as it is.
    virtual void ReadMessageBody(TIdMessage& message, const std::string& delimiter = ".");
    // Fills the message's fields from its HeaderLines.
    void TakeHeaderFields(TIdMessage& message);

private:
    // The body of a single-part quoted-printable or base64 text, decoded.
    void ReadEncodedBody(TIdMessage& message, const std::string& delimiter);
    std::unique_ptr<TIdMessageDecoder> ReadTextPart(TIdMessage& message, TIdMessageDecoder& reader,
                                                    bool& endOfMessage);
    std::unique_ptr<TIdMessageDecoder> ReadAttachmentPart(TIdMessage& message, TIdMessageDecoder& reader,
                                                          bool& endOfMessage);
};

// The priority a "Priority" or "X-Priority" value stands for: "urgent" is
// high and "non-urgent" or "non-priority" low (any letter case); otherwise
// the number before the first blank, 1 (highest) to 5 (lowest), a number
// outside that range counting as the nearer end; anything else is normal.
TIdMessagePriority PriorityOfText(const std::string& text);

// The charset parameter of a Content-Type value, in capital letters; "" when
// there is none.
std::string CharsetOfContentType(const std::string& contentType);
