#include "message/IdMessageClient.h"

#include <memory>

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "coders/IdMessageCoderMIME.h"
#include "platform/SysUtils.h"
#include "transport/IdTCPStream.h"

using namespace platform;

namespace {

constexpr const char* MultipartIntro = "This is a multi-part message in MIME format";
constexpr const char* StatusEncodingText = "Encoding text";
constexpr const char* StatusEncodingAttachment = "Encoding attachment";
constexpr const char* ParameterIndent = "        ";
constexpr const char* Base64 = "base64";
// Longest run of percent-encoded file name on one continuation line.
constexpr size_t FileNameSegmentLength = 60;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string Separator(const std::string& boundary) { return "--" + boundary; }
std::string Closing(const std::string& boundary) { return "--" + boundary + "--"; }

// Hands the bytes written to it on to a destination, doubling a "." that
// starts a line, so that encoded data survives a dot-terminated connection.
// A write without such a dot passes on as one write.
class DotGuardStream : public TStream {
public:
    explicit DotGuardStream(TStream& destination) : destination_(destination) {}

    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return -1; }

    int64_t Write(const void* buffer, int64_t count) override {
        const char* bytes = static_cast<const char*>(buffer);
        int64_t start = 0;
        for (int64_t i = 0; i < count; ++i) {
            if (atLineStart_ && bytes[i] == '.') {
                if (i > start) destination_.WriteBuffer(bytes + start, i - start);
                destination_.WriteBuffer(".", 1);
                start = i;
            }
            atLineStart_ = bytes[i] == '\n';
        }
        if (count > start) destination_.WriteBuffer(bytes + start, count - start);
        return count;
    }

private:
    TStream& destination_;
    bool atLineStart_ = true;
};

// A file name that common readers would not show right as a plain quoted
// parameter: it holds bytes of 128 or more, or control characters.
bool FileNameNeedsEncoding(const std::string& name) {
    for (unsigned char c : name) {
        if (c >= 127 || c < 32) return true;
    }
    return false;
}

bool IsParameterCharacter(unsigned char c) {
    static const std::string others = "!#$&+-.^_`|~";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           others.find(static_cast<char>(c)) != std::string::npos;
}

// The file name percent-encoded in pieces of about FileNameSegmentLength
// characters; a piece never ends inside a character's bytes.
std::vector<std::string> PercentEncodedSegments(const std::string& name) {
    std::vector<std::string> segments(1);
    for (unsigned char c : name) {
        const bool continuationByte = (c & 0xC0) == 0x80;
        if (!continuationByte && segments.back().size() >= FileNameSegmentLength) segments.emplace_back();
        segments.back() += IsParameterCharacter(c) ? std::string(1, static_cast<char>(c))
                                                   : Format("%%%02X", static_cast<unsigned>(c));
    }
    return segments;
}

// name="..." of a Content-Type line.
std::string NameParameter(const std::string& name, const std::string& charSet) {
    if (!FileNameNeedsEncoding(name)) return "name=" + Quoted(name);
    TIdEncoderMIME base64;
    return "name=" + Quoted("=?" + charSet + "?B?" + base64.EncodeText(name) + "?=");
}

// The filename parameter lines of a Content-Disposition header; a name that
// needs encoding is written in the charset-tagged, percent-encoded form,
// continued over several lines when it is long.
std::vector<std::string> FileNameParameterLines(const std::string& name, const std::string& charSet) {
    if (!FileNameNeedsEncoding(name)) return {ParameterIndent + std::string("filename=") + Quoted(name)};
    const std::vector<std::string> segments = PercentEncodedSegments(name);
    if (segments.size() == 1) {
        return {ParameterIndent + std::string("filename*=") + charSet + "''" + segments[0]};
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < segments.size(); ++i) {
        std::string line = ParameterIndent + Format("filename*%zu*=", i) + (i == 0 ? charSet + "''" : "") +
                           segments[i];
        if (i + 1 < segments.size()) line += ";";
        lines.push_back(line);
    }
    return lines;
}

std::string DefaultCharset() {
    TTransfer transfer;
    char headerEncoding;
    std::string charSet;
    ChooseDefaultCharset(transfer, headerEncoding, charSet);
    return charSet;
}

TTransfer DefaultTransfer() {
    TTransfer transfer;
    char headerEncoding;
    std::string charSet;
    ChooseDefaultCharset(transfer, headerEncoding, charSet);
    return transfer;
}

}  // namespace

TIdMessageClient::TIdMessageClient(TComponent* owner) : TIdTCPClient(owner) {}

void TIdMessageClient::WriteMessage(TIdMessage& message, bool headersOnly) {
    if (message.NoEncode()) {
        SendLines(message.HeaderLines());
        SendLine("");
        if (!headersOnly) SendLines(message.Body());
        return;
    }
    WriteMessageHeader(message);
    SendLine("");
    if (!headersOnly) WriteMessageBody(message);
}

void TIdMessageClient::WriteMessageHeader(TIdMessage& message) {
    const std::unique_ptr<TIdHeaderList> headers = message.BuildHeaderList();
    SendLines(*headers);
}

void TIdMessageClient::WriteBodyLines(TIdMessage& message) {
    const TStringList& body = message.Body();
    for (int i = 0; i < body.Count(); ++i) {
        const std::string line = body.Get(i);
        SendLine(!line.empty() && line[0] == '.' ? "." + line : line);
    }
}

void TIdMessageClient::WriteMessageBody(TIdMessage& message) {
    const TTransfer transfer = DefaultTransfer();
    OpenWorkSpan(wmWrite, 0);
    try {
        const TIdMessageParts& parts = message.Parts();
        if (parts.NumAttachments() > 0) {
            WriteMultipartBody(message, transfer);
        } else if (parts.NumTextParts() > 1 || (parts.NumTextParts() == 1 && message.Body().Count() == 0)) {
            WriteTextPartsOnly(message, transfer);
        } else {
            WritePlainBody(message, transfer);
        }
    } catch (...) {
        CloseWorkSpan(wmWrite);
        throw;
    }
    CloseWorkSpan(wmWrite);
}

void TIdMessageClient::WriteTextPartsOnly(TIdMessage& message, TTransfer transfer) {
    SendLine(MultipartIntro);
    SendLine("");
    TIdMessageParts& parts = message.Parts();
    for (int i = 0; i < parts.Count(); ++i) {
        if (auto* text = dynamic_cast<TIdText*>(parts.Items(i))) {
            SendLine(Separator(IdBoundaryMixed));
            ReportStatus(StatusEncodingText);
            EmitTextPart(*text, transfer);
        }
    }
    SendLine(Closing(IdBoundaryMixed));
}

void TIdMessageClient::WritePlainBody(TIdMessage& message, TTransfer transfer) {
    ReportStatus(StatusEncodingText);
    if (message.DeclaresPlainBody()) {
        WriteQuotedPrintableLines(message.Body(), transfer);
    } else if (transfer == iso2022jp) {
        const TStringList& body = message.Body();
        for (int i = 0; i < body.Count(); ++i) {
            const std::string line = body.Get(i);
            SendLine((!line.empty() && line[0] == '.' ? "." : "") + ConvertToIso2022Jp(line));
        }
    } else {
        WriteBodyLines(message);
    }
}

void TIdMessageClient::WriteMultipartBody(TIdMessage& message, TTransfer transfer) {
    const bool mime = message.Encoding() == meMIME;
    TIdMessageParts& parts = message.Parts();
    std::string boundary;
    if (mime) {
        SendLine(MultipartIntro);
        SendLine("");
        boundary = parts.NumRelatedParts() >= 1 ? IdBoundaryRelated : IdBoundaryMixed;
        SendLine(Separator(boundary));
    } else {
        WriteBodyLines(message);
        SendLine("");
    }

    if (parts.NumTextParts() > 1) {
        WriteAlternativeBlock(message, transfer);
    } else if (mime) {
        // A body with bytes of 128 or more is declared, not sent as 7bit.
        if (message.HasEightBitBody()) {
            SendLine("Content-Type: text/plain; charset=" + Quoted(DefaultCharset()));
            SendLine("Content-Transfer-Encoding: quoted-printable");
            SendLine("");
            WriteQuotedPrintableLines(message.Body(), transfer);
        } else {
            SendLine("Content-Type: text/plain");
            SendLine("Content-Transfer-Encoding: 7bit");
            SendLine("");
            WriteBodyLines(message);
        }
    }

    for (int i = 0; i < parts.Count(); ++i) {
        if (auto* attachment = dynamic_cast<TIdAttachment*>(parts.Items(i))) {
            WriteAttachment(*attachment, mime, boundary);
        }
    }
    if (mime) SendLine(Closing(boundary));
}

void TIdMessageClient::WriteAlternativeBlock(TIdMessage& message, TTransfer transfer) {
    SendLine("Content-Type: multipart/alternative; ");
    SendLine(ParameterIndent + std::string("boundary=") + Quoted(IdBoundaryAlternative));
    SendLine("");
    TIdMessageParts& parts = message.Parts();
    for (int i = 0; i < parts.Count(); ++i) {
        if (auto* text = dynamic_cast<TIdText*>(parts.Items(i))) {
            SendLine(Separator(IdBoundaryAlternative));
            ReportStatus(StatusEncodingText);
            EmitTextPart(*text, transfer);
            SendLine("");
        }
    }
    SendLine(Closing(IdBoundaryAlternative));
}

void TIdMessageClient::WriteAttachment(TIdAttachment& attachment, bool mime, const std::string& boundary) {
    ReportStatus(StatusEncodingAttachment);
    if (mime) WriteAttachmentHeader(attachment, boundary);
    {
        TIdTCPStream connection(*this);
        DotGuardStream guarded(connection);
        attachment.EncodeAttachment(guarded);
    }
    SendLine("");
}

void TIdMessageClient::WriteAttachmentHeader(TIdAttachment& attachment, const std::string& boundary) {
    SendLine("");
    SendLine(Separator(boundary));
    if (attachment.ContentTransfer().empty()) attachment.SetContentTransfer(Base64);
    if (attachment.Disposition().empty()) attachment.SetDisposition("attachment");
    if (attachment.ContentTransfer() == Base64 && attachment.ContentType().empty()) {
        attachment.SetContentType("application/octet-stream");
    }

    const std::string fileName = ExtractFileName(attachment.AttachmentName());
    const std::string charSet = DefaultCharset();
    SendLine("Content-Type: " + attachment.ContentType() + ";");
    SendLine(ParameterIndent + NameParameter(fileName, charSet));
    SendLine("Content-Transfer-Encoding: " + attachment.ContentTransfer());
    SendLine("Content-Disposition: " + attachment.Disposition() + ";");
    for (const std::string& line : FileNameParameterLines(fileName, charSet)) SendLine(line);
    if (!attachment.ContentID().empty()) SendLine("Content-Id: " + attachment.ContentID());
    SendLines(attachment.ExtraHeaders());
    SendLine("");
}

void TIdMessageClient::EmitTextPart(TIdText& part, TTransfer transfer) {
    if (part.ContentType().empty()) part.SetContentType("text/plain");
    if (part.ContentTransfer().empty()) part.SetContentTransfer("quoted-printable");
    SendLine("Content-Type: " + part.ContentType());
    SendLine("Content-Transfer-Encoding: " + part.ContentTransfer());
    if (!part.ContentID().empty()) SendLine("Content-Id: " + part.ContentID());
    SendLines(part.ExtraHeaders());
    SendLine("");
    if (SameText(part.ContentTransfer(), "quoted-printable")) {
        WriteQuotedPrintableLines(part.TextLines(), transfer);
    } else {
        SendLines(part.TextLines());
    }
    SendLine("");
}

void TIdMessageClient::WriteQuotedPrintableLines(const TStrings& lines, TTransfer transfer) {
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string encoded = TIdEncoder::EncodeTextOnce<TIdEncoderQuotedPrintable>(lines.Get(i) + "\r\n");
        SendText(transfer == iso2022jp ? ConvertToIso2022Jp(encoded) : encoded);
    }
}

void TIdMessageClient::ReportStatus(const std::string& text) { FireStatus(hsStatusText, text); }
