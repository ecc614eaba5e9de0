#include "coders/IdMessageCoderUUE.h"

#include <algorithm>

#include "coders/IdCoderXXE.h"
#include "platform/SysUtils.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

void WriteText(TStream& destination, const std::string& text) {
    destination.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::unique_ptr<TIdEncoderUUEBase> NewUUELineEncoder() { return std::make_unique<TIdEncoderUUE>(); }

}  // namespace

TIdMessageEncoderUUEBase::TIdMessageEncoderUUEBase(LineEncoderClass lineEncoderClass, TComponent* owner)
    : TIdMessageEncoder(owner), lineEncoderClass_(lineEncoderClass) {}

void TIdMessageEncoderUUEBase::EncodePart(TStream& source, TStream& destination) {
    source.SetPosition(0);
    WriteText(destination, "begin " + IntToStr(PermissionCode()) + " " + Filename() + "\r\n");
    const std::unique_ptr<TIdEncoderUUEBase> lines = lineEncoderClass_();
    while (source.Position() < source.Size()) {
        WriteText(destination, lines->EncodeFromStream(source, BytesPerLine) + "\r\n");
    }
    WriteText(destination, std::string(1, lines->FillChar()) + "\r\nend\r\n");
}

TIdMessageEncoderUUE::TIdMessageEncoderUUE(TComponent* owner)
    : TIdMessageEncoderUUEBase(NewUUELineEncoder, owner) {}

TIdMessageEncoderInfoUUE::TIdMessageEncoderInfoUUE() {
    messageEncoderClass_ = NewMessageEncoder<TIdMessageEncoderUUE>;
}

void RegisterMessageEncoderUUE() {
    TIdMessageEncoderList::AddEncoder("UUE", std::make_unique<TIdMessageEncoderInfoUUE>());
}

// ---- Uuencode part reader ----------------------------------------------------

namespace {

constexpr const char* RSUnrecognizedUUEEncodingScheme = "Unrecognized UUE encoding scheme.";
constexpr std::string_view BeginPrefix = "begin ";
// "begin " and a three-digit mode, then a blank, then the file name.
constexpr size_t ModeStart = 6;
constexpr size_t ModeLength = 3;
constexpr size_t FileNameStart = 10;
constexpr char DecoderFillChar = '~';

// Characters of an encoded line for k bytes: the length character and the
// 3-to-4 text.
size_t EncodedLineLength(int k) { return 1 + 4 * static_cast<size_t>((k + 2) / 3); }

// The uuencode value of a length character, -1 outside the table (a blank
// stands for the grave accent).
int UUEValue(char c) {
    if (c == ' ' || c == '`') return 0;
    if (c > ' ' && c < '`') return c - ' ';
    return -1;
}

int XXEValue(char c) {
    const size_t at = kIdXXECodingTable.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The line decoder for the first data line: a full line starts with "M"
// (uuencode) or "h" (xxencode); a shorter one is told by which table holds
// its length character and, when both do, by the length it announces.
std::unique_ptr<TIdDecoderUUEBase> NewLineDecoder(const std::string& firstLine) {
    const char c = firstLine[0];
    if (c == 'M') return std::make_unique<TIdDecoderUUE>();
    if (c == 'h') return std::make_unique<TIdDecoderXXE>();
    const int uu = UUEValue(c);
    const int xx = XXEValue(c);
    const bool xxFitsBetter = xx >= 0 && firstLine.size() == EncodedLineLength(xx) &&
                              (uu < 0 || firstLine.size() != EncodedLineLength(uu));
    if (xxFitsBetter || (xx >= 0 && uu < 0)) return std::make_unique<TIdDecoderXXE>();
    if (uu >= 0) return std::make_unique<TIdDecoderUUE>();
    throw EIdException(RSUnrecognizedUUEEncodingScheme);
}

bool IsEndLine(const std::string& line) { return SameText(Trim(line), "end"); }

}  // namespace

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderUUE::ReadPartBody(TStream& destination, bool& endOfMessage) {
    endOfMessage = false;
    // The next data line; false when the message ended (its "." line, or the
    // end of a source that is no connection). A leading dot was doubled on
    // the way and goes again.
    auto nextLine = [&](std::string& line) {
        if (!NextSourceLine(line) || line == ".") {
            endOfMessage = true;
            return false;
        }
        if (line[0] == '.') line.erase(0, 1);
        return true;
    };

    std::string line;
    if (!nextLine(line) || line.empty() || IsEndLine(line)) return nullptr;
    const std::unique_ptr<TIdDecoderUUEBase> decoder = NewLineDecoder(line);
    do {
        if (!Trim(line).empty() && line != std::string(1, DecoderFillChar)) decoder->DecodeIntoStream(line, destination);
        if (!nextLine(line)) return nullptr;
    } while (!IsEndLine(line));
    return nullptr;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoUUE::RecognizeStart(TIdMessage& message,
                                                                           const std::string& line) {
    if (line.size() <= FileNameStart - 1 || !SameText(std::string_view(line).substr(0, BeginPrefix.size()), BeginPrefix))
        return nullptr;
    const std::string mode = line.substr(ModeStart, ModeLength);
    const bool digits = std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || StrToInt(mode) <= 0 || line[FileNameStart - 1] != ' ') return nullptr;
    auto reader = std::make_unique<TIdMessageDecoderUUE>(message);
    reader->SetPartKind(pkFile);
    reader->SetPartFileName(line.substr(FileNameStart));
    return reader;
}

void RegisterMessageDecoderUUE() {
    TIdMessageDecoderList::AddDecoder("UUE", std::make_unique<TIdMessageDecoderInfoUUE>());
}
