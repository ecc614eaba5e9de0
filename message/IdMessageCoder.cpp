/*
 * Keeps two program-wide registries, one of part encoders looked up by name and one of recognisers
 * tried against a body line, and holds the behaviour their encoders and readers share. Each
 * registry is filled under its own once-flag at the first lookup, so both lookups start with that
 * call. An encoder from a registry entry takes its content from a stream or from a file opened
 * here. A part reader pulls its input line by line through NextSourceLine, which treats a
 * connection and a positioned stream differently.
 */
#include "message/IdMessageCoder.h"

#include <mutex>
#include <utility>
#include <vector>

#include "message/IdMessage.h"
#include "message/IdMessageCoderMIME.h"
#include "message/IdMessageCoderUUE.h"
#include "message/IdMessageCoderXXE.h"
#include "platform/SysUtils.h"
#include "transport/IdException.h"
#include "transport/IdTCPConnection.h"
#include "transport/IdTCPStream.h"

using namespace platform;

namespace {

struct EncoderPair {
    std::string name;
    std::unique_ptr<TIdMessageEncoderInfo> entry;
};

// The pairs as registered; destroyed with the program.
std::vector<EncoderPair>& EncoderPairs() {
    // A local static is built at the first call, so a pair can be added even while other static
    // objects are still being constructed.
    static std::vector<EncoderPair> pairs;
    return pairs;
}

}  // namespace

TIdMessageEncoder::TIdMessageEncoder(TComponent* owner) : TIdComponent(owner) {}

void TIdMessageEncoder::EncodePartFromFile(const std::string& fileName, TStream& destination) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    EncodePart(file, destination);
}

int64_t TIdMessageEncoder::EncodedSize(int64_t) const { return -1; }

// The file is opened even when its size alone gives the answer, so a missing file raises here too.
// Only an answer of -1 leads to a full encoding run into the counting stream.
int64_t TIdMessageEncoder::EncodedSizeOfFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const int64_t known = EncodedSize(file.Size());
    if (known >= 0) return known;
    TCountingStream counted;
    EncodePart(file, counted);
    return counted.Size();
}

void TIdMessageEncoderInfo::PrepareMessageHeaders(TIdMessage&) {}

std::unique_ptr<TIdMessageEncoder> TIdMessageEncoderInfo::NewEncoder() const {
    return messageEncoderClass_();
}

void TIdMessageEncoderList::AddEncoder(const std::string& name,
                                       std::unique_ptr<TIdMessageEncoderInfo> entry) {
    EncoderPairs().push_back({name, std::move(entry)});
}

// The pointer stays valid when later pairs make the vector grow, because the pairs move but the
// entries they own do not. The registry keeps ownership, so callers must not delete it.
TIdMessageEncoderInfo* TIdMessageEncoderList::FindEncoder(const std::string& name) {
    InitializeMessageEncoders();
    for (const auto& pair : EncoderPairs()) {
        if (SameText(pair.name, name)) return pair.entry.get();
    }
    throw EIdException("Message encoder not found: " + name);
}

// Concurrent first callers wait until the registry is filled. A registration function must not
// look up an encoder itself, since that would enter the same once-flag again.
void InitializeMessageEncoders() {
    static std::once_flag filled;
    std::call_once(filled, [] {
        RegisterMessageEncoderUUE();
        RegisterMessageEncoderXXE();
        RegisterMessageEncoderMIME();
    });
}

// ---- Part readers ------------------------------------------------------------

namespace {

constexpr const char* RSEndOfStream = "End of stream: %s at %d";
// Bytes read from a stream at a time while looking for a line end.
constexpr int64_t SourceLineChunk = 2048;

struct DecoderPair {
    std::string name;
    std::unique_ptr<TIdMessageDecoderInfo> recognizer;
};

// The pairs as registered; destroyed with the program.
std::vector<DecoderPair>& DecoderPairs() {
    static std::vector<DecoderPair> pairs;
    return pairs;
}

std::string StreamClassName(TStream& stream) {
    if (dynamic_cast<TIdTCPStream*>(&stream)) return "TIdTCPStream";
    if (dynamic_cast<TFileStream*>(&stream)) return "TFileStream";
    if (dynamic_cast<TMemoryStream*>(&stream)) return "TMemoryStream";
    if (dynamic_cast<TStringStream*>(&stream)) return "TStringStream";
    return "TStream";
}

// One line of a stream that has a position: up to the first CR or LF, the
// position left just after the line end. Answers false at the end of the
// stream.
bool ReadStreamLine(TStream& stream, std::string& line) {
    // Reads ahead in chunks, then sets the position back to just after the line end. With "ab",
    // CR, LF, "cd" at position 100, end is 2, consumed becomes 3 and then 4 for the LF, and the
    // position is left at 104.
    line.clear();
    const int64_t start = stream.Position();
    int64_t consumed = 0;
    char chunk[SourceLineChunk];
    for (;;) {
        const int64_t n = stream.Read(chunk, SourceLineChunk);
        // A last line without a line end still counts as a line; false comes only when nothing was
        // left to read. An empty line answers true, because its line end was consumed.
        if (n <= 0) {
            stream.SetPosition(start + consumed);
            return consumed > 0;
        }
        const std::string_view view(chunk, static_cast<size_t>(n));
        const size_t end = view.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            line.append(view);
            consumed += n;
            continue;
        }
        line.append(view.substr(0, end));
        consumed += static_cast<int64_t>(end) + 1;
        if (view[end] == '\r') {
            // A CR LF is one line end, also when the LF starts the next chunk.
            char next = 0;
            if (end + 1 < view.size()) {
                next = view[end + 1];
            } else {
                // The CR was the last byte of this chunk, so one more byte is read to look for the
                // LF. If it is something else, the reset below gives it back to the next line.
                stream.SetPosition(start + consumed);
                if (stream.Read(&next, 1) != 1) next = 0;
            }
            if (next == '\n') ++consumed;
        }
        stream.SetPosition(start + consumed);
        return true;
    }
}

}  // namespace

TIdMessageDecoder::TIdMessageDecoder(TIdMessage& message) : TIdComponent(&message), message_(message) {}

TIdMessageDecoder::~TIdMessageDecoder() {
    if (ownsSourceStream_) delete sourceStream_;
}

void TIdMessageDecoder::SetSourceStream(TStream* stream) {
    // Setting the same stream again must not delete it, as the reader would then keep a dangling
    // pointer. The ownership flag is not changed here, so it applies to the new stream as well.
    if (stream == sourceStream_) return;
    if (ownsSourceStream_) delete sourceStream_;
    sourceStream_ = stream;
}

void TIdMessageDecoder::ReadPartHeader() {}

void TIdMessageDecoder::GiveBack(std::vector<std::string> lines) {
    notAPart_ = true;
    SetPartKind(pkNone);
    returnedLines_ = std::move(lines);
}

// Without raiseAtEnd an empty answer can mean an empty line or the end; NextSourceLine tells the
// two apart. A reader with no source stream counts as ended, reported as "TStream" at 0.
std::string TIdMessageDecoder::ReadSourceLine(bool raiseAtEnd) {
    std::string line;
    if (!NextSourceLine(line) && raiseAtEnd) {
        TStream* stream = sourceStream_;
        throw EIdEndOfStream(Format(RSEndOfStream, stream ? StreamClassName(*stream).c_str() : "TStream",
                                    stream ? static_cast<int>(stream->Position()) : 0));
    }
    return line;
}

bool TIdMessageDecoder::NextSourceLine(std::string& line) {
    line.clear();
    if (sourceStream_ == nullptr) return false;
    // Lines from a connection go through its own ReceiveLine, since the look-ahead in
    // ReadStreamLine relies on setting the position back.
    if (auto* tcp = dynamic_cast<TIdTCPStream*>(sourceStream_)) {
        line = tcp->Connection().ReceiveLine("\n");
        return true;
    }
    return ReadStreamLine(*sourceStream_, line);
}

void TIdMessageDecoderList::AddDecoder(const std::string& name, std::unique_ptr<TIdMessageDecoderInfo> recognizer) {
    DecoderPairs().push_back({name, std::move(recognizer)});
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderList::DetectDecoder(TIdMessage& message,
                                                                       const std::string& line) {
    InitializeMessageDecoders();
    for (const auto& pair : DecoderPairs()) {
        // The order of registration decides when two recognisers would accept the same line; those
        // after the first match are not asked.
        if (auto reader = pair.recognizer->RecognizeStart(message, line)) return reader;
    }
    return nullptr;
}

void InitializeMessageDecoders() {
    static std::once_flag filled;
    std::call_once(filled, [] {
        RegisterMessageDecoderUUE();
        RegisterMessageDecoderMIME();
    });
}
