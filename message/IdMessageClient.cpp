/*
 * Sends a mail message over a TCP connection, or into a stream, and reads one back into a
 * TIdMessage. Writing starts in WriteMessage, which puts out the header, a blank line and then a
 * body laid out by what the parts hold; text goes through Put, which chooses between output_ and
 * the connection, while attachments encode themselves to the same target. Reading needs the header
 * first: it fills the content type, transfer encoding and boundary stack by which the body reader
 * decides how to decode. The body reader then turns lines into Body text, text parts, or
 * attachments kept in temporary files.
 */
#include "message/IdMessageClient.h"

#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "message/IdGlobal.h"
#include "message/IdMessageCoderMIME.h"
#include "platform/Iso2022Jp.h"
#include "platform/SysUtils.h"
#include "transport/IdTCPStream.h"
#include "transport/IdWorkSpan.h"

using namespace platform;

namespace {

constexpr const char* MultipartIntro = "This is a multi-part message in MIME format";
constexpr const char* StatusEncodingText = "Encoding text";
constexpr const char* StatusEncodingAttachment = "Encoding attachment";
constexpr const char* ParameterIndent = "        ";
constexpr const char* Base64 = "base64";
// Longest run of file name on one continuation line (percent-encoded or
// quoted), so each line stays within 78 characters.
constexpr size_t FileNameSegmentLength = 60;
// The longest line that holds an encoded word (RFC 2047; a word itself is
// at most 75 characters).
constexpr size_t LongestEncodedWordLine = 76;

// The value a part gives, or the writer's default when it gives none.
std::string OrDefault(const std::string& value, const std::string& fallback) {
    return value.empty() ? fallback : value;
}

std::string Separator(const std::string& boundary) { return "--" + boundary; }
std::string Closing(const std::string& boundary) { return "--" + boundary + "--"; }

// A file name that common readers would not show right as a plain quoted
// parameter: it holds bytes of 128 or more, or control characters.
bool FileNameNeedsEncoding(const std::string& name) {
    // The loop variable is unsigned on purpose: with a signed char, bytes of 128 or more would be
    // negative and count as less than 32. The bound of 127 takes in DEL as well, which is a
    // control character.
    for (unsigned char c : name) {
        if (c >= 127 || c < 32) return true;
    }
    return false;
}

// Characters that may stand unescaped in an extended parameter value. The percent sign, the
// apostrophe, the asterisk and the space are left out because they have a meaning in that syntax
// or would end the value, so PercentEncoded escapes them.
bool IsParameterCharacter(unsigned char c) {
    static const std::string others = "!#$&+-.^_`|~";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           others.find(static_cast<char>(c)) != std::string::npos;
}

// Where a piece of the name may end: before any byte of a single-byte
// charset, before the first byte of a character in UTF-8.
bool StartsCharacter(unsigned char c, bool utf8) { return !utf8 || (c & 0xC0) != 0x80; }

bool IsUtf8(const std::string& charSet) { return SameText(charSet, "UTF-8"); }

// The name cut into pieces, each as long as fits(piece + next character)
// allows; a piece never ends inside a character's bytes.
template <class Fits>
std::vector<std::string> NamePieces(const std::string& name, bool utf8, Fits fits) {
    // Starting with one empty piece means the result is never empty: an empty name gives one empty
    // piece, so callers may use pieces[0] without a check.
    std::vector<std::string> pieces(1);
    for (size_t at = 0; at < name.size();) {
        // Takes one whole character, of one or more bytes. The step is at least one byte, so the
        // loop ends even when the name begins with a stray continuation byte.
        size_t end = at + 1;
        while (end < name.size() && !StartsCharacter(static_cast<unsigned char>(name[end]), utf8)) ++end;
        const std::string character = name.substr(at, end - at);
        // An empty piece takes its next character even if fits refuses it. Without that test, a
        // character too long for the limit would leave an empty piece behind.
        if (!pieces.back().empty() && !fits(pieces.back() + character)) pieces.emplace_back();
        pieces.back() += character;
        at = end;
    }
    return pieces;
}

std::string PercentEncoded(const std::string& text) {
    std::string encoded;
    for (unsigned char c : text) {
        // Each escaped byte becomes three characters with upper-case digits, so a space is written
        // as %20. The unsigned loop variable keeps a byte such as 0xC3 from being sign-extended to
        // a longer number.
        encoded += IsParameterCharacter(c) ? std::string(1, static_cast<char>(c))
                                           : Format("%%%02X", static_cast<unsigned>(c));
    }
    return encoded;
}

// The name="..." parameter lines of a Content-Type header. A name that needs
// encoding goes as encoded words, one per line, each holding whole
// characters and short enough for the first line, quote and indent
// included, to stay within LongestEncodedWordLine; readers join adjacent
// words.
std::vector<std::string> NameParameterLines(const std::string& name, const std::string& charSet) {
    // A name in plain ASCII goes on one line whatever its length; only encoded names are cut up
    // here.
    if (!FileNameNeedsEncoding(name)) return {ParameterIndent + ("name=" + QuotedString(name))};
    TIdEncoderMIME base64;
    const std::string opening = "=?" + charSet + "?B?";
    const std::string closing = "?=";
    const auto word = [&](const std::string& text) { return opening + base64.EncodeText(text) + closing; };
    // Counts what surrounds the word on the first line: 8 for the indent and 7 for name="" give
    // 15, which leaves 61 characters for the word. With UTF-8 as the charset, the markers take 12
    // of these, so 36 bytes of name, 48 characters in base64, still fit and 37 do not.
    const size_t around = std::string_view(ParameterIndent).size() + std::string_view("name=\"\"").size();
    const auto fits = [&](const std::string& piece) { return word(piece).size() + around <= LongestEncodedWordLine; };
    const std::vector<std::string> pieces = NamePieces(name, IsUtf8(charSet), fits);
    std::vector<std::string> lines;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        // The quote opens before the first word and closes after the last, so all lines form one
        // quoted value. The single leading space makes the later lines continuations of the same
        // header.
        lines.push_back((i == 0 ? ParameterIndent + std::string("name=\"") : std::string(" ")) + word(pieces[i]) +
                        (last ? "\"" : ""));
    }
    return lines;
}

// The filename parameter lines of a Content-Disposition header. A name that
// needs encoding is written in the charset-tagged, percent-encoded form; a
// long name is continued over numbered pieces (RFC 2231), quoted when it
// needs no encoding.
std::vector<std::string> FileNameParameterLines(const std::string& name, const std::string& charSet) {
    const bool encoded = FileNameNeedsEncoding(name);
    // Used both for measuring and for writing, so the limit counts the escapes or quotes that
    // really go out. With 60 characters allowed, ten UTF-8 characters of two bytes each fill a
    // piece, since each takes six once escaped.
    const auto written = [&](const std::string& piece) {
        return encoded ? PercentEncoded(piece) : QuotedString(piece);
    };
    const auto fits = [&](const std::string& piece) { return written(piece).size() <= FileNameSegmentLength; };
    const std::vector<std::string> pieces = NamePieces(name, IsUtf8(charSet), fits);
    // The two apostrophes enclose an empty language field. The tag belongs to the value as a
    // whole, so in a continued name only piece 0 carries it.
    const std::string tag = encoded ? charSet + "''" : std::string();
    if (pieces.size() == 1) {
        return {ParameterIndent + std::string(encoded ? "filename*=" : "filename=") + tag + written(pieces[0])};
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Pieces are numbered from 0 and the number gives their order. The asterisk after the
        // number marks a piece as percent-encoded: filename*0*= for an encoded name, filename*0=
        // for a quoted one.
        std::string line = ParameterIndent + Format(encoded ? "filename*%zu*=" : "filename*%zu=", i) +
                           (i == 0 ? tag : std::string()) + written(pieces[i]);
        // Each piece is a parameter of its own, so a semicolon parts it from the next; the last
        // one ends the header and has none.
        if (i + 1 < pieces.size()) line += ";";
        lines.push_back(line);
    }
    return lines;
}

// The system's defaults for text: the transfer form and the charset.
struct TextDefaults {
    TTransfer transfer = bit8;
    char headerEncoding = 'Q';
    std::string charSet;
};

// Asks the system again on each call and keeps nothing, so callers that both declare and apply a
// charset fetch it once and use that value for both.
TextDefaults DefaultsForText() {
    TextDefaults defaults;
    ChooseDefaultCharset(defaults.transfer, defaults.headerEncoding, defaults.charSet);
    return defaults;
}

}  // namespace

TIdMessageClient::TIdMessageClient(TComponent* owner) : TIdTCPClient(owner) {}

// With NoEncode the stored header lines and Body go out as they stand, and no header is built or
// part written. The blank line that ends the header is sent in headers-only mode too.
void TIdMessageClient::WriteMessage(TIdMessage& message, bool headersOnly) {
    // The message leaves in large writes; its end is flushed with the group.
    TIdSendGroup wholeMessage(*this);
    if (message.NoEncode()) {
        PutLines(message.HeaderLines());
        PutLine("");
        if (!headersOnly) PutLines(message.Body());
    } else {
        WriteMessageHeader(message);
        PutLine("");
        if (!headersOnly) WriteMessageBody(message);
    }
    wholeMessage.Flush();
}

// Redirects all output of WriteMessage for the length of the call. The former target is copied
// into the guard before output_ changes and is put back even when writing throws, so calls may be
// nested. The stream stays the caller's.
void TIdMessageClient::WriteMessageThrough(TIdMessage& message, TStream& destination, bool headersOnly) {
    // The output goes back to what it was on every way out.
    struct Route {
        TStream*& output;
        TStream* const previous;
        ~Route() { output = previous; }
    } route{output_, output_};
    output_ = &destination;
    WriteMessage(message, headersOnly);
}

// Writes everything but the attachments' encoded content to destination and returns the sum of
// their EncodedSize. Adding that to what destination received gives the size of the full message
// without encoding a file, as far as EncodedSize agrees with what EncodeAttachment writes.
int64_t TIdMessageClient::WriteMessageSkippingAttachments(TIdMessage& message, TStream& destination) {
    struct Skipping {
        bool& flag;
        ~Skipping() { flag = false; }
    } skipping{skippingAttachments_};
    skippingAttachments_ = true;
    // The total is a member that WriteAttachment adds to, so it has to start from zero or a second
    // call would include the first one's bytes.
    skippedAttachmentBytes_ = 0;
    WriteMessageThrough(message, destination);
    return skippedAttachmentBytes_;
}

void TIdMessageClient::WriteMessageHeader(TIdMessage& message) {
    const std::unique_ptr<TIdHeaderList> headers = message.BuildHeaderList();
    PutLines(*headers);
}

void TIdMessageClient::WriteBodyLines(TIdMessage& message) { PutLines(message.Body()); }

void TIdMessageClient::WriteMessageBody(TIdMessage& message) {
    // A run that skips attachments reports no work progress, just as ReportStatus stays silent
    // during it.
    if (skippingAttachments_) {
        WriteBodyLayout(message);
        return;
    }
    TIdWorkSpan span(*this, wmWrite, 0);
    WriteBodyLayout(message);
}

// Picks one of three layouts. Any attachment leads to the multipart form; without one, two or more
// text parts, or a single one beside an empty Body, are written as parts; otherwise Body alone is
// the content. A single text part beside a filled Body therefore gives the plain form.
void TIdMessageClient::WriteBodyLayout(TIdMessage& message) {
    const TTransfer transfer = DefaultsForText().transfer;
    const TIdMessageParts& parts = message.Parts();
    if (parts.NumAttachments() > 0) {
        WriteMultipartBody(message, transfer);
    } else if (parts.NumTextParts() > 1 || (parts.NumTextParts() == 1 && message.Body().Count() == 0)) {
        WriteTextPartsOnly(message, transfer);
    } else {
        WritePlainBody(message, transfer);
    }
}

// Chosen only when there are no attachments. The boundary is the fixed IdBoundaryMixed, and the
// message header has to name the same one or a reader will not find the parts.
void TIdMessageClient::WriteTextPartsOnly(TIdMessage& message, TTransfer transfer) {
    PutLine(MultipartIntro);
    PutLine("");
    TIdMessageParts& parts = message.Parts();
    for (int i = 0; i < parts.Count(); ++i) {
        if (auto* text = dynamic_cast<TIdText*>(parts.Items(i))) {
            PutLine(Separator(IdBoundaryMixed));
            ReportStatus(StatusEncodingText);
            EmitTextPart(*text, transfer);
        }
    }
    PutLine(Closing(IdBoundaryMixed));
}

// Writes no part headers, so only the message header can tell a reader which form the body has.
// The quoted-printable case is tested first because WriteQuotedPrintableLines does its own
// ISO-2022-JP conversion.
void TIdMessageClient::WritePlainBody(TIdMessage& message, TTransfer transfer) {
    ReportStatus(StatusEncodingText);
    if (message.DeclaresPlainBody()) {
        WriteQuotedPrintableLines(message.Body(), transfer, DefaultsForText().charSet);
    } else if (transfer == iso2022jp) {
        const TStringList& body = message.Body();
        for (int i = 0; i < body.Count(); ++i) PutLine(ConvertToIso2022Jp(body.Get(i)));
    } else {
        WriteBodyLines(message);
    }
}

// In MIME form, the text comes first, as a part of its own or as a nested alternative block, then
// each attachment behind its own separator, then the closing line. In the other form, Body leads
// and the attachments follow without separators or part headers.
void TIdMessageClient::WriteMultipartBody(TIdMessage& message, TTransfer transfer) {
    const bool mime = message.Encoding() == meMIME;
    TIdMessageParts& parts = message.Parts();
    std::string boundary;
    if (mime) {
        PutLine(MultipartIntro);
        PutLine("");
        // One related part is enough to change the boundary for the whole message. The separator
        // here opens the first part; those of the attachments come from WriteAttachmentHeader,
        // which is handed the same string.
        boundary = parts.NumRelatedParts() >= 1 ? IdBoundaryRelated : IdBoundaryMixed;
        PutLine(Separator(boundary));
    } else {
        WriteBodyLines(message);
        PutLine("");
    }

    if (parts.NumTextParts() > 1) {
        WriteAlternativeBlock(message, transfer);
    } else if (mime) {
        // A body that cannot go as 7bit (bytes of 128 or more, control
        // characters, long lines, lines a reader would take for a separator
        // or a uuencoded file) is declared quoted-printable.
        if (message.BodyNeedsQuotedPrintable()) {
            // The same charset is declared and used for converting the lines, so that a reader
            // decodes the bytes by the charset they were written in.
            const std::string charSet = DefaultsForText().charSet;
            PutLine("Content-Type: text/plain; charset=" + QuotedString(charSet));
            PutLine("Content-Transfer-Encoding: quoted-printable");
            PutLine("");
            WriteQuotedPrintableLines(message.Body(), transfer, charSet);
        } else {
            PutLine("Content-Type: text/plain");
            PutLine("Content-Transfer-Encoding: 7bit");
            PutLine("");
            WriteBodyLines(message);
        }
    }

    for (int i = 0; i < parts.Count(); ++i) {
        if (auto* attachment = dynamic_cast<TIdAttachment*>(parts.Items(i))) {
            WriteAttachment(*attachment, mime, boundary);
        }
    }
    if (mime) PutLine(Closing(boundary));
}

// Writes a multipart nested inside the outer one. It has its own boundary, so its closing line
// ends only this block and the attachments can follow. Readers take the last alternative they can
// show, so the order in Parts matters: the plain form belongs before the richer one.
void TIdMessageClient::WriteAlternativeBlock(TIdMessage& message, TTransfer transfer) {
    PutLine("Content-Type: multipart/alternative; ");
    PutLine(ParameterIndent + std::string("boundary=") + QuotedString(IdBoundaryAlternative));
    PutLine("");
    TIdMessageParts& parts = message.Parts();
    for (int i = 0; i < parts.Count(); ++i) {
        if (auto* text = dynamic_cast<TIdText*>(parts.Items(i))) {
            PutLine(Separator(IdBoundaryAlternative));
            ReportStatus(StatusEncodingText);
            EmitTextPart(*text, transfer);
            PutLine("");
        }
    }
    PutLine(Closing(IdBoundaryAlternative));
}

// The header and the closing blank line are written even when content is skipped, so the measured
// stream lacks only the encoded bytes. The skipping test comes before the one for output_, because
// output_ is also set during such a run.
void TIdMessageClient::WriteAttachment(TIdAttachment& attachment, bool mime, const std::string& boundary) {
    ReportStatus(StatusEncodingAttachment);
    if (mime) WriteAttachmentHeader(attachment, boundary);
    if (skippingAttachments_) {
        skippedAttachmentBytes_ += attachment.EncodedSize();
    } else if (output_) {
        attachment.EncodeAttachment(*output_);
    } else {
        TIdTCPStream connection(*this);
        attachment.EncodeAttachment(connection);
    }
    // Starts a new line after the encoded content, so that a following separator cannot end up on
    // the content's last line.
    PutLine("");
}

void TIdMessageClient::WriteAttachmentHeader(TIdAttachment& attachment, const std::string& boundary) {
    PutLine("");
    PutLine(Separator(boundary));
    // The defaults are the writer's: the caller's part stays as it was given.
    const std::string transfer = OrDefault(attachment.ContentTransfer(), Base64);
    const std::string disposition = OrDefault(attachment.Disposition(), "attachment");
    // The general binary type is filled in only for base64 content; with another transfer form the
    // part's own type is used unchanged.
    const std::string contentType =
        transfer == Base64 ? OrDefault(attachment.ContentType(), "application/octet-stream") : attachment.ContentType();

    const std::string charSet = DefaultsForText().charSet;
    // Only the last element of the path is sent, not the sender's directories. Converting to the
    // charset comes before encoding, because both parameters below label the bytes with that
    // charset.
    const std::string fileName = TextForCharset(ExtractFileName(attachment.AttachmentName()), charSet);
    PutLine("Content-Type: " + contentType + ";");
    // The name goes out twice, here as encoded words and below in the RFC 2231 form, so a reader
    // that knows just one of them can still show it.
    for (const std::string& line : NameParameterLines(fileName, charSet)) PutLine(line);
    PutLine("Content-Transfer-Encoding: " + transfer);
    PutLine("Content-Disposition: " + disposition + ";");
    for (const std::string& line : FileNameParameterLines(fileName, charSet)) PutLine(line);
    if (!attachment.ContentID().empty()) PutLine("Content-Id: " + attachment.ContentID());
    PutLines(attachment.ExtraHeaders());
    PutLine("");
}

void TIdMessageClient::EmitTextPart(TIdText& part, TTransfer transfer) {
    const std::string contentType = OrDefault(part.ContentType(), "text/plain");
    // The form named in the header also decides how the lines are written below, so the default
    // has to be settled before either step.
    const std::string contentTransfer = OrDefault(part.ContentTransfer(), "quoted-printable");
    PutLine("Content-Type: " + contentType);
    PutLine("Content-Transfer-Encoding: " + contentTransfer);
    if (!part.ContentID().empty()) PutLine("Content-Id: " + part.ContentID());
    PutLines(part.ExtraHeaders());
    PutLine("");
    if (SameText(contentTransfer, "quoted-printable")) {
        WriteQuotedPrintableLines(part.TextLines(), transfer);
    } else {
        // Nothing is encoded here: a part that names another transfer form, such as base64, must
        // already hold its lines in that form.
        PutLines(part.TextLines());
    }
    PutLine("");
}

// Encodes each line by itself, after converting it to the charset. The CRLF is handed to the
// encoder together with the text, so the encoder sees where the line ends.
void TIdMessageClient::WriteQuotedPrintableLines(const TStrings& lines, TTransfer transfer,
                                                 const std::string& charSet) {
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = TextForCharset(lines.Get(i), charSet);
        // A soft line break after the first letter keeps a reader that looks
        // for uuencoded files in the raw lines from taking this line for the
        // start of one; decoded, the line is whole.
        const bool uuencodeLike = LooksLikeUuencodeStart(line);
        // The equals sign at a line's end is a soft break, which decoding removes along with the
        // CRLF. A line "begin 644 a.txt" taken for such a start goes out as "b=" and then "egin
        // 644 a.txt". The break is added outside the encoder, which would otherwise escape the
        // equals sign.
        const std::string encoded =
            (uuencodeLike ? line.substr(0, 1) + "=\r\n" : std::string()) +
            TIdEncoder::EncodeTextOnce<TIdEncoderQuotedPrintable>((uuencodeLike ? line.substr(1) : line) + "\r\n");
        Put(transfer == iso2022jp ? ConvertToIso2022Jp(encoded) : encoded);
    }
}

void TIdMessageClient::ReportStatus(const std::string& text) {
    if (!skippingAttachments_) FireStatus(hsStatusText, text);
}

// The one place where text output is routed: a null output_ means the connection. An empty string
// writes nothing to a stream.
void TIdMessageClient::Put(const std::string& bytes) {
    if (!output_) {
        SendText(bytes);
    } else if (!bytes.empty()) {
        output_->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
}

void TIdMessageClient::PutLine(const std::string& text) { Put(text + "\r\n"); }

void TIdMessageClient::PutLines(const TStrings& lines) {
    for (int i = 0; i < lines.Count(); ++i) PutLine(lines.Get(i));
}

// ---- Reading -------------------------------------------------------------------

namespace {

constexpr const char* RSUnknownMessagePartType = "Unknown Message Part Type.";
constexpr const char* EndOfMessageLine = ".";
// A number that is not one counts as this priority (normal).
constexpr int UnreadablePriorityNumber = 3;

// Address headers: the raw value is parsed first and the display names are
// decoded afterwards, so a decoded name holding a comma or another special
// character stays one name.
void DecodeNames(TIdEMailAddressItem& item) { item.SetName(DecodeHeaderText(item.Name())); }

void TakeAddress(TIdEMailAddressItem& item, const std::string& value) {
    item.SetText(value);
    DecodeNames(item);
}

void TakeAddresses(TIdEMailAddressList& list, const std::string& value) {
    list.SetAddressesText(value);
    for (int i = 0; i < list.Count(); ++i) DecodeNames(*list.Items(i));
}

// A message without parts whose text is quoted-printable or base64 (the
// writer sends a body with non-ASCII characters that way): its body is
// decoded into Body.
bool IsEncodedSinglePartText(TIdMessage& message) {
    // Relies on TakeHeaderFields having pushed the boundary of the content type: an empty top
    // means the message declares no parts. A missing content type counts as text, which is the
    // MIME default.
    const std::string& encoding = message.ContentTransferEncoding();
    const std::string type = Trim(message.ContentType());
    return message.BoundaryStack().TopBoundary().empty() &&
           (SameText(encoding, "quoted-printable") || SameText(encoding, "base64")) &&
           (type.empty() || SameText(type.substr(0, 5), "text/"));
}

}  // namespace

// Understands both words and numbers. The words starting with "non-" are tested first, because
// "non-urgent" also contains "urgent" and would otherwise come out as high priority.
TIdMessagePriority PriorityOfText(const std::string& text) {
    const std::string lower = LowerCase(text);
    if (lower.find("non-urgent") != std::string::npos || lower.find("non-priority") != std::string::npos) return mpLow;
    if (lower.find("urgent") != std::string::npos) return mpHigh;
    std::string trimmed = Trim(text);
    // Only the text before the first space is read as a number, so "1 (Highest)" counts as 1.
    // Header numbers start at 1 and the enumeration is used from one lower, so 1 becomes 0, an
    // unreadable text becomes 3 and then 2, and a 9 becomes 8 and is clamped to mpLowest.
    const int number = DecimalValue(TakeBefore(trimmed, " "), UnreadablePriorityNumber);
    return static_cast<TIdMessagePriority>(std::clamp(number - 1, static_cast<int>(mpHighest), static_cast<int>(mpLowest)));
}

std::string CharsetOfContentType(const std::string& contentType) {
    return UpperCase(HeaderParameterValue(contentType, "charset"));
}

// Collects lines up to the terminator, then fills the message's fields from them. Returns the line
// that ended the header, by which a caller can tell a blank line, with a body to follow, from the
// end of the message.
std::string TIdMessageClient::ReadMessageHeader(TIdMessage& message, const std::string& alternativeTerminator) {
    TIdWorkSpan span(*this, wmRead, 0);
    std::string line;
    {
        for (;;) {
            line = ReceiveLine("\n");
            // With an empty alternativeTerminator, a blank line ends the header, and so does a
            // lone dot, for a message that has no body. With a terminator given, only that line
            // ends it, and blank lines are dropped.
            if (line == alternativeTerminator || (alternativeTerminator.empty() && line == EndOfMessageLine)) break;
            if (!line.empty()) message.HeaderLines().Add(line);
        }
        TakeHeaderFields(message);
    }
    return line;
}

void TIdMessageClient::TakeHeaderFields(TIdMessage& message) {
    const TIdHeaderList& headers = message.HeaderLines();
    // The content type has to be set first: the charset just below and the boundary at the end are
    // both taken from the stored value.
    message.SetContentType(headers.HeaderValue("Content-Type"));
    message.SetCharSet(CharsetOfContentType(message.ContentType()));
    message.SetContentTransferEncoding(headers.HeaderValue("Content-Transfer-Encoding"));
    message.SetContentDisposition(headers.HeaderValue("Content-Disposition"));
    message.SetSubject(DecodeHeaderText(headers.HeaderValue("Subject")));
    TakeAddress(message.From(), headers.HeaderValue("From"));
    message.SetMessageIdText(headers.HeaderValue("Message-Id"));
    SplitCommaList(headers.HeaderValue("Newsgroups"), message.NewsGroups());
    TakeAddresses(message.Recipients(), headers.HeaderValue("To"));
    TakeAddresses(message.CCList(), headers.HeaderValue("Cc"));
    TakeAddresses(message.BccList(), headers.HeaderValue("Bcc"));
    message.SetOrganization(headers.HeaderValue("Organization"));
    message.ReceiptRecipient().SetText(headers.HeaderValue("Disposition-Notification-To"));
    // Disposition-Notification-To wins; the older Return-Receipt-To is used only when it gives no
    // address text.
    if (message.ReceiptRecipient().Text().empty()) {
        message.ReceiptRecipient().SetText(headers.HeaderValue("Return-Receipt-To"));
    }
    message.SetReferences(headers.HeaderValue("References"));
    message.ReplyTo().SetAddressesText(headers.HeaderValue("Reply-To"));
    message.SetDate(InternetDateToLocal(headers.HeaderValue("Date")));
    message.Sender().SetText(headers.HeaderValue("Sender"));
    const std::string priority = headers.HeaderValue("Priority");
    message.SetPriority(PriorityOfText(priority.empty() ? headers.HeaderValue("X-Priority") : priority));
    // ReadMessageBody depends on this push, since the test for an encoded body without parts looks
    // at the top of the stack.
    message.BoundaryStack().PushBoundary(TIdMIMEBoundary::BoundaryOfContentType(message.ContentType()));
}

// Reads up to the delimiter by one of three ways: raw lines when NoDecode is set, one decoded
// text, or a scan in which each line either starts a part or joins Body. ReadMessageHeader has to
// run first, as the choice between the last two uses the header's fields.
void TIdMessageClient::ReadMessageBody(TIdMessage& message, const std::string& delimiter) {
    if (message.NoDecode()) {
        ReceiveLinesUntil(&message.Body(), delimiter, dsUndone);
        return;
    }
    TIdWorkSpan span(*this, wmRead, 0);
    {
        if (IsEncodedSinglePartText(message)) {
            ReadEncodedBody(message, delimiter);
            return;
        }
        std::unique_ptr<TIdMessageDecoder> reader;
        bool endOfMessage = false;
        // Lines a part reader read before it could tell that its start line
        // began no part: they are read again, before the connection's next.
        std::deque<std::string> returned;
        while (!endOfMessage) {
            std::string line;
            if (returned.empty()) {
                line = ReceiveLine("\n");
            } else {
                line = std::move(returned.front());
                returned.pop_front();
            }
            if (line == delimiter) break;
            reader = TIdMessageDecoderList::DetectDecoder(message, line);
            if (reader) {
                reader->SetSourceStream(new TIdTCPStream(*this));
                reader->ReadPartHeader();
                if (reader->NotAPart()) {
                    const std::vector<std::string>& lines = reader->ReturnedLines();
                    // Put in front and in their own order, ahead of lines still waiting from an
                    // earlier attempt. The start line is not queued again; with the reader gone,
                    // it falls through to Body below. If it was S and the reader returned A and B,
                    // the lines are handled as S, A, B.
                    returned.insert(returned.begin(), lines.begin(), lines.end());
                    reader.reset();
                }
            }
            if (!reader) {
                // Undoes the doubling of a leading dot, so "..x" becomes ".x". The delimiter is
                // tested before this step, or a text line sent as ".." would be taken for the
                // closing dot.
                if (line.size() >= 2 && line[0] == '.' && line[1] == '.') line.erase(0, 1);
                message.Body().Add(line);
                continue;
            }
            // Follows a chain of parts: reading one body may return the reader for the next, and
            // null ends the chain. The first reader had its header read above, in the NotAPart
            // check, so only later ones need a source and header here. The old reader is destroyed
            // after the call returns, when its successor is assigned.
            for (bool headerRead = true; reader; headerRead = false) {
                if (!headerRead) {
                    reader->SetSourceStream(new TIdTCPStream(*this));
                    reader->ReadPartHeader();
                }
                switch (reader->PartKind()) {
                    // A part body may consume the end of the message itself. It then sets
                    // endOfMessage, which stops the outer loop from waiting for a line that will
                    // not come.
                    case pkText: reader = ReadTextPart(message, *reader, endOfMessage); break;
                    case pkFile: reader = ReadAttachmentPart(message, *reader, endOfMessage); break;
                    default: throw EIdException(RSUnknownMessagePartType);
                }
            }
        }
    }
}

// Decodes the whole body as one text and replaces Body with it. The inner scope ends the writer's
// life before the decoded text is taken from the stream.
void TIdMessageClient::ReadEncodedBody(TIdMessage& message, const std::string& delimiter) {
    TStringStream text;
    {
        TIdPartBodyWriter body(text, message.ContentTransferEncoding());
        for (std::string line = ReceiveLine("\n"); line != delimiter; line = ReceiveLine("\n")) body.WriteLine(line);
        body.EndAtMessageEnd();
    }
    message.Body().SetText(text.DataString());
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::ReadTextPart(TIdMessage& message, TIdMessageDecoder& reader,
                                                                   bool& endOfMessage) {
    TStringStream text;
    // The body is read before the part is created, so a failed read leaves no half-filled part in
    // the message. The header pairs are taken from this reader afterwards, so it must outlive the
    // call.
    std::unique_ptr<TIdMessageDecoder> next = reader.ReadPartBody(text, endOfMessage);
    auto* part = new TIdText(&message.Parts());
    part->PartHeaders().AddPairs(reader.PartHeaderPairs());
    part->TextLines().SetText(text.DataString());
    return next;
}

// Decodes the content into a new temporary file and adds an attachment that refers to it. The name
// given in the message becomes only the attachment's name; the path on disk comes from
// TempFileName.
std::unique_ptr<TIdMessageDecoder> TIdMessageClient::ReadAttachmentPart(TIdMessage& message,
                                                                         TIdMessageDecoder& reader,
                                                                         bool& endOfMessage) {
    const std::string fileName = TempFileName(TempDirectory());
    std::unique_ptr<TIdMessageDecoder> next;
    try {
        // The stream lives only inside the try block, so the file is closed before the handler
        // deletes it, and also before the attachment is given its path.
        TFileStream file(fileName, fmCreate);
        next = reader.ReadPartBody(file, endOfMessage);
    } catch (...) {
        // The part never became an attachment: its partial file has no owner.
        DeleteFile(fileName);
        throw;
    }
    auto* attachment = new TIdAttachment(&message.Parts());
    // From here the message's DeleteTempFiles setting decides whether the attachment removes the
    // file; otherwise it stays on disk for the caller.
    attachment->SetDeleteContentFile(message.DeleteTempFiles());
    attachment->PartHeaders().AddPairs(reader.PartHeaderPairs());
    attachment->SetAttachmentName(reader.PartFileName());
    attachment->SetContentFilePath(fileName);
    return next;
}
