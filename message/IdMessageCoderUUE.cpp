#include "message/IdMessageCoderUUE.h"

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

// The value of a character in a coding table, -1 outside it; in uuencode a
// blank stands for the grave accent.
int TableValue(std::string_view table, char c, bool blankIsZero) {
    if (blankIsZero && c == ' ') return 0;
    const size_t at = table.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a data line fits a scheme: its length character announces k
// bytes, the characters after it carry at least those bytes (in uuencode
// trailing blanks count, as values 0), they hold at most one character more
// than k bytes fill in whole groups once trailing blanks are left aside
// (some encoders add a check character), and all of them belong to the table.
bool FitsScheme(const std::string& line, std::string_view table, bool blankIsZero) {
    if (line.empty()) return false;
    const int k = TableValue(table, line[0], blankIsZero);
    if (k < 0) return false;
    size_t used = line.size();
    while (used > 1 && IsBlank(line[used - 1])) --used;
    const size_t carrying = (blankIsZero ? line.size() : used) - 1;
    const size_t needed = (4 * static_cast<size_t>(k) + 2) / 3;
    const size_t full = 4 * ((static_cast<size_t>(k) + 2) / 3);
    if (carrying < needed || used - 1 > full + 1) return false;
    for (size_t i = 1; i < used; ++i)
        if (TableValue(table, line[i], blankIsZero) < 0) return false;
    return true;
}

// The line decoder of the scheme a first data line fits; none when neither does.
std::unique_ptr<TIdDecoderUUEBase> DecoderForLine(const std::string& line) {
    if (FitsScheme(line, kIdUUECodingTable, true)) return std::make_unique<TIdDecoderUUE>();
    if (FitsScheme(line, kIdXXECodingTable, false)) return std::make_unique<TIdDecoderXXE>();
    return nullptr;
}

bool IsEndLine(const std::string& line) { return SameText(Trim(line), "end"); }

}  // namespace

TIdMessageDecoderUUE::TIdMessageDecoderUUE(TIdMessage& message) : TIdMessageDecoder(message) {}

TIdMessageDecoderUUE::~TIdMessageDecoderUUE() = default;

bool TIdMessageDecoderUUE::NextDataLine(std::string& line, std::string& raw) {
    if (!NextSourceLine(raw)) {
        sourceEnded_ = endOfMessage_ = true;
        return false;
    }
    if (raw == ".") {
        endOfMessage_ = true;
        return false;
    }
    line = raw;
    if (!line.empty() && line[0] == '.') line.erase(0, 1);  // doubled on the way
    return true;
}

bool TIdMessageDecoderUUE::TakeFirstLine(std::string& raw) {
    firstLineRead_ = true;
    if (!NextDataLine(firstLine_, raw)) return false;
    if (IsEndLine(firstLine_)) {
        emptyFile_ = true;
        return true;
    }
    decoder_ = DecoderForLine(firstLine_);
    return decoder_ != nullptr;
}

void TIdMessageDecoderUUE::ReadPartHeader() {
    std::string raw;
    if (TakeFirstLine(raw)) return;
    // The line that fits no scheme, or the "." of a message that ends right
    // after the "begin" line, is the body's again.
    std::vector<std::string> lines;
    if (!sourceEnded_) lines.push_back(raw);
    GiveBack(std::move(lines));
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderUUE::ReadPartBody(TStream& destination, bool& endOfMessage) {
    endOfMessage = false;
    if (NotAPart()) return nullptr;
    if (!firstLineRead_) {
        std::string raw;
        if (!TakeFirstLine(raw)) {
            if (endOfMessage_) {
                endOfMessage = true;
                return nullptr;
            }
            throw EIdException(RSUnrecognizedUUEEncodingScheme);
        }
    }
    if (emptyFile_) return nullptr;
    std::string line = firstLine_;
    std::string raw;
    do {
        if (!Trim(line).empty() && line != std::string(1, DecoderFillChar)) decoder_->DecodeIntoStream(line, destination);
        if (!NextDataLine(line, raw)) {
            endOfMessage = true;
            return nullptr;
        }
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
