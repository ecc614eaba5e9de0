// The connection that can write a TIdMessage as Internet message text.
//
// WriteMessage sends the generated header lines, an empty line and the body:
// plain body lines, a MIME multipart body with fixed boundaries, or body lines
// followed by uuencoded attachments. The SMTP client derives from this class
// and calls WriteMessage after the server has accepted DATA; it sends the
// terminating "." line itself.
//
// Lines that start with "." are guarded for dot-terminated connections: body
// lines and attachment data lines get a second dot; quoted-printable text
// escapes its leading dot instead; header lines never start with one.
//
// Attachments are streamed: the encoder reads the file in slices and every
// encoded line goes straight onto the connection.
//
// The reading half (ReadMessageHeader, ReadMessageBody) is not here yet.
#pragma once

#include "coders/IdCoderHeader.h"
#include "message/IdMessage.h"
#include "transport/IdTCPClient.h"

class TIdMessageClient : public TIdTCPClient {
public:
    explicit TIdMessageClient(platform::TComponent* owner = nullptr);

    // The body: plain lines, a multipart body, or lines and uuencoded parts.
    virtual void WriteMessageBody(TIdMessage& message);
    // The generated header lines (no empty line after them).
    virtual void WriteMessageHeader(TIdMessage& message);
    // Every Body line, with a leading dot doubled.
    virtual void WriteBodyLines(TIdMessage& message);
    // Header, empty line and, unless headersOnly, the body.
    virtual void WriteMessage(TIdMessage& message, bool headersOnly = false);

    std::string ClassName() const override { return "TIdMessageClient"; }

protected:
    // One text part inside a multipart body.
    void EmitTextPart(TIdText& part, TTransfer transfer);

private:
    void WriteTextPartsOnly(TIdMessage& message, TTransfer transfer);
    void WritePlainBody(TIdMessage& message, TTransfer transfer);
    void WriteMultipartBody(TIdMessage& message, TTransfer transfer);
    void WriteAlternativeBlock(TIdMessage& message, TTransfer transfer);
    void WriteAttachment(TIdAttachment& attachment, bool mime, const std::string& boundary);
    void WriteAttachmentHeader(TIdAttachment& attachment, const std::string& boundary);
    // Body lines as quoted-printable text, each line encoded on its own.
    void WriteQuotedPrintableLines(const platform::TStrings& lines, TTransfer transfer);
    void ReportStatus(const std::string& text);
};
