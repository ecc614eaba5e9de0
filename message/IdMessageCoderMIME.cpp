/*
 * Writes attachments as base64 lines, chooses a message's multipart Content-Type, and reads MIME
 * parts back from the message's source lines. For reading, RecognizeStart turns a body line into a
 * reader, ReadPartHeader collects the header and sets the part's kind, and ReadPartBody passes
 * lines through TIdPartBodyWriter until a boundary or the end of the message. The readers share
 * the message's boundary stack: a nested multipart pushes its boundary while its header is read,
 * and a new reader adopts the top one when constructed. A header must therefore be read before its
 * body. A separator line yields the next reader, so parts form a chain.
 */
#include "message/IdMessageCoderMIME.h"

#include <unordered_map>

#include "coders/IdCoderHeader.h"
#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "message/IdGlobal.h"
#include "message/IdMessage.h"
#include "platform/Charsets.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {


// These three texts also serve as marks: PrepareMessageHeaders compares a message's type with them
// exactly to tell a value it set itself from one the application chose.
const std::string RelatedType = "multipart/related; type=" + QuotedString("multipart/alternative") +
                                "; boundary=" + QuotedString(IdBoundaryRelated);
const std::string MixedType = "multipart/mixed; boundary=" + QuotedString(IdBoundaryMixed);
const std::string AlternativeType = "multipart/alternative; boundary=" + QuotedString(IdBoundaryMixed);

}  // namespace

// Rewinds the source, so the whole stream is encoded wherever it stood. The size is taken once and
// the loop counts in slices, so an empty source writes nothing, not even a line end.
void TIdMessageEncoderMIME::EncodePart(TStream& source, TStream& destination) {
    source.SetPosition(0);
    const int64_t size = source.Size();
    TIdEncoderMIME base64;
    // One line buffer for the whole part, encoded into in place: each line
    // is its text and CR LF, written with one exact write.
    std::string line;
    // Room for a full line: 4 * 57 / 3 = 76 characters and 2 for CR LF, so the buffer need not
    // grow between lines.
    line.reserve(4 * BytesPerLine / 3 + 2);
    for (int64_t done = 0; done < size; done += BytesPerLine) {
        base64.EncodeFromStreamInto(source, BytesPerLine, line);
        line.append("\r\n", 2);
        destination.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
    }
}

// Must agree with what EncodePart writes. For 100 bytes there is one full line of 76 + 2 = 78 and
// a rest of 43, which gives (43 + 2) / 3 * 4 + 2 = 62, so 140 in all.
int64_t TIdMessageEncoderMIME::EncodedSize(int64_t sourceSize) const {
    constexpr int64_t LineEnd = 2;
    const int64_t fullLines = sourceSize / BytesPerLine;
    const int64_t rest = sourceSize % BytesPerLine;
    const int64_t lastLine = rest > 0 ? (rest + 2) / 3 * 4 + LineEnd : 0;
    return fullLines * (BytesPerLine / 3 * 4 + LineEnd) + lastLine;
}

TIdMessageEncoderInfoMIME::TIdMessageEncoderInfoMIME() {
    messageEncoderClass_ = NewMessageEncoder<TIdMessageEncoderMIME>;
}

// The order of the tests is the precedence: one related part decides the type even when there are
// attachments, and attachments outrank text parts.
void TIdMessageEncoderInfoMIME::PrepareMessageHeaders(TIdMessage& message) {
    const TIdMessageParts& parts = message.Parts();
    const std::string& current = message.ContentType();
    if (parts.NumRelatedParts() > 0) {
        message.SetContentType(RelatedType);
    } else if (parts.NumAttachments() > 0) {
        message.SetContentType(MixedType);
    } else if (parts.NumTextParts() > 0) {
        message.SetContentType(AlternativeType);
    } else if (current == RelatedType || current == MixedType || current == AlternativeType) {
        // A message reused after its parts were removed must not keep the
        // multipart type an earlier generation gave it: its body is plain now.
        message.SetContentType("");
    }
}

void RegisterMessageEncoderMIME() {
    TIdMessageEncoderList::AddEncoder("MIME", std::make_unique<TIdMessageEncoderInfoMIME>());
}

// ---- MIME part reader --------------------------------------------------------

namespace {

constexpr const char* QuotedPrintableName = "quoted-printable";
constexpr const char* Base64Name = "base64";

// A header line as a pair entry "name=value". A line without a colon is
// kept as it stands.
std::string HeaderLineToPair(const std::string& line) {
    // Splits at the first colon only, so later colons stay in the value: "Subject: a: b" becomes
    // "Subject=a: b".
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return line;
    return TrimRight(line.substr(0, colon)) + "=" + TrimLeft(line.substr(colon + 1));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Works on bytes and leaves the charset to the caller: "%C5%BC" becomes the two bytes C5 and BC. A
// percent sign without two hex digits after it is kept as text, so "100%" and "%4" come through
// unchanged.
std::string PercentDecoded(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The parameters of a header value by name in capitals; the first of a name wins.
using ParameterIndex = std::unordered_map<std::string, std::string>;

ParameterIndex IndexedParameters(const std::string& value) {
    ParameterIndex index;
    // emplace does nothing when the key already exists, which is what keeps the first of two
    // parameters with the same name.
    for (TIdHeaderParameter& parameter : HeaderParameters(value))
        index.emplace(UpperCase(parameter.name), std::move(parameter.value));
    return index;
}

// The value of the parameter called name (in capitals); nullptr when absent.
const std::string* FindParameter(const ParameterIndex& parameters, const std::string& name) {
    const auto found = parameters.find(name);
    return found == parameters.end() ? nullptr : &found->second;
}

// A parameter written in the charset-tagged, percent-encoded form
// ('filename*=utf-8''%C5%BC.txt'), possibly continued over numbered pieces
// ('filename*0*=...; filename*1*=...'), as UTF-8; "" when absent.
std::string ExtendedParameterValue(const ParameterIndex& parameters, const std::string& name) {
    // charSet and bytes build up over the pieces. Conversion waits until all are joined, because a
    // multi-byte character may be split between two pieces.
    std::string charSet;
    std::string bytes;
    bool found = false;
    // Piece -1 is the single form 'name*=', pieces 0, 1, ... the continued one.
    for (int piece = -1;; ++piece) {
        const std::string stem = piece < 0 ? name : name + "*" + IntToStr(piece);
        bool encoded = true;
        const std::string* parameter = FindParameter(parameters, stem + "*");
        // A numbered piece may also come without the trailing asterisk; its text is then taken
        // literally, with no percent decoding. The first number with neither form ends the value,
        // so pieces after a gap are ignored.
        if (!parameter && piece >= 0) {
            encoded = false;
            parameter = FindParameter(parameters, stem);
        }
        if (!parameter) {
            if (piece < 0) continue;
            break;
        }
        found = true;
        std::string value = *parameter;
        if (encoded) {
            // Only the opening piece carries the charset and language. Once either variable is
            // filled, apostrophes in later pieces are ordinary text. With fewer than two
            // apostrophes the whole value is text.
            if (charSet.empty() && bytes.empty()) {
                // charset'language'text
                const size_t first = value.find('\'');
                const size_t second = first == std::string::npos ? first : value.find('\'', first + 1);
                if (second != std::string::npos) {
                    charSet = value.substr(0, first);
                    value = value.substr(second + 1);
                }
            }
            value = PercentDecoded(value);
        }
        bytes += value;
        if (piece < 0) break;
    }
    if (!found) return {};
    std::string converted;
    // If the conversion fails, the undecoded bytes are returned rather than no name at all.
    if (!charSet.empty() && !SameText(charSet, "UTF-8") && ConvertToUtf8(charSet, bytes, converted)) return converted;
    return bytes;
}

// The file name a part announces: the filename parameter of its disposition,
// else the name parameter of its content type, in either plain or extended
// form; header words in it are decoded.
std::string PartFileNameOf(const std::string& contentType, const std::string& disposition) {
    const ParameterIndex dispositionParameters = IndexedParameters(disposition);
    const ParameterIndex typeParameters = IndexedParameters(contentType);
    std::string name;
    // Both plain forms are tried before either extended one, and an empty value counts as absent,
    // so the search goes on.
    if (const std::string* found = FindParameter(dispositionParameters, "FILENAME")) name = *found;
    if (name.empty())
        if (const std::string* found = FindParameter(typeParameters, "NAME")) name = *found;
    if (name.empty()) name = ExtendedParameterValue(dispositionParameters, "FILENAME");
    if (name.empty()) name = ExtendedParameterValue(typeParameters, "NAME");
    return DecodeHeaderText(name);
}

}  // namespace

// With any other encoding, the empty one included, both decoders stay null and WriteLine copies
// the text.
TIdPartBodyWriter::TIdPartBodyWriter(TStream& destination, const std::string& transferEncoding)
    : destination_(destination) {
    if (SameText(transferEncoding, Base64Name)) {
        base64_ = std::make_unique<TIdBase64LineDecoder>();
    } else if (SameText(transferEncoding, QuotedPrintableName)) {
        quotedPrintable_ = std::make_unique<TIdDecoderQuotedPrintable>();
    }
}

// Defined here because the header only forward-declares the decoder classes, and unique_ptr needs
// the complete types to delete them.
TIdPartBodyWriter::~TIdPartBodyWriter() = default;

void TIdPartBodyWriter::WriteLine(std::string line) {
    // The dot goes before decoding, since it belongs to the transport and not to the encoded text:
    // ".." arrives here as content and becomes ".".
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    if (base64_) {
        // Base64 returns before lineEndPending_ is touched, so line ends of the encoded text never
        // get into the decoded bytes.
        base64_->DecodeLine(line, destination_);
        return;
    }
    // Another content line has come, so the held line end was not the boundary's. Lines "a" and
    // "b" before a boundary give "a", CR LF, "b"; at the end of the message one more CR LF
    // follows.
    WritePendingLineEnd();
    if (quotedPrintable_) {
        quotedPrintable_->DecodeIntoStream(line, destination_);
        // Blanks after the "=" are ignored in this test, so "abc= " still joins the next line. An
        // empty line counts as a hard line end.
        const std::string trimmed = TrimRight(line);
        lineEndPending_ = trimmed.empty() || trimmed.back() != '=';  // "=" at the end: a soft line break
    } else {
        destination_.WriteString(line);
        lineEndPending_ = true;
    }
}

void TIdPartBodyWriter::EndAtBoundary() {
    if (base64_) base64_->Finish(destination_);
}

void TIdPartBodyWriter::EndAtMessageEnd() {
    EndAtBoundary();
    WritePendingLineEnd();
}

void TIdPartBodyWriter::WritePendingLineEnd() {
    if (lineEndPending_) destination_.WriteString("\r\n");
    lineEndPending_ = false;
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& message)
    : TIdMessageDecoder(message), partBoundary_(message.BoundaryStack().TopBoundary()) {
    const std::string& encoding = message.ContentTransferEncoding();
    // When true, the message's own header describes the content, and ReadPartHeader reads no
    // header lines.
    useMessageHeader_ = !encoding.empty() && !SameText(encoding, "7bit") && !SameText(encoding, "8bit") &&
                        !SameText(encoding, "binary");
}

std::string TIdMessageDecoderMIME::PairValue(const std::string& name) const {
    const TStringList& pairs = PartHeaderPairs();
    for (int i = 0; i < pairs.Count(); ++i) {
        const std::string pair = pairs.Get(i);
        // Splits at the first equals sign, so a value such as "multipart/mixed; boundary=x" stays
        // whole. The first pair with the name wins, and a missing name gives an empty string.
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && SameText(Trim(pair.substr(0, equals)), name)) {
            return Trim(pair.substr(equals + 1));
        }
    }
    return {};
}

void TIdMessageDecoderMIME::ReadPartHeader() {
    // No source line is consumed here, so the body starts with the pending first line or the next
    // one read.
    if (useMessageHeader_) {
        Classify(Message().ContentType(), Message().ContentDisposition());
        return;
    }
    // A header is collected with its continuation lines before it becomes a
    // pair, so a header folded over many lines reads in linear time.
    TStringList& pairs = PartHeaderPairs();
    std::string header;
    bool collecting = false;
    auto addCollected = [&] {
        if (collecting) pairs.Add(header);
        collecting = false;
    };
    for (;;) {
        std::string line;
        // The message ended inside the header. Pairs collected so far are kept, but the part gets
        // no kind.
        if (!NextSourceLine(line) || line == ".") {
            addCollected();
            SetPartKind(pkNone);
            return;
        }
        if (line.empty()) break;
        if ((line[0] == '\t' || line[0] == ' ') && collecting) {
            // The fold's first blank is replaced by one space and the rest of the line is appended
            // unchanged.
            header += ' ';
            header.append(line, 1);
            continue;
        }
        addCollected();
        // Reached with a leading blank only on the first header line, when there is nothing to
        // continue; it then starts a header of its own, without that blank.
        const bool continuation = line[0] == '\t' || line[0] == ' ';
        header = HeaderLineToPair(continuation ? line.substr(1) : line);
        collecting = true;
    }
    addCollected();
    const std::string contentType = PairValue("Content-Type");
    const std::string boundary = TIdMIMEBoundary::BoundaryOfContentType(contentType);
    if (!boundary.empty()) {
        // Pushed before the body is read: ReadPartBody then skims this part's text up to the inner
        // separator, and the reader it makes there finds the inner boundary on top of the stack.
        Message().BoundaryStack().PushBoundary(boundary);
        partBoundary_ = boundary;
    }
    Classify(contentType, PairValue("Content-Disposition"));
}

void TIdMessageDecoderMIME::Classify(const std::string& contentType, const std::string& disposition) {
    std::string rest = disposition;
    const std::string kind = Trim(TakeBefore(rest, ";"));
    const std::string fileName = PartFileNameOf(contentType, disposition);
    // A file name alone makes a file, even for a text type. An attachment without a name is a file
    // with an empty name.
    if (SameText(kind, "attachment") || !fileName.empty()) {
        SetPartKind(pkFile);
        SetPartFileName(fileName);
    } else if (Trim(contentType).empty() || StartsText(contentType, "text/") ||
               StartsText(contentType, "multipart/")) {
        // A part without a content type is plain text.
        SetPartKind(pkText);
    } else {
        SetPartKind(pkFile);
    }
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderMIME::ReadPartBody(TStream& destination, bool& endOfMessage) {
    endOfMessage = false;
    const std::string encoding =
        useMessageHeader_ ? Message().ContentTransferEncoding() : PairValue("Content-Transfer-Encoding");
    TIdPartBodyWriter body(destination, encoding);
    for (;;) {
        std::string line;
        // The line RecognizeStart already took from the source is used once, ahead of any new one.
        // The flag decides, not the text, as that line may be empty.
        if (hasPendingFirstLine_) {
            line.swap(pendingFirstLine_);
            hasPendingFirstLine_ = false;
        } else if (!NextSourceLine(line)) {
            line = ".";
        }
        // Tested on the raw line, before WriteLine strips a dot, so a content line ".." is not
        // mistaken for the end. A source that runs dry is treated the same way.
        if (line == ".") {
            body.EndAtMessageEnd();
            endOfMessage = true;
            return nullptr;
        }
        if (partBoundary_.empty()) continue;
        const std::string delimiter = TrimRight(line);  // blanks may follow a boundary line
        if (SameText(delimiter, "--" + partBoundary_)) {
            body.EndAtBoundary();
            return std::make_unique<TIdMessageDecoderMIME>(Message());
        }
        if (SameText(delimiter, "--" + partBoundary_ + "--")) {
            body.EndAtBoundary();
            // Uncovers the enclosing multipart's boundary for readers made later. The null result
            // with endOfMessage false tells the caller that this multipart closed while the
            // message may go on.
            Message().BoundaryStack().PopBoundary();
            return nullptr;
        }
        body.WriteLine(line);
    }
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoMIME::RecognizeStart(TIdMessage& message,
                                                                            const std::string& line) {
    const std::string boundary = message.BoundaryStack().TopBoundary();
    // Without a boundary on the stack nothing is recognised, whatever the message's transfer
    // encoding.
    if (boundary.empty()) return nullptr;
    if (SameText(TrimRight(line), "--" + boundary)) return std::make_unique<TIdMessageDecoderMIME>(message);
    const std::string& encoding = message.ContentTransferEncoding();
    if (SameText(encoding, Base64Name) || SameText(encoding, QuotedPrintableName)) {
        auto reader = std::make_unique<TIdMessageDecoderMIME>(message);
        // Here the line is content, not a separator, so it is handed to the reader; otherwise the
        // first encoded line would be lost.
        reader->SetPendingFirstLine(line);
        return reader;
    }
    return nullptr;
}

void RegisterMessageDecoderMIME() {
    TIdMessageDecoderList::AddDecoder("MIME", std::make_unique<TIdMessageDecoderInfoMIME>());
}
